/*
 * Drives the call controller through placing and answering calls against a service double and fake
 * media engines, and checks what it publishes, sends and logs. init() builds a fresh CallWorld for
 * each test and each data row, so scripted answers and call ids start over. A typical test scripts
 * the doubles first, then starts startCall() or acceptCall() as a task and lets the world settle
 * until the task is done. Only then does it read the task's value and compare the controller's
 * state, the requests the service recorded and the media operations. Time-outs are reached by
 * advancing the world's clock, so a 90 s wait costs no real 90 s.
 */
#include "tests/call/tst_call_setup.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/services/call_texts.h"
#include "framework/state/provider_container.h"
#include "tests/call/call_world.h"

#include "tests/support/fake_realtime.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// The requests and the peer id in the call state carry user ids as text, while CallWorld has them
// as numbers; this is the form both sides are compared in.
const QString kBoId = QString::number(CallWorld::kBo);

// The call family's requests of the log but the heartbeat, as "METHOD path", in order.
QStringList callRequests(const testing::FakeService& service) {
    // Tests compare the whole list, so a missing, additional or reordered request fails them. The
    // blocked check is let through although it lies under /user/, because it is one of the steps
    // of placing a call.
    QStringList found;
    for (const testing::RecordedRequest& request : service.requests()) {
        // The heartbeat of a call held before is not part of placing one.
        if (request.path == u"/api/v1/call/heartbeat"_s)
            continue;
        // mid(7) cuts the seven characters of "/api/v1", so a GET of "/api/v1/call/config" is
        // listed as "GET /call/config", the form the expected lists use.
        if (request.path.startsWith(u"/api/v1/call/"_s) || request.path == u"/api/v1/user/blocked/check"_s)
            found.append(QString::fromLatin1(request.method) + u' ' + request.path.mid(7));
    }
    return found;
}

// The uids the fake engines joined with, in order.
QList<qint64> joinedUids(const testing::FakeRtcHub& hub) {
    // The uid is the third argument of a recorded joinChannel. Comparing the result with a
    // one-element list checks the number of joins as well as the uid.
    QList<qint64> uids;
    for (const testing::RtcOperation& operation : hub.operations()) {
        if (operation.name == u"joinChannel"_s)
            uids.append(operation.args.at(2).toInteger());
    }
    return uids;
}

// The server URLs the fake rooms were asked to connect to, in order, read from the first argument
// of each recorded connect. A one-element expectation therefore also rules out a second connect.
QStringList connectedUrls(const testing::FakeRtcHub& hub) {
    QStringList urls;
    for (const testing::RtcOperation& operation : hub.operations()) {
        if (operation.name == u"connect"_s)
            urls.append(operation.args.at(0).toString());
    }
    return urls;
}

}  // namespace

// Constructor and destructor are defaulted here, where call_world.h is included, because
// destroying the CallWorld held by m_world needs its complete type.
CallSetupTest::CallSetupTest() = default;
CallSetupTest::~CallSetupTest() = default;

void CallSetupTest::init() {
    // The expected error texts below are the English ones, so the language has to be set before
    // any call can produce a text.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_world = std::make_unique<CallWorld>();
    QVERIFY(m_world->start());
    // The caller's own room of the double's first call.
    m_world->rtc.grantToken(u"rtc-token-1-30001"_s, u"call_1"_s, u"user-30001"_s);
}

