/*
 * Drives the call service with frames from a fake server and checks what it rings, ends, rejects,
 * requests and logs; the payload readers, copy rules and error texts are called directly. A client
 * test works on one CallWorld, built anew in init() and dropped in cleanup(), so no call, log line
 * or request passes from one row to the next. The usual path is to push a frame or place a call at
 * the double, wait until the client has dealt with it, and then read the state and the world's
 * records. Table tests take their rows from the matching _data slot, whose column names and types
 * must agree with the QFETCH lines.
 */
#include "tests/call/tst_call_service.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/services/call_texts.h"
#include "framework/state/provider_container.h"
#include "tests/call/call_world.h"

#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// QTest keeps row values in a QVariant, so the types used as columns in frames_data() are declared
// as metatypes. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(app::CallState)
Q_DECLARE_METATYPE(testing::CallFrameData)

namespace {

// A key given twice keeps its last value, since insert replaces.
QJsonObject payloadOf(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject payload;
    for (const auto& [key, value] : members)
        payload.insert(key, value);
    return payload;
}

// The smallest payload the tests treat as a complete call. It has no call_type, room_name,
// provider or avatar, so used unchanged it must read as a voice call whose room name is its
// channel name, ch-5.
QJsonObject validPayload() {
    return QJsonObject{{u"call_id"_s, 5},
                       {u"caller_id"_s, QString::number(CallWorld::kBo)},
                       {u"caller_name"_s, u"Nick bo"_s},
                       {u"channel_name"_s, u"ch-5"_s}};
}

// Takes the payload by value, so the caller's base stays as it was for the next row. Removals come
// after the changes: a key named in both ends up absent. For example, adding callId 9 and removing
// call_id leaves callId as the only id.
QJsonObject with(QJsonObject payload, const QJsonObject& changes, const QStringList& removed = {}) {
    for (auto it = changes.begin(); it != changes.end(); ++it)
        payload.insert(it.key(), it.value());
    for (const QString& key : removed)
        payload.remove(key);
    return payload;
}

}  // namespace

// Constructor and destructor are defined here, where CallWorld is a complete type; deleting the
// unique_ptr's object needs the full definition.
CallServiceTest::CallServiceTest() = default;
CallServiceTest::~CallServiceTest() = default;

// Runs before every row, not once per slot. A failure here makes QTest skip the row's body, so the
// tests can use m_world without checking it.
void CallServiceTest::init() {
    // The pure readers and texts need no client.
    static const QStringList pure{u"callerAvatar"_s, u"createReplyReader"_s, u"copyKeepsWhatIsAbsent"_s,
                                  u"classifier"_s};
    // The names must match the slots exactly. A slot listed here gets a null m_world, so a test
    // that starts using the world has to leave the list.
    if (pure.contains(QString::fromLatin1(QTest::currentTestFunction())))
        return;
    // A fresh world numbers its calls from 1; the rows of frames_data() and the channel name
    // call_1 count on that.
    m_world = std::make_unique<CallWorld>();
    QVERIFY(m_world->start());
}

