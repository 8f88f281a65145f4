/*
 * Tests timers and awaitable delays against a clock that moves only when told to. A ScopedClock
 * puts a VirtualClock in force, timers and delays started in that scope register with it, and
 * advance() fires whatever falls due, in order, before it returns. That makes exact times and
 * orders testable without waiting. The clock in force is shared state, so the scope must be set up
 * before the first timer starts. The last test runs the same timer type on the system clock, where
 * an event loop is needed.
 */
#include "framework/clock.h"
#include "tests/support/test_class_runner.h"

#include <QCoroTask>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::Clock;
using zuvaro::ClockTimer;
using zuvaro::ScopedClock;
using zuvaro::Timestamp;
using zuvaro::VirtualClock;

namespace {

// One timeout: which timer fired, and the virtual time in milliseconds since the clock began.
// Equality covers both, so comparing lists checks order and time together.
struct Firing {
    QString name;
    qint64 atMs;
    friend bool operator==(const Firing&, const Firing&) = default;
};

// QCOMPARE finds this by argument-dependent lookup and uses it in failure messages, for example
// "a1@100".
char* toString(const Firing& f) {
    return QTest::toString(f.name + u'@' + QString::number(f.atMs));
}

// Timers of one test that note who fired and when.
class Recorder {
public:
    // Keeps a reference, so the clock has to outlive the recorder. The tests declare the clock
    // first, which also destroys the timers before it.
    explicit Recorder(VirtualClock& clock) : m_clock(clock) {}

    ClockTimer* timer(const QString& name, std::chrono::milliseconds interval, bool singleShot = true) {
        // The parent owns the timer, so callers get a plain pointer that is valid as long as the
        // recorder lives.
        auto* timer = new ClockTimer(&m_parent);
        timer->setInterval(interval);
        timer->setSingleShot(singleShot);
        // Connected before the timer is handed out, so the firing is already noted when a slot
        // added by the test runs.
        QObject::connect(timer, &ClockTimer::timeout, timer, [this, name] { note(name); });
        return timer;
    }
    void note(const QString& name) { fired.append({name, m_clock.elapsedMs()}); }

    QList<Firing> fired;

private:
    VirtualClock& m_clock;
    QObject m_parent;
};

}  // namespace

class ClockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firesInDueOrderWithoutWaiting();
    void firesNothingBeforeItsTime();
    void firesTimersStartedByAFiringTimer();
    void repeatsUntilStopped();
    void stopAndRestart();
    void changingTheIntervalRestarts();
    void timerMayDestroyItself();
    void singleShotIsCancelledWhenItsContextDies();
    void delayResumesAfterAdvance();
    void delayEndsCancelledWhenItsContextDies();
    void aContextDyingAfterTheDelayEndedIsHarmless();
    void timerFollowsTheClockInForceAtStart();
    void virtualTimeAndScopedOverride();
    void systemClockTimersUseRealTime();
};

void ClockTest::firesInDueOrderWithoutWaiting() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    // Started out of order on purpose. a1 and a2 are both due at 100 and must fire in the order
    // they were started.
    recorder.timer(u"c"_s, 300ms)->start();
    recorder.timer(u"a1"_s, 100ms)->start();
    recorder.timer(u"b"_s, 200ms)->start();
    recorder.timer(u"a2"_s, 100ms)->start();
    QCOMPARE(clock.pendingTimerCount(), 4);

    // An hour of virtual time passes inside the call; no event loop runs.
    clock.advance(1h);

    const QList<Firing> expected{{u"a1"_s, 100}, {u"a2"_s, 100}, {u"b"_s, 200}, {u"c"_s, 300}};
    QCOMPARE(recorder.fired, expected);
    // The clock ends at the full hour, not at the last firing.
    QCOMPARE(clock.elapsedMs(), 3'600'000);
    QCOMPARE(clock.pendingTimerCount(), 0);
}

void ClockTest::firesNothingBeforeItsTime() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    ClockTimer* timer = recorder.timer(u"t"_s, 100ms);
    timer->start();
    QCOMPARE(timer->remainingTime(), 100);

    clock.advance(99ms);
    QVERIFY(recorder.fired.isEmpty());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->remainingTime(), 1);

    clock.advance(1ms);
    QCOMPARE(recorder.fired, (QList<Firing>{{u"t"_s, 100}}));
    QVERIFY(!timer->isActive());
    // An idle timer reports -1, which keeps it apart from one that is due now with 0 left.
    QCOMPARE(timer->remainingTime(), -1);

    // A zero delay is due at once, on the next advance.
    timer->start(0ms);
    // Starting with a zero delay does not fire inside start(); it takes an advance, even one of 0
    // ms.
    QCOMPARE(recorder.fired.size(), 1);
    clock.advance(0ms);
    QCOMPARE(recorder.fired.size(), 2);
}

