#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::rtc {

// The one provider rule of calls and meetings: "livekit" when the trimmed, lower-cased text is
// "livekit", "agora" for anything else, the empty text included. Every provider value that is
// stored or compared has passed through it.
QString normalizeRtcProvider(QStringView provider);

}  // namespace zuvaro::rtc
