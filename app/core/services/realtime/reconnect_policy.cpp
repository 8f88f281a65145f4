/*
 * Decides whether to reconnect and after how long, from the values in its input alone.
 * nextReconnect first rules out the cases that do not retry, then takes the exponential foreground
 * delay and, when a background cooldown is given, stretches it to cover what is left of that
 * cooldown. It starts no timer and keeps no state, so the caller has to count attempts and act on
 * the decision.
 */
#include "app/core/services/realtime/reconnect_policy.h"

#include <QDebug>

#include <algorithm>

using namespace std::chrono_literals;

namespace zuvaro::app {

QDebug operator<<(QDebug debug, const ReconnectDecision& decision) {
    // Restores the caller's spacing, which nospace() changes below.
    const QDebugStateSaver saver(debug);
    const char* action = decision.action == ReconnectDecision::Action::retry    ? "retry"
                         : decision.action == ReconnectDecision::Action::giveUp ? "giveUp"
                                                                                : "stay";
    debug.nospace() << "ReconnectDecision(" << action << ", " << decision.delay.count()
                    << " ms, cooldown left " << decision.cooldownRemaining.count() << " ms)";
    return debug;
}

// Doubles from 2 seconds up to 60, then adds 0 to 4 seconds of jitter: attempts 0, 1 and 4 give 2,
// 4 and 32; attempt 5 would give 64 and is held at 60.
std::chrono::seconds foregroundReconnectDelay(int attempts, int jitterSeconds) {
    // Attempts never pass 30 here; the shift stays far from overflowing.
    const qint64 base = std::clamp<qint64>(qint64(2) << std::clamp(attempts, 0, 40), 2, 60);
    return std::chrono::seconds(base + std::clamp(jitterSeconds, 0, 4));
}

ReconnectDecision nextReconnect(const ReconnectInput& input) {
    // Checked before the token, so spent attempts give up even when there is no token.
    if (input.attempts >= kMaxReconnectAttempts) {
        return {ReconnectDecision::Action::giveUp, 0ms, 0ms};
    }
    if (!input.hasToken) {
        return {ReconnectDecision::Action::stay, 0ms, 0ms};
    }
    std::chrono::milliseconds delay = foregroundReconnectDelay(input.attempts, input.jitterSeconds);
    std::chrono::milliseconds remaining = 0ms;
    if (input.backgroundCooldown) {
        const std::chrono::milliseconds cooldown = *input.backgroundCooldown;
        remaining = cooldown;
        // With no earlier background reconnect, the whole cooldown is still to be waited.
        if (input.sinceBackgroundReconnect) {
            remaining = cooldown - *input.sinceBackgroundReconnect;
        }
        // A previous reconnect longer ago than the cooldown starts a whole new one.
        if (remaining < 0ms) {
            remaining = cooldown;
        }
        if (remaining > 0ms) {
            // Cut to whole seconds: a 30 s cooldown with 12.4 s gone leaves 17.6 s, so a 2 s delay
            // becomes 17 s if the cap allows, while the decision still reports 17600 ms remaining.
            const std::chrono::milliseconds lower =
                std::chrono::duration_cast<std::chrono::seconds>(remaining);
            // The cap wins over a cooldown longer than itself.
            delay = std::min<std::chrono::milliseconds>(std::max(delay, lower), kMaxBackgroundReconnectDelay);
        }
    }
    return {ReconnectDecision::Action::retry, delay, remaining};
}

}  // namespace zuvaro::app
