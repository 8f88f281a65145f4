// Heartbeat, reconnection, network changes, forced reconnects, the app's lifecycle and the
// on-demand connection, against the service double on the virtual clock.

#include "tests/realtime/realtime_fixture.h"
#include "tests/support/test_class_runner.h"

#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;
using testing::Script;

// Breaks, silences or refuses the connection of one WebSocketService and checks when and how it
// recovers, with a fresh RealtimeWorld for each slot. Two kinds of time are kept apart:
// w.advance() moves the virtual clock behind the service's timers, while waitForState(),
// waitForPong() and the QTRY macros run the event loop so that sockets and coroutines can
// progress. Limits are typically checked by stopping 1 ms short, seeing that nothing happened, and
// adding the last millisecond. Network work has to be awaited before the clock moves on, since the
// next timer may be started only when that work ends.
class RealtimeReconnectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void heartbeatPingsEvery25sAndMeasuresLatency();
    void pongResetsTheMissCount();
    void thirdMissedPongForcesReconnect();
    void openingTimesOutAfter15s();
    void reconnectDelays_data();
    void reconnectDelays();
    void droppedChannelReconnectsAfterDelay_data();
    void droppedChannelReconnectsAfterDelay();
    void failedAttemptsGrowTheDelay();
    void tenDropsInARowAreSurvived();
    void framesSentWhileDownArriveOnceInOrder();
    void attemptLimitFallsBackToMonitor();
    void networkLossBeforeFirstConnectChangesNothing();
    void networkLossAndRestore();
    void connectivityChangeProbesTheApiHost();
    void resumePingSkippedWhileRecentPingUnanswered();
    void resumePingTimeoutsProbeThenForce();
    void refreshedTokenForcesImmediateReconnect();
    void ensureConnectedSucceedsWhenServiceReturns();
    void ensureConnectedGivesUpAfterTenSeconds();
    void ensureConnectedWithoutToken();
    void backgroundPingCadence_data();
    void backgroundPingCadence();
    void backgroundCooldownStretchesReconnectDelay();
    void lifecycleBookkeeping();
    void resumeReconnectsAndRestartsHeartbeat();

private:
    // Waits until the pong of the last ping came back (no virtual time passes).
    bool waitForPong() {
        // Also holds when no ping was sent, so a test that needs proof of a ping must check
        // isAwaitingPong() or the received count as well.
        return m_world->waitFor([this] { return !m_world->ws().isAwaitingPong(); });
    }
    std::unique_ptr<RealtimeWorld> m_world;
};

void RealtimeReconnectTest::init() {
    m_world = std::make_unique<RealtimeWorld>();
    QVERIFY(m_world->start());
}

void RealtimeReconnectTest::cleanup() {
    m_world.reset();
}

void RealtimeReconnectTest::heartbeatPingsEvery25sAndMeasuresLatency() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    QCOMPARE(w.ws().latencyMs(), 0);
    w.advance(24999ms);
    // Adds the pings the double has read to one the client may still be waiting on, so a premature
    // ping is noticed even while it is on its way.
    QCOMPARE(w.receivedCount(QStringLiteral("ping")) + int(w.ws().isAwaitingPong()), 0);
    w.advance(1ms);
    QVERIFY(w.ws().isAwaitingPong());
    // The pong is read only when the loop runs; 150 ms pass before it does.
    w.advance(150ms);
    QVERIFY(waitForPong());
    // Latency is taken from the virtual clock: the ping left at 25,000 ms and its pong was read at
    // 25,150 ms, which gives 150.
    QCOMPARE(w.ws().latencyMs(), 150);
    QCOMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    // 150 ms have already passed since the first ping, and 150 + 24,850 = 25,000. The interval
    // thus runs from tick to tick and is not restarted by the pong.
    w.advance(24850ms);  // exactly the next tick
    QVERIFY(waitForPong());
    QCOMPARE(w.receivedCount(QStringLiteral("ping")), 2);
    // No virtual time passes between this ping and its pong, so the earlier 150 is replaced by 0.
    QCOMPARE(w.ws().latencyMs(), 0);
    QCOMPARE(w.ws().missedPongs(), 0);
}