void CallSetupTest::cleanup() {
    // Runs after every test: no log line may contain a media token, whichever path the test took.
    // The check has to come before the reset, since the log belongs to the world. The null check
    // covers an init() that did not get as far as creating it.
    if (m_world) {
        for (const QString& line : m_world->log.lines())
            QVERIFY2(!line.contains(u"rtc-token-"_s), qPrintable(line));
    }
    m_world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

// ---- placing ------------------------------------------------------------------------------

namespace {
// Each row of placeCall_data() carries one of these as an int, and the switch in placeCall() turns
// it into scripted conditions. Plain has no case of its own and takes the default branch, which
// changes nothing.
enum PlaceSetup {
    Plain,
    Agora,
    CallsDisabled,
    ProviderUnconfigured,
    PeerBlocked,
    InCallServerHolds,
    InCallServerDropped,
    CreateRefused,
    EmptyToken,
    LiveKitWithoutUrl,
    Disposed,
};
}  // namespace

// The rows follow the order in which placing a call asks the service: configuration, active call,
// blocked check, create. A refusal ends the list at the step that caused it, so disabled calls
// stop after one request and a blocked peer after three. Column names and types must match the
// QFETCH lines of placeCall().
void CallSetupTest::placeCall_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<int>("phase");
    // Empty: none.
    QTest::addColumn<QString>("error");
    // The exact requests expected, in the form callRequests() produces. An empty list means that
    // nothing may be sent at all.
    QTest::addColumn<QStringList>("wire");

    const QString config = u"GET /call/config"_s;
    const QString active = u"GET /call/active"_s;
    const QString blocked = u"GET /user/blocked/check"_s;
    const QString create = u"POST /call/create"_s;
    const int outgoing = int(app::CallState::outgoing);
    const int idle = int(app::CallState::idle);
    const int connected = int(app::CallState::connected);

    QTest::newRow("a LiveKit voice call") << int(Plain) << u"voice"_s << true << outgoing << QString()
                                          << QStringList{config, active, blocked, create};
    QTest::newRow("an Agora video call") << int(Agora) << u"video"_s << true << outgoing << QString()
                                         << QStringList{config, active, blocked, create};
    // The configuration alone decides this, so neither the active call nor the peer is asked
    // about.
    QTest::newRow("calls disabled") << int(CallsDisabled) << u"voice"_s << false << idle
                                    << u"Audio and video service is not enabled"_s << QStringList{config};
    QTest::newRow("LiveKit without a URL")
        << int(ProviderUnconfigured) << u"voice"_s << false << idle
        << u"Audio and video service is not enabled"_s << QStringList{config};
    QTest::newRow("the peer is blocked")
        << int(PeerBlocked) << u"voice"_s << false << idle
        << u"This user is blocked. Unable to start a call."_s << QStringList{config, active, blocked};
    // The refusal must leave the running call as it was: the phase expected afterwards is
    // connected, not idle, and only the error text is added.
    QTest::newRow("in a call the server holds")
        << int(InCallServerHolds) << u"voice"_s << false << connected << u"A call is already in progress."_s
        << QStringList{config, active, blocked};
    // Same starting point as the row above, but the service no longer has the call. The old call
    // is ended locally and the new one goes through to outgoing.
    QTest::newRow("in a call the server dropped")
        << int(InCallServerDropped) << u"voice"_s << true << outgoing << QString()
        << QStringList{config, active, blocked, create};
    // The service's own message reaches the user through callServerMessage(), so the expectation
    // is built with the same function instead of a fixed text.
    QTest::newRow("create refused") << int(CreateRefused) << u"voice"_s << false << idle
                                    << app::callServerMessage(u"peer is offline"_s)
                                    << QStringList{config, active, blocked, create};
    // By the time the token is looked at, the service has already created call 1. Giving up
    // locally is not enough: the DELETE takes the call back, or the service would go on holding
    // it.
    QTest::newRow("an empty token") << int(EmptyToken) << u"voice"_s << false << idle
                                    << u"Audio and video service is not enabled"_s
                                    << QStringList{config, active, blocked, create, u"DELETE /call/1"_s};
    // The create reply has no server URL here, but the configuration has one, so the call is still
    // placed. placeCall() checks that the room was connected to the configured URL.
    QTest::newRow("livekit without a URL in the reply")
        << int(LiveKitWithoutUrl) << u"video"_s << true << outgoing << QString()
        << QStringList{config, active, blocked, create};
    // After dispose() the request to call is turned down silently: no request, no error text,
    // still idle.
    QTest::newRow("a disposed controller")
        << int(Disposed) << u"voice"_s << false << idle << QString() << QStringList{};
}

