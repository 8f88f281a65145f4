/*
 * Drives one call controller through the end of a call, its time-outs, the heartbeat and
 * reconciliation with the server, against a service double and a clock that moves when the test
 * advances it. A test brings the world to a starting state with ring, placeOutgoing or
 * connectCall, acts on the controller, then checks three sides: the published state, the reasons
 * collected in ended, and the requests that reached the double. Requests travel asynchronously, so
 * their first check usually waits with QTRY_COMPARE or settle. Checks that nothing was sent come
 * after such a wait or after the clock has moved, since they would pass trivially before.
 */
#include "tests/call/tst_call_session.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/call/services/call_service.h"
#include "framework/state/provider_container.h"
#include "tests/call/call_world.h"

#include "tests/support/fake_service.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// CallState is a column type of the reconciliation table, and QtTest handles column types through
// the metatype system.
Q_DECLARE_METATYPE(app::CallState)

CallSessionTest::CallSessionTest() = default;
CallSessionTest::~CallSessionTest() = default;

// QtTest runs this before each test function and again before each data row, so no call, record or
// request carries over. That is why the first call has id 1 in test after test. A failed start
// skips the test body.
void CallSessionTest::init() {
    m_world = std::make_unique<CallWorld>();
    QVERIFY(m_world->start());
}

// Runs after each row, also when a check failed halfway. The language outlives the world, so a
// test that switches it, as the 90-second one does, would otherwise change the texts seen by later
// tests.
void CallSessionTest::cleanup() {
    m_world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

// ---- ending -------------------------------------------------------------------------------

void CallSessionTest::endingRequests_data() {
    // Setup and action are passed as int and compared with the enumerators again in the test body.
    // The rows show that the action picks the route, not the state: End gives POST /call/end with
    // "hangup" whether the call is outgoing, connected or still ringing.
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("peerFrame");

    QTest::newRow("endCall while outgoing ends, not cancels")
        << int(Outgoing) << int(End) << u"/call/end"_s << QByteArray("POST") << u"hangup"_s
        << u"call_ended"_s;
    // Withdrawing puts the call id into the path and sends no reason to the server; "cancelled" is
    // only what the controller reports locally.
    QTest::newRow("cancelCall withdraws") << int(Outgoing) << int(Cancel) << u"/call/1"_s
                                          << QByteArray("DELETE") << u"cancelled"_s << u"call_cancelled"_s;
    QTest::newRow("endCall while connected") << int(Connected) << int(End) << u"/call/end"_s
                                             << QByteArray("POST") << u"hangup"_s << u"call_ended"_s;
    QTest::newRow("endCall while ringing")
        << int(Ringing) << int(End) << u"/call/end"_s << QByteArray("POST") << u"hangup"_s << u"call_ended"_s;
    QTest::newRow("rejectCall declines") << int(Ringing) << int(Reject) << u"/call/reject"_s
                                         << QByteArray("POST") << u"decline"_s << u"call_rejected"_s;
}

void CallSessionTest::endingRequests() {
    QFETCH(int, setup);
    QFETCH(int, action);
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(QString, reason);
    QFETCH(QString, peerFrame);

    // A setup other than Outgoing or Connected falls through to ring(), so a new Setup value used
    // in the table needs its own branch here.
    QVERIFY(setup == Outgoing    ? m_world->placeOutgoing()
            : setup == Connected ? m_world->connectCall()
                                 : m_world->ring());
    app::CallService& calls = m_world->calls();
    m_world->service().realtime().clearLog();
    // Twice at once: the guard lets one through.
    for (int i = 0; i < 2; ++i) {
        if (action == End)
            QVERIFY(startTask(calls.endCall()));
        else if (action == Cancel)
            QVERIFY(startTask(calls.cancelCall()));
        else
            QVERIFY(startTask(calls.rejectCall()));
    }
    // The whole state must equal a default-constructed one, so leftovers such as call info or an
    // error text fail the test as well as a wrong call state. The single entry in ended shows that
    // the second request reported nothing.
    QCOMPARE(calls.state(), app::CallServiceState{});
    QCOMPARE(m_world->ended, QStringList{reason});
    QTRY_COMPARE(m_world->requests(path, method).size(), 1);
    // The double must have recorded the end before its reason is read below; the request count
    // alone does not show that the record has changed.
    QVERIFY(m_world->settle([&] { return m_world->serviceCalls().records.value(1).status == u"ended"_s; }));
    if (method == "POST")
        QCOMPARE(m_world->bodies(path)[0], (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, reason}}));
    // Exactly one of the three routes may be used. For the cancel row the counts are 1, 0, 0; for
    // the reject row they are 0, 0, 1.
    QCOMPARE(m_world->requests(u"/call/1"_s, "DELETE").size(), method == "DELETE" ? 1 : 0);
    QCOMPARE(m_world->requests(u"/call/end"_s).size(), path == u"/call/end"_s ? 1 : 0);
    QCOMPARE(m_world->requests(u"/call/reject"_s).size(), path == u"/call/reject"_s ? 1 : 0);
    // A DELETE carries no reason, so the record's endReason stays empty although the controller
    // reported "cancelled".
    QCOMPARE(m_world->serviceCalls().records.value(1).endReason, method == "DELETE" ? QString() : reason);
}