void RealtimeReconnectTest::pongResetsTheMissCount() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.server().setPongEnabled(false);
    // A ping counts as missed 10 s after it was sent. The pings at 25 s and 50 s are therefore
    // counted at 35 s and 60 s, where the two checks stand.
    w.advance(25s + 10s);
    QCOMPARE(w.ws().missedPongs(), 1);
    w.advance(25s);
    QCOMPARE(w.ws().missedPongs(), 2);
    w.server().setPongEnabled(true);
    w.advance(15s);  // the next ping
    QVERIFY(waitForPong());
    QCOMPARE(w.ws().missedPongs(), 0);
    w.server().setPongEnabled(false);
    // The clock stands at 75 s. The pings at 100 s and 125 s are missed at 110 s and 135 s, giving
    // 2 again. Had the pong at 75 s not cleared the count, the miss at 110 s would have been the
    // third and forced a reconnect.
    w.advance(25s + 10s);
    w.advance(25s);
    QCOMPARE(w.ws().missedPongs(), 2);
    QCOMPARE(w.server().attempts().size(), 1);
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
}

void RealtimeReconnectTest::thirdMissedPongForcesReconnect() {
    RealtimeWorld& w = *m_world;
    DiagnosticCapture capture;
    QVERIFY(w.connectNow());
    w.server().setPongEnabled(false);
    w.advance(25s + 10s);
    w.advance(25s);
    QCOMPARE(w.ws().missedPongs(), 2);
    // The third ping leaves at 75 s and counts as missed at 85 s. The clock was at 60 s, so this
    // stops at 84,999 ms, with the ping sent but not yet given up.
    w.advance(24999ms);
    QCOMPARE(w.server().attempts().size(), 1);
    w.advance(1ms);
    // At once: no reconnect delay.
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(capture.contains(u"[WS] Forcing a reconnect: pong timeout limit reached"));
    QTRY_COMPARE(w.acceptedAttempts(), 2);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.ws().missedPongs(), 0);
    // The replaced connection has to disappear from the double too; a forced reconnect must not
    // leave two channels open.
    QTRY_COMPARE(w.openConnections(), 1);
}

void RealtimeReconnectTest::openingTimesOutAfter15s() {
    RealtimeWorld& w = *m_world;
    // A host that takes the TCP connection and never answers the upgrade.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        // The server keeps ownership of the sockets. The list only shows that a TCP connection has
        // arrived, and nothing is ever written to it.
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            held << socket;
        }
    });
    // The service goes first because it was built on the endpoints that are replaced next.
    w.service.reset();
    w.rebuildEndpointsOn(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(silent.serverPort()));
    DiagnosticCapture capture;
    fireAndForget(w.ws().open(w.token));
    // Makes sure that the TCP connection stands before the clock moves, so what runs out below is
    // the wait for the upgrade and not for the connection.
    QTRY_COMPARE(held.size(), 1);
    w.advance(14999ms);
    QCOMPARE(w.ws().state(), WSConnectionState::connecting);
    w.advance(1ms);
    QVERIFY(capture.contains(u"[WS] Connection failed: WebSocket connection timeout"));
    // The attempt's socket is closed and a reconnect scheduled.
    QTRY_VERIFY(!w.ws().isConnectPending());
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(w.ws().isReconnectScheduled());
    // A timed-out opening counts as a failed attempt, just as a refused handshake does.
    QCOMPARE(w.ws().reconnectAttempts(), 1);
}

void RealtimeReconnectTest::reconnectDelays_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // The base doubles with each attempt, 2 s times 2^n: 2, 4, 8, 16, 32. For n = 5 it would be
    // 64, but it is capped at 60. The jitter of 0 to 4 s is added after the cap, hence a highest
    // value of 64.
    QTest::newRow("0") << 0 << 2 << 6;
    QTest::newRow("1") << 1 << 4 << 8;
    QTest::newRow("2") << 2 << 8 << 12;
    QTest::newRow("3") << 3 << 16 << 20;
    QTest::newRow("4") << 4 << 32 << 36;
    QTest::newRow("5") << 5 << 60 << 64;
    // The last index before the attempt limit of 30: a large exponent must still end at the cap
    // and not overflow.
    QTest::newRow("29") << 29 << 60 << 64;
}

void RealtimeReconnectTest::reconnectDelays() {
    QFETCH(int, attempts);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QCOMPARE(foregroundReconnectDelay(attempts, 0).count(), lowest);
    QCOMPARE(foregroundReconnectDelay(attempts, 4).count(), highest);
    // A jitter source that misbehaves cannot push the delay outside the range.
    QCOMPARE(foregroundReconnectDelay(attempts, 9).count(), highest);
}

void RealtimeReconnectTest::droppedChannelReconnectsAfterDelay_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("jitter");
    // Each kind of ending has its own jitter, so the expected waits are 2, 5 and 6 s. Neither the
    // close code nor the lack of a close frame may change how the delay is computed.
    QTest::newRow("tcp dropped, jitter 0") << QStringLiteral("drop") << 0;
    QTest::newRow("closed 1001, jitter 3") << QStringLiteral("close1001") << 3;
    QTest::newRow("closed 4003, jitter 4") << QStringLiteral("close4003") << 4;
}

