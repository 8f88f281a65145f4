/*
 * Checks that a coroutine waiting for work on behalf of a QObject receives the result or the
 * exception while that object lives, and stays suspended once it is gone. The work waits for a
 * signal that the test emits by hand, so the test decides whether the owner or the work ends
 * first. What the coroutine saw is left in a struct in the test body.
 */
#include "framework/while_alive.h"
#include "tests/support/test_class_runner.h"

#include <QCoro/QCoroSignal>

#include <QObject>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace zuvaro;

namespace {

// Ends with `value` (or throws) once `release` is emitted.
class Gate : public QObject {
    Q_OBJECT
public:
    QCoro::Task<int> wait(bool fail) {
        co_await qCoro(this, &Gate::release);
        if (fail)
            throw std::runtime_error("refused");
        co_return 7;
    }
Q_SIGNALS:
    void release();
};

struct Outcome {
    std::optional<int> value;
    QString error;
    bool resumed = false;
};

QCoro::Task<> awaitFor(QObject* owner, Gate* gate, bool fail, Outcome* outcome) {
    try {
        outcome->value = co_await whileAlive(owner, gate->wait(fail));
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    // Reached after a result and after a caught exception alike, so false means that the coroutine
    // did not continue.
    outcome->resumed = true;
}

}  // namespace

class WhileAliveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passesTheResultOrTheErrorWhileTheOwnerLives_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("result") << false;
        QTest::newRow("error") << true;
    }
    void passesTheResultOrTheErrorWhileTheOwnerLives() {
        QFETCH(bool, fail);
        QObject owner;
        Gate gate;
        Outcome outcome;
        // Runs up to the first suspension and returns; the release signal continues it later.
        awaitFor(&owner, &gate, fail, &outcome);
        QVERIFY(!outcome.resumed);
        Q_EMIT gate.release();
        // Spins the event loop, so a resumption that arrives through the queue also counts.
        QTRY_VERIFY(outcome.resumed);
        QCOMPARE(outcome.value, fail ? std::nullopt : std::optional<int>(7));
        QCOMPARE(outcome.error, fail ? QStringLiteral("refused") : QString());
    }

    // The owner goes while the work runs: whatever the work ends with, the owner's coroutine
    // is never resumed.
    void neverResumesOnceTheOwnerIsGone_data() { passesTheResultOrTheErrorWhileTheOwnerLives_data(); }
    void neverResumesOnceTheOwnerIsGone() {
        QFETCH(bool, fail);
        auto owner = std::make_unique<QObject>();
        Gate gate;
        Outcome outcome;
        awaitFor(owner.get(), &gate, fail, &outcome);
        // Only the owner dies. The gate lives on, so the work itself can still finish.
        owner.reset();
        Q_EMIT gate.release();
        // Gives a queued resumption the chance to run, so the checks below would notice it.
        QCoreApplication::processEvents();
        QVERIFY(!outcome.resumed);
        QVERIFY(!outcome.value);
        QVERIFY(outcome.error.isEmpty());
    }
};

ZUVARO_TEST_MAIN(WhileAliveTest)
#include "tst_while_alive.moc"
