// The media page's bridge, with the fake provider in the real page on Chromium's fake devices:
// operations and their arguments reach the page in order, events come back in order with their
// fields, failures come back as RtcException, a page that ends is a lost connection, no token
// reaches a log line, and a session's end closes its pages.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "framework/diagnostics.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// The secret that must come back as "***" wherever the page repeats it. One test renews with this
// text plus "-2" and still expects a bare "***", so a longer token has to be replaced whole and
// not leave "***-2" behind.
const QString kToken = u"tok-3f9a61c2-secret"_s;
const QString kAppId = u"appid-0123456789abcdef"_s;

// Fetches the operations the fake provider has recorded, each an object with "op" and "args". A
// failed call gives an empty array, which looks the same as a page that received nothing, so a
// caller that expects operations should compare with a list it knows is not empty.
QJsonArray receivedOf(RtcPageSession& session) {
    const Outcome<QJsonValue> outcome = runCall(session, u"test.received"_s);
    return outcome.value ? outcome.value->toArray() : QJsonArray();
}

// Both sides of a comparison go through here, so a mismatch prints as readable JSON. QJsonObject
// keeps its keys sorted, so the order in which an expected object is written does not matter. A
// value that is neither array nor object comes out as "{}".
QString compact(const QJsonValue& value) {
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Malformed text gives an empty array and no error, so a typing slip in an expected list shows
// only if the caller checks that the result is not empty.
QJsonArray parsedArray(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Signal 0 delivers nothing and only asks whether the process exists. The pid > 0 test comes first
// because kill() takes zero and negative numbers as process groups. A process that has ended but
// is not yet reaped still counts as alive, so a test that expects an end has to poll.
bool processAlive(qint64 pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace

// Each test drives an engine or room from two sides: through its public interface, and through the
// page session behind it, where "test." operations make the fake provider emit events, reject,
// hold or report what it received. A failed check returns from the slot at once, so the release at
// the end of a test runs only when everything before it passed.
class RtcBridgeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void engineOperationsReachTheProviderInOrder();
    void roomOperationsReachTheProviderInOrder();
    void engineEventsComeBackInOrderWithTheirFields();
    void roomEventsComeBackInOrderWithTheirFields();
    void aRejectionInThePageIsAnRtcException_data();
    void aRejectionInThePageIsAnRtcException();
    void theEngineRefusesWhatIsWrongBeforeAnyNetworkStep_data();
    void theEngineRefusesWhatIsWrongBeforeAnyNetworkStep();
    void aPageWithoutItsAdapterFailsItsCallsAsNotInitialised_data();
    void aPageWithoutItsAdapterFailsItsCallsAsNotInitialised();
    void thePageRunsScriptsFromTheMediaSchemeOnly_data();
    void thePageRunsScriptsFromTheMediaSchemeOnly();
    void thePagesNetworkEndsAtThisMachinesLoopback();
    void aKilledRendererFailsThePendingCallAndReportsTheLoss_data();
    void aKilledRendererFailsThePendingCallAndReportsTheLoss();
    void anEngineLetGoInsideItsOwnEventTellsNoOneElse();
    void droppingTheEngineOrRoomFailsItsWaitingCall_data();
    void droppingTheEngineOrRoomFailsItsWaitingCall();
    void noTokenReachesALogLine();
    void theLocalCameraViewShowsMovingFrames();
    void releaseAndDisposeCloseTheSessionsPages();

private:
    // The factory is built from the fixture's options. Members are destroyed in reverse order, so
    // declaring the fixture first lets it outlive the factory.
    std::unique_ptr<RtcPageFixture> m_fixture;
    std::unique_ptr<RtcFactory> m_factory;
};

// Runs once before the tests. If a check fails here, Qt Test runs none of them, which is why they
// use m_factory without testing it for null.
void RtcBridgeTest::initTestCase() {
    m_fixture = std::make_unique<RtcPageFixture>();
    QVERIFY(m_fixture->isValid());
    m_factory = createPageRtcFactory(m_fixture->fakeProviderOptions());
}

// Every operation is awaited before the next one starts, so the page's record has one definite
// order to compare with. The record is read before release(), which closes the session that
// answers for it.
void RtcBridgeTest::engineOperationsReachTheProviderInOrder() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession* session = pageSessionOf(*engine);
    QVERIFY(session);

    // autoSubscribeVideo is not set here, and the expected join shows it reaching the page as
    // null. An option left unset thus stays distinct from one set to false.
    ChannelMediaOptions options;
    options.publishCameraTrack = true;
    options.publishMicrophoneTrack = true;
    options.autoSubscribeAudio = true;
    options.clientRole = ClientRole::broadcaster;

    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    QVERIFY(runTask(engine->enableAudio()).value);
    QVERIFY(runTask(engine->enableLocalAudio(true)).value);
    QVERIFY(runTask(engine->setAudioProfile(AudioProfile::speechStandard, AudioScenario::meeting)).value);
    QVERIFY(runTask(engine->setClientRole(ClientRole::broadcaster)).value);
    QVERIFY(runTask(engine->enableVideo()).value);
    QVERIFY(runTask(engine->startPreview()).value);
    QVERIFY(runTask(engine->joinChannel(kToken, u"room-7"_s, 42, options)).value);
    QVERIFY(runTask(engine->muteLocalAudioStream(true)).value);
    QVERIFY(runTask(engine->muteLocalVideoStream(false)).value);
    QVERIFY(runTask(engine->renewToken(kToken + u"-2"_s)).value);
    QVERIFY(runTask(engine->switchCamera()).value);
    QVERIFY(runTask(engine->stopPreview()).value);
    QVERIFY(runTask(engine->disableVideo()).value);
    QVERIFY(runTask(engine->leaveChannel()).value);

    // What comes out of the page has the session's secrets replaced.
    const QJsonArray expected = parsedArray(
        uR"([
        {"op":"initialize","args":[{"appId":"***","channelProfile":"communication"}]},
        {"op":"enableAudio","args":[]},
        {"op":"enableLocalAudio","args":[true]},
        {"op":"setAudioProfile","args":["speech_standard","meeting"]},
        {"op":"setClientRole","args":["broadcaster"]},
        {"op":"enableVideo","args":[]},
        {"op":"startPreview","args":[]},
        {"op":"joinChannel","args":["***","room-7",42,{"autoSubscribeAudio":true,"autoSubscribeVideo":null,
            "clientRole":"broadcaster","publishCameraTrack":true,"publishMicrophoneTrack":true}]},
        {"op":"muteLocalAudioStream","args":[true]},
        {"op":"muteLocalVideoStream","args":[false]},
        {"op":"renewToken","args":["***"]},
        {"op":"switchCamera","args":[]},
        {"op":"stopPreview","args":[]},
        {"op":"disableVideo","args":[]},
        {"op":"leaveChannel","args":[]}
    ])"_s);
    // If the text above did not parse, an empty expected list would make the loop below check
    // nothing.
    QVERIFY(!expected.isEmpty());
    // The sizes are compared first because the loop walks the expected entries only and would not
    // notice an extra operation at the end. Comparing entry by entry then makes a failure point at
    // one operation.
    const QJsonArray received = receivedOf(*session);
    QCOMPARE(received.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(compact(received.at(i)), compact(expected.at(i)));
    QVERIFY(runTask(engine->release()).value);
}

// Follows one room from before its connection to its disposal, checking the state kept on the C++
// side after each step and, at the end, what the page was told.
void RtcBridgeTest::roomOperationsReachTheProviderInOrder() {
    std::shared_ptr<RtcRoom> room = m_factory->createRoom();
    RtcPageSession* session = pageSessionOf(*room);
    QVERIFY(session);

    // The local participant exists only once connect() has succeeded, so the same question is
    // asked on both sides of it.
    QVERIFY(!room->hasLocalParticipant());
    QVERIFY(runTask(room->connect(u"ws://127.0.0.1:9/rtc"_s, kToken)).value);
    QVERIFY(room->hasLocalParticipant());
    QVERIFY(runTask(room->setMicrophoneEnabled(true)).value);

    std::optional<TrackPublication> publication;
    // runTask tells only whether a task succeeded or failed, so the awaited publication is stored
    // from inside a small coroutine. The lambda is a named local because its captures live in the
    // lambda object, which must outlast the coroutine that uses them.
    auto enableCamera = [&]() -> QCoro::Task<void> { publication = co_await room->setCameraEnabled(true); };
    QVERIFY(runTask(enableCamera()).value);
    QVERIFY(publication);
    QCOMPARE(publication->kind, TrackKind::video);
    QVERIFY(std::dynamic_pointer_cast<LocalVideoTrack>(publication->track));
    // The room's own list holds the same track handle.
    QCOMPARE(room->localVideoTrackPublications().size(), 1);
    QCOMPARE(room->localVideoTrackPublications().first().track, publication->track);

    QList<MediaDeviceInfo> inputs;
    auto listInputs = [&]() -> QCoro::Task<void> { inputs = co_await room->videoInputs(); };
    QVERIFY(runTask(listInputs()).value);
    // first() must not be called on an empty list, and both the selection below and the expected
    // text need a real device id.
    QVERIFY(!inputs.isEmpty());
    QVERIFY(runTask(room->selectVideoInput(inputs.first().deviceId)).value);
    QCOMPARE(room->selectedVideoInput(), std::optional<QString>(inputs.first().deviceId));

    QVERIFY(runTask(room->setMicrophoneEnabled(false)).value);
    auto disableCamera = [&]() -> QCoro::Task<void> { publication = co_await room->setCameraEnabled(false); };
    QVERIFY(runTask(disableCamera()).value);
    // publication still held the camera's track from the earlier call, so an empty value here
    // shows that switching off succeeded and returned no publication.
    QVERIFY(!publication);
    QVERIFY(room->localVideoTrackPublications().isEmpty());
    QVERIFY(runTask(room->disconnect()).value);

    // The record is read after disconnect() but before dispose(), which closes the session that
    // answers for it. Each entry is cut down to an [op, args] pair, the form in which the expected
    // list is written.
    QJsonArray ops;
    for (const QJsonValue& entry : receivedOf(*session))
        ops.append(QJsonArray{entry[u"op"_s], entry[u"args"_s]});
    // The device id comes from the page at run time, so it is joined into the expected text.
    // Writing it through QJsonDocument takes care of quotes and escapes, and a one-element array
    // is just the argument list that selectVideoInput must show.
    const QString device =
        QString::fromUtf8(QJsonDocument(QJsonArray{inputs.first().deviceId}).toJson(QJsonDocument::Compact));
    const QJsonArray expected = parsedArray(
        uR"([
        ["connect",["ws://127.0.0.1:9/rtc","***"]],
        ["setMicrophoneEnabled",[true]],
        ["setCameraEnabled",[true]],
        ["videoInputs",[]],
        ["selectVideoInput",)"_s +
        device +
        uR"(],
        ["setMicrophoneEnabled",[false]],
        ["setCameraEnabled",[false]],
        ["disconnect",[]]
    ])"_s);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(compact(ops), compact(expected));
    QVERIFY(runTask(room->dispose()).value);
}