void RealtimeReconnectTest::droppedChannelReconnectsAfterDelay() {
    QFETCH(QString, how);
    QFETCH(int, jitter);
    RealtimeWorld& w = *m_world;
    w.jitterSeconds = jitter;
    QVERIFY(w.connectNow());
    const int id = w.server().openConnectionIds().at(0);
    if (how == u"drop") {
        QVERIFY(w.server().dropConnection(id));
    } else {
        QVERIFY(w.server().closeSocket(id, how == u"close1001" ? 1001 : 4003, QStringLiteral("bye")));
    }
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QVERIFY(w.ws().isReconnectScheduled());
    // The counter rises when the retry is scheduled, not when it runs. The delay itself still
    // belongs to attempt 0, so its base is 2 s.
    QCOMPARE(w.ws().reconnectAttempts(), 1);
    // With jitter 3 this is (2 + 3) * 1000 - 1 = 4999 ms, leaving the retry due 1 ms later.
    w.advance(std::chrono::milliseconds((2 + jitter) * 1000 - 1));
    QVERIFY(w.ws().isReconnectScheduled());
    QCOMPARE(w.server().attempts().size(), 1);
    w.advance(1ms);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.server().attempts().size(), 2);
    // Success clears the counter, so the next drop starts again at the shortest delay.
    QCOMPARE(w.ws().reconnectAttempts(), 0);
}

void RealtimeReconnectTest::failedAttemptsGrowTheDelay() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.server().refuseNextHandshakes(3);
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    // The drop leads to the 2 s wait, and the three refusals to 4, 8 and 16 s. The attempt after
    // 16 s is the first one the double accepts.
    for (const int seconds : {2, 4, 8, 16}) {
        QVERIFY(w.ws().isReconnectScheduled());
        // Read before the clock moves, so that the refusal caused by this round can be told from
        // the earlier ones.
        const int refused = w.server().refusedHandshakes();
        w.advance(std::chrono::milliseconds(seconds * 1000 - 1));
        QVERIFY2(w.ws().isReconnectScheduled(), qPrintable(QString::number(seconds)));
        w.advance(1ms);
        QVERIFY(!w.ws().isReconnectScheduled());
        if (seconds < 16) {
            QTRY_COMPARE(w.server().refusedHandshakes(), refused + 1);
            // The next delay starts only once the refusal has been handled. Advancing before that
            // would spend virtual time with no timer running.
            QTRY_VERIFY(w.ws().isReconnectScheduled());
            QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
        }
    }
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.server().refusedHandshakes(), 3);
}

void RealtimeReconnectTest::tenDropsInARowAreSurvived() {
    RealtimeWorld& w = *m_world;
    // Subscribed before any connection exists, so the ids have to be kept by the service and sent
    // again after each connect.
    w.ws().subscribeChats({QStringLiteral("21"), QStringLiteral("22")});
    QVERIFY(w.connectNow());
    FrameLog reconnected;
    // Registered after the first connect, so the log covers only the ten returns, while
    // acceptedAttempts() also counts the first connection and reaches 11.
    const HandlerRegistration registration =
        w.ws().registerHandler(QStringLiteral("reconnected"), reconnected.handler());
    for (int round = 0; round < 10; ++round) {
        // The client may be connected before the double has listed it. dropAllConnections() must
        // find exactly one connection, or the round would not test a drop.
        QTRY_COMPARE(w.openConnections(), 1);
        QVERIFY(w.server().dropAllConnections() == 1);
        QVERIFY(w.waitForState(WSConnectionState::reconnecting));
        // 2 s is enough in each round only because every success resets the back-off; otherwise
        // the second round would already need 4 s.
        w.advance(2s);
        QVERIFY2(w.waitForState(WSConnectionState::connected), qPrintable(QString::number(round)));
    }
    QCOMPARE(w.acceptedAttempts(), 11);
    QCOMPARE(reconnected.frames.size(), 10);
    QTRY_COMPARE(w.server().connections().size(), 1);
    // The double lists chats as numbers although they were subscribed as text. The wait is needed
    // because the subscription arrives after the connection itself.
    QTRY_COMPARE(w.server().connections().at(0).subscribedChats, (QSet<qint64>{21, 22}));
}