void CallServiceTest::cleanup() {
    // Does nothing after a pure test, whose pointer is already null. The language is put back for
    // those too, because classifier() changes the global setting.
    m_world.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

// ---- readers ------------------------------------------------------------------------------

void CallServiceTest::incomingPayloadReader_data() {
    // A callId of -1 in a valid row means that the call carries no id. In an invalid row it and
    // the names are fillers, because the test returns before it reads them.
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("callId");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QString>("roomName");
    QTest::addColumn<bool>("video");

    // Rows start from this complete payload and differ from it only in the fields they name, so a
    // failing row points at the rule for those fields.
    const QJsonObject base = validPayload();
    QTest::newRow("call_id as text") << with(base, {{u"call_id"_s, u"42"_s}}) << true << qint64(42)
                                     << u"ch-5"_s << u"ch-5"_s << false;
    QTest::newRow("call_id 42.0") << with(base, {{u"call_id"_s, 42.0}}) << true << qint64(42) << u"ch-5"_s
                                  << u"ch-5"_s << false;
    // The fraction is cut off, not rounded: 42.7 gives 42, where rounding would give 43.
    QTest::newRow("call_id 42.7 truncated")
        << with(base, {{u"call_id"_s, 42.7}}) << true << qint64(42) << u"ch-5"_s << u"ch-5"_s << false;
    // An unreadable id does not make the payload invalid. The call still rings and its callId
    // stays empty, which is not the same as 0.
    QTest::newRow("call_id abc: no id, still a call")
        << with(base, {{u"call_id"_s, u"abc"_s}}) << true << qint64(-1) << u"ch-5"_s << u"ch-5"_s << false;
    // call_id is taken out here so that the other spelling is the only id left to read.
    QTest::newRow("callId when call_id is missing") << with(base, {{u"callId"_s, 9}}, {u"call_id"_s}) << true
                                                    << qint64(9) << u"ch-5"_s << u"ch-5"_s << false;
    // Either name fills in for the other: room-1 alone becomes both the channel and the room, just
    // as ch-5 alone does in the next row. When both are given they stay apart.
    QTest::newRow("room_name only") << with(base, {{u"room_name"_s, u"room-1"_s}}, {u"channel_name"_s})
                                    << true << qint64(5) << u"room-1"_s << u"room-1"_s << false;
    QTest::newRow("channel_name only") << base << true << qint64(5) << u"ch-5"_s << u"ch-5"_s << false;
    QTest::newRow("both names") << with(base, {{u"room_name"_s, u"room-1"_s}}) << true << qint64(5)
                                << u"ch-5"_s << u"room-1"_s << false;
    QTest::newRow("no channel: invalid")
        << with(base, {}, {u"channel_name"_s}) << false << qint64(-1) << QString() << QString() << false;
    // The name has to be present but may be empty, whereas the caller's id must be present and not
    // empty; the rows below show both sides.
    QTest::newRow("empty caller_name accepted")
        << with(base, {{u"caller_name"_s, u""_s}}) << true << qint64(5) << u"ch-5"_s << u"ch-5"_s << false;
    QTest::newRow("missing caller_name: invalid")
        << with(base, {}, {u"caller_name"_s}) << false << qint64(-1) << QString() << QString() << false;
    QTest::newRow("empty caller_id: invalid")
        << with(base, {{u"caller_id"_s, u""_s}}) << false << qint64(-1) << QString() << QString() << false;
    QTest::newRow("missing caller_id: invalid")
        << with(base, {}, {u"caller_id"_s}) << false << qint64(-1) << QString() << QString() << false;
    // The type is compared exactly, so upper-case VIDEO falls back to voice instead of being
    // refused.
    QTest::newRow("VIDEO is voice") << with(base, {{u"call_type"_s, u"VIDEO"_s}}) << true << qint64(5)
                                    << u"ch-5"_s << u"ch-5"_s << false;
    QTest::newRow("voice") << with(base, {{u"call_type"_s, u"voice"_s}}) << true << qint64(5) << u"ch-5"_s
                           << u"ch-5"_s << false;
    QTest::newRow("video") << with(base, {{u"call_type"_s, u"video"_s}}) << true << qint64(5) << u"ch-5"_s
                           << u"ch-5"_s << true;
}

// Through an "incoming_call" frame of the double: a valid payload rings with its record, an
// invalid one is logged and rings nothing.
void CallServiceTest::incomingPayloadReader() {
    QFETCH(QJsonObject, payload);
    QFETCH(bool, valid);
    QFETCH(qint64, callId);
    QFETCH(QString, channelName);
    QFETCH(QString, roomName);
    QFETCH(bool, video);

    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"incoming_call"_s, payload), 1);
    // The invalid rows expect that nothing happens, which a frame still on its way would satisfy
    // as well. Waiting here makes sure the checks look at a handled frame.
    QVERIFY(m_world->barrier());
    if (!valid) {
        // The match stops at "keys=", so it holds whichever key a row removed.
        QVERIFY(m_world->log.contains(u"[CallService] handleIncomingCall: invalid payload type=- keys="));
        QCOMPARE(m_world->calls().state().state, app::CallState::idle);
        QVERIFY(m_world->rung.isEmpty());
        return;
    }
    // Handling the frame only starts the block check; the ringing follows its answer. Hence the
    // polling on top of the barrier.
    QTRY_COMPARE(m_world->rung.size(), 1);
    const app::CallInfo info = *m_world->calls().state().callInfo;
    // The call announced to listeners and the one held in the state must be the same value in
    // every field.
    QCOMPARE(info, m_world->rung[0]);
    // Turns the table's -1 back into an empty optional; any other number is expected as it stands.
    QCOMPARE(info.callId, callId < 0 ? std::nullopt : std::optional<qint64>(callId));
    QCOMPARE(info.channelName, channelName);
    QCOMPARE(info.roomName, roomName);
    QCOMPARE(info.isVideo(), video);
    QCOMPARE(info.peerUserId, QString::number(CallWorld::kBo));
    QCOMPARE(info.peerName, payload.value(u"caller_name"_s).toString());
    // These payloads name no provider, so this is the default one.
    QCOMPARE(info.rtcProvider, u"agora"_s);
    QVERIFY(!info.isOutgoing);
    // An exact match is possible because the start time is read from the world's own clock and not
    // from the system's.
    QCOMPARE(info.startTime, m_world->env.clock.now());
}

