#pragma once

#include <chrono>

namespace zuvaro::api {

// How long the REST client answers a GET identical to one it just sent with that one's answer,
// sending nothing. A screen that must see a fresh read of the same address (after a change of
// its own) waits this out first.
inline constexpr std::chrono::microseconds kRepeatedGetHold{300'000};

}  // namespace zuvaro::api