void RealtimeReconnectTest::framesSentWhileDownArriveOnceInOrder() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.server().refuseNextHandshakes(1);
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QList<qint64> expected;
    for (int i = 0; i < 60; ++i) {
        // send() returns false because the frame was not sent at once. It is queued all the same,
        // as the next line relies on.
        QVERIFY(!w.ws().send(WSMessage{QStringLiteral("typing"), std::nullopt,
                                       QJsonObject{{QStringLiteral("chat_id"), QString::number(i)}}}));
        // The sequence number is given on queueing, so the newest entry shows what the double
        // should receive for this frame.
        expected << w.ws().queuedMessages().constLast().seq.value();
        // 31 frames are queued before the failed attempt and 29 after it, so the queue is tested
        // both for surviving the failure and for growing afterwards.
        if (i == 30) {
            // A failed attempt in between keeps the queue.
            w.advance(2s);
            QTRY_COMPARE(w.server().refusedHandshakes(), 1);
            QTRY_VERIFY(w.ws().isReconnectScheduled());
        }
    }
    QCOMPARE(w.ws().queueSize(), 60);
    // One attempt has failed, so the second delay of 4 s applies.
    w.advance(4s);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QTRY_COMPARE(w.receivedCount(QStringLiteral("typing")), 60);
    QList<qint64> seqs;
    for (const QJsonObject& frame : w.received(QStringLiteral("typing"))) {
        seqs << frame.value(QStringLiteral("seq")).toInteger();
    }
    // The count of 60 alone would miss a frame sent twice in place of a lost one, or a changed
    // order; comparing the numbers catches both.
    QCOMPARE(seqs, expected);
    QCOMPARE(w.ws().queueSize(), 0);
}

void RealtimeReconnectTest::attemptLimitFallsBackToMonitor() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    // More refusals than the test can use up, so that no attempt gets through until they are
    // withdrawn below.
    w.server().refuseNextHandshakes(1000);
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    for (int attempt = 1; attempt <= WebSocketService::kMaxReconnectAttempts; ++attempt) {
        QVERIFY(w.ws().isReconnectScheduled());
        // The pending attempt n waits for the delay of index n - 1: 2 s for the first, 32 s for
        // the fifth and 60 s from the sixth on.
        QCOMPARE(w.ws().reconnectAttempts(), attempt);
        // Exactly the delay (jitter 0), so that the attempt's own opening wait does not run out
        // before the loop has carried its handshake.
        w.advance(foregroundReconnectDelay(attempt - 1, 0));
        QTRY_COMPARE(w.server().refusedHandshakes(), attempt);
        // A refusal leads either to the next retry or, after the last permitted one, to the
        // monitor. Waiting for one of them keeps the next advance from coming too early.
        QTRY_VERIFY(w.ws().isReconnectScheduled() || w.ws().isReconnectMonitorRunning());
    }
    // The state now says disconnected although recovery goes on: the monitor, not a scheduled
    // retry, carries it from here.
    QCOMPARE(w.ws().state(), WSConnectionState::disconnected);
    QVERIFY(w.ws().isReconnectMonitorRunning());
    QVERIFY(!w.ws().isReconnectScheduled());

    // Each 45-second tick forces a reconnect; a failure starts the backoff again at 2-6 s.
    w.advance(45s);
    // 30 refusals from the loop and one from the monitor's attempt.
    QTRY_COMPARE(w.server().refusedHandshakes(), 31);
    QTRY_VERIFY(w.ws().isReconnectScheduled());
    // The counter has started afresh, so this failure is followed by the 2 s delay and not by 60
    // s. With a retry scheduled, the monitor is stopped.
    QCOMPARE(w.ws().reconnectAttempts(), 1);
    QVERIFY(!w.ws().isReconnectMonitorRunning());

    // Withdraws the refusals that are left, so the retry 2 s later succeeds.
    w.server().refuseNextHandshakes(0);
    w.advance(2s);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QVERIFY(!w.ws().isReconnectMonitorRunning());
}

void RealtimeReconnectTest::networkLossBeforeFirstConnectChangesNothing() {
    RealtimeWorld& w = *m_world;
    // The very first handshake is refused, so the service is waiting to retry without ever having
    // been connected.
    w.server().refuseNextHandshakes(1);
    fireAndForget(w.ws().open(w.token));
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QVERIFY(w.ws().isReconnectScheduled());
    w.connectivity->setResults({QStringLiteral("none")});
    // The loss is recorded, yet the pending retry and its counter stay as they were. The checks
    // need no event loop, since the change is handled within setResults().
    QVERIFY(!w.ws().isNetworkAvailable());
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(w.ws().isReconnectScheduled());
    QCOMPARE(w.ws().reconnectAttempts(), 1);
}