// Arranges the row's conditions, places one call to Bo and checks result, phase, error text and
// requests for all rows. The blocks after that apply to single setups or to the rows where a call
// was placed.
void CallSetupTest::placeCall() {
    QFETCH(int, setup);
    QFETCH(QString, type);
    QFETCH(bool, placed);
    QFETCH(int, phase);
    QFETCH(QString, error);
    QFETCH(QStringList, wire);

    CallWorld& world = *m_world;
    app::CallService& calls = world.calls();
    // Differs from the double's usual media URL by its suffix, so a connect to this address can
    // only have taken it from the configuration.
    const QString configuredUrl = testing::rtcServerUrl(world.service()) + u"/configured"_s;
    switch (setup) {
        case Agora:
            world.useProvider(u"agora"_s);
            break;
        case CallsDisabled: {
            // Starts from the double's defaults and changes a single key, so the row fails for
            // that key and not for a configuration that is incomplete in other ways.
            QJsonObject config = testing::callConfigDefaults(world.service());
            config.insert(u"enabled"_s, false);
            world.serviceCalls().config = config;
            break;
        }
        case ProviderUnconfigured: {
            QJsonObject config = testing::callConfigDefaults(world.service());
            config.remove(u"livekit_server_url"_s);
            world.serviceCalls().config = config;
            break;
        }
        case PeerBlocked:
            world.serviceCalls().blocked[CallWorld::kAnn].insert(kBoId);
            break;
        case InCallServerHolds:
        case InCallServerDropped: {
            // Cy's call to Ann, connected here; the new call goes to Bo.
            QVERIFY(world.ring(CallWorld::kCy));
            // Only the service's record differs between the two setups. The controller itself is
            // brought to connected in both by the two calls that follow, so the different outcomes
            // come from what the service says about the held call.
            world.serviceCalls().records[*world.heldCallId()].status =
                setup == InCallServerHolds ? u"connected"_s : u"ended"_s;
            calls.enterConnecting();
            calls.markCallConnected(u"accept_join_success"_s);
            // The new call is the double's second.
            world.rtc.grantToken(u"rtc-token-2-30001"_s, u"call_2"_s, u"user-30001"_s);
            break;
        }
        case CreateRefused:
            world.service().scriptCode(u"/api/v1/call/create"_s, 403, u"peer is offline"_s);
            break;
        case EmptyToken:
            world.serviceCalls().mediaKeys.insert(u"token"_s, u""_s);
            break;
        case LiveKitWithoutUrl: {
            QJsonObject config = testing::callConfigDefaults(world.service());
            config.insert(u"livekit_server_url"_s, configuredUrl);
            world.serviceCalls().config = config;
            // A JSON null in the reply's media values, which together with the configured URL
            // above makes the controller fall back to the configuration.
            world.serviceCalls().mediaKeys.insert(u"server_url"_s, QJsonValue::Null);
            break;
        }
        case Disposed:
            calls.dispose();
            break;
        default:
            break;
    }
    world.env.clock.advance(1s);
    // Ringing and connecting in the setups above have sent requests of their own. Clearing here
    // leaves only those of the placing for the wire comparison.
    world.service().clearRequests();
    // Likewise for the recorded end reasons, so that "server_inactive" below is known to come from
    // the new call pushing out the old one.
    world.ended.clear();

    const app::CallType callType = type == u"video"_s ? app::CallType::video : app::CallType::voice;
    // The task runs while settle() turns the world. Its value may be read only once done() is
    // true, which is why the wait comes before the first comparison.
    const auto result =
        startTask(calls.startCall(u"https://cdn.example/bo.png"_s, u"Nick bo"_s, kBoId, callType));
    QVERIFY(world.settle([&] { return result->done(); }));
    QCOMPARE(*result->value, placed);
    QCOMPARE(int(calls.state().state), phase);
    // A state without an error and an empty expected text count as equal, so rows that expect no
    // error use an empty string.
    QCOMPARE(calls.state().errorMessage.value_or(QString()), error);
    QCOMPARE(callRequests(world.service()), wire);

    if (setup == InCallServerDropped)
        QCOMPARE(world.ended, QStringList{u"server_inactive"_s});
    // In these setups the placing fails before media is needed, so not even an engine or room
    // operation may have been recorded.
    if (setup == CreateRefused || setup == EmptyToken || setup == CallsDisabled)
        QVERIFY(world.rtc.operations().isEmpty());
    if (placed) {
        const app::CallInfo& info = *calls.state().callInfo;
        QVERIFY(info.isOutgoing);
        QCOMPARE(info.peerUserId, kBoId);
        QCOMPARE(info.peerName, u"Nick bo"_s);
        QCOMPARE(info.peerAvatar, std::optional<QString>(u"https://cdn.example/bo.png"_s));
        QCOMPARE(info.callType, callType);
        // The two flags start out opposite. A video call begins with the own camera on and the
        // remote picture off until it arrives; a voice call begins with isVideoEnabled false and
        // isRemoteVideoEnabled true.
        QCOMPARE(calls.state().isVideoEnabled, callType == app::CallType::video);
        QCOMPARE(calls.state().isRemoteVideoEnabled, callType != app::CallType::video);
        QCOMPARE(world.bodies(u"/call/create"_s).constLast(),
                 (QJsonObject{{u"target_user_id"_s, kBoId}, {u"call_type"_s, type}}));
        // An unanswered outgoing call already holds the keep-awake request, before anybody is
        // connected.
        QVERIFY(world.container().read(app::keepAwakeProvider).isHeld(app::CallService::kKeepAwakeHolder));
        // The outgoing time-out runs: 90 s without an answer withdraw the call.
        world.advance(91s);
        QTRY_COMPARE(calls.state().state, app::CallState::idle);
        QVERIFY(!world.requests(u"/call/"_s + QString::number(*info.callId), "DELETE").isEmpty());
    }
    if (setup == LiveKitWithoutUrl)
        QCOMPARE(connectedUrls(world.rtc), QStringList{configuredUrl});
    // Only these two engine calls are picked out of the session, and their order counts: video is
    // enabled before the preview starts.
    if (setup == Agora) {
        const QStringList engineCalls =
            world.rtc.calls(world.rtc.lastEngine()->session(), {u"enableVideo"_s, u"startPreview"_s});
        QCOMPARE(engineCalls, (QStringList{u"enableVideo()"_s, u"startPreview()"_s}));
        QVERIFY(world.log.lines().contains(
            u"[CallService] Caller joined Agora channel callId=1 channel=call_1 uid=30001"_s));
    }
}

