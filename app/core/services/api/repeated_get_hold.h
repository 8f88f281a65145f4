#pragma once

#include <chrono>

namespace zuvaro::api {

// How long the REST client refuses a GET identical to one it just sent ("Request throttled").
// A screen that must read the same address again soon after waits this out first.
inline constexpr std::chrono::microseconds kRepeatedGetHold{300'000};

}  // namespace zuvaro::api
