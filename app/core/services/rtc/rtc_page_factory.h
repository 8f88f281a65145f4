#pragma once

#include "app/core/services/rtc/rtc_page_session.h"

#include <memory>

namespace zuvaro::rtc {

class RtcEngine;
class RtcFactory;
class RtcRoom;

// The application's media factory: each engine and room on a hidden media page of its own.
std::unique_ptr<RtcFactory> createPageRtcFactory(RtcPageOptions options = {});

std::shared_ptr<RtcEngine> createPageRtcEngine(const RtcPageOptions& options);
std::shared_ptr<RtcRoom> createPageRtcRoom(const RtcPageOptions& options);

// The page session behind an engine or room of this factory; null for any other.
RtcPageSession* pageSessionOf(RtcEngine& engine);
RtcPageSession* pageSessionOf(RtcRoom& room);

}  // namespace zuvaro::rtc