// Calls the service still reports for Ann although her controller holds none. How each is released
// depends on its status and role: her own call that was never answered is withdrawn with DELETE, a
// connected one is ended. The ids 77 and 78 are far from the double's own numbering, so they can
// only come from the active-call reply.
void CallSetupTest::staleServerCallIsReleasedFirst_data() {
    QTest::addColumn<QJsonObject>("held");
    QTest::addColumn<QString>("release");
    QTest::newRow("own unanswered call withdrawn")
        << QJsonObject{{u"active"_s, true},
                       {u"status"_s, u"calling"_s},
                       {u"role"_s, u"caller"_s},
                       {u"call_id"_s, 77},
                       {u"start_time"_s, u"2020-01-01T00:00:00Z"_s}}
        << u"DELETE /call/77"_s;
    QTest::newRow("another held call ended") << QJsonObject{{u"active"_s, true},
                                                            {u"status"_s, u"connected"_s},
                                                            {u"role"_s, u"callee"_s},
                                                            {u"call_id"_s, 78},
                                                            {u"start_time"_s, u"2020-01-01T00:00:00Z"_s}}
                                             << u"POST /call/end"_s;
}

// The controller is idle here, unlike in the "in a call" rows of placeCall(). The leftover must be
// released right after the active-call reply, before the blocked check and the create, and the new
// call must still succeed.
void CallSetupTest::staleServerCallIsReleasedFirst() {
    QFETCH(QJsonObject, held);
    QFETCH(QString, release);
    m_world->serviceCalls().activeCalls.insert(CallWorld::kAnn, held);
    const auto result =
        startTask(m_world->calls().startCall(std::nullopt, u"Nick bo"_s, kBoId, app::CallType::voice));
    QVERIFY(m_world->settle([&] { return result->done(); }));
    QVERIFY(*result->value);
    QCOMPARE(callRequests(m_world->service()),
             (QStringList{u"GET /call/config"_s, u"GET /call/active"_s, release, u"GET /user/blocked/check"_s,
                          u"POST /call/create"_s}));
    // Only the end request has a reason to check. It tells the service that the client cleared a
    // leftover, as opposed to a user hanging up.
    if (release.startsWith(u"POST"_s))
        QCOMPARE(m_world->bodies(u"/call/end"_s).constFirst().value(u"reason"_s).toString(),
                 u"client_reset"_s);
}

// Placing a call needs the realtime connection. When it stays closed the controller waits for a
// while, then gives up with its own text and without creating anything. The loop allows up to 60
// steps of 250 ms, 15 s of virtual time, and stops early once the task is done.
void CallSetupTest::realtimeNotReady() {
    CallWorld& world = *m_world;
    // The refusals are set up before the connections are dropped, so no reconnect can slip through
    // in between. The number is large enough to outlast the retries made during the wait.
    world.service().realtime().refuseNextHandshakes(1000);
    world.service().realtime().dropAllConnections();
    const auto result =
        startTask(world.calls().startCall(std::nullopt, u"Nick bo"_s, kBoId, app::CallType::voice));
    // About 10 s of virtual time while the connection cannot open.
    for (int i = 0; i < 60 && !result->done(); ++i)
        world.advance(250ms);
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    QCOMPARE(world.calls().state().errorMessage,
             std::optional<QString>(u"Call connection is not ready. Please try again later."_s));
    // A call created without the realtime connection could not be told about an answer, so the
    // create must not have been sent.
    QVERIFY(world.requests(u"/call/create"_s).isEmpty());
}

// Uids as the service may send them and what the engine is joined with. Anything that is not a
// positive number becomes 0, with which Agora assigns a uid itself; a number sent as text is still
// used, so "42" joins as 42.
void CallSetupTest::agoraUidsJoinAsZero_data() {
    QTest::addColumn<QJsonValue>("uid");
    QTest::addColumn<qint64>("joined");
    QTest::newRow("0") << QJsonValue(0) << qint64(0);
    QTest::newRow("-3") << QJsonValue(-3) << qint64(0);
    QTest::newRow("x") << QJsonValue(u"x"_s) << qint64(0);
    QTest::newRow("numeric text") << QJsonValue(u"42"_s) << qint64(42);
}

