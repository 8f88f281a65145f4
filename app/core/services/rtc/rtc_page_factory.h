#pragma once

#include <memory>

namespace zuvaro::rtc {

class RtcFactory;

// The application's media factory: engines and rooms on hidden media pages.
std::unique_ptr<RtcFactory> createPageRtcFactory();

}  // namespace zuvaro::rtc