// The page emits a fixed list of events, and each callback turns its arguments into one line of
// text. Comparing the lines checks the order, the fields and the mapping from the page's state
// names to the enums in one step.
void RtcBridgeTest::engineEventsComeBackInOrderWithTheirFields() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession* session = pageSessionOf(*engine);
    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);

    QStringList seen;
    auto handler = std::make_shared<RtcEngineEventHandler>();
    // Writes a connection as channel and local uid, so channel "c1" with uid 5 becomes "c1/5".
    auto where = [](const RtcConnection& c) -> QString {
        return c.channelId + u'/' + QString::number(c.localUid);
    };
    handler->onJoinChannelSuccess = [&](const RtcConnection& c, int elapsed) {
        seen << u"joined "_s + where(c) + u' ' + QString::number(elapsed);
    };
    handler->onError = [&](int code, const QString& message) {
        seen << u"error "_s + QString::number(code) + u' ' + message;
    };
    // The state is written as its number, so the expected lines pin the enum's values: starting is
    // 1, decoding 2, frozen 3, stopped 0 and failed 4. Reordering the enum breaks this test even
    // if the page's names still map correctly.
    handler->onRemoteVideoStateChanged = [&](const RtcConnection& c, qint64 uid, RemoteVideoState state) {
        seen << u"video "_s + where(c) + u' ' + QString::number(uid) + u' ' + QString::number(int(state));
    };
    handler->onUserJoined = [&](const RtcConnection&, qint64 uid) {
        seen << u"user joined "_s + QString::number(uid);
    };
    handler->onUserOffline = [&](const RtcConnection&, qint64 uid, UserOfflineReason reason) {
        seen << u"user offline "_s + QString::number(uid) + u' ' + QString::number(int(reason));
    };
    handler->onConnectionStateChanged = [&](const RtcConnection&, ConnectionState state,
                                            const QString& reason) {
        seen << u"state "_s + QString::number(int(state)) + u' ' + reason;
    };
    handler->onTokenPrivilegeWillExpire = [&](const RtcConnection& c, const QString&) {
        seen << u"token will expire "_s + c.channelId;
    };
    handler->onRequestToken = [&](const RtcConnection& c) { seen << u"request token "_s + c.channelId; };
    handler->onLeaveChannel = [&](const RtcConnection& c) { seen << u"left "_s + c.channelId; };
    // Were the second registration to count, each event would be heard twice and the fourteen
    // events below would give twenty-eight lines.
    engine->registerEventHandler(handler);
    engine->registerEventHandler(handler);  // once only

    // Some events leave out fields, such as localUid in onUserJoined, and must still be delivered.
    // The names "dropped", "reconnecting" and "failed" near the end must arrive as 1, 3 and 4.
    const QJsonArray events = parsedArray(
        uR"([
        {"name":"onJoinChannelSuccess","data":{"channelId":"c1","localUid":5,"elapsed":30}},
        {"name":"onUserJoined","data":{"channelId":"c1","remoteUid":77}},
        {"name":"onRemoteVideoStateChanged","data":{"channelId":"c1","localUid":5,"remoteUid":77,"state":"starting"}},
        {"name":"onRemoteVideoStateChanged","data":{"channelId":"c1","localUid":5,"remoteUid":77,"state":"decoding"}},
        {"name":"onRemoteVideoStateChanged","data":{"channelId":"c1","localUid":5,"remoteUid":77,"state":"frozen"}},
        {"name":"onRemoteVideoStateChanged","data":{"channelId":"c1","localUid":5,"remoteUid":77,"state":"stopped"}},
        {"name":"onRemoteVideoStateChanged","data":{"channelId":"c1","localUid":5,"remoteUid":77,"state":"failed"}},
        {"name":"onError","data":{"code":110,"message":"token refused"}},
        {"name":"onTokenPrivilegeWillExpire","data":{"channelId":"c1"}},
        {"name":"onRequestToken","data":{"channelId":"c1"}},
        {"name":"onUserOffline","data":{"channelId":"c1","remoteUid":77,"reason":"dropped"}},
        {"name":"onConnectionStateChanged","data":{"channelId":"c1","state":"reconnecting","reason":"NETWORK_ERROR"}},
        {"name":"onConnectionStateChanged","data":{"channelId":"c1","state":"failed","reason":"SERVER_ERROR"}},
        {"name":"onLeaveChannel","data":{"channelId":"c1"}}
    ])"_s);
    // A successful answer says only that the page accepted the list. The events are waited for
    // separately by count, and the whole list is compared once all fourteen are in.
    QVERIFY(runCall(*session, u"test.emit"_s, QJsonArray{events}).value);
    QTRY_COMPARE(seen.size(), 14);
    QCOMPARE(seen, (QStringList{
                       u"joined c1/5 30"_s,
                       u"user joined 77"_s,
                       u"video c1/5 77 1"_s,
                       u"video c1/5 77 2"_s,
                       u"video c1/5 77 3"_s,
                       u"video c1/5 77 0"_s,
                       u"video c1/5 77 4"_s,
                       u"error 110 token refused"_s,
                       u"token will expire c1"_s,
                       u"request token c1"_s,
                       u"user offline 77 1"_s,
                       u"state 3 NETWORK_ERROR"_s,
                       u"state 4 SERVER_ERROR"_s,
                       u"left c1"_s,
                   }));

    // An unregistered handler hears nothing more.
    engine->unregisterEventHandler(handler);
    const QJsonArray more = parsedArray(uR"([{"name":"onUserJoined","data":{"remoteUid":1}}])"_s);
    QVERIFY(runCall(*session, u"test.emit"_s, QJsonArray{more}).value);
    // There is nothing to wait for when no event is expected. The ping is one more round trip
    // through the same session after the emit, which gives a stray event the time to arrive before
    // the count is checked.
    QVERIFY(runCall(*session, u"bridge.ping"_s).value);
    QCOMPARE(seen.size(), 14);
    QVERIFY(runTask(engine->release()).value);
}