void CallServiceTest::callerAvatar_data() {
    // An Undefined value stands for leaving the key out, which is a different input from an empty
    // string; both must give no avatar.
    QTest::addColumn<QJsonValue>("avatar");
    QTest::addColumn<bool>("present");
    QTest::newRow("relative made absolute") << QJsonValue(u"/uploads/bo.png"_s) << true;
    QTest::newRow("empty absent") << QJsonValue(u""_s) << false;
    QTest::newRow("missing absent") << QJsonValue(QJsonValue::Undefined) << false;
}

void CallServiceTest::callerAvatar() {
    QFETCH(QJsonValue, avatar);
    QFETCH(bool, present);
    QJsonObject payload = validPayload();
    if (!avatar.isUndefined())
        payload.insert(u"caller_avatar"_s, avatar);
    const std::optional<app::CallInfo> info = app::incomingCallInfoFromPayload(payload, u"agora"_s, {});
    // Returns from the test on an empty result; the lines below dereference it.
    QVERIFY(info);
    QCOMPARE(info->peerAvatar.has_value(), present);
    if (present) {
        // Checks only that the address became absolute and kept its path, so the test does not
        // depend on which server address was put in front.
        QVERIFY2(!QUrl(*info->peerAvatar).isRelative(), qPrintable(*info->peerAvatar));
        QVERIFY(info->peerAvatar->endsWith(u"/uploads/bo.png"_s));
    }
}

// Unlike the incoming reader, this one turns an unreadable or missing id into 0 and not into an
// empty callId.
void CallServiceTest::createReplyReader_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<qint64>("callId");
    QTest::addColumn<QString>("provider");
    QTest::newRow("integer id") << payloadOf({{u"call_id"_s, 42}, {u"channel_name"_s, u"c"_s}}) << qint64(42)
                                << u"agora"_s;
    QTest::newRow("numeric text") << payloadOf({{u"call_id"_s, u"42"_s}, {u"channel_name"_s, u"c"_s}})
                                  << qint64(42) << u"agora"_s;
    QTest::newRow("abc gives 0") << payloadOf({{u"call_id"_s, u"abc"_s}, {u"channel_name"_s, u"c"_s}})
                                 << qint64(0) << u"agora"_s;
    // Covers three rules in one row: no id gives 0, room_name stands in for the channel, and the
    // reply's provider beats the default after trimming and lower-casing, so " LiveKit " becomes
    // livekit.
    QTest::newRow("missing gives 0, provider from the reply")
        << payloadOf({{u"room_name"_s, u"r"_s}, {u"provider"_s, u" LiveKit "_s}}) << qint64(0)
        << u"livekit"_s;
}