// Disposal has to act as a hang-up with its own reason, and must be repeatable: the second
// dispose() adds neither an entry in ended nor a request.
void CallSessionTest::disposeDuringACallEndsItOnceAndStopsListening() {
    QVERIFY(m_world->connectCall());
    app::CallService& calls = m_world->calls();
    app::WebSocketService& ws = m_world->container().read(app::webSocketServiceProvider);
    const QStringList types{u"incoming_call"_s, u"call_accepted"_s, u"call_rejected"_s,
                            u"call_ended"_s,    u"call_released"_s, u"call_cancelled"_s};
    // One handler per type beforehand gives the later zero its meaning; without this check a type
    // that was never registered would pass too.
    for (const QString& type : types)
        QCOMPARE(ws.handlerCount(type), 1);

    calls.dispose();
    calls.dispose();
    QCOMPARE(m_world->ended, QStringList{u"service_disposed"_s});
    QCOMPARE(calls.state().state, app::CallState::idle);
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/end"_s)[0],
             (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"service_disposed"_s}}));
    for (const QString& type : types)
        QCOMPARE(ws.handlerCount(type), 0);

    // A later call reaches nobody: the frame is handled by the test's own handler alone.
    bool seen = false;
    // Registered only after the zero counts, which it would raise to one for incoming_call. It
    // also serves as proof of delivery: once seen is true the frame has arrived, so an idle
    // controller is not merely a late one.
    const app::HandlerRegistration mine =
        ws.registerHandler(u"incoming_call"_s, [&seen](const QJsonObject&) { seen = true; });
    testing::placeCall(m_world->service(), CallWorld::kCy, CallWorld::kAnn, u"voice"_s);
    QTRY_VERIFY(seen);
    QCoreApplication::processEvents();
    QCOMPARE(calls.state().state, app::CallState::idle);
    // Both ones stem from the call that connectCall set up. A controller still listening would
    // raise them to two, through another ring or another check of the blocked list.
    QCOMPARE(m_world->rung.size(), 1);
    QCOMPARE(m_world->requests(u"/user/blocked/check"_s).size(), 1);

    // The container's own disposal after that sends nothing more.
    m_world->container().invalidate(app::callServiceProvider);
    m_world->advance(1s);
    QCOMPARE(m_world->requests(u"/call/end"_s).size(), 1);
}

// Here the container alone triggers disposal, without an explicit dispose() first. The reason is
// already in ended when invalidate returns, while the request follows later.
void CallSessionTest::disposalByTheContainerEndsTheCall() {
    QVERIFY(m_world->connectCall());
    m_world->container().invalidate(app::callServiceProvider);
    QCOMPARE(m_world->ended, QStringList{u"service_disposed"_s});
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/end"_s)[0].value(u"reason"_s).toString(), u"service_disposed"_s);
    // A new controller follows, listening again.
    app::CallService& fresh = m_world->container().read(app::callServiceProvider);
    QCOMPARE(fresh.state(), app::CallServiceState{});
    // One handler rules out two faults at once: two would mean the old controller was still
    // registered, zero that the new one was not listening.
    QCOMPARE(m_world->container().read(app::webSocketServiceProvider).handlerCount(u"call_ended"_s), 1);
}

