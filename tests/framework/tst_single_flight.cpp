/*
 * Tests that SingleFlight joins concurrent callers: the first run() calls its factory, callers
 * that arrive while the task is pending share its result or exception, and a later caller starts
 * afresh. QCoro tasks start when called, so a caller runs up to its first suspension and the
 * flight can be inspected in between. Time is virtual: a delay ends when the test calls advance(),
 * which resumes the waiting coroutines before it returns.
 */
#include "framework/clock.h"
#include "framework/single_flight.h"
#include "tests/support/test_class_runner.h"

#include <QCoroTask>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::ScopedClock;
using zuvaro::SingleFlight;
using zuvaro::VirtualClock;

namespace {

// A fetch that takes 100 ms of virtual time and counts how often it ran.
struct SlowFetch {
    int started = 0;
    bool fail = false;

    QCoro::Task<int> operator()() {
        // Kept in the frame, so result and message name their own run: run 1 gives 10 or "fetch 1
        // failed", run 2 gives 20.
        const int run = ++started;
        co_await zuvaro::delay(100ms);
        if (fail) {
            throw std::runtime_error("fetch " + std::to_string(run) + " failed");
        }
        co_return run * 10;
    }
};

// Adds one entry, to results or to errors. Both are used after the wait and must outlive the
// coroutine, and fetch must outlive its run.
QCoro::Task<> collect(SingleFlight<int>& flight, SlowFetch& fetch, QList<int>& results, QStringList& errors) {
    try {
        results.append(co_await flight.run([&fetch] { return fetch(); }));
    } catch (const std::exception& e) {
        errors.append(QString::fromUtf8(e.what()));
    }
}

}  // namespace

class SingleFlightTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_scope = std::make_unique<ScopedClock>(m_clock); }
    void cleanup() {
        // The virtual clock goes first. Pending deleteLater() deletions are then run here, since
        // they would otherwise wait for an event loop.
        m_scope.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void everyCallerGetsTheOneResult();
    void aCallerAfterCompletionStartsANewFlight();
    void aWaiterThatRunsAgainStartsANewFlight();
    void aFailureIsSharedToo();
    void worksWithVoid();
    void everyCallerGetsItsOwnCopyOfAValue();
    void aFactoryThatFinishesAtOnce();
    void keepsTheFactoryUntilItsTaskEnds();
    void outlivesItsOwnerAndAbandonedCallers();

private:
    // Declared before m_scope, which is built on it, so that it is destroyed after it.
    VirtualClock m_clock;
    std::unique_ptr<ScopedClock> m_scope;
};

void SingleFlightTest::everyCallerGetsTheOneResult() {
    SingleFlight<int> flight;
    SlowFetch fetch;
    QList<int> results;
    QStringList errors;
    QVERIFY(!flight.isRunning());
    auto a = collect(flight, fetch, results, errors);
    QVERIFY(flight.isRunning());
    // b and c join at 50 ms and still finish at 100 ms. With fetches of their own they would end
    // at 150 ms and started would be 3.
    m_clock.advance(50ms);
    auto b = collect(flight, fetch, results, errors);
    auto c = collect(flight, fetch, results, errors);
    QCOMPARE(fetch.started, 1);
    QVERIFY(results.isEmpty());

    m_clock.advance(50ms);
    QCOMPARE(results, (QList<int>{10, 10, 10}));
    QVERIFY(errors.isEmpty());
    QCOMPARE(fetch.started, 1);
    QVERIFY(!flight.isRunning());
    QVERIFY(a.isReady() && b.isReady() && c.isReady());
}

void SingleFlightTest::everyCallerGetsItsOwnCopyOfAValue() {
    // A value that moving empties: no waiter may take it from the others.
    SingleFlight<QString> flight;
    QStringList results;
    auto fetch = []() -> QCoro::Task<QString> {
        co_await zuvaro::delay(10ms);
        co_return u"https://media.example/a.png"_s;
    };
    // A named local, because a coroutine lambda reaches its captures through the closure, which
    // must last until the task ends.
    auto take = [&]() -> QCoro::Task<> { results.append(co_await flight.run(fetch)); };
    auto a = take();
    auto b = take();
    auto c = take();
    m_clock.advance(10ms);
    QCOMPARE(results, QStringList(3, u"https://media.example/a.png"_s));
}

void SingleFlightTest::aCallerAfterCompletionStartsANewFlight() {
    SingleFlight<int> flight;
    SlowFetch fetch;
    QList<int> results;
    QStringList errors;
    auto first = collect(flight, fetch, results, errors);
    m_clock.advance(100ms);
    auto second = collect(flight, fetch, results, errors);
    QVERIFY(flight.isRunning());
    m_clock.advance(100ms);
    QCOMPARE(fetch.started, 2);
    QCOMPARE(results, (QList<int>{10, 20}));
}