void RealtimeReconnectTest::networkLossAndRestore() {
    RealtimeWorld& w = *m_world;
    // Makes the first retry delay 2 + 4 = 6 s, longer than the 5-second throttle window, so that a
    // forced reconnect and a scheduled one can be told apart.
    w.jitterSeconds = 4;
    DiagnosticCapture capture;
    QVERIFY(w.connectNow());
    // Leaves the connect far enough behind that the first restored network is not throttled.
    w.advance(10s);

    // Lost while connected: the channel is closed, "reconnecting" is kept, a retry scheduled.
    w.connectivity->setResults({QStringLiteral("none")});
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(w.ws().isReconnectScheduled());
    QTRY_COMPARE(w.openConnections(), 0);
    // An equal list is not passed on.
    w.connectivity->setResults({QStringLiteral("none")});

    // Back: a forced reconnect at once.
    w.connectivity->setResults({QStringLiteral("wifi")});
    QVERIFY(capture.contains(u"[WS] Forcing a reconnect: network restored from offline"));
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.acceptedAttempts(), 2);

    // Lost and restored again 3 s later: within the 5-second window, so only the schedule runs.
    w.connectivity->setResults({QStringLiteral("none")});
    QVERIFY(w.ws().isReconnectScheduled());
    // Half of the 6 s delay passes here and half after the throttled restore. If the restore
    // started the delay anew, the second 3 s would not be enough to reconnect.
    w.advance(3s);
    w.connectivity->setResults({QStringLiteral("ethernet")});
    QVERIFY(capture.contains(u"[WS] Forced reconnect throttled: network restored from offline"));
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QCOMPARE(w.server().attempts().size(), 2);
    // The scheduled retry (6 s with this jitter) still brings it back.
    w.advance(3s);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.acceptedAttempts(), 3);
}

void RealtimeReconnectTest::connectivityChangeProbesTheApiHost() {
    RealtimeWorld& w = *m_world;
    DiagnosticCapture capture;
    QVERIFY(w.connectNow());
    // The probe reads the bare API origin; the double answers it with 404, which counts as
    // reachable, so a resume ping goes out.
    w.connectivity->setResults({QStringLiteral("ethernet")});
    w.advance(400ms);
    // The pong may already have been read when the loop returns, so either a ping still awaited or
    // one already received will do.
    QTRY_VERIFY(w.ws().isAwaitingPong() || w.receivedCount(QStringLiteral("ping")) == 1);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    QVERIFY(waitForPong());

    // An unreachable host within 6 s of the connect: the forced reconnect is skipped.
    Script drop;
    // Matches the origin that the probe reads. The script is persistent because both remaining
    // changes cause a probe.
    drop.path = QStringLiteral("/");
    drop.drop = true;
    drop.times = Script::kPersistent;
    w.env.service.addScript(drop);
    // Counted from the connect, the next probe runs at 0.4 + 1 + 0.4 = 1.8 s and the last one at
    // 1.8 + 6 + 0.4 = 8.2 s, one inside and one outside the 6 s window.
    w.advance(1s);
    w.connectivity->setResults({QStringLiteral("wifi")});
    w.advance(400ms);
    QTRY_VERIFY(
        capture.contains(u"[WS] Forced reconnect throttled: api probe failed after connectivity change"));
    // A failed probe alone does not mark the channel as broken; while throttled, it stays in use.
    QCOMPARE(w.ws().state(), WSConnectionState::connected);

    // Later the same answer forces a new connection.
    w.advance(6s);
    // The value has to differ from the last one, since an equal list is not passed on and would
    // cause no probe.
    w.connectivity->setResults({QStringLiteral("ethernet")});
    w.advance(400ms);
    QTRY_COMPARE(w.acceptedAttempts(), 2);
    QVERIFY(w.waitForState(WSConnectionState::connected));
}

void RealtimeReconnectTest::resumePingSkippedWhileRecentPingUnanswered() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.server().setPongEnabled(false);
    w.advance(25s);  // heartbeat ping, unanswered
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    // 5 s after it, a connectivity change leads to a resume ping, which is skipped.
    w.advance(4600ms);
    w.connectivity->setResults({QStringLiteral("ethernet")});
    w.advance(400ms);
    // Set up after the clock has moved but before the event loop runs. The probe's answer, and
    // with it the skip, can come only in the wait below, so the message is not lost.
    DiagnosticCapture capture;
    QTRY_VERIFY(capture.contains(u"[WS] Resume ping skipped"));
    // 9 s after it, the resume ping goes out.
    w.advance(3600ms);
    // The heartbeat ping is now 8.6 s old, and 9 s after the next advance. That is still short of
    // the 10 s at which it counts as missed, so only its age makes the difference from the case at
    // 5 s.
    w.connectivity->setResults({QStringLiteral("wifi")});
    w.advance(400ms);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 2);
}