// ---- time-outs ----------------------------------------------------------------------------

void CallSessionTest::unansweredCallIsRejectedAfter30Seconds() {
    // The limit is pinned from both sides: at 29,999 ms the call still rings, and one more
    // millisecond makes 30,000 and ends it. The other time-out tests use the same pair of steps.
    QVERIFY(m_world->ring());
    m_world->advance(29'999ms);
    QCOMPARE(m_world->calls().state().state, app::CallState::incoming);
    m_world->advance(1ms);
    QCOMPARE(m_world->calls().state().state, app::CallState::idle);
    QCOMPARE(m_world->ended, QStringList{u"timeout"_s});
    QVERIFY(m_world->log.contains(u"[CallService] Incoming call timeout, auto rejecting"));
    QTRY_COMPARE(m_world->bodies(u"/call/reject"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/reject"_s)[0],
             (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"timeout"_s}}));
}

void CallSessionTest::unansweredOutgoingCallIsWithdrawnAfter90Seconds() {
    // The failure text is compared in English below, so the language must be set before the
    // time-out produces it.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    QVERIFY(m_world->placeOutgoing());
    app::CallService& calls = m_world->calls();
    // The time-out is tied to a call id. Passing the id now held makes it apply to this call; the
    // stale case below passes 99 instead and nothing happens.
    calls.startOutgoingTimeout(m_world->heldCallId());
    QList<app::CallServiceState> published;
    const QObject watcher;
    // Connected after the call was placed, so that only changes caused by the time-out are
    // counted. The watcher is declared after the list it feeds and is therefore destroyed first,
    // which cuts the connection before the list goes.
    QObject::connect(&calls, &NotifierBase::stateChanged, &watcher, [&] { published.append(calls.state()); });

    m_world->advance(89'999ms);
    QVERIFY(published.isEmpty());
    m_world->advance(1ms);
    // Two publications are expected: the first keeps the outgoing state and adds the text, the
    // second is the full reset. Reading the state only at the end would miss the text.
    QCOMPARE(published.size(), 2);
    QCOMPARE(published[0].state, app::CallState::outgoing);
    QCOMPARE(published[0].errorMessage, std::optional<QString>(u"Call failed. Please try again."_s));
    // The cancel's reset replaces the text at once.
    QCOMPARE(published[1], app::CallServiceState{});
    QCOMPARE(m_world->ended, QStringList{u"cancelled"_s});
    QTRY_COMPARE(m_world->requests(u"/call/1"_s, "DELETE").size(), 1);
    QCOMPARE(m_world->requests(u"/call/end"_s).size(), 0);
}

void CallSessionTest::connectingTooLongEndsTheCall() {
    QVERIFY(m_world->ring());
    app::CallService& calls = m_world->calls();
    // The controller must be in connecting before the time-out runs out, as it does nothing while
    // the call still rings; the third stale case covers that.
    calls.enterConnecting();
    calls.startConnectionTimeout();
    m_world->advance(19'999ms);
    QCOMPARE(calls.state().state, app::CallState::connecting);
    m_world->advance(1ms);
    QCOMPARE(calls.state().state, app::CallState::idle);
    QCOMPARE(m_world->ended, QStringList{u"connection_timeout"_s});
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/end"_s)[0],
             (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"connection_timeout"_s}}));
    // The incoming timeout went with the answer.
    m_world->advance(20s);
    QCOMPARE(m_world->requests(u"/call/reject"_s).size(), 0);
}

// Each wait is one second beyond the limit in question: 31 for 30, 91 for 90, 21 for 20. In the
// last row 21 s is also short of the 30 s incoming limit, so the ringing call must survive.
void CallSessionTest::staleTimeoutsDoNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("waitSeconds");
    QTest::newRow("incoming, after the call ended") << 0 << 31;
    QTest::newRow("outgoing, started for another call") << 1 << 91;
    QTest::newRow("connection, while still ringing") << 2 << 21;
}

