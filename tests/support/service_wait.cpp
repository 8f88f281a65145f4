/*
 * Drives the Qt event loop in real time until the process's requests, pool workers and store jobs
 * have ended, and lets a virtual clock move only from such a quiet moment. serviceIoQuiet takes a
 * single look at the counters, and settleServiceIo repeats that look between turns of the loop
 * until it holds twice in a row or the limit passes. Both clock functions settle before each
 * advance, so that virtual time does not overtake an answer. The counters are process-wide, so
 * work started elsewhere in the process holds a wait up too.
 */
#include "tests/support/service_wait.h"

#include "app/core/services/api/http_instance.h"
#include "framework/background_work.h"
#include "framework/clock.h"
#include "framework/network_work.h"
#include "tests/support/fake_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

namespace zuvaro::testing {

namespace {

// A wait of all steps together; each settle has its own, shorter limit.
constexpr qint64 kAdvanceLimitMs = 60000;

void turnLoop(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    QCoreApplication::processEvents(flags);
    // A reply leaves the count when it is deleted, and processEvents leaves deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray busyReport(const FakeService* service) {
    const int held = service ? service->requestsHeldOnPurpose() : 0;
    return QByteArray("requests in flight ") + QByteArray::number(api::HttpInstance::requestsInFlight()) +
           " and others " + QByteArray::number(NetworkWork::running()) + " (held by the double " +
           QByteArray::number(held) + "), being sent " +
           QByteArray::number(api::HttpInstance::requestsBeingSent()) + ", pool workers " +
           QByteArray::number(QThreadPool::globalInstance()->activeThreadCount()) + ", store jobs " +
           QByteArray::number(BackgroundWork::running()) + ", the double busy " +
           (service && service->isBusy() ? "yes" : "no");
}

void failAt(const QByteArray& message, const std::source_location& where) {
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
}

}  // namespace

bool serviceIoQuiet(const FakeService* service) {
    const int held = service ? service->requestsHeldOnPurpose() : 0;
    // Held requests still count as in flight, so the sum may reach `held`: with 2 held, one REST
    // request and one other access pass, and a third does not. The remaining conditions have no
    // such allowance.
    return api::HttpInstance::requestsInFlight() + NetworkWork::running() <= held &&
           api::HttpInstance::requestsBeingSent() == 0 &&
           QThreadPool::globalInstance()->activeThreadCount() == 0 && BackgroundWork::running() == 0 &&
           !(service && service->isBusy());
}

int answerArrivals() {
    return api::HttpInstance::answerArrivals() + NetworkWork::arrivals();
}

bool settleServiceIo(const FakeService* service, int limitMs, std::source_location where) {
    const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
    // Wakes the wait for what changes without an event of this thread (a worker ending).
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    for (;;) {
        turnLoop();
        if (serviceIoQuiet(service)) {
            // What has just ended reports on the next turn (an answer read, a worker's result),
            // and that may start more.
            turnLoop();
            if (serviceIoQuiet(service))
                return true;
            // The extra turn brought new work. The deadline is not looked at here but in the next
            // round, if that is still busy.
            continue;
        }
        if (deadline.hasExpired()) {
            failAt("the service double's I/O did not settle within " + QByteArray::number(limitMs) +
                       " ms: " + busyReport(service),
                   where);
            return false;
        }
        // Started once, when the wait first has to block, and repeats from then on; a call that
        // finds quiet at once never needs it.
        if (!tick.isActive())
            tick.start(2);
        turnLoop(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool advanceClock(VirtualClock& clock, const FakeService* service, std::chrono::milliseconds span,
                  std::source_location where) {
    if (!settleServiceIo(service, kSettleLimitMs, where))
        return false;
    clock.advance(span);
    return settleServiceIo(service, kSettleLimitMs, where);
}

bool advanceClockUntil(VirtualClock& clock, const FakeService* service, const std::function<bool()>& done,
                       std::chrono::milliseconds limit, std::chrono::milliseconds step,
                       std::source_location where) {
    QElapsedTimer real;
    real.start();
    // With a limit of 100 ms and a step of 50 ms, the rounds run at 0, 50 and 100 ms and each ends
    // by moving the clock, so the look after the loop comes at 150 ms. The step must be above zero
    // for `passed` to grow.
    for (std::chrono::milliseconds passed{0}; passed <= limit; passed += step) {
        turnLoop();
        if (done())
            return true;
        if (!settleServiceIo(service, kSettleLimitMs, where))
            return false;
        // Settling may have delivered the very answer `done` looks for, so it is asked again
        // before time moves.
        if (done())
            return true;
        if (real.elapsed() > kAdvanceLimitMs) {
            failAt("the wait took more than " + QByteArray::number(kAdvanceLimitMs) + " ms of real time at " +
                       QByteArray::number(qint64(passed.count())) + " ms of virtual time",
                   where);
            return false;
        }
        clock.advance(step);
    }
    turnLoop();
    return done();
}

}  // namespace zuvaro::testing