void ClockTest::firesTimersStartedByAFiringTimer() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    ClockTimer* inner = recorder.timer(u"inner"_s, 50ms);
    ClockTimer* late = recorder.timer(u"late"_s, 500ms);
    ClockTimer* outer = recorder.timer(u"outer"_s, 100ms);
    // Both timers start while the clock stands at 100, not at the end of the advance. So inner is
    // due at 150, within the running advance to 300, and late at 600.
    connect(outer, &ClockTimer::timeout, inner, [inner, late] {
        inner->start();
        late->start();
    });
    outer->start();
    recorder.timer(u"other"_s, 200ms)->start();
    // Due at 150 like "inner", but started first.
    ClockTimer* sameTime = recorder.timer(u"same"_s, 150ms);
    sameTime->start();

    clock.advance(300ms);
    // same and inner are both due at 150. same was started at 0 and inner at 100, so same goes
    // first.
    const QList<Firing> expected{{u"outer"_s, 100}, {u"same"_s, 150}, {u"inner"_s, 150}, {u"other"_s, 200}};
    QCOMPARE(recorder.fired, expected);
    QVERIFY(late->isActive());
    QCOMPARE(late->remainingTime(), 300);

    clock.advance(300ms);
    QCOMPARE(recorder.fired.last(), (Firing{u"late"_s, 600}));
}

void ClockTest::repeatsUntilStopped() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    ClockTimer* timer = recorder.timer(u"tick"_s, 100ms, false);
    // The recorder's slot runs before this one, so the count already includes the current firing
    // and the timer stops on its third.
    connect(timer, &ClockTimer::timeout, timer, [&recorder, timer] {
        if (recorder.fired.size() == 3) {
            timer->stop();
        }
    });
    timer->start();
    clock.advance(250ms);
    QCOMPARE(recorder.fired, (QList<Firing>{{u"tick"_s, 100}, {u"tick"_s, 200}}));
    QVERIFY(timer->isActive());
    // The advance goes on to 1250, which leaves room for more ticks at 400 and later if the stop
    // from inside the slot had no effect.
    clock.advance(1000ms);
    QCOMPARE(recorder.fired.size(), 3);
    QCOMPARE(recorder.fired.last(), (Firing{u"tick"_s, 300}));
    QVERIFY(!timer->isActive());
}

void ClockTest::stopAndRestart() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    ClockTimer* timer = recorder.timer(u"t"_s, 100ms);
    timer->start();
    clock.advance(60ms);
    timer->stop();
    QVERIFY(!timer->isActive());
    QCOMPARE(clock.pendingTimerCount(), 0);
    clock.advance(100ms);
    QVERIFY(recorder.fired.isEmpty());

    // start() on an active timer begins its interval again.
    timer->start();
    clock.advance(60ms);
    timer->start();
    clock.advance(60ms);
    QVERIFY(recorder.fired.isEmpty());
    clock.advance(40ms);
    // The clock stood at 160 at the first start and at 220 at the second. The restart discards the
    // 60 ms already waited, so the timer is due at 220 + 100 = 320.
    QCOMPARE(recorder.fired, (QList<Firing>{{u"t"_s, 320}}));
}

void ClockTest::changingTheIntervalRestarts() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    Recorder recorder(clock);
    ClockTimer* timer = recorder.timer(u"t"_s, 100ms);
    timer->start();
    clock.advance(50ms);
    // The new interval counts from now, not from the original start: changed at 50, the timer is
    // due at 250 and not at 200.
    timer->setInterval(200);
    QCOMPARE(timer->interval(), 200);
    QCOMPARE(timer->remainingTime(), 200);
    clock.advance(199ms);
    QVERIFY(recorder.fired.isEmpty());
    clock.advance(1ms);
    QCOMPARE(recorder.fired, (QList<Firing>{{u"t"_s, 250}}));
    // An idle timer only takes the new interval.
    timer->setInterval(10ms);
    QVERIFY(!timer->isActive());
}

void ClockTest::timerMayDestroyItself() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    int fired = 0;
    QPointer<ClockTimer> repeating = new ClockTimer;
    // The timer is deleted while it is still emitting, so the clock must not touch it afterwards,
    // neither to start the next interval nor to keep it pending. Without the deletion it would
    // fire ten times in 100 ms.
    connect(repeating, &ClockTimer::timeout, repeating, [&fired, &repeating] {
        ++fired;
        delete repeating.data();
    });
    repeating->start(10ms);
    clock.advance(100ms);
    QCOMPARE(fired, 1);
    QVERIFY(repeating.isNull());
    QCOMPARE(clock.pendingTimerCount(), 0);
}