// The uid is changed only in the media values of the reply. The call must be placed in each row,
// so an unusable uid never fails it.
void CallSetupTest::agoraUidsJoinAsZero() {
    QFETCH(QJsonValue, uid);
    QFETCH(qint64, joined);
    m_world->useProvider(u"agora"_s);
    m_world->serviceCalls().mediaKeys.insert(u"agora_uid"_s, uid);
    const auto result =
        startTask(m_world->calls().startCall(std::nullopt, u"Nick bo"_s, kBoId, app::CallType::voice));
    QVERIFY(m_world->settle([&] { return result->done(); }));
    QVERIFY(*result->value);
    QCOMPARE(joinedUids(m_world->rtc), QList<qint64>{joined});
}

// One row for each provider: the Agora engine fails at joinChannel, the LiveKit room at connect.
// Both must leave the same result behind.
void CallSetupTest::failedMediaJoinWhilePlacing_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("the engine refuses the join with 110") << u"agora"_s;
    QTest::newRow("the room refuses its token") << u"livekit"_s;
}

// Here the service has already created the call when the media side refuses its token, so the
// controller has to undo both its own state and the service's call.
void CallSetupTest::failedMediaJoinWhilePlacing() {
    QFETCH(QString, provider);
    CallWorld& world = *m_world;
    world.useProvider(provider);
    if (provider == u"agora"_s)
        world.rtc.refuseNext(u"joinChannel"_s, rtc::RtcErrorCode::invalidToken, u"invalid token"_s);
    else
        world.rtc.refuseNext(u"connect"_s, rtc::RtcErrorCode::invalidToken, u"token refused"_s);
    const auto result =
        startTask(world.calls().startCall(std::nullopt, u"Nick bo"_s, kBoId, app::CallType::video));
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    const app::CallServiceState& state = world.calls().state();
    QCOMPARE(state.state, app::CallState::idle);
    // Reset, with only the text kept: nothing of the failed call is held.
    app::CallServiceState expected;
    // Comparing the entire state with a default one plus this text catches leftovers that single
    // checks would miss, such as call info or a video flag.
    expected.errorMessage = u"Call failed. Please try again."_s;
    QCOMPARE(state, expected);
    // Withdrawn exactly once: a second DELETE would mean that two clean-up paths ran for the same
    // failure.
    QCOMPARE(world.requests(u"/call/1"_s, "DELETE").size(), 1);
    // A call that never got placed reports its failure through the return value and the error
    // text, not as an ended call.
    QVERIFY(world.ended.isEmpty());
    const QStringList lines = world.log.lines();
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u"[CallService] Start call error: "_s);
    }));
}

// The double's account that answers by itself: accepted, then hung up, on the service side.
void CallSetupTest::accountThatAnswersByItself() {
    CallWorld& world = *m_world;
    // Accepts at once and hangs up 200 ms later, so the whole life of the call passes without any
    // action on Ann's side.
    testing::setAutoAnswer(world.service(), CallWorld::kBo, 0ms, 200ms);
    const auto result =
        startTask(world.calls().startCall(std::nullopt, u"Nick bo"_s, kBoId, app::CallType::voice));
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(*result->value);
    // Waits on the counter, not on the connected phase. With only 200 ms until the hang-up, the
    // phase could have come and gone between two looks at the state.
    QVERIFY(world.settle([&] { return world.connected == 1; }));
    QVERIFY(world.settle([&] { return world.calls().state().state == app::CallState::idle; }));
    QCOMPARE(world.ended, QStringList{u"hangup"_s});
    // The reason must agree on both sides: the one the controller reported and the one in the
    // service's record of call 1.
    QCOMPARE(world.serviceCalls().records.value(1).endReason, u"hangup"_s);
}