void CallServiceTest::createReplyReader() {
    QFETCH(QJsonObject, reply);
    QFETCH(qint64, callId);
    QFETCH(QString, provider);
    // The peer and the call type come from the request, as the replies in the table carry neither.
    // The reply supplies the id and the channel.
    app::OutgoingCallRequest request;
    request.peerName = u"Bo"_s;
    request.peerUserId = u"7"_s;
    request.callType = app::CallType::video;
    const app::CallInfo info = app::callInfoFromCreateReply(reply, request, u"agora"_s, u"wss://lk"_s);
    QCOMPARE(info.callId, std::optional<qint64>(callId));
    QCOMPARE(info.rtcProvider, provider);
    // No row's reply has a server address, so the one passed in as the fallback must come through.
    QCOMPARE(info.serverUrl, std::optional<QString>(u"wss://lk"_s));
    QVERIFY(info.isOutgoing);
    QVERIFY(info.isVideo());
    QCOMPARE(info.peerUserId, u"7"_s);
    // The rows give one name each, c or r, and it has to end up as both channel and room.
    QVERIFY(!info.channelName.isEmpty());
    QCOMPARE(info.roomName, info.channelName);
}

void CallServiceTest::copyKeepsWhatIsAbsent() {
    // Fields are given values that differ from their defaults, because a copy that dropped a field
    // left at its default would still compare equal.
    app::CallInfo info;
    info.callId = 3;
    info.channelName = u"c"_s;
    info.roomName = u"r"_s;
    info.rtcProvider = u"agora"_s;
    info.serverUrl = u"wss://lk"_s;
    info.identity = u"me"_s;
    info.peerUserId = u"7"_s;
    info.peerName = u"Bo"_s;
    info.peerAvatar = u"http://a/b.png"_s;
    info.callType = app::CallType::video;
    info.isOutgoing = true;
    info.remoteUid = 11;
    QCOMPARE(info.copyWith({}), info);

    app::CallInfoChanges changes;
    changes.channelName = u"c2"_s;
    changes.roomName = u"r2"_s;
    changes.rtcProvider = u"livekit"_s;
    changes.serverUrl = u"wss://other"_s;
    // A present but empty value is a change: it replaces "me" with an empty string. Only an absent
    // field means keep.
    changes.identity = u""_s;
    changes.remoteIdentity = u"peer"_s;
    changes.remoteUid = 12;
    changes.connectTime = info.startTime + std::chrono::seconds(5);
    const app::CallInfo changed = info.copyWith(changes);
    QCOMPARE(changed.channelName, u"c2"_s);
    QCOMPARE(changed.identity, QString());
    QCOMPARE(changed.remoteUid, std::optional<qint64>(12));
    QCOMPARE(changed.connectTime, changes.connectTime);
    // What a call is never changes.
    QCOMPARE(changed.callId, info.callId);
    // The changes above touch none of these fields, so each must come through the copy as it was.
    QCOMPARE(changed.peerUserId, info.peerUserId);
    QCOMPARE(changed.peerName, info.peerName);
    QCOMPARE(changed.peerAvatar, info.peerAvatar);
    QCOMPARE(changed.callType, info.callType);
    QCOMPARE(changed.isOutgoing, info.isOutgoing);
    QCOMPARE(changed.startTime, info.startTime);

    // The same rule for the service state. The second copy sets only the state, so the error and
    // the call from the first remain: moving to connecting does not clear an earlier error by
    // itself.
    app::CallServiceState state;
    app::CallServiceStateChanges failed;
    failed.errorMessage = u"failed"_s;
    failed.callInfo = info;
    state = state.copyWith(failed);
    app::CallServiceStateChanges next;
    next.state = app::CallState::connecting;
    state = state.copyWith(next);
    QCOMPARE(state.errorMessage, std::optional<QString>(u"failed"_s));
    QCOMPARE(state.callInfo, std::optional<app::CallInfo>(info));
    QCOMPARE(state.state, app::CallState::connecting);
}

// ---- incoming -----------------------------------------------------------------------------

