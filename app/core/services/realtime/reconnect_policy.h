#pragma once

#include <chrono>
#include <optional>

class QDebug;

namespace zuvaro::app {

// What the reconnect schedule looks at once a connection is lost.
struct ReconnectInput {
    // Attempts scheduled since the last connection.
    int attempts = 0;
    // Whole seconds, 0 to 4; anything else is clamped into that range.
    int jitterSeconds = 0;
    bool hasToken = true;
    // Set only while the app is in the background: the cooldown in force there, and the time
    // since the previous reconnect scheduled in the background (empty: none yet).
    std::optional<std::chrono::milliseconds> backgroundCooldown;
    std::optional<std::chrono::milliseconds> sinceBackgroundReconnect;
};

struct ReconnectDecision {
    enum class Action {
        retry,   // try again after `delay`
        giveUp,  // the attempts are spent: only the slow monitor tries from here
        stay,    // nothing to reconnect with (signed out)
    };
    Action action = Action::stay;
    std::chrono::milliseconds delay{0};
    // In the background: what was left of the cooldown when the delay was chosen.
    std::chrono::milliseconds cooldownRemaining{0};

    friend bool operator==(const ReconnectDecision&, const ReconnectDecision&) = default;
};

QDebug operator<<(QDebug debug, const ReconnectDecision& decision);

inline constexpr int kMaxReconnectAttempts = 30;
inline constexpr std::chrono::seconds kMaxBackgroundReconnectDelay(300);

// The delay before attempt `attempts + 1` in the foreground: 2 << attempts, kept within
// 2..60 s, plus the jitter.
std::chrono::seconds foregroundReconnectDelay(int attempts, int jitterSeconds);

// When to try again after a lost connection. In the background the delay is stretched to at
// least what is left of the cooldown (whole seconds), but never past five minutes.
ReconnectDecision nextReconnect(const ReconnectInput& input);

}  // namespace zuvaro::app
