#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace zuvaro::testing {

// Waits in real time, the virtual clock standing, until `done` holds or `timeoutMs` passed;
// answers `done`. Unlike QTest::qWaitFor, which sleeps 10 ms between rounds of events, it sleeps
// only until the next event (an answer over loopback, a worker's result), so a wait ends as soon
// as what it waits for has happened. A short tick still wakes it for a condition that changes
// without an event of this thread.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(2);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
    }
    return done();
}

}  // namespace zuvaro::testing