// The room counterpart of the engine's event test, with signals of a listener object in place of
// callbacks. It also checks that a track arrives as the right C++ class and names its owner.
void RtcBridgeTest::roomEventsComeBackInOrderWithTheirFields() {
    std::shared_ptr<RtcRoom> room = m_factory->createRoom();
    RtcPageSession* session = pageSessionOf(*room);
    std::shared_ptr<RtcRoomListener> listener = room->createListener();
    QStringList seen;
    // The lambdas below write to seen, and room and listener are declared before it, so they are
    // destroyed after it. Using context as the receiver, declared after seen, cuts the connections
    // before seen goes away.
    QObject context;
    // The kind is found from the track's C++ class, so an event that built the wrong class fails
    // here even if its fields are right. The video track gives "bob remote video TV@bob"; a null
    // track would give "bob none" with nothing after it.
    auto trackText = [](const QString& identity, const std::shared_ptr<RtcTrack>& track) -> QString {
        QString kind = u"none"_s;
        if (std::dynamic_pointer_cast<RemoteVideoTrack>(track))
            kind = u"remote video"_s;
        else if (std::dynamic_pointer_cast<RemoteAudioTrack>(track))
            kind = u"remote audio"_s;
        return identity + u' ' + kind + u' ' +
               (track ? track->id() + u'@' + track->participantIdentity() : QString());
    };
    connect(listener.get(), &RtcRoomListener::trackSubscribed, &context, [&](const TrackSubscribedEvent& e) {
        seen << u"subscribed "_s + trackText(e.participantIdentity, e.track);
    });
    connect(listener.get(), &RtcRoomListener::trackUnsubscribed, &context,
            [&](const TrackUnsubscribedEvent& e) {
                seen << u"unsubscribed "_s + trackText(e.participantIdentity, e.track);
            });
    connect(listener.get(), &RtcRoomListener::participantConnected, &context,
            [&](const QString& identity) { seen << u"connected "_s + identity; });
    connect(listener.get(), &RtcRoomListener::participantDisconnected, &context,
            [&](const QString& identity) { seen << u"disconnected "_s + identity; });
    connect(listener.get(), &RtcRoomListener::roomConnected, &context, [&] { seen << u"room connected"_s; });
    connect(listener.get(), &RtcRoomListener::reconnecting, &context, [&] { seen << u"reconnecting"_s; });
    connect(listener.get(), &RtcRoomListener::reconnected, &context, [&] { seen << u"reconnected"_s; });
    connect(listener.get(), &RtcRoomListener::disconnected, &context,
            [&](const QString& reason) { seen << u"room disconnected "_s + reason; });

    // The trackUnsubscribed publication carries no "source", unlike the two subscribed ones, and
    // must still come back as a remote video track.
    const QJsonArray events = parsedArray(
        uR"([
        {"name":"roomConnected","data":{}},
        {"name":"participantConnected","data":{"identity":"bob"}},
        {"name":"trackSubscribed","data":{"participant":"bob","publication":{"sid":"PV","kind":"video","source":"camera",
            "track":{"id":"TV","participant":"bob"}}}},
        {"name":"trackSubscribed","data":{"participant":"bob","publication":{"sid":"PA","kind":"audio","source":"microphone",
            "track":{"id":"TA","participant":"bob"}}}},
        {"name":"reconnecting","data":{}},
        {"name":"reconnected","data":{}},
        {"name":"trackUnsubscribed","data":{"participant":"bob","publication":{"sid":"PV","kind":"video",
            "track":{"id":"TV","participant":"bob"}}}},
        {"name":"participantDisconnected","data":{"identity":"bob"}},
        {"name":"disconnected","data":{"reason":"serverShutdown"}}
    ])"_s);
    QVERIFY(runCall(*session, u"test.emit"_s, QJsonArray{events}).value);
    QTRY_COMPARE(seen.size(), 9);
    QCOMPARE(seen, (QStringList{
                       u"room connected"_s,
                       u"connected bob"_s,
                       u"subscribed bob remote video TV@bob"_s,
                       u"subscribed bob remote audio TA@bob"_s,
                       u"reconnecting"_s,
                       u"reconnected"_s,
                       u"unsubscribed bob remote video TV@bob"_s,
                       u"disconnected bob"_s,
                       u"room disconnected serverShutdown"_s,
                   }));

    // A disposed listener hears nothing more; the room goes on.
    QVERIFY(runTask(listener->dispose()).value);
    // The same nine events are sent again, so a listener that was still connected would bring the
    // count to eighteen.
    QVERIFY(runCall(*session, u"test.emit"_s, QJsonArray{events}).value);
    QVERIFY(runCall(*session, u"bridge.ping"_s).value);
    QCOMPARE(seen.size(), 9);
    QVERIFY(runTask(room->dispose()).value);
}