void CallServiceTest::validCallRingsOnce() {
    // A video call is used because it switches more on: own video and speaker must be on at once,
    // while the peer's video stays off until later.
    QVERIFY(m_world->ring(CallWorld::kBo, u"video"_s));
    const app::CallServiceState& state = m_world->calls().state();
    QCOMPARE(state.state, app::CallState::incoming);
    QVERIFY(state.isVideoEnabled);
    QVERIFY(state.isSpeakerOn);
    QVERIFY(!state.isRemoteVideoEnabled);
    QVERIFY(!state.isMuted);
    QVERIFY(!state.errorMessage);
    QCOMPARE(m_world->rung.size(), 1);
    QCOMPARE(m_world->rung[0].peerName, u"Nick bo"_s);
    QCOMPARE(m_world->rung[0].channelName, u"call_1"_s);
    // One ringing call costs exactly one block check, and it asks about the caller.
    const QList<testing::RecordedRequest> checks = m_world->requests(u"/user/blocked/check"_s, "GET");
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks[0].query.queryItemValue(u"user_id"_s), QString::number(CallWorld::kBo));
    // The frame is logged by its keys only.
    QVERIFY(m_world->log.contains(
        u"[CallService] incoming_call frame: type=incoming_call keys=agora_uid,app_id,call_id,"));
    // The start of the token is enough to look for: a logged value would be found whatever follows
    // it.
    QVERIFY(!m_world->log.contains(u"rtc-token-1"));
}

void CallServiceTest::duplicateIsIgnoredAndAnotherCallIsBusy() {
    QVERIFY(m_world->ring());
    const qint64 first = *m_world->heldCallId();
    // The same call announced again.
    const testing::CallRecord record = m_world->serviceCalls().records.value(first);
    // The payload differs from the held call, with channel ch-5 and not the one the server gave,
    // yet the frame counts as a duplicate because its id is the held one.
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"incoming_call"_s,
                                    with(validPayload(), {{u"call_id"_s, first}})),
             1);
    QVERIFY(m_world->barrier());
    QVERIFY(m_world->log.contains(
        QString(u"[CallService] Duplicate incoming call ignored: "_s + QString::number(first))));
    // A rejection is sent by call id, so rejecting the duplicate would turn away the very call
    // that is ringing.
    QCOMPARE(m_world->requests(u"/call/reject"_s).size(), 0);

    // Cy calls meanwhile: turned away as busy; Bo's call keeps ringing.
    const qint64 second = testing::placeCall(m_world->service(), CallWorld::kCy, CallWorld::kAnn, u"voice"_s);
    // The rejection is a request of its own that goes out after the frame is handled, so the test
    // polls for it.
    QTRY_COMPARE(m_world->bodies(u"/call/reject"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/reject"_s)[0],
             (QJsonObject{{u"call_id"_s, second}, {u"reason"_s, u"busy"_s}}));
    QCOMPARE(m_world->calls().state().state, app::CallState::incoming);
    QCOMPARE(m_world->heldCallId(), std::optional<qint64>(first));
    QCOMPARE(m_world->rung.size(), 1);
    // Checks the server's side too: the second call was closed there with the reason the client
    // sent.
    QCOMPARE(m_world->serviceCalls().records.value(second).endReason, u"busy"_s);
}

// The last row blocks the caller and also breaks the check. It must ring, since a failed check is
// treated as not blocked, so that a server error does not swallow calls.
void CallServiceTest::blockedCaller_data() {
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<bool>("rings");
    QTest::newRow("not blocked") << false << false << true;
    QTest::newRow("blocked: rejected, nothing rings") << true << false << false;
    QTest::newRow("a failing check lets it ring") << true << true << true;
}

