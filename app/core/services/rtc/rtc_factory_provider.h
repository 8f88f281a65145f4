#pragma once

#include "framework/state/provider.h"

namespace zuvaro::rtc {
class RtcFactory;
}  // namespace zuvaro::rtc

namespace zuvaro::app {

// The container's media factory: the page implementation of the media layer; tests override it.
extern const Provider<rtc::RtcFactory> rtcFactoryProvider;

}  // namespace zuvaro::app