// The code column is a QJsonValue so that a row can hand the page a null. A number must come back
// as that number, such as 110 for the refused token, and null must come back as an empty optional
// and not as zero.
void RtcBridgeTest::aRejectionInThePageIsAnRtcException_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<int>>("expectedCode");

    QTest::newRow("channel: invalid argument")
        << u"agora"_s << QJsonValue(-2) << u"bad channel"_s << std::optional<int>(-2);
    QTest::newRow("channel: refused token")
        << u"agora"_s << QJsonValue(110) << u"token expired"_s << std::optional<int>(110);
    QTest::newRow("room: publishing not allowed")
        << u"livekit"_s << QJsonValue(403) << u"not allowed"_s << std::optional<int>(403);
    QTest::newRow("room: no code, the library's text")
        << u"livekit"_s << QJsonValue(QJsonValue::Null)
        << u"network error: could not establish signal connection"_s << std::optional<int>();
}

// The rejection is armed in the page for the next call of one named operation, and then that
// operation is called through the public interface. Code and text must both come through
// unchanged.
void RtcBridgeTest::aRejectionInThePageIsAnRtcException() {
    QFETCH(QString, form);
    QFETCH(QJsonValue, code);
    QFETCH(QString, message);
    QFETCH(std::optional<int>, expectedCode);

    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcRoom> room;
    Outcome<bool> outcome;
    if (form == u"agora"_s) {
        engine = m_factory->createEngine();
        // Without this step joinChannel would be refused on the C++ side as not initialised, and
        // the armed rejection would never be reached.
        QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
        QVERIFY(runCall(*pageSessionOf(*engine), u"test.rejectNext"_s,
                        QJsonArray{u"joinChannel"_s, code, message})
                    .value);
        outcome = runTask(engine->joinChannel(kToken, u"c"_s, 1, {}));
    } else {
        // A room has no initialise step, so the rejection can be armed straight after it is made.
        // The address is never contacted for an answer here, as the fake provider rejects the
        // connect itself.
        room = m_factory->createRoom();
        QVERIFY(runCall(*pageSessionOf(*room), u"test.rejectNext"_s, QJsonArray{u"connect"_s, code, message})
                    .value);
        outcome = runTask(room->connect(u"wss://media.example/rtc"_s, kToken));
    }
    QVERIFY(!outcome.value);
    const auto [gotCode, gotText] = rtcErrorOf(outcome.error);
    QCOMPARE(gotCode, expectedCode);
    QCOMPARE(gotText, message);
    if (engine)
        QVERIFY(runTask(engine->release()).value);
    if (room)
        QVERIFY(runTask(room->dispose()).value);
}

