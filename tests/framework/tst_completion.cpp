#include "framework/completion.h"
#include "tests/support/test_class_runner.h"

#include <QCoroTask>
#include <QTest>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using zuvaro::Completion;

namespace {

// A coroutine whose frame the test destroys by hand while it is suspended, as a container
// does with an abandoned operation; QCoro's tasks never do that.
struct OwnedFrame {
    struct promise_type {
        OwnedFrame get_return_object() {
            return OwnedFrame{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    explicit OwnedFrame(std::coroutine_handle<promise_type> handle) : handle(handle) {}
    OwnedFrame(OwnedFrame&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    OwnedFrame& operator=(OwnedFrame&&) = delete;
    ~OwnedFrame() { destroy(); }

    void destroy() {
        if (handle) {
            std::exchange(handle, {}).destroy();
        }
    }
    bool isDone() const { return !handle || handle.done(); }

    std::coroutine_handle<promise_type> handle;
};

// Waits, then records `id` and runs `then`.
OwnedFrame waitAndRecord(Completion* completion, QList<int>* order, int id, std::function<void()> then = {}) {
    Completion::Awaiter awaiter = completion->wait();
    co_await awaiter;
    order->append(id);
    if (then) {
        then();
    }
}

QCoro::Task<> waitAndReport(Completion& completion, QStringList& seen) {
    Completion::Awaiter awaiter = completion.wait();
    co_await awaiter;
    try {
        completion.rethrowError();
        seen.append(QStringLiteral("done"));
    } catch (const std::exception& error) {
        seen.append(QString::fromUtf8(error.what()));
    }
}

}  // namespace

class CompletionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resumesEveryWaiterInOrderWithTheOneOutcome_data();
    void resumesEveryWaiterInOrderWithTheOneOutcome();
    void aWaiterAfterCompletionGoesOnAtOnce();
    void aWaiterDestroyedWhileWaitingIsNotResumed();
    void aResumedWaiterMayDestroyTheCompletionOrAnotherWaiter();
    void aCompletionDestroyedFirstLetsGoOfItsWaiters();
};

void CompletionTest::resumesEveryWaiterInOrderWithTheOneOutcome_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("success") << false << QStringLiteral("done");
    QTest::newRow("failure") << true << QStringLiteral("socket closed");
}

void CompletionTest::resumesEveryWaiterInOrderWithTheOneOutcome() {
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    Completion completion;
    QStringList seen;
    auto a = waitAndReport(completion, seen);
    auto b = waitAndReport(completion, seen);
    QCOMPARE(completion.waiterCount(), 2);
    QVERIFY(seen.isEmpty());

    completion.complete(fails ? std::make_exception_ptr(std::runtime_error("socket closed")) : nullptr);
    // A second outcome is ignored: the first one stands for everyone.
    completion.complete(std::make_exception_ptr(std::runtime_error("late")));
    QVERIFY(completion.isDone());
    QCOMPARE(seen, QStringList(2, expected));
    QVERIFY(a.isReady() && b.isReady());
    QCOMPARE(completion.waiterCount(), 0);

    Completion ordered;
    QList<int> order;
    OwnedFrame first = waitAndRecord(&ordered, &order, 1);
    OwnedFrame second = waitAndRecord(&ordered, &order, 2);
    OwnedFrame third = waitAndRecord(&ordered, &order, 3);
    ordered.complete();
    QCOMPARE(order, (QList<int>{1, 2, 3}));
}

void CompletionTest::aWaiterAfterCompletionGoesOnAtOnce() {
    Completion completion;
    completion.complete(std::make_exception_ptr(std::runtime_error("refused")));
    QStringList seen;
    auto late = waitAndReport(completion, seen);
    QVERIFY(late.isReady());
    QCOMPARE(seen, QStringList{QStringLiteral("refused")});
    QCOMPARE(completion.waiterCount(), 0);
}

void CompletionTest::aWaiterDestroyedWhileWaitingIsNotResumed() {
    // A list of bare handles would resume the destroyed frame: freed memory.
    Completion completion;
    QList<int> order;
    OwnedFrame kept = waitAndRecord(&completion, &order, 1);
    OwnedFrame dropped = waitAndRecord(&completion, &order, 2);
    OwnedFrame last = waitAndRecord(&completion, &order, 3);
    dropped.destroy();
    QCOMPARE(completion.waiterCount(), 2);

    completion.complete();
    QCOMPARE(order, (QList<int>{1, 3}));
    QVERIFY(kept.isDone() && last.isDone());
}

void CompletionTest::aResumedWaiterMayDestroyTheCompletionOrAnotherWaiter() {
    // The first waiter to resume drops the completion (its owner was waiting for it) and ends
    // the frame of a later waiter; complete() must touch neither and still resume the rest.
    auto owner = std::make_unique<Completion>();
    Completion* completion = owner.get();
    QList<int> order;
    std::optional<OwnedFrame> doomed;
    OwnedFrame first = waitAndRecord(completion, &order, 1, [&] {
        owner.reset();
        doomed.reset();
    });
    doomed.emplace(waitAndRecord(completion, &order, 2));
    OwnedFrame last = waitAndRecord(completion, &order, 3);

    completion->complete();
    QCOMPARE(order, (QList<int>{1, 3}));
    QVERIFY(!owner && !doomed);
    QVERIFY(first.isDone() && last.isDone());
}

void CompletionTest::aCompletionDestroyedFirstLetsGoOfItsWaiters() {
    QList<int> order;
    auto completion = std::make_unique<Completion>();
    OwnedFrame waiting = waitAndRecord(completion.get(), &order, 1);
    completion.reset();
    // The frame's awaiter no longer points into the completion: destroying it touches nothing.
    waiting.destroy();
    QVERIFY(order.isEmpty());
}

ZUVARO_TEST_MAIN(CompletionTest)
#include "tst_completion.moc"