void CallServiceTest::blockedCaller() {
    QFETCH(bool, blocked);
    QFETCH(bool, checkFails);
    QFETCH(bool, rings);
    if (blocked)
        m_world->serviceCalls().blocked[CallWorld::kAnn].insert(QString::number(CallWorld::kBo));
    // The failure is scripted to persist, so that a repeated check would not get a good answer and
    // turn this into the plain blocked row.
    if (checkFails)
        m_world->service().scriptCode(u"/api/v1/user/blocked/check"_s, 500, u"broken"_s,
                                      testing::Script::kPersistent);

    const qint64 id = testing::placeCall(m_world->service(), CallWorld::kBo, CallWorld::kAnn, u"voice"_s);
    if (rings) {
        QTRY_COMPARE(m_world->calls().state().state, app::CallState::incoming);
        QCOMPARE(m_world->rung.size(), 1);
        QCOMPARE(m_world->requests(u"/call/reject"_s).size(), 0);
        // Compares in both directions: the failure line must be there when the check fails and
        // must be missing when it succeeds.
        QCOMPARE(m_world->log.contains(u"[CallService] Block status check failed for 30002: "), checkFails);
        return;
    }
    // Idle is also the state before the call arrives, so the idle and nothing-rung checks below
    // mean something only after the rejection has been seen.
    QTRY_COMPARE(m_world->bodies(u"/call/reject"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/call/reject"_s)[0],
             (QJsonObject{{u"call_id"_s, id}, {u"reason"_s, u"blocked"_s}}));
    QCOMPARE(m_world->calls().state().state, app::CallState::idle);
    QVERIFY(m_world->rung.isEmpty());
}

// The id holds characters with a meaning in a URL. Joined in unescaped, it would read as
// user_id=7, then a second user_id=8, with the rest cut off as a fragment. Escaped, the server
// sees one item that decodes to the whole text.
void CallServiceTest::callerIdIsOneQueryValue() {
    const QString callerId = u"7&user_id=8#x/../9"_s;
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"incoming_call"_s,
                                    with(validPayload(), {{u"caller_id"_s, callerId}})),
             1);
    QTRY_COMPARE(m_world->calls().state().state, app::CallState::incoming);
    const QList<testing::RecordedRequest> checks = m_world->requests(u"/user/blocked/check"_s, "GET");
    QCOMPARE(checks.size(), 1);
    // The slashes and dots in the id must not have altered the path either.
    QCOMPARE(checks[0].encodedPath, u"/api/v1/user/blocked/check"_s);
    QCOMPARE(checks[0].query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(checks[0].query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded), callerId);
}

// ---- frames -------------------------------------------------------------------------------