// Each row breaks one condition and leaves the others good, so the expected code has one possible
// cause. The "empty channel" row passes two spaces, which means a blank name is refused like an
// empty one.
void RtcBridgeTest::theEngineRefusesWhatIsWrongBeforeAnyNetworkStep_data() {
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<bool>("alreadyJoined");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("expectedCode");

    QTest::newRow("not initialised") << false << false << kToken << u"c"_s << RtcErrorCode::notInitialized;
    QTest::newRow("empty token") << true << false << u""_s << u"c"_s << RtcErrorCode::invalidArgument;
    QTest::newRow("empty channel") << true << false << kToken << u"  "_s << RtcErrorCode::invalidArgument;
    QTest::newRow("already in a channel") << true << true << kToken << u"c"_s << RtcErrorCode::joinRejected;
}

// The state the row asks for is built first, then one join is tried that must fail with the row's
// code. The page's record then shows whether the refusal came before the page was asked.
void RtcBridgeTest::theEngineRefusesWhatIsWrongBeforeAnyNetworkStep() {
    QFETCH(bool, initialized);
    QFETCH(bool, alreadyJoined);
    QFETCH(QString, token);
    QFETCH(QString, channel);
    QFETCH(int, expectedCode);

    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    if (initialized)
        QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    if (alreadyJoined)
        QVERIFY(runTask(engine->joinChannel(kToken, u"first"_s, 1, {})).value);
    const Outcome<bool> outcome = runTask(engine->joinChannel(token, channel, 2, {}));
    QVERIFY(!outcome.value);
    QCOMPARE(rtcErrorOf(outcome.error).first, std::optional<int>(expectedCode));

    // Only the first join reached the page.
    int joins = 0;
    // In the "already in a channel" row the first join is recorded and the second must not be, so
    // the count is 1; if the refusal came from the page it would be 2. In the other rows it must
    // stay 0.
    for (const QJsonValue& entry : receivedOf(*pageSessionOf(*engine)))
        joins += entry[u"op"_s].toString() == u"joinChannel"_s ? 1 : 0;
    QCOMPARE(joins, alreadyJoined ? 1 : 0);
    QVERIFY(runTask(engine->release()).value);
}

void RtcBridgeTest::aPageWithoutItsAdapterFailsItsCallsAsNotInitialised_data() {
    QTest::addColumn<QString>("adapter");
    QTest::newRow("no such file") << u"no_such_adapter.js"_s;
    // The file lies beside the page, but the scheme serves its fixed list only.
    QTest::newRow("a file off the served list") << u"LICENSE.livekit-client"_s;
}

// The adapter is chosen in the options a factory is made from, so this test needs a factory of its
// own beside the shared one. The missing adapter shows up as a failure of the first call, and
// release() must still succeed on an engine that was never initialised.
void RtcBridgeTest::aPageWithoutItsAdapterFailsItsCallsAsNotInitialised() {
    QFETCH(QString, adapter);
    RtcPageOptions options = m_fixture->fakeProviderOptions();
    options.adapterOverride = adapter;
    std::unique_ptr<RtcFactory> factory = createPageRtcFactory(options);
    std::shared_ptr<RtcEngine> engine = factory->createEngine();
    const Outcome<bool> outcome =
        runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication}));
    QVERIFY(!outcome.value);
    QCOMPARE(rtcErrorOf(outcome.error).first, std::optional<int>(RtcErrorCode::notInitialized));
    QVERIFY(runTask(engine->release()).value);
}

// The row for the media scheme is the control: it shows that test.loadScript can report a script
// that ran, so false in the other row means a refusal and not a loader that never works.
void RtcBridgeTest::thePageRunsScriptsFromTheMediaSchemeOnly_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("runs");
    QTest::newRow("the media scheme") << u"scheme"_s << true;
    QTest::newRow("http on 127.0.0.1") << u"http"_s << false;
}

void RtcBridgeTest::thePageRunsScriptsFromTheMediaSchemeOnly() {
    QFETCH(QString, where);
    QFETCH(bool, runs);

    zuvaro::testing::FakeService service;
    QVERIFY(service.start());
    // The script is valid, comes with status 200 and has a JavaScript type, so if the page did ask
    // for it nothing on the server's side would keep it from running.
    service.registerRoute("GET", u"/outside.js"_s, [](const zuvaro::testing::FakeRequest&) {
        return zuvaro::testing::FakeReply::raw(200, QByteArrayLiteral("window.outsideRan = true;"),
                                               QByteArrayLiteral("text/javascript"));
    });
    const QString url = where == u"scheme"_s ? u"zuvaro-media://rtc/livekit_adapter.js"_s
                                             : service.baseUrl().toString() + u"/outside.js"_s;
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    const Outcome<QJsonValue> loaded =
        runCall(*pageSessionOf(*engine), u"test.loadScript"_s, QJsonArray{url});
    // There are two answers here: loaded.value says that the call itself succeeded, and the
    // boolean inside it says whether the script ran. A blocked script is a successful call with
    // false.
    QVERIFY(loaded.value);
    QCOMPARE(loaded.value->toBool(), runs);
    // The page's policy refuses the script before any request leaves.
    if (!runs)
        QVERIFY(service.requestsTo(u"/outside.js"_s).isEmpty());
    QVERIFY(runTask(engine->release()).value);
}