void CallSessionTest::staleTimeoutsDoNothing() {
    QFETCH(int, kind);
    QFETCH(int, waitSeconds);
    app::CallService& calls = m_world->calls();
    app::CallState expected = app::CallState::idle;
    if (kind == 0) {
        QVERIFY(m_world->ring());
        // The local finish alone leaves the incoming timeout armed.
        QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_ended"_s,
                                        QJsonObject{{u"call_id"_s, 1}}),
                 1);
        QTRY_COMPARE(calls.state().state, app::CallState::idle);
    } else if (kind == 1) {
        QVERIFY(m_world->placeOutgoing());
        // The placed call has id 1, so a time-out for 99 runs out against a call it does not
        // belong to.
        calls.startOutgoingTimeout(99);
        expected = app::CallState::outgoing;
    } else {
        QVERIFY(m_world->ring());
        calls.startConnectionTimeout();
        expected = app::CallState::incoming;
    }
    // The first case has already reported the remote end, the other two nothing. Comparing with a
    // copy lets one check serve all three.
    const QStringList endedBefore = m_world->ended;
    m_world->advance(std::chrono::seconds(waitSeconds));
    QCOMPARE(calls.state().state, expected);
    QCOMPARE(m_world->ended, endedBefore);
    QCOMPARE(m_world->requests(u"/call/reject"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/call/1"_s, "DELETE").size(), 0);
    QCOMPARE(m_world->requests(u"/call/end"_s).size(), 0);
}

// ---- connected ----------------------------------------------------------------------------

void CallSessionTest::markingConnectedOnceStartsTheHeartbeat() {
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    // Set before the frame goes out, so that the double's record agrees with the acceptance when
    // the heartbeat asks about call 1.
    m_world->serviceCalls().records[1].status = u"connected"_s;
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_accepted"_s,
                                    QJsonObject{{u"call_id"_s, 1}}),
             1);
    QTRY_COMPARE(calls.state().state, app::CallState::connected);
    QCOMPARE(m_world->connected, 1);
    // The clock has not been advanced, so this first heartbeat belongs to connecting itself and
    // not to the 30-second interval.
    QTRY_COMPARE(m_world->bodies(u"/call/heartbeat"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/heartbeat"_s)[0], (QJsonObject{{u"call_id"_s, 1}}));
    const std::optional<Timestamp> connectedAt = calls.state().callInfo->connectTime;
    QCOMPARE(connectedAt, std::optional<Timestamp>(m_world->env.clock.now()));
    // The remote side stays dark until the media says otherwise.
    QVERIFY(!calls.state().isRemoteVideoEnabled);

    // Five seconds make a rewritten connect time differ from the first one, yet stay below the 30
    // s at which a regular heartbeat would disturb the count.
    m_world->advance(5s);
    // The second marking may only fill in the remote uid. It must not report a connection again,
    // restart the heartbeat or move connectTime.
    calls.markCallConnected(u"agora_user_joined"_s, 77);
    // An extra heartbeat would need time to reach the double, so pending work is run before
    // counting.
    m_world->env.settleIo();
    QCoreApplication::processEvents();
    QCOMPARE(m_world->connected, 1);
    QCOMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 1);
    QCOMPARE(calls.state().callInfo->connectTime, connectedAt);
    QCOMPARE(calls.state().callInfo->remoteUid, std::optional<qint64>(77));
}

// ---- reconciliation and heartbeat ---------------------------------------------------------

