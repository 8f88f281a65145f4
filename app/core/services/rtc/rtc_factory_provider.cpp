/*
 * Registers the page-based media factory; the container argument goes unused because creating it
 * reads no other provider.
 */
#include "app/core/services/rtc/rtc_factory_provider.h"

#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<rtc::RtcFactory> rtcFactoryProvider(u"rtcFactoryProvider"_s, [](ProviderContainer&) {
    return rtc::createPageRtcFactory();
});

}  // namespace zuvaro::app