// Tries the same server by two addresses, first one that must be cut off and then the loopback,
// and counts at the server what really arrived.
void RtcBridgeTest::thePagesNetworkEndsAtThisMachinesLoopback() {
    // A server on every address of this machine: only the way over 127.0.0.1 reaches it.
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is read back below for both addresses.
    QVERIFY(server.listen(QHostAddress::AnyIPv4, 0));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        // Pending connections are taken until none is left, and each is counted and answered with
        // a complete reply without a body, so that the page's fetch can finish. A socket deletes
        // itself once it has disconnected.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // With several addresses beside the loopback, the last one listed is used; any of them reaches
    // this server because it listens on all IPv4 addresses.
    QString ownAddress;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            ownAddress = address.toString();
    }
    if (ownAddress.isEmpty())
        QSKIP("this machine has no address beside the loopback");
    const QString port = QString::number(server.serverPort());

    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession& session = *pageSessionOf(*engine);
    const Outcome<QJsonValue> own = runCall(
        session, u"test.fetch"_s, QJsonArray{QString(u"http://"_s + ownAddress + u':' + port + u"/x"_s)});
    QVERIFY(own.value);
    // The page's word and the server's count are both checked, since a page could report a refusal
    // after its request had already gone out.
    QCOMPARE(own.value->toString(), u"refused"_s);
    QCOMPARE(connections, 0);
    // The control for the half above: it shows that the server and test.fetch both work, so the
    // earlier zero was not a server that nobody could reach. An opaque response shows status 0 to
    // the page, not the 204 that was sent.
    const Outcome<QJsonValue> loopback =
        runCall(session, u"test.fetch"_s, QJsonArray{QString(u"http://127.0.0.1:"_s + port + u"/x"_s)});
    QVERIFY(loopback.value);
    QCOMPARE(loopback.value->toString(), u"0"_s);  // an opaque answer: it was made
    QCOMPARE(connections, 1);
    QVERIFY(runTask(engine->release()).value);
}

void RtcBridgeTest::aKilledRendererFailsThePendingCallAndReportsTheLoss_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("engine") << u"agora"_s;
    QTest::newRow("room") << u"livekit"_s;
}

// Kills the page's process while a call waits for its answer. The call must fail as a network
// error, the loss must be reported once, and cleaning up must still work without a page.
void RtcBridgeTest::aKilledRendererFailsThePendingCallAndReportsTheLoss() {
    QFETCH(QString, form);

    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcRoom> room;
    std::shared_ptr<RtcRoomListener> listener;
    RtcPageSession* session = nullptr;
    QStringList reports;
    QObject context;
    auto handler = std::make_shared<RtcEngineEventHandler>();
    if (form == u"agora"_s) {
        engine = m_factory->createEngine();
        session = pageSessionOf(*engine);
        handler->onConnectionStateChanged = [&](const RtcConnection&, ConnectionState state,
                                                const QString& reason) {
            reports << u"state "_s + QString::number(int(state)) + u' ' + reason;
        };
        engine->registerEventHandler(handler);
    } else {
        room = m_factory->createRoom();
        session = pageSessionOf(*room);
        listener = room->createListener();
        connect(listener.get(), &RtcRoomListener::disconnected, &context,
                [&](const QString& reason) { reports << u"disconnected "_s + reason; });
    }
    // A finished ping proves that the page is up, so the process id read next belongs to a running
    // renderer.
    QVERIFY(runCall(*session, u"bridge.ping"_s).value);
    const qint64 pid = session->rendererPid();
    QVERIFY(processAlive(pid));

    Outcome<QJsonValue> pending;
    bool finished = false;
    // runTask would block until the call ends, and this call ends only when the renderer is killed
    // further down. The coroutine therefore runs beside the test and leaves its result or
    // exception in pending, setting finished last.
    auto hang = [&]() -> QCoro::Task<void> {
        try {
            pending.value = co_await session->call(u"test.hang"_s);
        } catch (...) {
            pending.error = std::current_exception();
        }
        finished = true;
    };
    // A QCoro task starts at once and returns here at its first real wait. The test keeps the
    // handle in a local while it goes on to kill the renderer.
    QCoro::Task<void> running = hang();
    QTRY_VERIFY(!finished);
    // SIGKILL cannot be caught, so the page has no chance to say that it is ending; the loss has
    // to be noticed from outside it.
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 8000);
    QVERIFY(!pending.value);
    const auto [code, text] = rtcErrorOf(pending.error);
    // A lost page carries no library code, so the optional is empty and the caller has to
    // recognise the case by the "network error: " prefix.
    QCOMPARE(code, std::optional<int>());
    QVERIFY2(text.startsWith(u"network error: "_s), qPrintable(text));
    // The list must hold exactly one entry, so a loss reported twice fails. It is compared without
    // waiting, so the report must be in by the time the pending call is seen to have failed. State
    // 4 is the "failed" state.
    QCOMPARE(reports, QStringList{form == u"agora"_s ? u"state 4 connection lost"_s
                                                     : u"disconnected connection lost"_s});

    // Later calls fail at once.
    const Outcome<QJsonValue> after = runCall(*session, u"bridge.ping"_s);
    QVERIFY(!after.value);
    // Release and dispose must succeed even though the process they would talk to is gone.
    if (engine)
        QVERIFY(runTask(engine->release()).value);
    if (room)
        QVERIFY(runTask(room->dispose()).value);
}