void RealtimeReconnectTest::resumePingTimeoutsProbeThenForce() {
    RealtimeWorld& w = *m_world;
    DiagnosticCapture capture;
    QVERIFY(w.connectNow());
    w.server().setPongEnabled(false);
    // Resuming on a live channel sends a ping at once to find out whether it survived; the clock
    // does not have to move.
    w.ws().didChangeAppLifecycleState(RealtimeLifecycleState::resumed);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    w.advance(8s);  // first time-out: the API host is probed and answers
    QTRY_VERIFY(capture.contains(u"[WS] Resume ping timed out (1)"));
    const auto retried = [&] { return w.receivedCount(QStringLiteral("ping")) == 2; };
    // The retry comes 2 s after the probe's answer.
    QTRY_VERIFY(capture.contains(u"[WS] API probe after resume ping time-out: reachable"));
    w.advance(1999ms);
    // The 200 ms are real time, in which a ping sent too early could reach the double. Without
    // running the loop, such a ping would go unnoticed.
    QVERIFY(!w.waitFor(retried, 200));
    w.advance(1ms);
    QTRY_VERIFY(retried());
    // A single time-out with a reachable host costs only a retry, not the connection.
    QCOMPARE(w.server().attempts().size(), 1);
    // The second time-out falls at 8 + 2 + 8 = 18 s, before the first heartbeat at 25 s, so no
    // heartbeat ping disturbs the counts.
    w.advance(8s);  // second time-out
    // Checked without a wait: after the second time-out no further probe is awaited before the
    // reconnect.
    QVERIFY(capture.contains(u"[WS] Forcing a reconnect: resume ping timed out twice"));
    QTRY_COMPARE(w.acceptedAttempts(), 2);
    QVERIFY(w.waitForState(WSConnectionState::connected));
}

void RealtimeReconnectTest::refreshedTokenForcesImmediateReconnect() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    // An empty token is ignored and leaves the running connection alone.
    w.ws().applyRefreshedHttpToken(QString());
    QCOMPARE(w.ws().state(), WSConnectionState::connected);

    // Right after a connect too: the token hand-over is not throttled.
    w.advance(1s);
    // Issued for the same user, so that only the token differs between the two connections.
    const QString fresh = w.env.service.issueToken(w.userId);
    w.ws().applyRefreshedHttpToken(fresh);
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(w.waitForState(WSConnectionState::connected));
    QCOMPARE(w.server().attempts().size(), 2);
    QCOMPARE(w.server().attempts().constLast().token, fresh);
    // Once a single connection is left, the old one is gone and index 0 below must be the new one.
    QTRY_COMPARE(w.openConnections(), 1);
    QCOMPARE(w.server().connections().at(0).token, fresh);
}

void RealtimeReconnectTest::ensureConnectedSucceedsWhenServiceReturns() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.server().refuseNextHandshakes(1000);
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QVERIFY(w.ws().isReconnectScheduled());

    // A back-off is pending: the wait connects at once instead.
    const auto ensured = startTask(w.ws().ensureConnectedForRealtime());
    // startTask() has already run the coroutine up to its first suspension, which is why the
    // pending back-off is gone before the event loop runs.
    QVERIFY(!w.ws().isReconnectScheduled());
    QTRY_COMPARE(w.server().refusedHandshakes(), 1);
    // Every 120 ms it finds the back-off again and retries straight away.
    for (int step = 0; step < 25; ++step) {
        // The attempt has to fail first, so that the next poll finds a back-off to skip and not a
        // connection still being opened.
        QTRY_VERIFY(!w.ws().isConnectPending());
        w.advance(120ms);
    }
    // The loop covers 25 * 120 ms = 3 s. The ordinary back-off waits at least 2 s, so it would
    // have allowed only one more attempt in that time.
    QVERIFY(w.server().refusedHandshakes() > 5);
    QVERIFY(!ensured->done());
    w.server().refuseNextHandshakes(0);
    // Ten further steps bring the total to at most 4.2 s, well below the 10 s after which the call
    // gives up.
    for (int step = 0; step < 10 && !ensured->done(); ++step) {
        QTRY_VERIFY(!w.ws().isConnectPending());
        w.advance(120ms);
    }
    QTRY_VERIFY(ensured->done());
    QCOMPARE(*ensured->value, true);
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
}