void SingleFlightTest::aWaiterThatRunsAgainStartsANewFlight() {
    SingleFlight<int> flight;
    SlowFetch fetch;
    QList<int> results;
    // Calls run() again as soon as it is resumed, possibly before other has its result. The flight
    // must stop taking callers before it resumes waiters, or the second run() would get 10 again,
    // and the new flight must not keep other from its 10.
    auto chained = [&]() -> QCoro::Task<> {
        results.append(co_await flight.run([&fetch] { return fetch(); }));
        // The finished flight no longer takes callers.
        results.append(co_await flight.run([&fetch] { return fetch(); }));
    };
    auto task = chained();
    QList<int> late;
    QStringList errors;
    auto other = collect(flight, fetch, late, errors);
    m_clock.advance(100ms);
    QCOMPARE(results, QList<int>{10});
    QCOMPARE(late, QList<int>{10});
    QVERIFY(flight.isRunning());
    m_clock.advance(100ms);
    QCOMPARE(results, (QList<int>{10, 20}));
    QCOMPARE(fetch.started, 2);
}

void SingleFlightTest::aFailureIsSharedToo() {
    SingleFlight<int> flight;
    SlowFetch fetch;
    fetch.fail = true;
    QList<int> results;
    QStringList errors;
    auto a = collect(flight, fetch, results, errors);
    auto b = collect(flight, fetch, results, errors);
    m_clock.advance(100ms);
    QVERIFY(results.isEmpty());
    // Both messages carry run number 1, so one failure reached both callers.
    QCOMPARE(errors, (QStringList{u"fetch 1 failed"_s, u"fetch 1 failed"_s}));
    QVERIFY(!flight.isRunning());

    // The failure is not kept: the next caller tries again.
    fetch.fail = false;
    auto c = collect(flight, fetch, results, errors);
    m_clock.advance(100ms);
    QCOMPARE(results, QList<int>{20});
}

void SingleFlightTest::worksWithVoid() {
    SingleFlight<void> flight;
    int started = 0;
    int finished = 0;
    auto factory = [&]() -> QCoro::Task<> {
        ++started;
        co_await zuvaro::delay(10ms);
    };
    auto caller = [&]() -> QCoro::Task<> {
        co_await flight.run(factory);
        ++finished;
    };
    auto a = caller();
    auto b = caller();
    QVERIFY(flight.isRunning());
    m_clock.advance(10ms);
    QCOMPARE(started, 1);
    QCOMPARE(finished, 2);
    QVERIFY(!flight.isRunning());
}

void SingleFlightTest::aFactoryThatFinishesAtOnce() {
    SingleFlight<QString> flight;
    int started = 0;
    // Without a suspension the task is complete before run() could wait for it. The flight has to
    // end all the same, or b would join it instead of getting 2.
    auto factory = [&started]() -> QCoro::Task<QString> { co_return QString::number(++started); };
    QString first;
    QString second;
    // The closure is a temporary that dies with this statement. Its captures stay valid only
    // because the coroutine finishes within the call, as isReady() confirms.
    auto a = [&]() -> QCoro::Task<> { first = co_await flight.run(factory); }();
    QVERIFY(a.isReady());
    QVERIFY(!flight.isRunning());
    auto b = [&]() -> QCoro::Task<> { second = co_await flight.run(factory); }();
    QCOMPARE(first, u"1"_s);
    QCOMPARE(second, u"2"_s);
}

// The factory's coroutine reads captured through its closure 10 ms after the call, so the closure
// has to last for the whole task.
void SingleFlightTest::keepsTheFactoryUntilItsTaskEnds() {
    SingleFlight<QString> flight;
    QString result;
    auto caller = [&]() -> QCoro::Task<> {
        // A temporary lambda coroutine: its captures live in the lambda, not in the frame.
        result = co_await flight.run([captured = u"kept alive"_s]() -> QCoro::Task<QString> {
            co_await zuvaro::delay(10ms);
            co_return captured;
        });
    };
    auto task = caller();
    m_clock.advance(10ms);
    QCOMPARE(result, u"kept alive"_s);
}

void SingleFlightTest::outlivesItsOwnerAndAbandonedCallers() {
    auto flight = std::make_unique<SingleFlight<int>>();
    SlowFetch fetch;
    QList<int> results;
    QStringList errors;
    auto kept = collect(*flight, fetch, results, errors);
    {
        // Dropped before the result comes; the flight must not resume it into freed memory.
        auto abandoned = collect(*flight, fetch, results, errors);
    }
    // The fetch is still running and two callers wait, so the state of the flight has to live
    // apart from the SingleFlight object.
    flight.reset();
    m_clock.advance(100ms);
    // Two results: dropping a task handle does not stop its coroutine, which still resumes and
    // appends its 10.
    QCOMPARE(results, (QList<int>{10, 10}));
    QVERIFY(kept.isReady());
}

ZUVARO_TEST_MAIN(SingleFlightTest)
#include "tst_single_flight.moc"
