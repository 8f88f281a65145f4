/*
 * Measures each ask against the start of the last load let through and keeps at most one timer for
 * those that came too soon.
 */
#include "app/features/chat/pages/chat_spaced_load.h"

#include "framework/clock.h"

namespace zuvaro::app {

bool SpacedLoad::deferWithinHold(const QObject* context, std::function<void()> rerun) {
    constexpr qint64 kHoldUs = 300'000;
    const qint64 now = Clock::current().now().microsecondsSinceEpoch();
    if (m_lastStartUs && now - *m_lastStartUs < kHoldUs) {
        if (!m_deferred) {
            m_deferred = true;
            // Rounded to end past the hold: 120 ms after the start it waits 181 ms.
            const int waitMs = int((kHoldUs - (now - *m_lastStartUs)) / 1000) + 1;
            ClockTimer::singleShot(waitMs, context, [this, rerun = std::move(rerun)] {
                m_deferred = false;
                rerun();
            });
        }
        return true;
    }
    m_lastStartUs = now;
    return false;
}

}  // namespace zuvaro::app