void RealtimeReconnectTest::ensureConnectedGivesUpAfterTenSeconds() {
    RealtimeWorld& w = *m_world;
    w.server().refuseNextHandshakes(1000);
    QVERIFY(!w.ws().hasToken());
    w.ws().applyRefreshedHttpToken(w.token);  // stores the token; its connect is refused
    QTRY_VERIFY(w.ws().isReconnectScheduled());
    const auto ensured = startTask(w.ws().ensureConnectedForRealtime());
    const qint64 start = w.elapsedMs();
    // The clock moves in 120 ms steps, so the first one past the limit is the 84th, at 10,080 ms.
    // The bound of 10.5 s leaves room for it and stops the loop if the task never ends.
    while (!ensured->done() && w.elapsedMs() - start <= 10'500) {
        QTRY_VERIFY(!w.ws().isConnectPending());
        w.advance(120ms);
    }
    QVERIFY(ensured->done());
    QCOMPARE(*ensured->value, false);
    // Refusals alone must not end the wait early; the whole 10 s are used.
    QVERIFY(w.elapsedMs() - start >= 10'000);
}

void RealtimeReconnectTest::ensureConnectedWithoutToken() {
    RealtimeWorld& w = *m_world;
    const auto ensured = startTask(w.ws().ensureConnectedForRealtime());
    // Done without running the event loop: lacking a token, the call returns false before it
    // suspends and starts no connection.
    QVERIFY(ensured->done());
    QCOMPARE(*ensured->value, false);
    QCOMPARE(w.ws().state(), WSConnectionState::disconnected);
    QVERIFY(!w.ws().isConnectPending());
    QVERIFY(w.server().attempts().isEmpty());

    // Connected: true at once.
    QVERIFY(w.connectNow());
    const auto again = startTask(w.ws().ensureConnectedForRealtime());
    QVERIFY(again->done());
    QCOMPARE(*again->value, true);
}

void RealtimeReconnectTest::backgroundPingCadence_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QList<int>>("pingSeconds");  // after going to the background
    QTest::addColumn<int>("until");
    // The gap between pings is 60 s up to 240 s and 180 s after that: 240, 420, 600. The run to
    // 700 s also covers the tick at 660 s, where no ping may come.
    QList<int> balanced{60, 120, 180, 240, 420, 600};
    QTest::newRow("balanced") << QStringLiteral("balanced") << 60 << balanced << 700;
    QList<int> enhanced;
    // Pings every 30 s up to 870 s, since the loop stops short of 900. From there the gap is 90 s:
    // 870, 960, 1050.
    for (int s = 30; s < 900; s += 30) {
        enhanced << s;
    }
    enhanced << 960 << 1050;
    QTest::newRow("enhanced") << QStringLiteral("enhanced") << 30 << enhanced << 1100;
}

void RealtimeReconnectTest::backgroundPingCadence() {
    QFETCH(QString, mode);
    QFETCH(int, tick);
    QFETCH(QList<int>, pingSeconds);
    QFETCH(int, until);
    RealtimeWorld& w = *m_world;
    // Saved before connecting, so the mode is already set when the app goes to the background.
    w.keepAlive->save(keepAliveModeFromText(mode));
    QVERIFY(w.connectNow());
    w.ws().didChangeAppLifecycleState(RealtimeLifecycleState::hidden);
    QList<int> seen;
    for (int second = tick; second <= until; second += tick) {
        const int before = w.receivedCount(QStringLiteral("ping"));
        w.advance(std::chrono::seconds(tick));
        // Read before the event loop runs: the pong cannot have been handled yet, so the flag
        // shows reliably whether this tick sent a ping.
        if (w.ws().isAwaitingPong()) {
            QVERIFY(waitForPong());
            // Exactly one ping per tick; two in one tick would otherwise look the same in the list
            // of seconds.
            QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), before + 1);
            seen << second;
        }
    }
    QCOMPARE(seen, pingSeconds);
    QCOMPARE(w.ws().state(), WSConnectionState::connected);
    QCOMPARE(w.server().attempts().size(), 1);
}

void RealtimeReconnectTest::backgroundCooldownStretchesReconnectDelay() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    w.ws().didChangeAppLifecycleState(RealtimeLifecycleState::paused);
    w.advance(60s);  // balanced: one background ping
    QVERIFY(waitForPong());
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QCOMPARE(w.ws().backgroundReconnectCount(), 1);
    // 2 s in the foreground, the short cooldown of 45 s in the background.
    w.advance(44999ms);
    // With the foreground delay the retry would have run after 2 s and nothing would be scheduled
    // here.
    QVERIFY(w.ws().isReconnectScheduled());
    QCOMPARE(w.server().attempts().size(), 1);
    w.advance(1ms);
    QVERIFY(w.waitForState(WSConnectionState::connected));
}