// "call me" in a private chat with it: it calls back.
void CallSetupTest::accountThatCallsBack() {
    // The message is sent over the API as Ann, and Bo's scripted account answers it with a call.
    // The word "Video" in the text is what the test expects to make it a video call.
    CallWorld& world = *m_world;
    testing::setAutoAnswer(world.service(), CallWorld::kBo, 2s, 2min);
    // The private chat between the two has to exist first, because the message is addressed by its
    // chat id.
    const qint64 chatId = world.service().addChat(
        QJsonObject{{u"type"_s, 1}, {u"members"_s, QJsonArray{QString::number(CallWorld::kAnn), kBoId}}});
    QJsonObject body;
    body.insert(u"chat_id"_s, QString::number(chatId));
    body.insert(u"type"_s, 1);
    body.insert(u"content"_s, QJsonObject{{u"text"_s, u"Video call me"_s}});
    // waitFor() blocks this test until the reply is there, which is enough since nothing has to
    // happen in between.
    const api::ApiResponse<QJsonValue> sent = QCoro::waitFor(
        world.container().read(app::apiClientProvider).post(u"/message/send"_s, QJsonValue(body)));
    QCOMPARE(sent.code(), 0);
    QVERIFY(world.settle([&] { return world.calls().state().state == app::CallState::incoming; }));
    QCOMPARE(world.calls().state().callInfo->peerUserId, kBoId);
    QVERIFY(world.calls().state().callInfo->isVideo());
}

// ---- answering ----------------------------------------------------------------------------

void CallSetupTest::connectingBeforeTheAcceptRequest() {
    // Checks the order from both ends: the phase right after acceptCall() was started, and the
    // phase at the moment the service receives the accept request.
    CallWorld& world = *m_world;
    QVERIFY(world.ring(CallWorld::kBo, u"video"_s));
    // Optional, so that a request that never arrived stays distinguishable from any phase and
    // fails the comparison below.
    std::optional<app::CallState> phaseAtAccept;
    const QMetaObject::Connection watch = connect(&world.service(), &testing::FakeService::requestReceived,
                                                  this, [&](const testing::RecordedRequest& request) {
                                                      if (request.path == u"/api/v1/call/accept"_s)
                                                          phaseAtAccept = world.calls().state().state;
                                                  });
    const auto result = startTask(world.calls().acceptCall());
    // Published before any reply.
    QCOMPARE(world.calls().state().state, app::CallState::connecting);
    QVERIFY(world.settle([&] { return result->done(); }));
    // The handler writes to a local variable and is needed only until the answer is done.
    disconnect(watch);
    QVERIFY(*result->value);
    QCOMPARE(phaseAtAccept, std::optional<app::CallState>(app::CallState::connecting));
    QCOMPARE(world.bodies(u"/call/accept"_s), (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}}}));
    // LiveKit: connecting until the caller is seen in the room.
    QCOMPARE(world.calls().state().state, app::CallState::connecting);
    // A successful answer alone does not connect a LiveKit call. The identity and the connected
    // URL show that the room was joined with the values of the accept reply.
    QCOMPARE(world.calls().state().callInfo->identity, u"user-30001"_s);
    QCOMPARE(connectedUrls(world.rtc), QStringList{testing::rtcServerUrl(world.service())});
    // Nobody arrives: the 20 s connection time-out ends the call.
    world.advance(21s);
    QTRY_COMPARE(world.calls().state().state, app::CallState::idle);
    QCOMPARE(world.ended, QStringList{u"connection_timeout"_s});
}

// The first three messages say that the call is gone, so there is nothing left to reject. "Call
// Not Found" is capitalised to show that case does not matter. For any other refusal the call may
// still be ringing at the service, and the rejection frees it.
void CallSetupTest::refusedAccept_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rejected");
    QTest::newRow("not found sends nothing") << u"Call Not Found"_s << false;
    QTest::newRow("cancelled sends nothing") << u"call was cancelled"_s << false;
    QTest::newRow("ended sends nothing") << u"call has ended"_s << false;
    QTest::newRow("anything else rejects") << u"server busy"_s << true;
}

void CallSetupTest::refusedAccept() {
    QFETCH(QString, message);
    QFETCH(bool, rejected);
    CallWorld& world = *m_world;
    QVERIFY(world.ring());
    // The status is 409 in all rows, so only the message text can account for the different
    // outcomes.
    world.service().scriptCode(u"/api/v1/call/accept"_s, 409, message);
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    QCOMPARE(world.calls().state().state, app::CallState::idle);
    QCOMPARE(world.calls().state().errorMessage, std::optional<QString>(u"Call failed. Please try again."_s));
    // The user sees the same text in each row; the difference lies only in whether the service is
    // told, and with which reason.
    const QList<QJsonObject> rejections = world.bodies(u"/call/reject"_s);
    if (rejected)
        QCOMPARE(rejections,
                 (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"answer_failed"_s}}}));
    else
        QVERIFY(rejections.isEmpty());
}

