// The reconnect schedule as a table: attempts, jitter and the background cooldown in, the
// decision out.

#include "app/core/services/realtime/reconnect_policy.h"
#include "tests/support/test_class_runner.h"

#include <QDebug>
#include <QTest>

#include <optional>

using namespace zuvaro::app;
using namespace std::chrono_literals;

using Action = ReconnectDecision::Action;
using OptionalMs = std::optional<std::chrono::milliseconds>;

// QTest::addColumn and QFETCH carry the cells as QVariant, so both column types need a metatype
// declaration.
Q_DECLARE_METATYPE(ReconnectDecision)
Q_DECLARE_METATYPE(OptionalMs)

namespace zuvaro::app {

// Found by QCOMPARE, so that a failed row prints both decisions.
char* toString(const ReconnectDecision& decision) {
    // The temporary QDebug writes into text and is gone by the end of its own statement, so the
    // string is complete before it is converted.
    QString text;
    QDebug(&text) << decision;
    // QTest releases the result with delete[], so it must be a qstrdup copy; the byte array from
    // toUtf8() dies with this statement.
    return qstrdup(text.toUtf8().constData());
}

}  // namespace zuvaro::app

namespace {

// The cooldown left defaults to zero, which is what the foreground rows expect.
ReconnectDecision retryAfter(std::chrono::milliseconds delay, std::chrono::milliseconds cooldownLeft = 0ms) {
    return {Action::retry, delay, cooldownLeft};
}

}  // namespace

class ReconnectPolicyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decisions_data();
    void decisions();
};

void ReconnectPolicyTest::decisions_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("jitter");
    QTest::addColumn<bool>("hasToken");
    QTest::addColumn<OptionalMs>("cooldown");
    QTest::addColumn<OptionalMs>("sinceLast");
    QTest::addColumn<ReconnectDecision>("expected");

    // An empty optional in the cooldown column makes a row a foreground one; in sinceLast it means
    // there was no earlier background reconnect.
    const OptionalMs none;
    // Foreground: 2 << attempts within 2..60 s, plus the jitter clamped to 0..4.
    QTest::newRow("first, no jitter") << 0 << 0 << true << none << none << retryAfter(2s);
    QTest::newRow("first, most jitter") << 0 << 4 << true << none << none << retryAfter(6s);
    QTest::newRow("third") << 2 << 1 << true << none << none << retryAfter(9s);
    // 2 << 5 is 64, cut to 60.
    QTest::newRow("capped at 60 s") << 5 << 0 << true << none << none << retryAfter(60s);
    // Jitter 9 counts as 4, so 4 + 4 = 8 s; in the next row -3 counts as 0 and leaves the plain 4
    // s.
    QTest::newRow("jitter above range") << 1 << 9 << true << none << none << retryAfter(8s);
    QTest::newRow("jitter below range") << 1 << -3 << true << none << none << retryAfter(4s);
    QTest::newRow("negative attempts count as none") << -2 << 0 << true << none << none << retryAfter(2s);
    // The cap applies before the jitter is added, so 60 + 4 = 64 s may exceed it. 29 is the
    // highest count that still retries; 30 gives up.
    QTest::newRow("last attempt") << 29 << 4 << true << none << none << retryAfter(64s);
    // The attempts are spent before the token is looked at.
    QTest::newRow("spent") << 30 << 0 << true << none << none << ReconnectDecision{Action::giveUp, 0ms, 0ms};
    QTest::newRow("spent, signed out")
        << 31 << 0 << false << none << none << ReconnectDecision{Action::giveUp, 0ms, 0ms};
    // Without a token neither the jitter nor the cooldown matters: both durations stay zero.
    QTest::newRow("signed out") << 0 << 2 << false << OptionalMs(45s) << none
                                << ReconnectDecision{Action::stay, 0ms, 0ms};

    // Background: at least what is left of the cooldown in whole seconds, at most 300 s.
    QTest::newRow("background, first reconnect waits the cooldown")
        << 0 << 3 << true << OptionalMs(45s) << none << retryAfter(45s, 45s);
    // 45 s - 10.5 s leaves 34.5 s. The delay drops the fraction, while the reported remainder
    // keeps its milliseconds.
    QTest::newRow("background, part of the cooldown left")
        << 0 << 0 << true << OptionalMs(45s) << OptionalMs(10'500ms) << retryAfter(34s, 34'500ms);
    // 50 s is past the 45 s cooldown, so the full wait starts again; the next row, at exactly 45
    // s, has zero left and gets 4 + 2 = 6 s.
    QTest::newRow("background, cooldown over: a fresh one")
        << 0 << 0 << true << OptionalMs(45s) << OptionalMs(50s) << retryAfter(45s, 45s);
    QTest::newRow("background, exactly over: the foreground delay")
        << 1 << 2 << true << OptionalMs(45s) << OptionalMs(45s) << retryAfter(6s, 0ms);
    // The 600 ms left count as zero whole seconds, so the 2 s foreground delay wins.
    QTest::newRow("background, under a second left rounds to the delay")
        << 0 << 0 << true << OptionalMs(45s) << OptionalMs(44'400ms) << retryAfter(2s, 600ms);
    // The longer wait wins: 60 + 4 = 64 s against 15 s left.
    QTest::newRow("background, delay longer than what is left")
        << 5 << 4 << true << OptionalMs(20s) << OptionalMs(5s) << retryAfter(64s, 15s);
    QTest::newRow("background, no cooldown")
        << 2 << 0 << true << OptionalMs(0ms) << none << retryAfter(8s, 0ms);
    // Only the delay is cut to 300 s; the cooldown left is still reported as 900 s.
    QTest::newRow("background, cooldown past the cap")
        << 0 << 0 << true << OptionalMs(900s) << none << retryAfter(300s, 900s);
    QTest::newRow("background, spent")
        << 30 << 0 << true << OptionalMs(45s) << none << ReconnectDecision{Action::giveUp, 0ms, 0ms};
}

// Runs once per row of decisions_data(); each QFETCH must match a column's name and type exactly.
void ReconnectPolicyTest::decisions() {
    QFETCH(int, attempts);
    QFETCH(int, jitter);
    QFETCH(bool, hasToken);
    QFETCH(OptionalMs, cooldown);
    QFETCH(OptionalMs, sinceLast);
    QFETCH(ReconnectDecision, expected);

    ReconnectInput input;
    input.attempts = attempts;
    input.jitterSeconds = jitter;
    input.hasToken = hasToken;
    input.backgroundCooldown = cooldown;
    input.sinceBackgroundReconnect = sinceLast;
    // Compares action, delay and cooldown left as one value, so a row must state all three.
    QCOMPARE(nextReconnect(input), expected);
}

ZUVARO_TEST_MAIN(ReconnectPolicyTest)
#include "tst_reconnect_policy.moc"
