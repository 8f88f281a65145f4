#pragma once

#include <QString>

#include <chrono>

namespace zuvaro::app {

// The one "m:ss" length text of the media players: whole minutes without a leading zero and
// without an upper limit, ":", and the seconds within the minute with two digits (0:05, 1:30,
// 75:00). A negative duration counts as 0.
QString formatMediaDuration(std::chrono::milliseconds duration);

}  // namespace zuvaro::app