void CallSessionTest::reconciliation_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<QJsonObject>("serverCall");  // empty: what the records say
    QTest::addColumn<int>("ageSeconds");          // -1: an unreadable start time
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("activeFails");
    QTest::addColumn<QString>("expected");  // "DELETE", "end" or ""
    QTest::addColumn<app::CallState>("after");

    // An unanswered call placed by this user. Without release it is withdrawn only when old
    // enough, and the rows put that limit between 10 and 20 s.
    const QJsonObject own{
        {u"active"_s, true}, {u"status"_s, u"calling"_s}, {u"role"_s, u"caller"_s}, {u"call_id"_s, 55}};
    // The call id is a string here and a number in the call above. The controller has to read
    // both, as the end request is expected to carry the number 55.
    const QJsonObject answered{{u"active"_s, true},
                               {u"status"_s, u"connected"_s},
                               {u"role"_s, u"callee"_s},
                               {u"call_id"_s, u"55"_s}};
    // Not an empty object: it replaces the double's answer with "no active call", whereas an empty
    // one leaves the answer to the records.
    const QJsonObject none{{u"active"_s, false}};
    QTest::newRow("connected, server has none: finished")
        << int(Connected) << none << 0 << false << false << QString() << app::CallState::idle;
    QTest::newRow("connected, server holds it: kept")
        << int(Connected) << QJsonObject() << 0 << false << false << QString() << app::CallState::connected;
    QTest::newRow("idle, own call 20 s old: withdrawn")
        << int(Idle) << own << 20 << false << false << u"DELETE"_s << app::CallState::idle;
    QTest::newRow("idle, own call 10 s old: left")
        << int(Idle) << own << 10 << false << false << QString() << app::CallState::idle;
    // An age that cannot be worked out must not count as old, or a call just placed could be
    // withdrawn.
    QTest::newRow("idle, unreadable start time: left")
        << int(Idle) << own << -1 << false << false << QString() << app::CallState::idle;
    QTest::newRow("idle, answered call 60 s old: left")
        << int(Idle) << answered << 60 << false << false << QString() << app::CallState::idle;
    // At 1 s this call would be left alone by an ordinary sync; release drops the age condition.
    // The role and status then choose the route: DELETE for an own unanswered call, /call/end for
    // the answered one below.
    QTest::newRow("release: own unanswered call withdrawn")
        << int(Idle) << own << 1 << true << false << u"DELETE"_s << app::CallState::idle;
    QTest::newRow("release: any other call ended")
        << int(Idle) << answered << 1 << true << false << u"end"_s << app::CallState::idle;
    // The scripted 500 takes precedence over the "none" answer. A failed query says nothing about
    // the call, so it must not end it.
    QTest::newRow("failed /call/active changes nothing")
        << int(Connected) << none << 0 << false << true << QString() << app::CallState::connected;
}

void CallSessionTest::reconciliation() {
    QFETCH(int, setup);
    QFETCH(QJsonObject, serverCall);
    QFETCH(int, ageSeconds);
    QFETCH(bool, release);
    QFETCH(bool, activeFails);
    QFETCH(QString, expected);
    QFETCH(app::CallState, after);

    if (setup == Connected)
        QVERIFY(m_world->connectCall());
    if (!serverCall.isEmpty()) {
        if (serverCall.value(u"active"_s).toBool()) {
            // The start time is counted back from the test clock, so an age of 20 gives a start 20
            // s ago. For -1 the clamp yields the present, but that value is not used, since the
            // text "yesterday" is sent instead.
            const Timestamp start = m_world->env.clock.now() - std::chrono::seconds(std::max(ageSeconds, 0));
            serverCall.insert(u"start_time"_s, ageSeconds < 0
                                                   ? u"yesterday"_s
                                                   : start.toUtcDateTime().toString(Qt::ISODateWithMs));
        }
        m_world->serviceCalls().activeCalls.insert(CallWorld::kAnn, serverCall);
    }
    if (activeFails)
        m_world->service().scriptCode(u"/api/v1/call/active"_s, 500, u"broken"_s,
                                      testing::Script::kPersistent);
    // Ages grow by this second before the sync starts: the 10 s call is about 11 s old when judged
    // and the 20 s one about 21 s, both still on their own side of the limit.
    m_world->env.clock.advance(1s);

    // The callback settles I/O and moves the clock by 100 ms, so that a task waiting on test time
    // can go on; nothing else advances the clock here.
    QVERIFY(startTask(m_world->calls().syncActiveCallStateWithServer(release), 20000, [this] {
        m_world->env.settleIo();
        m_world->env.clock.advance(100ms);
    }));
    QCOMPARE(m_world->calls().state().state, after);
    // Only a call held locally can be reported as ended. The idle rows may clear a call on the
    // server, but ended stays empty for them.
    QCOMPARE(m_world->ended, after == app::CallState::idle && setup == Connected
                                 ? QStringList{u"server_inactive"_s}
                                 : QStringList());
    QCOMPARE(m_world->requests(u"/call/55"_s, "DELETE").size(), expected == u"DELETE"_s ? 1 : 0);
    const QList<QJsonObject> ends = m_world->bodies(u"/call/end"_s);
    QCOMPARE(ends.size(), expected == u"end"_s ? 1 : 0);
    if (!ends.isEmpty())
        QCOMPARE(ends[0], (QJsonObject{{u"call_id"_s, 55}, {u"reason"_s, u"client_reset"_s}}));
}