void CallServiceTest::frames_data() {
    // Each row sets up a call, pushes one frame and states the result. endedWith is the full list
    // of end reasons expected, and an empty logLine means that the log is not checked.
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<testing::CallFrameData>("form");
    QTest::addColumn<app::CallState>("after");
    QTest::addColumn<QStringList>("endedWith");
    QTest::addColumn<QString>("logLine");

    using Form = testing::CallFrameData;
    // Names the call that the setups hold, as the first call of a fresh world has id 1. Rows with
    // another number speak of a different call.
    const QJsonObject held{{u"call_id"_s, 1}};
    // A frame without an id is taken to mean the current call, and without a reason the end is
    // reported as remote_hangup.
    QTest::newRow("call_ended without data ends a connected call")
        << int(Connected) << u"call_ended"_s << QJsonObject() << Form::absent << app::CallState::idle
        << QStringList{u"remote_hangup"_s} << QString();
    QTest::newRow("call_ended for another call is ignored")
        << int(Ringing) << u"call_ended"_s << QJsonObject{{u"call_id"_s, 7}} << Form::object
        << app::CallState::incoming << QStringList()
        << u"[CallService] Ignoring call_ended for call_id=7, current=1"_s;
    // call_ended may carry its data as JSON text; the id and reason are read from it just as from
    // an object.
    QTest::newRow("call_ended with JSON text data")
        << int(Ringing) << u"call_ended"_s << QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"hangup"_s}}
        << Form::jsonText << app::CallState::idle << QStringList{u"hangup"_s} << QString();
    // With no call held there is no id to compare, so the frame is not ignored: listeners hear of
    // an end although the state was idle already. They have to cope with that.
    QTest::newRow("call_ended while idle finishes again")
        << int(Idle) << u"call_ended"_s << held << Form::object << app::CallState::idle
        << QStringList{u"remote_hangup"_s} << QString();
    // The default reason depends on the frame: decline here, remote_hangup for call_ended.
    QTest::newRow("call_rejected without a reason declines")
        << int(Outgoing) << u"call_rejected"_s << held << Form::object << app::CallState::idle
        << QStringList{u"decline"_s} << QString();
    QTest::newRow("call_rejected passes its reason on")
        << int(Outgoing) << u"call_rejected"_s << QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, u"busy"_s}}
        << Form::object << app::CallState::idle << QStringList{u"busy"_s} << QString();
    // The id is sent as text and still compared as a number, 2 against 1.
    QTest::newRow("call_rejected for another call is ignored")
        << int(Outgoing) << u"call_rejected"_s << QJsonObject{{u"call_id"_s, u"2"_s}} << Form::object
        << app::CallState::outgoing << QStringList()
        << u"[CallService] Ignoring call_rejected for call_id=2, current=1"_s;
    QTest::newRow("call_released acts as call_ended")
        << int(Connected) << u"call_released"_s << held << Form::object << app::CallState::idle
        << QStringList{u"remote_hangup"_s} << QString();
    // The log line names call_ended, not call_released, because both frames go through the same
    // handling.
    QTest::newRow("call_released for another call is ignored as call_ended")
        << int(Connected) << u"call_released"_s << QJsonObject{{u"call_id"_s, 9}} << Form::object
        << app::CallState::connected << QStringList()
        << u"[CallService] Ignoring call_ended for call_id=9, current=1"_s;
    QTest::newRow("call_cancelled while ringing")
        << int(Ringing) << u"call_cancelled"_s << held << Form::object << app::CallState::idle
        << QStringList{u"cancelled"_s} << QString();
    QTest::newRow("call_accepted while outgoing connects")
        << int(Outgoing) << u"call_accepted"_s << held << Form::jsonText << app::CallState::connected
        << QStringList()
        << u"[CallService] Mark call connected source=call_accepted_ws callId=1 remoteUid=-"_s;
    // An acceptance moves on only an outgoing call. A call ringing here is answered by this user,
    // so the frame leaves it incoming.
    QTest::newRow("call_accepted while ringing changes nothing")
        << int(Ringing) << u"call_accepted"_s << held << Form::object << app::CallState::incoming
        << QStringList() << QString();
    QTest::newRow("call_accepted for another call is ignored")
        << int(Outgoing) << u"call_accepted"_s << QJsonObject{{u"call_id"_s, 4}} << Form::object
        << app::CallState::outgoing << QStringList()
        << u"[CallService] Ignoring call_accepted for call_id=4, current=1"_s;
    // The payload itself is valid, so its form alone is the cause: incoming_call wants an object,
    // and text data ends in a handler error that the socket layer logs.
    QTest::newRow("incoming_call with JSON text data rings nothing")
        << int(Idle) << u"incoming_call"_s << validPayload() << Form::jsonText << app::CallState::idle
        << QStringList() << u"[WS] Handler error for incoming_call: incoming_call data is not a map"_s;
}

void CallServiceTest::frames() {
    QFETCH(int, setup);
    QFETCH(QString, type);
    QFETCH(QJsonObject, data);
    QFETCH(testing::CallFrameData, form);
    QFETCH(app::CallState, after);
    QFETCH(QStringList, endedWith);
    QFETCH(QString, logLine);

    // The helpers bring the client to the starting state. If one fails, QVERIFY leaves the test
    // before the frame is pushed.
    switch (Setup(setup)) {
        case Idle:
            break;
        case Ringing:
            QVERIFY(m_world->ring());
            break;
        case Outgoing:
            QVERIFY(m_world->placeOutgoing());
            break;
        case Connected:
            QVERIFY(m_world->connectCall());
            break;
    }
    // The table hard-codes id 1, so the held call must really have it; idle holds none and passes
    // through the default.
    QCOMPARE(m_world->heldCallId().value_or(1), qint64(1));
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, type, data, form), 1);
    // Needed for the rows where the frame is ignored: their expected state is the one they started
    // in.
    QVERIFY(m_world->barrier());
    QCOMPARE(m_world->calls().state().state, after);
    // Comparing the whole list also catches a second end signal or one sent during the setup.
    QCOMPARE(m_world->ended, endedWith);
    if (!logLine.isEmpty())
        QVERIFY2(m_world->log.contains(logLine), qPrintable(m_world->log.lines().join(u'\n')));
    // Counted for the outgoing setup only, where the frame itself makes the connection; in the
    // connected setup it was made before the frame.
    if (after == app::CallState::connected && setup == Outgoing)
        QCOMPARE(m_world->connected, 1);
}

