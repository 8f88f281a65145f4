/*
 * Reduces a provider name, ignoring case and outer spaces, to livekit or else agora.
 */
#include "app/core/services/rtc/rtc_provider_name.h"

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

QString normalizeRtcProvider(QStringView provider) {
    return provider.trimmed().compare(u"livekit", Qt::CaseInsensitive) == 0 ? u"livekit"_s : u"agora"_s;
}

}  // namespace zuvaro::rtc