// The caller gives up while the answer is waiting for the configuration. The reply is held back,
// the cancellation delivered, and only then is the reply released, so the answer resumes with its
// call already gone and must stop there.
void CallSetupTest::cancelledWhileTheConfigurationLoads() {
    CallWorld& world = *m_world;
    // A configuration that does not cover the call, so the answer loads it again.
    QJsonObject config = testing::callConfigDefaults(world.service());
    config.insert(u"enabled"_s, false);
    world.serviceCalls().config = config;
    QVERIFY(world.ring());
    // The ringing's own load of the configuration has ended.
    QVERIFY(world.settle([&] {
        const QStringList lines = world.log.lines();
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(u"[CallService] Enabled: false"_s);
        });
    }));
    world.env.clock.advance(1s);
    world.service().scriptHoldAnswer(u"/api/v1/call/config"_s);
    // The ringing has loaded the configuration before, so the answer's own load is recognised as
    // one more than this count.
    const qsizetype loads = world.requests(u"/call/config"_s).size();
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return world.requests(u"/call/config"_s).size() == loads + 1; }));
    testing::pushCallFrame(world.service(), CallWorld::kAnn, u"call_cancelled"_s,
                           QJsonObject{{u"call_id"_s, 1}});
    QVERIFY(world.settle([&] { return world.calls().state().state == app::CallState::idle; }));
    // Released only after the controller is idle. Released earlier, the answer could go on to its
    // accept request before the cancellation was handled.
    world.service().releaseHeldAnswers();
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    // Equal to a default state, so there is no error text either: a cancelled call is not shown as
    // a failed one.
    QCOMPARE(world.calls().state(), app::CallServiceState{});
    QVERIFY(world.requests(u"/call/accept"_s).isEmpty());
    QVERIFY(world.requests(u"/call/reject"_s).isEmpty());
    QVERIFY(world.log.lines().contains(u"[CallService] Call was cancelled during permission/config"_s));
}

// The call rings although calls are disabled, and only the answer finds out. As no accept has been
// sent, the call is turned down with a reject and its own reason, not with an end request.
void CallSetupTest::answerWhileCallsAreDisabled() {
    CallWorld& world = *m_world;
    QJsonObject config = testing::callConfigDefaults(world.service());
    config.insert(u"enabled"_s, false);
    world.serviceCalls().config = config;
    QVERIFY(world.ring());
    world.env.clock.advance(1s);
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    QCOMPARE(world.calls().state().state, app::CallState::idle);
    QCOMPARE(world.calls().state().errorMessage,
             std::optional<QString>(u"Audio and video service is not enabled"_s));
    QCOMPARE(world.bodies(u"/call/reject"_s),
             (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"media_disabled"_s}}}));
    QVERIFY(world.requests(u"/call/accept"_s).isEmpty());
}

// The service accepts the call but its reply lacks the token. From the service's view the call is
// now running, so it has to be ended with "rtc_error"; a reject would come too late.
void CallSetupTest::incompleteAcceptReplyFinishesTheCall() {
    CallWorld& world = *m_world;
    QVERIFY(world.ring());
    world.serviceCalls().mediaKeys.insert(u"token"_s, QJsonValue::Null);
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    // The caller of the answer reads the text before the call ends here.
    QCOMPARE(world.calls().state().errorMessage, std::optional<QString>(u"Call failed. Please try again."_s));
    QCOMPARE(world.bodies(u"/call/end"_s),
             (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"rtc_error"_s}}}));
    // The end follows after the answer has returned, so idle has to be waited for here, unlike the
    // error text, which is read straight away.
    QVERIFY(world.settle([&] { return world.calls().state().state == app::CallState::idle; }));
    QCOMPARE(world.ended, QStringList{u"rtc_error"_s});
    // Not busy any more: the next call rings.
    QVERIFY(world.ring(CallWorld::kCy));
}

// Answering twice, as with a double click. The second attempt returns false at once and must not
// touch the phase, set an error or send anything, while the first still completes.
void CallSetupTest::secondAnswerLeavesTheFirstAlone() {
    CallWorld& world = *m_world;
    world.useProvider(u"agora"_s);
    QVERIFY(world.ring());
    world.service().scriptHoldAnswer(u"/api/v1/call/accept"_s);
    const auto first = startTask(world.calls().acceptCall());
    // Makes sure that the first answer really is waiting for its reply before the second one
    // starts; otherwise the two might not overlap.
    QVERIFY(world.settle([&] { return world.service().heldAnswerCount() == 1; }));
    const auto second = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return second->done(); }));
    QVERIFY(!*second->value);
    QCOMPARE(world.calls().state().state, app::CallState::connecting);
    QVERIFY(!world.calls().state().errorMessage);
    world.service().releaseHeldAnswers();
    QVERIFY(world.settle([&] { return first->done(); }));
    QVERIFY(*first->value);
    QCOMPARE(world.requests(u"/call/accept"_s).size(), 1);
    QVERIFY(world.log.lines().contains(u"[CallService] acceptCall already in progress"_s));
}