// The engine is destroyed by a handler while its own event is being delivered. Delivery must stop
// there, both for the next handler and for the next event in the list.
void RtcBridgeTest::anEngineLetGoInsideItsOwnEventTellsNoOneElse() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    // The first handler lets the engine go when a user joins; the second must hear nothing of
    // an engine that is gone.
    int firstHeard = 0;
    int secondHeard = 0;
    auto first = std::make_shared<RtcEngineEventHandler>();
    // The local engine pointer is the only one this test holds, and it is captured by reference,
    // so the reset drops it in the middle of the callback.
    first->onUserJoined = [&](const RtcConnection&, qint64) {
        ++firstHeard;
        engine.reset();
    };
    auto second = std::make_shared<RtcEngineEventHandler>();
    second->onUserJoined = [&](const RtcConnection&, qint64) { ++secondHeard; };
    engine->registerEventHandler(first);
    engine->registerEventHandler(second);
    // Two events are sent together. If delivery went on after the reset, the second would raise
    // firstHeard to 2, which the final check would catch.
    const QJsonArray events = parsedArray(
        uR"([{"name":"onUserJoined","data":{"remoteUid":1}},
                                              {"name":"onUserJoined","data":{"remoteUid":2}}])"_s);
    // Everything the call needs is fetched before the event arrives, because the engine pointer is
    // empty afterwards. Do not use session once the handler has run.
    RtcPageSession* session = pageSessionOf(*engine);
    const QString operation = u"test.emit"_s;
    const QJsonArray args{events};
    auto emitEvents = [&]() -> QCoro::Task<void> {
        // The call may fail when its engine disappears under it, and either result is accepted
        // here, so the exception is swallowed and not left in the task.
        try {
            co_await session->call(operation, args);
        } catch (...) {
        }
    };
    QCoro::Task<void> emitting = emitEvents();
    QTRY_VERIFY(!engine);
    // Silence cannot be waited for directly, so the event loop runs a little longer to let a wrong
    // second delivery show itself.
    QTest::qWait(200);
    QCOMPARE(firstHeard, 1);
    QCOMPARE(secondHeard, 0);
}

void RtcBridgeTest::droppingTheEngineOrRoomFailsItsWaitingCall_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("engine") << u"agora"_s;
    QTest::newRow("room") << u"livekit"_s;
}

void RtcBridgeTest::droppingTheEngineOrRoomFailsItsWaitingCall() {
    QFETCH(QString, form);

    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcRoom> room;
    Outcome<bool> outcome;
    bool finished = false;
    // Takes the task by value, so that the waiting call lives inside this coroutine and not in the
    // engine or room about to be dropped. The result goes to locals of the test, which can be read
    // after the owner is gone.
    auto keep = [&](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
            outcome.value = true;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        finished = true;
    };
    QCoro::Task<void> waiting;
    if (form == u"agora"_s) {
        engine = m_factory->createEngine();
        QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
        // The page is told to hold back its answer to the next leaveChannel, so the call below
        // stays open until the engine is dropped. The room branch does the same with disconnect.
        QVERIFY(runCall(*pageSessionOf(*engine), u"test.holdNext"_s, QJsonArray{u"leaveChannel"_s}).value);
        waiting = keep(engine->leaveChannel());
    } else {
        room = m_factory->createRoom();
        QVERIFY(runCall(*pageSessionOf(*room), u"test.holdNext"_s, QJsonArray{u"disconnect"_s}).value);
        waiting = keep(room->disconnect());
    }
    // Gives the call time to be answered if it were going to be; only a call that is still waiting
    // makes the drop below a real test.
    QTest::qWait(100);
    QVERIFY(!finished);
    // The last holder lets go while the call waits: it fails at once, and nothing of the
    // dropped engine or room is touched afterwards.
    engine.reset();
    // One of the two pointers is empty in each row, and resetting an empty pointer does nothing.
    room.reset();
    // Checked without waiting for events, so the failure has to be delivered inside reset()
    // itself. The code is the one for an engine not initialised, unlike a killed renderer, which
    // gives no code.
    QVERIFY(finished);
    QVERIFY(!outcome.value);
    QCOMPARE(rtcErrorOf(outcome.error).first, std::optional<int>(RtcErrorCode::notInitialized));
}

// Sends the token or app id back out of the page by three ways, a console line, a rejection's text
// and an event's message, and expects "***" each time. The capture is made before the engine, so
// lines from its start and join are searched too.
void RtcBridgeTest::noTokenReachesALogLine() {
    DiagnosticCapture capture;
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession* session = pageSessionOf(*engine);
    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    QVERIFY(runTask(engine->joinChannel(kToken, u"c"_s, 3, {})).value);
    QVERIFY(runCall(*session, u"test.console"_s, QJsonArray{u"log"_s, QString(u"console says "_s + kToken)})
                .value);
    QVERIFY(
        runCall(*session, u"test.console"_s, QJsonArray{u"error"_s, QString(u"app id "_s + kAppId)}).value);
    // The rejection's own text contains the token, so the exception that reaches the caller must
    // be cleaned as well as the log. "refused " is kept and only the secret after it is replaced.
    QVERIFY(
        runCall(*session, u"test.rejectNext"_s,
                QJsonArray{u"renewToken"_s, QJsonValue(QJsonValue::Null), QString(u"refused "_s + kToken)})
            .value);
    const Outcome<bool> renewed = runTask(engine->renewToken(kToken));
    QVERIFY(!renewed.value);
    const QString errorText = rtcErrorOf(renewed.error).second;
    QCOMPARE(errorText, u"refused ***"_s);
    // A raw string cannot take in a constant, so the word TOKEN stands in the text and is replaced
    // before parsing. The token holds no character that JSON would need to escape.
    const QJsonArray events = parsedArray(
        uR"([{"name":"onError","data":{"code":1,"message":"TOKEN"}}])"_s.replace(u"TOKEN"_s, kToken));
    QString eventText;
    auto handler = std::make_shared<RtcEngineEventHandler>();
    handler->onError = [&](int, const QString& message) { eventText = message; };
    engine->registerEventHandler(handler);
    QVERIFY(runCall(*session, u"test.emit"_s, QJsonArray{events}).value);
    // eventText starts empty, so "***" shows both that the event arrived and that its message was
    // replaced.
    QTRY_COMPARE(eventText, u"***"_s);

    // The console lines did reach the sink, replaced.
    QTRY_VERIFY(capture.contains(u"console says ***"));
    QTRY_VERIFY(capture.contains(u"app id ***"));
    // This loop would also pass on an empty capture, so it relies on the two waits above having
    // found the replaced console lines first.
    for (const QString& line : capture.lines()) {
        QVERIFY2(!line.contains(kToken), qPrintable(line));
        QVERIFY2(!line.contains(kAppId), qPrintable(line));
    }
    QVERIFY(runTask(engine->release()).value);
}

