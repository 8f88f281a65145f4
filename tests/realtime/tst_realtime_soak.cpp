// Many frames over loopback: every frame from the double reaches the handlers once and in
// order, and every frame queued while down reaches the double once and in order. Speed is
// the benchmark's business.

#include "tests/realtime/realtime_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

class RealtimeSoakTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twentyThousandFramesDispatchedOnceInOrder();
    void queuedFramesAcrossDropsArriveOnceInOrder();
};

void RealtimeSoakTest::twentyThousandFramesDispatchedOnceInOrder() {
    constexpr int kFrames = 20'000;
    RealtimeWorld w;
    QVERIFY(w.start());
    QList<qint64> seen;
    seen.reserve(kFrames);
    int others = 0;
    const HandlerRegistration messages = w.ws().registerHandler(
        QStringLiteral("new_message"),
        [&](const QJsonObject& frame) { seen.append(frame.value(QStringLiteral("seq")).toInteger()); });
    const HandlerRegistration typing =
        w.ws().registerHandler(QStringLiteral("typing"), [&](const QJsonObject&) { ++others; });
    QVERIFY(w.connectNow());
    for (int i = 1; i <= kFrames; ++i) {
        QJsonObject frame{
            {QStringLiteral("type"), i % 10 == 0 ? QStringLiteral("typing") : QStringLiteral("new_message")},
            {QStringLiteral("seq"), i},
            {QStringLiteral("chat_id"), QString::number(i % 37)},
            {QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                                    {QStringLiteral("content"), QStringLiteral("hello")}}}};
        QCOMPARE(w.server().pushFrame(frame), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(seen.size()) + others, kFrames, 60'000);
    QCOMPARE(others, kFrames / 10);
    QList<qint64> expected;
    for (int i = 1; i <= kFrames; ++i) {
        if (i % 10 != 0) {
            expected.append(i);
        }
    }
    QCOMPARE(seen, expected);
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
}

void RealtimeSoakTest::queuedFramesAcrossDropsArriveOnceInOrder() {
    RealtimeWorld w;
    QVERIFY(w.start());
    QVERIFY(w.connectNow());
    QList<qint64> expected;
    // Ten outages, 40 frames queued in each; between them the connection is up and frames go
    // straight out. A drop loses what is still on the wire, so each drop waits until the
    // double has read what was written.
    for (int round = 0; round < 10; ++round) {
        QTRY_COMPARE(w.openConnections(), 1);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(w.ws().send(
                WSMessage{QStringLiteral("typing"), std::nullopt, QJsonObject{{QStringLiteral("n"), 1}}}));
        }
        QTRY_COMPARE(w.receivedCount(QStringLiteral("typing")), round * 45 + 5);
        w.server().dropAllConnections();
        QVERIFY(w.waitForState(WSConnectionState::reconnecting));
        for (int i = 0; i < 40; ++i) {
            QVERIFY(!w.ws().send(
                WSMessage{QStringLiteral("typing"), std::nullopt, QJsonObject{{QStringLiteral("n"), 2}}}));
            expected.append(w.ws().queuedMessages().constLast().seq.value());
        }
        w.advance(2s);
        QVERIFY(w.waitForState(WSConnectionState::connected));
        QTRY_COMPARE(w.receivedCount(QStringLiteral("typing")), (round + 1) * 45);
    }
    QList<qint64> seqs;
    QList<qint64> queued;
    for (const QJsonObject& frame : w.received(QStringLiteral("typing"))) {
        const qint64 seq = frame.value(QStringLiteral("seq")).toInteger();
        seqs.append(seq);
        if (frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("n")).toInt() == 2) {
            queued.append(seq);
        }
    }
    QCOMPARE(queued, expected);
    QVERIFY(std::is_sorted(seqs.cbegin(), seqs.cend()));
    QCOMPARE(QSet<qint64>(seqs.cbegin(), seqs.cend()).size(), seqs.size());
}

ZUVARO_TEST_MAIN(RealtimeSoakTest)
#include "tst_realtime_soak.moc"