// With Agora the callee's own join is enough to be connected, while a LiveKit call stays in
// connecting until the caller is seen in the room.
void CallSetupTest::agoraAnswerIsConnectedAtItsJoin() {
    CallWorld& world = *m_world;
    world.useProvider(u"agora"_s);
    QVERIFY(world.ring(CallWorld::kBo, u"video"_s));
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(*result->value);
    QCOMPARE(world.calls().state().state, app::CallState::connected);
    QCOMPARE(world.connected, 1);
    QVERIFY(world.calls().state().callInfo->connectTime);
    QCOMPARE(joinedUids(world.rtc), QList<qint64>{CallWorld::kAnn});
    // Looks only for the presence of each line, not for the order of the lines. A missing one is
    // named in the failure message.
    const QStringList lines = world.log.lines();
    for (const QString& expected :
         {u"[CallService] State changed to connecting immediately"_s,
          u"[CallService] Permissions & config ready"_s, u"[CallService] Starting accept API..."_s,
          u"[CallService] Accept API success"_s, u"[CallService] Engine initialized"_s,
          u"[CallService] Enabling video..."_s, u"[CallService] Joining RTC channel"_s,
          u"[CallService] Joined channel successfully"_s})
        QVERIFY2(lines.contains(expected), qPrintable(expected));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u"[CallService] Mark call connected source=accept_join_success"_s);
    }));
}

// The counterpart of the failed join while placing. The accept has already gone through, so the
// call is ended with "rtc_error" instead of being withdrawn with DELETE or rejected.
void CallSetupTest::failedMediaJoinWhileAnswering() {
    CallWorld& world = *m_world;
    world.useProvider(u"agora"_s);
    QVERIFY(world.ring());
    world.rtc.refuseNext(u"joinChannel"_s, rtc::RtcErrorCode::invalidToken, u"invalid token"_s);
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    QCOMPARE(world.calls().state().state, app::CallState::idle);
    QCOMPARE(world.calls().state().errorMessage, std::optional<QString>(u"Call failed. Please try again."_s));
    QCOMPARE(world.bodies(u"/call/end"_s),
             (QList<QJsonObject>{QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"rtc_error"_s}}}));
    QVERIFY(world.requests(u"/call/reject"_s).isEmpty());
}
// A room whose connect never answers: the answer waits only as long as its call, which the
// 20 s connection time-out ends; whatever the room does afterwards touches nothing.
void CallSetupTest::answerWhoseRoomNeverAnswers() {
    CallWorld& world = *m_world;
    QVERIFY(world.ring());
    world.rtc.holdNext(u"connect"_s);
    const auto result = startTask(world.calls().acceptCall());
    QVERIFY(world.settle([&] { return world.rtc.heldCount(u"connect"_s) == 1; }));
    // 19 s and then 2 s more bracket the 20 s limit: at 19 s the answer must still be waiting, at
    // 21 s it must be finished.
    world.advance(19s);
    QVERIFY(!result->done());
    world.advance(2s);
    QVERIFY(world.settle([&] { return result->done(); }));
    QVERIFY(!*result->value);
    // The time-out ends the call like any other end, so the state is fully reset and has no error
    // text; the reason is found in world.ended and in the end request.
    QCOMPARE(world.calls().state(), app::CallServiceState{});
    QCOMPARE(world.ended, QStringList{u"connection_timeout"_s});
    QVERIFY(world.settle([&] { return world.bodies(u"/call/end"_s).size() == 1; }));
    QCOMPARE(world.bodies(u"/call/end"_s)[0],
             (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"connection_timeout"_s}}));
    // The next call rings; the old room's late answer changes nothing of it.
    QVERIFY(world.ring(CallWorld::kCy));
    // The first room's connect finishes only now, while call 2 is ringing. An answer that did not
    // check which call it belongs to could connect or end the wrong one here.
    world.rtc.releaseHeld(u"connect"_s);
    QVERIFY(world.barrier());
    QCOMPARE(world.calls().state().state, app::CallState::incoming);
    QCOMPARE(world.heldCallId(), std::optional<qint64>(2));
    // Still the one end request of the first call, so the late connect has not led to a second.
    QCOMPARE(world.bodies(u"/call/end"_s).size(), 1);
    QVERIFY(world.requests(u"/call/reject"_s).isEmpty());
}

ZUVARO_TEST_MAIN(CallSetupTest)

#include "moc_tst_call_setup.cpp"