void CallServiceTest::cancelledCallIsNotRejectedLater() {
    QVERIFY(m_world->ring());
    const qint64 id = *m_world->heldCallId();
    QCOMPARE(testing::pushCallFrame(m_world->service(), CallWorld::kAnn, u"call_cancelled"_s,
                                    QJsonObject{{u"call_id"_s, id}}),
             1);
    // The cancel must be through before the clock moves, or the call would still be ringing when
    // its time runs out.
    QTRY_COMPARE(m_world->ended, QStringList{u"cancelled"_s});
    // Goes just past the 30 s for which an incoming call rings. A timer left running would now
    // fire, reject the call and log the time-out.
    m_world->advance(31s);
    QCOMPARE(m_world->requests(u"/call/reject"_s).size(), 0);
    QVERIFY(!m_world->log.contains(u"Incoming call timeout"));
}

// ---- texts --------------------------------------------------------------------------------

void CallServiceTest::classifier_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<QString>("zhCN");

    // The order is English, Traditional Chinese, Simplified Chinese, the same as the last three
    // columns; the rows index it by position.
    const QString generic[] = {u"Call failed. Please try again."_s, u"通話失敗，請重試"_s,
                               u"通话失败，请重试"_s};
    const int timeout = int(app::CallError::Kind::timeout);
    const int media = int(app::CallError::Kind::media);
    const int other = int(app::CallError::Kind::other);
    // For a time-out, the action alone picks the words; the code and the message are left empty.
    QTest::newRow("time-out of a call")
        << timeout << qint64(0) << QString() << u"call"_s << u"Call timed out. Please try again."_s
        << u"通話逾時，請重試"_s << u"通话超时，请重试"_s;
    QTest::newRow("time-out of an answer")
        << timeout << qint64(0) << QString() << u"answer"_s << u"Answer timed out. Please try again."_s
        << u"接聽逾時，請重試"_s << u"接听超时，请重试"_s;
    // These codes give the general text without a number, and it says "Call failed" although the
    // action is answer. The codes in the next rows show their number and follow the action.
    for (const qint64 code : {-2, -7, -17, 110})
        QTest::addRow("media code %lld", code)
            << media << code << QString() << u"answer"_s << generic[0] << generic[1] << generic[2];
    QTest::newRow("another media code")
        << media << qint64(17) << QString() << u"call"_s << u"Call failed (error code: 17)"_s
        << u"通話失敗（錯誤碼: 17）"_s << u"通话失败（错误码: 17）"_s;
    QTest::newRow("another media code on answering")
        << media << qint64(-3) << QString() << u"answer"_s << u"Answer failed (error code: -3)"_s
        << u"接聽失敗（錯誤碼: -3）"_s << u"接听失败（错误码: -3）"_s;
    for (const QString& word : {u"Socket closed"_s, u"NETWORK down"_s, u"lost the Connection"_s})
        QTest::addRow("message with %s", qPrintable(word))
            << other << qint64(0) << word << u"call"_s << generic[0] << generic[1] << generic[2];
    // The raw message does not reach the user; the action decides the sentence.
    QTest::newRow("any other message")
        << other << qint64(0) << u"App ID not configured"_s << u"answer"_s
        << u"Answer failed. Please try again."_s << u"接聽失敗，請重試"_s << u"接听失败，请重试"_s;
}

void CallServiceTest::classifier() {
    QFETCH(int, kind);
    QFETCH(qint64, code);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, en);
    QFETCH(QString, zhTW);
    QFETCH(QString, zhCN);
    const app::CallError error{app::CallError::Kind(kind), code, text};
    const QList<QPair<app::AppLanguage, QString>> languages{
        {app::AppLanguage::en, en}, {app::AppLanguage::zhTW, zhTW}, {app::AppLanguage::zhCN, zhCN}};
    // classifyError takes no language and follows the global setting, so this must be set before
    // each call. One row thus checks all three translations.
    for (const auto& [language, expected] : languages) {
        app::AppLocalizations::setCurrentLanguage(language);
        QCOMPARE(app::classifyError(error, action), expected);
    }
}

ZUVARO_TEST_MAIN(CallServiceTest)

#include "moc_tst_call_service.cpp"