void CallSessionTest::heartbeatEvery30SecondsWhileConnected() {
    QVERIFY(m_world->connectCall());
    m_world->advance(30s);
    // Connecting sent the first heartbeat, so 30 s give two, 60 s three, 90 s four and 120 s five.
    QTRY_COMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 2);
    m_world->advance(30s);
    QTRY_COMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 3);
    for (const QJsonObject& body : m_world->bodies(u"/call/heartbeat"_s))
        QCOMPARE(body, (QJsonObject{{u"call_id"_s, 1}}));

    // A reply without "active" keeps the call.
    m_world->service().addScript(
        {"POST", u"/api/v1/call/heartbeat"_s, testing::FakeReply::ok(QJsonObject{})});
    m_world->advance(30s);
    QTRY_COMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 4);
    // The count rises when the request arrives, which is before its reply is handled. Waiting for
    // the reply keeps the connected check from passing too early.
    QVERIFY(m_world->settle([&] { return m_world->service().pendingRequestCount() == 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(m_world->calls().state().state, app::CallState::connected);

    // The call ended on the service: the next heartbeat finds it inactive.
    m_world->serviceCalls().records[1].status = u"ended"_s;
    m_world->advance(30s);
    QTRY_COMPARE(m_world->calls().state().state, app::CallState::idle);
    QCOMPARE(m_world->ended, QStringList{u"server_inactive"_s});
    QVERIFY(m_world->log.contains(u"[CallService] Server marked call inactive from heartbeat"));
    // And it stops with the call.
    m_world->advance(90s);
    // Ninety seconds would hold three more heartbeats, so a count still at five shows that the
    // timer stopped.
    QCOMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 5);
}

void CallSessionTest::heartbeatOfAnEarlierCallIsIgnored() {
    testing::Script held;
    held.method = "POST";
    held.path = u"/api/v1/call/heartbeat"_s;
    // This reply would end a connected call if it were applied to the current one, so a missing
    // comparison of call ids would end call 2.
    held.reply = testing::FakeReply::ok(QJsonObject{{u"active"_s, false}});
    held.holdAnswer = true;
    m_world->service().addScript(held);
    QVERIFY(m_world->connectCall());
    // The heartbeat of call 1 must be waiting at the double before that call ends; otherwise the
    // held reply could go to call 2.
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);

    // Call 1 ends and call 2 connects before the first answer comes.
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_ended"_s,
                                    QJsonObject{{u"call_id"_s, 1}}),
             1);
    QTRY_COMPARE(m_world->ended.size(), 1);
    m_world->env.clock.advance(1s);
    QVERIFY(m_world->connectCall());
    // Confirms that the reply released next belongs to an earlier call: it was asked for with id
    // 1, and the controller now holds 2.
    QCOMPARE(m_world->heldCallId(), std::optional<qint64>(2));
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    // The late reply must be fully processed before the state is read, or the test would pass
    // without the reply ever having been considered.
    QVERIFY(m_world->settle([&] { return m_world->service().pendingRequestCount() == 0; }));
    QVERIFY(m_world->barrier());
    QCOMPARE(m_world->calls().state().state, app::CallState::connected);
    // The only entry is the remote end of call 1; a second one, "server_inactive", would mean the
    // old reply had been applied.
    QCOMPARE(m_world->ended, QStringList{u"remote_hangup"_s});
}

#include "moc_tst_call_session.cpp"