// Shows the camera preview in a visible view and looks at it in two ways: the count of decoded
// frames must grow, and the picture itself must change.
void RtcBridgeTest::theLocalCameraViewShowsMovingFrames() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession* session = pageSessionOf(*engine);
    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    QVERIFY(runTask(engine->enableVideo()).value);
    QVERIFY(runTask(engine->startPreview()).value);

    // The view comes back as a plain pointer that the caller owns, so it is put into a unique_ptr
    // at once.
    std::unique_ptr<RtcVideoView> view(engine->createLocalView());
    QVERIFY(view->isMirrored());
    view->resize(320, 240);
    view->show();

    // Gives the first view's frame count, or -1 while the call fails, no view is listed, or the
    // view is not yet attached and mirrored. Waiting for a value above 0 therefore waits for all
    // of these together.
    auto framesDecoded = [&]() -> qint64 {
        const Outcome<QJsonValue> stats = runCall(*session, u"bridge.viewStats"_s);
        if (!stats.value || stats.value->toArray().isEmpty())
            return -1;
        const QJsonObject first = stats.value->toArray().first().toObject();
        return first.value(u"attached"_s).toBool() && first.value(u"mirrored"_s).toBool()
                   ? first.value(u"framesDecoded"_s).toInteger()
                   : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(framesDecoded() > 0, 10000);
    const qint64 before = framesDecoded();
    // One count above zero could be a single still picture. If before is 12, at least 16 is needed
    // here, so frames must keep coming.
    QTRY_VERIFY_WITH_TIMEOUT(framesDecoded() > before + 3, 5000);

    // The view shows the page's own video element, not a copy.
    QVERIFY(qobject_cast<QWidget*>(view->content()));
    // Two samples of the view's picture half a second apart are not black and differ.
    auto sample = [&]() -> QJsonObject {
        // A failed sample gives an empty object. Its brightness reads as 0 and two such samples
        // have equal checksums, so failures cannot pass for a moving picture.
        const Outcome<QJsonValue> taken = runCall(*session, u"bridge.viewSample"_s, QJsonArray{1});
        return taken.value ? taken.value->toObject() : QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(sample().value(u"brightness"_s).toDouble() > 10, 5000);
    const QJsonObject first = sample();
    QTest::qWait(500);
    const QJsonObject second = sample();
    QVERIFY(second.value(u"brightness"_s).toDouble() > 10);
    QVERIFY(first.value(u"checksum"_s) != second.value(u"checksum"_s));
    QVERIFY(runTask(engine->release()).value);
}

// Ending a session must close its page and its view pages, which is seen from outside by the
// renderer process going away. The engine is checked with a view open, the room without one.
void RtcBridgeTest::releaseAndDisposeCloseTheSessionsPages() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession* engineSession = pageSessionOf(*engine);
    QVERIFY(runTask(engine->initialize(RtcEngineContext{kAppId, ChannelProfile::communication})).value);
    // No user 9 exists in any channel here; the view is made only so that the session has a second
    // page to close.
    std::unique_ptr<RtcVideoView> view(engine->createRemoteView(9, u"c"_s));
    view->resize(160, 120);
    view->show();
    // Waits until the page lists the view, so that release() has a view page to close. A failed
    // call counts as an empty list and is tried again.
    QTRY_COMPARE(runCall(*engineSession, u"bridge.viewStats"_s).value.value_or(QJsonValue()).toArray().size(),
                 1);
    // The process id is taken while the page is alive, since it is needed after the session has
    // closed.
    const qint64 enginePid = engineSession->rendererPid();
    QVERIFY(processAlive(enginePid));
    QVERIFY(runTask(engine->release()).value);
    QVERIFY(engineSession->isClosed());
    // The session page and its view page were the renderer's only pages.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(enginePid), 10000);
    // A released engine answers like one that was never initialised, with an error and not with a
    // call to the closed page.
    const Outcome<bool> after = runTask(engine->enableAudio());
    QCOMPARE(rtcErrorOf(after.error).first, std::optional<int>(RtcErrorCode::notInitialized));

    std::shared_ptr<RtcRoom> room = m_factory->createRoom();
    RtcPageSession* roomSession = pageSessionOf(*room);
    // A room has no initialise step, so the ping is what proves that its page is running before
    // the process id is read.
    QVERIFY(runCall(*roomSession, u"bridge.ping"_s).value);
    const qint64 roomPid = roomSession->rendererPid();
    QVERIFY(runTask(room->dispose()).value);
    QVERIFY(roomSession->isClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(roomPid), 10000);
}

ZUVARO_TEST_MAIN(RtcBridgeTest)

#include "tst_rtc_bridge.moc"