void RealtimeReconnectTest::lifecycleBookkeeping() {
    RealtimeWorld& w = *m_world;
    // The service follows the app's lifecycle adapter from construction on.
    AppLifecycle lifecycle;
    // Starting from resumed makes the later step to hidden pass through inactive, which the
    // captured message confirms.
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    w.service.reset();
    auto monitor = std::make_unique<ManualConnectivityMonitor>();
    WebSocketServiceOptions options;
    options.connectivity = std::move(monitor);
    // The service stays in m_world until cleanup() and so outlives this local object; the
    // dispose() below has to end the link first.
    options.lifecycle = &lifecycle;
    options.jitter = [] { return 0; };
    w.service = std::make_unique<WebSocketService>(*w.env.endpoints, *w.keepAlive, std::move(options));

    DiagnosticCapture capture;
    const qint64 hiddenAt = w.elapsedMs();
    lifecycle.setStateForTesting(AppLifecycleState::hidden);  // inactive, then hidden
    QVERIFY(capture.contains(u"[WS] App lifecycle changed: inactive"));
    QCOMPARE(w.ws().backgroundSinceMs(), std::optional<qint64>(hiddenAt));
    w.advance(5s);
    lifecycle.setStateForTesting(AppLifecycleState::paused);
    // The time in the background counts from its start: pausing 5 s later must not move it, and
    // only resuming clears it.
    QCOMPARE(w.ws().backgroundSinceMs(), std::optional<qint64>(hiddenAt));
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    QCOMPARE(w.ws().backgroundSinceMs(), std::nullopt);
    QCOMPARE(w.ws().backgroundReconnectCount(), 0);
    // After dispose the lifecycle is no longer followed.
    w.ws().dispose();
    // Removes the earlier lifecycle messages; without this, the check for their absence could not
    // hold.
    capture.clear();
    lifecycle.setStateForTesting(AppLifecycleState::inactive);
    QVERIFY(!capture.contains(u"[WS] App lifecycle changed"));
}

void RealtimeReconnectTest::resumeReconnectsAndRestartsHeartbeat() {
    RealtimeWorld& w = *m_world;
    QVERIFY(w.connectNow());
    // Resumed while a ping is awaited: the heartbeat restarts, no resume ping.
    w.server().setPongEnabled(false);
    w.advance(25s);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    w.advance(5s);
    w.ws().didChangeAppLifecycleState(RealtimeLifecycleState::resumed);
    // The ping went out at 25 s and the resume came at 30 s, so the restarted heartbeat is due at
    // 55 s. This stops 1 ms before that; the old schedule would have sent a ping at 50 s.
    w.advance(24999ms);
    QTRY_VERIFY(w.waitFor([] { return true; }));
    QCOMPARE(w.receivedCount(QStringLiteral("ping")), 1);
    w.advance(1ms);
    QTRY_COMPARE(w.receivedCount(QStringLiteral("ping")), 2);

    // Resumed while disconnected with a token: a reconnect attempt at once, counter 0.
    w.server().setPongEnabled(true);
    w.server().refuseNextHandshakes(1);
    w.server().dropAllConnections();
    QVERIFY(w.waitForState(WSConnectionState::reconnecting));
    QTRY_COMPARE(w.server().attempts().size(), 1);
    w.advance(2s);
    QTRY_COMPARE(w.server().refusedHandshakes(), 1);
    QTRY_VERIFY(w.ws().isReconnectScheduled());
    // A dead end: the user signed out elsewhere would clear the token; here the state is
    // forced to "disconnected" by a disconnect that keeps it.
    bool done = false;
    // The service and the flag are passed as reference parameters, which the coroutine frame
    // keeps. The flag must live until close() has finished, and the wait below sees to that.
    fireAndForget([](WebSocketService& ws, bool& done) -> QCoro::Task<void> {
        co_await ws.close();
        done = true;
    }(w.ws(), done));
    QTRY_VERIFY(done);
    // close() also ends the back-off left by the refused handshake, so the reconnect below can
    // only come from the resume.
    QCOMPARE(w.ws().state(), WSConnectionState::disconnected);
    DiagnosticCapture capture;
    w.ws().didChangeAppLifecycleState(RealtimeLifecycleState::resumed);
    QVERIFY(capture.contains(u"[WS] Reconnecting after resume..."));
    // The attempt starts within the call itself, and the clock is not advanced afterwards, so no
    // back-off delay is involved.
    QCOMPARE(w.ws().state(), WSConnectionState::reconnecting);
    QVERIFY(w.waitForState(WSConnectionState::connected));
}

ZUVARO_TEST_MAIN(RealtimeReconnectTest)
#include "tst_realtime_reconnect.moc"