void ClockTest::singleShotIsCancelledWhenItsContextDies() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    QStringList calls;
    auto doomed = std::make_unique<QObject>();
    QObject alive;
    ClockTimer::singleShot(100ms, doomed.get(), [&calls] { calls.append(u"doomed"_s); });
    ClockTimer::singleShot(100, &alive, [&calls] { calls.append(u"alive"_s); });
    ClockTimer::singleShot(50ms, nullptr, [&calls] { calls.append(u"free"_s); });
    // The context dies before the call is due, so "doomed" must not appear. The call without a
    // context has nothing to cancel it and still runs, at 50 and so ahead of "alive".
    doomed.reset();
    clock.advance(200ms);
    QCOMPARE(calls, (QStringList{u"free"_s, u"alive"_s}));
    clock.advance(1s);
    QCOMPARE(calls.size(), 2);
    // No event loop runs in this test, so objects waiting for deleteLater() are freed here, while
    // the clock still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ClockTest::delayResumesAfterAdvance() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    QList<qint64> wokeAt;
    // The coroutine reads its captures through the lambda object, so the lambda has to be a named
    // variable that outlives the task.
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await zuvaro::delay(1s);
        wokeAt.append(clock.elapsedMs());
    };
    // A QCoro task starts running when it is called. The delay is therefore already registered
    // with the clock at time 0, before the first advance.
    auto task = sleeper();
    clock.advance(999ms);
    QVERIFY(wokeAt.isEmpty());
    clock.advance(1ms);
    QCOMPARE(wokeAt, (QList<qint64>{1000}));
    QVERIFY(task.isReady());

    // Each resumed wait starts the next one within the same advance.
    auto looping = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 5; ++i) {
            // Each wait begins at the moment the previous one ended. From 1000, five waits of 200
            // end at 1200 to 2000, the last exactly at the end of the advance.
            co_await zuvaro::delay(200ms);
            wokeAt.append(clock.elapsedMs());
        }
    };
    auto loop = looping();
    clock.advance(1s);
    QCOMPARE(wokeAt, (QList<qint64>{1000, 1200, 1400, 1600, 1800, 2000}));
    QVERIFY(loop.isReady());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ClockTest::delayEndsCancelledWhenItsContextDies() {
    VirtualClock clock;
    const ScopedClock scope(clock);
    QStringList events;
    // A wait and its caller, as the app chains them: a cancelled wait used to stay suspended
    // for good, and every frame above it with it.
    auto sleeper = [&events](QObject* ctx, QString name) -> QCoro::Task<bool> {
        // The result is true when the time has passed and false when the context died first.
        // Either way the coroutine resumes, so its callers can finish.
        const bool elapsed = co_await zuvaro::delay(100ms, ctx);
        events.append(name + (elapsed ? u" elapsed"_s : u" cancelled"_s));
        co_return elapsed;
    };
    auto caller = [&events, &sleeper](QObject* ctx, QString name) -> QCoro::Task<> {
        co_await sleeper(ctx, name);
        events.append(name + u" caller ended"_s);
    };
    auto context = std::make_unique<QObject>();
    QObject keeper;
    auto cancelled = caller(context.get(), u"doomed"_s);
    auto kept = caller(&keeper, u"kept"_s);
    // A null context means that nothing can cancel the wait.
    auto free = caller(nullptr, u"free"_s);
    QCOMPARE(clock.pendingTimerCount(), 3);

    // At once, inside the context's destruction, before any time passes.
    context.reset();
    // Both coroutines have ended before reset() returns: the wait reports its cancellation, then
    // its caller runs to the end. No advance was needed.
    QCOMPARE(events, (QStringList{u"doomed cancelled"_s, u"doomed caller ended"_s}));
    QVERIFY(cancelled.isReady());
    QCOMPARE(clock.pendingTimerCount(), 2);

    clock.advance(100ms);
    // kept and free are due at the same time and wake in the order they were started. Each caller
    // ends before the next wait is resumed.
    QCOMPARE(events, (QStringList{u"doomed cancelled"_s, u"doomed caller ended"_s, u"kept elapsed"_s,
                                  u"kept caller ended"_s, u"free elapsed"_s, u"free caller ended"_s}));
    QVERIFY(kept.isReady() && free.isReady());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ClockTest::aContextDyingAfterTheDelayEndedIsHarmless() {
    // The finished wait's timer is deleted later; the context dying before that must not
    // reach the wait's freed state (it crashed under the address sanitizer).
    VirtualClock clock;
    const ScopedClock scope(clock);
    auto context = std::make_unique<QObject>();
    bool woke = false;
    auto sleeper = [&](QObject* ctx) -> QCoro::Task<> {
        co_await zuvaro::delay(100ms, ctx);
        woke = true;
    };
    {
        // The inner block destroys the task, and its coroutine frame with it, before the context
        // goes.
        auto task = sleeper(context.get());
        clock.advance(100ms);
        QVERIFY(woke);
        QVERIFY(task.isReady());
    }
    // This must come before the deferred deletes are processed, because the finished timer has to
    // exist still when the context dies.
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ClockTest::timerFollowsTheClockInForceAtStart() {
    VirtualClock first;
    VirtualClock second;
    int fired = 0;
    ClockTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &ClockTimer::timeout, &timer, [&fired] { ++fired; });
    {
        const ScopedClock scope(first);
        // The timer takes the clock in force at this moment and stays with it when the scope ends.
        // Advancing the second clock by a whole second must therefore not fire it.
        timer.start(100ms);
    }
    // Still on the first clock, whatever is in force now.
    second.advance(1s);
    QCOMPARE(fired, 0);
    first.advance(100ms);
    QCOMPARE(fired, 1);
    {
        const ScopedClock scope(second);
        timer.start(100ms);
        // Starting again moves the timer to the clock now in force, and the first clock keeps no
        // entry for it.
        QCOMPARE(second.pendingTimerCount(), 1);
        QCOMPARE(first.pendingTimerCount(), 0);
        second.advance(100ms);
    }
    QCOMPARE(fired, 2);
}

void ClockTest::virtualTimeAndScopedOverride() {
    const Timestamp start = *Timestamp::parseIso8601(u"2024-05-06T07:08:09Z");
    QCOMPARE(&Clock::current(), &Clock::system());
    {
        VirtualClock clock(start);
        const ScopedClock scope(clock);
        QCOMPARE(&Clock::current(), &clock);
        QCOMPARE(clock.now(), start);
        clock.advance(90s);
        // 07:08:09 plus 90 seconds is 07:09:39. Wall time and elapsed time move together.
        QCOMPARE(Clock::current().now().toIso8601Utc(), u"2024-05-06T07:09:39.000000Z"_s);
        QCOMPARE(Clock::current().elapsedMs(), 90'000);
        {
            VirtualClock inner;
            const ScopedClock innerScope(inner);
            QCOMPARE(&Clock::current(), &inner);
        }
        // Scopes nest: leaving the inner one brings back the outer clock, not the system clock.
        QCOMPARE(&Clock::current(), &clock);
    }
    QCOMPARE(&Clock::current(), &Clock::system());
    // A clock destroyed while in force does not stay behind.
    {
        auto clock = std::make_unique<VirtualClock>();
        // No ScopedClock restores anything here, so the clock's own destruction has to put the
        // system clock back in force.
        zuvaro::setClock(clock.get());
        clock.reset();
        QCOMPARE(&Clock::current(), &Clock::system());
    }
}

void ClockTest::systemClockTimersUseRealTime() {
    QCOMPARE(&Clock::current(), &Clock::system());
    const qint64 before = Clock::system().elapsedMs();
    const Timestamp wallBefore = Clock::system().now();
    int fired = 0;
    ClockTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &ClockTimer::timeout, &timer, [&fired] { ++fired; });
    timer.start(20ms);
    QVERIFY(timer.isActive());
    // Real timers need a running event loop, and the waiting macro provides one.
    QTRY_COMPARE(fired, 1);
    QVERIFY(!timer.isActive());
    // Checks a lower bound only, since a real timer may fire late on a busy machine.
    QVERIFY(Clock::system().elapsedMs() - before >= 20);
    QVERIFY(Clock::system().now() >= wallBefore);

    bool singleShotFired = false;
    ClockTimer::singleShot(5ms, &timer, [&singleShotFired] { singleShotFired = true; });
    QTRY_VERIFY(singleShotFired);

    // Destroyed from inside its own timeout under real timers too.
    QPointer<ClockTimer> selfDeleting = new ClockTimer;
    connect(selfDeleting, &ClockTimer::timeout, selfDeleting,
            [&selfDeleting] { delete selfDeleting.data(); });
    selfDeleting->start(1ms);
    QTRY_VERIFY(selfDeleting.isNull());
}

ZUVARO_TEST_MAIN(ClockTest)
#include "tst_clock.moc"
