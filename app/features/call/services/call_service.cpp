/*
 * Drives the one current call through its phases and publishes each step as a CallServiceState
 * snapshot. Realtime frames, timers and the user's actions come in here; placing and answering are
 * handed to CallSetup, while enterOutgoing, enterConnecting and markCallConnected hold the phase
 * changes. The ways to end a call meet in _finishCallLocally, which runs the ended callback,
 * starts the media teardown and then resets the state, while the request to the server goes on
 * unawaited. m_callEnd is the signal that stops work still waiting on a call; it is replaced at
 * each end, so the next call starts with a fresh one. Once m_disposed is set, frames, time-outs
 * and user actions do nothing.
 */
#include "app/features/call/services/call_service.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/call/services/call_setup.h"
#include "app/features/call/services/call_texts.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QSignalBlocker>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The holder name that _resetState and dispose both hand to the keep-awake service when they
// release the call's hold.
const QString CallService::kKeepAwakeHolder = u"call"_s;

namespace {

// A dash stands for an absent id, so log lines keep their form for calls without one.
// markCallConnected uses it for the remote uid too.
QString callIdText(const std::optional<qint64>& id) {
    return id ? QString::number(*id) : u"-"_s;
}

// {"call_id": id, "reason": reason}, built before any await.
QJsonObject callReasonBody(qint64 callId, const QString& reason) {
    QJsonObject body;
    body.insert(u"call_id"_s, callId);
    body.insert(u"reason"_s, reason);
    return body;
}

// A frame's "reason" as text; nothing when missing.
std::optional<QString> frameReason(const std::optional<QJsonObject>& data) {
    if (!data)
        return std::nullopt;
    const QJsonValue reason = data->value(u"reason"_s);
    if (reason.isUndefined() || reason.isNull())
        return std::nullopt;
    return json::asText(reason);
}

}  // namespace

const Provider<CallService> callServiceProvider(u"callServiceProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<CallService>(
        container.read(apiClientProvider), container.read(webSocketServiceProvider),
        container.read(desktopNotificationServiceProvider), container.read(keepAwakeProvider),
        container.read(rtcFactoryProvider));
});

CallService::CallService(api::ApiClient& client, WebSocketService& webSocket,
                         DesktopNotificationService& notifications, KeepAwake& keepAwake,
                         rtc::RtcFactory& rtcFactory, QObject* parent)
    : Notifier<CallServiceState>(CallServiceState{}, parent)
    , m_client(client)
    , m_webSocket(webSocket)
    , m_notifications(notifications)
    , m_keepAwake(keepAwake)
    , m_callEnd(std::make_shared<Completion>())
    , m_rtcFactory(rtcFactory)
    , m_setup(std::make_unique<CallSetup>(*this)) {
    // The heartbeat repeats and the three time-outs fire once per start. The timers are children
    // of this object and exist before the handlers are registered, because the frame paths stop
    // them without a null test.
    const auto makeTimer = [this](bool singleShot, void (CallService::*onTimeout)()) {
        auto* timer = new ClockTimer(this);
        timer->setSingleShot(singleShot);
        connect(timer, &ClockTimer::timeout, this, onTimeout);
        return timer;
    };
    m_heartbeatTimer = makeTimer(false, &CallService::_onHeartbeatTick);
    m_outgoingTimeout = makeTimer(true, &CallService::_onOutgoingTimeout);
    m_incomingTimeout = makeTimer(true, &CallService::_onIncomingTimeout);
    m_connectionTimeout = makeTimer(true, &CallService::_onConnectionTimeout);
    // A failed registration is logged and does not stop construction: the service can still be
    // used, without the handlers that were not registered.
    try {
        _registerHandlers();
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Init error: "_s + exceptionText(std::current_exception()));
    }
}

CallService::~CallService() {
    // dispose may hang up a live call, which publishes new snapshots. Blocking this object's
    // signals keeps listeners from being called during destruction; the ended callback is a direct
    // call and still runs.
    const QSignalBlocker quiet(this);
    dispose();
}

// ---- realtime frames ----------------------------------------------------------------------

void CallService::_registerHandlers() {
    // Clearing first means that a repeated call replaces the handlers instead of having each frame
    // handled twice.
    _unregisterHandlers();
    m_handlerKeys.push_back(m_webSocket.registerHandler(
        u"incoming_call"_s, [this](const QJsonObject& frame) { _onIncomingCallFrame(frame); }));
    m_handlerKeys.push_back(m_webSocket.registerHandler(u"call_accepted"_s, [this](const QJsonObject& frame) {
        if (m_disposed)
            return;
        zuvaro::debugPrint(u"[CallService] call_accepted frame: "_s + sensitiveMapSummary(frame));
        handleCallAccepted(asStringKeyMap(frame.value(u"data"_s)));
    }));
    m_handlerKeys.push_back(m_webSocket.registerHandler(u"call_rejected"_s, [this](const QJsonObject& frame) {
        if (m_disposed)
            return;
        zuvaro::debugPrint(u"[CallService] call_rejected frame: "_s + sensitiveMapSummary(frame));
        const std::optional<QJsonObject> data = asStringKeyMap(frame.value(u"data"_s));
        // A rejection without a reason counts as "decline". The data goes along as well, because
        // the call id in it decides whether the frame concerns the held call.
        handleCallRejected(frameReason(data).value_or(u"decline"_s), data);
    }));
    m_handlerKeys.push_back(m_webSocket.registerHandler(
        u"call_ended"_s, [this](const QJsonObject& frame) { _onCallEndedFrame(frame); }));
    // Shares the handler of call_ended: a released call ends here in the same way, and only the
    // logged type differs.
    m_handlerKeys.push_back(m_webSocket.registerHandler(
        u"call_released"_s, [this](const QJsonObject& frame) { _onCallEndedFrame(frame); }));
    m_handlerKeys.push_back(
        m_webSocket.registerHandler(u"call_cancelled"_s, [this](const QJsonObject& frame) {
            if (m_disposed)
                return;
            zuvaro::debugPrint(u"[CallService] call_cancelled frame: "_s + sensitiveMapSummary(frame));
            handleCallCancelled(asStringKeyMap(frame.value(u"data"_s)));
        }));
}

void CallService::_unregisterHandlers() {
    // Each registration unregisters its handler as it goes.
    m_handlerKeys.clear();
}

void CallService::_onIncomingCallFrame(const QJsonObject& frame) {
    if (m_disposed)
        return;
    zuvaro::debugPrint(u"[CallService] incoming_call frame: "_s + sensitiveMapSummary(frame));
    // Stricter than the other frames, which also take data sent as JSON text: missing or null data
    // is logged and dropped, and anything else that is not an object throws.
    const QJsonValue data = frame.value(u"data"_s);
    if (data.isUndefined() || data.isNull()) {
        zuvaro::debugPrint(u"[CallService] ERROR: callData is null!"_s);
        return;
    }
    // The realtime service reports what a handler throws and drops the frame.
    if (!data.isObject())
        throw std::runtime_error("incoming_call data is not a map");
    // The handler returns at once while the ring waits for the server's block check. The payload
    // is a parameter by value, so the coroutine owns it after the frame is gone.
    fireAndForget(handleIncomingCall(data.toObject()));
}

void CallService::_onCallEndedFrame(const QJsonObject& frame) {
    if (m_disposed)
        return;
    zuvaro::debugPrint(u"[CallService] "_s + frame.value(u"type"_s).toString() + u" frame: "_s +
                       sensitiveMapSummary(frame));
    const std::optional<QJsonObject> data = asStringKeyMap(frame.value(u"data"_s));
    // Must come before the match below: a call still being checked is not held yet, so with
    // another call held its end would be ignored and it would ring afterwards.
    _noteEndedWhileChecking(data);
    if (!_matchesCurrentCall(data, u"call_ended"_s))
        return;
    const QString reason = frameReason(data).value_or(QString());
    // An empty reason is treated like a missing one.
    _finishCallLocally(reason.isEmpty() ? u"remote_hangup"_s : reason);
}

bool CallService::_matchesCurrentCall(const std::optional<QJsonObject>& data,
                                      const QString& frameType) const {
    const std::optional<qint64> frameId = data ? callIdFromPayload(*data) : std::nullopt;
    const std::optional<qint64> current = _heldCallId();
    // A frame is refused only when both ids are known and differ. With call 7 held, a frame for 9
    // is ignored, while a frame without an id applies to call 7.
    if (!frameId || !current || *frameId == *current)
        return true;
    zuvaro::debugPrint(u"[CallService] Ignoring "_s + frameType + u" for call_id="_s +
                       QString::number(*frameId) + u", current="_s + QString::number(*current));
    return false;
}

void CallService::_noteEndedWhileChecking(const std::optional<QJsonObject>& data) {
    const std::optional<qint64> frameId = data ? callIdFromPayload(*data) : std::nullopt;
    // Only ids under check are noted, so frames for other calls leave nothing behind.
    // handleIncomingCall removes the note when its check is over.
    if (frameId && m_checkingIncoming.count(*frameId) > 0)
        m_endedWhileChecking.insert(*frameId);
}

void CallService::handleCallAccepted(const std::optional<QJsonObject>& data) {
    if (m_disposed)
        return;
    // The peer answered before this client has read the reply that creates the call: kept
    // until the reply is handled.
    if (m_creatingCall && state().state != CallState::outgoing) {
        // A frame without a readable id is kept too, as an empty entry.
        m_earlyAccepted.push_back(data ? callIdFromPayload(*data) : std::nullopt);
        zuvaro::debugPrint(u"[CallService] call_accepted before the create reply, kept"_s);
        return;
    }
    if (!_matchesCurrentCall(data, u"call_accepted"_s))
        return;
    // A repeated accept for a call that is already connected changes nothing.
    if (state().state == CallState::outgoing)
        markCallConnected(u"call_accepted_ws"_s);
}

void CallService::handleCallRejected(const QString& reason, const std::optional<QJsonObject>& data) {
    if (m_disposed)
        return;
    _noteEndedWhileChecking(data);
    if (!_matchesCurrentCall(data, u"call_rejected"_s))
        return;
    _finishCallLocally(reason);
}

void CallService::handleCallCancelled(const std::optional<QJsonObject>& data) {
    if (m_disposed)
        return;
    _noteEndedWhileChecking(data);
    if (!_matchesCurrentCall(data, u"call_cancelled"_s))
        return;
    // Stopped by hand because _resetState does not stop the ring's time-out.
    m_incomingTimeout->stop();
    _finishCallLocally(u"cancelled"_s);
}

QCoro::Task<bool> CallService::startCall(std::optional<QString> peerAvatar, QString peerName,
                                         QString peerUserId, CallType callType) {
    return m_setup->startCall(std::move(peerAvatar), std::move(peerName), std::move(peerUserId), callType);
}

QCoro::Task<bool> CallService::acceptCall() {
    return m_setup->acceptCall();
}

// ---- ringing ------------------------------------------------------------------------------

QCoro::Task<bool> CallService::_turnAwayWhileBusy(std::optional<qint64> callId) {
    // The result tells handleIncomingCall whether to stop: false only when no call is held. It has
    // to be asked again after each wait, since a call may begin meanwhile.
    if (!isCallActive(state().state))
        co_return false;
    // The ring is dropped silently, because without an id there is nothing to reject at the
    // server.
    if (!callId)
        co_return true;
    // The same ring delivered twice must not be answered with "busy", which would reject the very
    // call held here. With call 7 held, a second ring for 7 is ignored and a ring for 9 is
    // rejected as busy.
    if (*callId == _heldCallId()) {
        zuvaro::debugPrint(u"[CallService] Duplicate incoming call ignored: "_s + QString::number(*callId));
        co_return true;
    }
    // Busy: the call held here goes on untouched.
    co_await whileAlive(this, _rejectCallById(*callId, u"busy"_s));
    co_return true;
}

QCoro::Task<void> CallService::handleIncomingCall(QJsonObject payload) {
    if (m_disposed)
        co_return;
    const std::optional<qint64> callId = callIdFromPayload(payload);
    if (co_await _turnAwayWhileBusy(callId))
        co_return;
    const std::optional<CallInfo> info =
        incomingCallInfoFromPayload(payload, m_config.provider, m_config.liveKitUrl);
    if (!info) {
        zuvaro::debugPrint(u"[CallService] handleIncomingCall: invalid payload "_s +
                           sensitiveMapSummary(payload));
        co_return;
    }
    // While the check runs, the caller may withdraw the call and another call may ring.
    if (callId)
        m_checkingIncoming.insert(*callId);
    // The id is entered before this wait starts, so a cancel, reject or end frame that arrives
    // during it finds the id and leaves its note.
    const bool blocked = co_await whileAlive(this, _isBlockedByCurrentUser(info->peerUserId));
    if (m_disposed)
        co_return;
    bool endedMeanwhile = false;
    if (callId) {
        // Read before the clean-up below, which may erase the note.
        endedMeanwhile = m_endedWhileChecking.count(*callId) > 0;
        // Erasing by iterator takes out one entry, not all with this id. If the same ring is being
        // checked twice, the ended note stays until the last check is over, so both see it.
        m_checkingIncoming.erase(m_checkingIncoming.find(*callId));
        if (m_checkingIncoming.count(*callId) == 0)
            m_endedWhileChecking.erase(*callId);
    }
    if (blocked) {
        zuvaro::debugPrint(u"[CallService] Incoming call from a blocked user rejected: "_s +
                           callIdText(callId));
        if (callId)
            co_await whileAlive(this, _rejectCallById(*callId, u"blocked"_s));
        co_return;
    }
    if (endedMeanwhile) {
        zuvaro::debugPrint(u"[CallService] Incoming call ended during its checks: "_s + callIdText(callId));
        co_return;
    }
    // Asked a second time because a call may have been placed or have begun to ring during the
    // block check; going on would overwrite it.
    if (co_await _turnAwayWhileBusy(callId))
        co_return;
    _setIncomingCallState(*info);
}

QCoro::Task<bool> CallService::_isBlockedByCurrentUser(QString userId) {
    const QString id = userId.trimmed();
    // A blank id cannot be looked up and counts as not blocked.
    if (id.isEmpty())
        co_return false;
    // The id is one fully encoded query value: "&", "#" or "/" in it address nothing else.
    QUrlQuery query;
    query.addQueryItem(u"user_id"_s, QString::fromLatin1(QUrl::toPercentEncoding(id)));
    try {
        const api::ApiResponse<QJsonValue> reply =
            co_await whileAlive(this, m_client.get(u"/user/blocked/check"_s, query));
        // A non-zero code counts as not blocked, as does an exception below: when the check fails,
        // the call rings.
        if (reply.code() != 0) {
            zuvaro::debugPrint(u"[CallService] Block status check failed for "_s + id + u": "_s +
                               reply.message());
            co_return false;
        }
        // Only a JSON true blocks the caller; a missing field, 1 or "true" does not.
        co_return reply.data() && reply.data()->isObject() &&
            reply.data()->toObject().value(u"is_blocked"_s) == QJsonValue(true);
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Block status check failed for "_s + id + u": "_s +
                           exceptionText(std::current_exception()));
        co_return false;
    }
}

// A call that rings or is being placed: video calls start with the camera and the speaker on,
// voice calls wait for the remote video.
void CallService::_publishCallPhase(CallState phase, const CallInfo& info) {
    const bool video = info.isVideo();
    CallServiceStateChanges changes;
    changes.state = phase;
    changes.callInfo = info;
    changes.isVideoEnabled = video;
    changes.isSpeakerOn = video;
    changes.isRemoteVideoEnabled = !video;
    CallServiceState next = state().copyWith(changes);
    // A new call starts without the text an earlier one failed with.
    next.errorMessage.reset();
    setState(next);
}

void CallService::_setIncomingCallState(const CallInfo& info) {
    // The phase is published before the callback runs, so whoever opens the ringing screen from it
    // already finds the call in state().
    _publishCallPhase(CallState::incoming, info);
    _startIncomingTimeout(info.callId);
    _preloadForIncoming();
    if (m_onIncomingCall)
        m_onIncomingCall(info);
}

// ---- the steps placing and answering share ------------------------------------------------

void CallService::enterOutgoing(const CallInfo& info) {
    if (m_disposed)
        return;
    _publishCallPhase(CallState::outgoing, info);
}

void CallService::enterConnecting() {
    if (m_disposed)
        return;
    // The ring has been answered, so its automatic rejection has nothing left to do.
    m_incomingTimeout->stop();
    CallServiceStateChanges changes;
    changes.state = CallState::connecting;
    setState(state().copyWith(changes));
}

void CallService::markCallConnected(const QString& source, std::optional<qint64> remoteUid) {
    if (m_disposed || !state().callInfo)
        return;
    const CallState before = state().state;
    // A ringing call cannot jump to connected; it has to pass through connecting first. Connected
    // is let through so that a later report can add the remote uid.
    if (before != CallState::outgoing && before != CallState::connecting && before != CallState::connected)
        return;
    m_outgoingTimeout->stop();
    m_connectionTimeout->stop();
    // Refers into the present snapshot, so it is read only before setState replaces that; info is
    // a copy of its own.
    const CallInfo& held = *state().callInfo;
    CallInfoChanges infoChanges;
    infoChanges.remoteUid = remoteUid ? remoteUid : held.remoteUid;
    // The first connect time is kept. If an accept frame marks the call connected and a later
    // report brings uid 42, the uid is added and the call's duration does not start again.
    infoChanges.connectTime = held.connectTime.value_or(Clock::current().now());
    const CallInfo info = held.copyWith(infoChanges);
    CallServiceStateChanges changes;
    changes.state = CallState::connected;
    changes.callInfo = info;
    // Voice calls get true in each case, while a video call keeps what the snapshot already says
    // about the remote video.
    changes.isRemoteVideoEnabled = info.isVideo() ? state().isRemoteVideoEnabled : true;
    setState(state().copyWith(changes));
    zuvaro::debugPrint(u"[CallService] Mark call connected source="_s + source + u" callId="_s +
                       callIdText(info.callId) + u" remoteUid="_s + callIdText(info.remoteUid));
    // The callback and the heartbeat belong to the first change to connected; a repeated report
    // must not start them again.
    if (before == CallState::connected)
        return;
    if (m_onCallConnected)
        m_onCallConnected();
    _startCallHeartbeatTimer(info.callId);
}

// ---- ending -------------------------------------------------------------------------------

QCoro::Task<void> CallService::rejectCall(QString reason) {
    // m_rejecting stays set until _resetState clears it, so a second reject from inside the ended
    // callback does nothing.
    if (m_disposed || m_rejecting || state().state != CallState::incoming || !state().callInfo)
        co_return;
    m_rejecting = true;
    // Read before _finishCallLocally clears the record. A missing id becomes 0, for which no
    // request is sent.
    const qint64 callId = state().callInfo->callId.value_or(0);
    m_incomingTimeout->stop();
    fireAndForget(m_notifications.cancelCallNotification());
    if (callId > 0)
        fireAndForget(_rejectCallById(callId, reason));
    _finishCallLocally(reason);
}

QCoro::Task<void> CallService::endCall(QString reason) {
    // The work sits in a plain function so that dispose can hang up without going through a task.
    _hangUp(reason);
    co_return;
}

void CallService::_hangUp(const QString& reason) {
    // Accepts each phase but idle, unlike rejectCall and cancelCall, which take a single phase.
    // m_ending stops a nested hang-up until the reset.
    if (m_disposed || m_ending || !isCallActive(state().state))
        return;
    m_ending = true;
    const qint64 callId = _heldCallId().value_or(0);
    fireAndForget(m_notifications.cancelCallNotification());
    if (callId > 0)
        fireAndForget(_endCallById(callId, reason));
    _finishCallLocally(reason);
}

QCoro::Task<void> CallService::cancelCall() {
    // Only a call still being placed can be cancelled; once it connects, endCall is the way out.
    if (m_disposed || m_cancelling || state().state != CallState::outgoing || !state().callInfo)
        co_return;
    m_cancelling = true;
    const qint64 callId = state().callInfo->callId.value_or(0);
    if (callId > 0)
        fireAndForget(_cancelCallById(callId));
    if (!m_disposed)
        _finishCallLocally(u"cancelled"_s);
}

// The by-id requests: nothing for an id of 0 or less; the answer is not examined.
QCoro::Task<void> CallService::_rejectCallById(qint64 callId, QString reason) {
    if (callId <= 0)
        co_return;
    const QJsonObject body = callReasonBody(callId, reason);
    try {
        // Errors stop here and are logged, because rejectCall starts this without waiting and must
        // be able to end the call locally whatever the server does.
        co_await m_client.post(u"/call/reject"_s, QJsonValue(body));
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Reject call by id error: "_s +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> CallService::_endCallById(qint64 callId, QString reason) {
    if (callId <= 0)
        co_return;
    const QJsonObject body = callReasonBody(callId, reason);
    try {
        // Nothing after this wait uses a member, and that has to stay so: dispose starts this
        // request from the destructor, and the answer may come when the service is gone.
        co_await m_client.post(u"/call/end"_s, QJsonValue(body));
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] End call by id error: "_s +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> CallService::_cancelCallById(qint64 callId) {
    if (callId <= 0)
        co_return;
    try {
        // Cancelling is a DELETE on the call itself, "/call/42" for id 42, so no reason is sent.
        co_await m_client.del(u"/call/"_s + QString::number(callId));
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Cancel call by id error: "_s +
                           exceptionText(std::current_exception()));
    }
}

void CallService::_finishCallLocally(const QString& reason) {
    if (m_disposed)
        return;
    // Runs first, while state() still holds the ending call, so the callback can read whose call
    // it was.
    if (m_onCallEnded)
        m_onCallEnded(reason);
    // The leave takes the media out before its first wait, so the reset that follows resumes
    // whatever waited on the call with nothing of it left to touch.
    _startLocalCleanup();
    _resetState();
}

void CallService::_startLocalCleanup() {
    auto cleanup = std::make_shared<Completion>();
    // Stored before the cleanup starts. The coroutine may finish without ever waiting and then
    // clears this member; storing it afterwards would leave a finished cleanup behind.
    m_pendingCleanup = cleanup;
    fireAndForget(_runLocalCleanup(cleanup));
}

void CallService::_resetState(const std::optional<QString>& errorMessage) {
    _stopCallHeartbeatTimer();
    m_outgoingTimeout->stop();
    // A connection time-out left running would end the next call.
    m_connectionTimeout->stop();
    // Each flag kept its own action from running twice during the call that ends; left set, it
    // would block that action for the next call.
    m_accepting = false;
    m_ending = false;
    m_rejecting = false;
    m_cancelling = false;
    m_preloading = false;
    m_keepAwake.release(kKeepAwakeHolder);
    // Whatever waits on the call that ends stops waiting; the next call gets a new end.
    const std::shared_ptr<Completion> ended = std::exchange(m_callEnd, std::make_shared<Completion>());
    if (!m_disposed) {
        CallServiceState initial;
        // Without an argument this clears the error text, including one a time-out published just
        // before.
        initial.errorMessage = errorMessage;
        setState(initial);
    }
    // Completed last, so that the work it wakes already sees the reset state.
    ended->complete();
}

QCoro::Task<void> CallService::_runLocalCleanup(std::shared_ptr<Completion> cleanup) {
    std::exception_ptr error;
    try {
        co_await whileAlive(this, leaveChannel());
    } catch (...) {
        error = std::current_exception();
    }
    // Completed on failure too, with the error inside, so that waitForLocalCleanup is not left
    // waiting.
    cleanup->complete(error);
    // A later call may have ended and stored its own cleanup meanwhile; that one must stay.
    if (m_pendingCleanup == cleanup)
        m_pendingCleanup.reset();
}

namespace {

// Releases an engine nobody waits for; its failure is only logged.
QCoro::Task<void> releaseEngineQuietly(std::shared_ptr<rtc::RtcEngine> engine) {
    try {
        // The coroutine holds its own shared pointer, which keeps the engine alive until the
        // release is over.
        co_await engine->release();
    } catch (...) {
        zuvaro::debugPrint(u"[CallService] Release engine error: "_s +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> completeWhenDone(std::shared_ptr<Completion> awaited, std::shared_ptr<Completion> gate) {
    Completion::Awaiter done = awaited->wait();
    co_await done;
    // Passes the outcome on with its error, if there is one. The gate is shared with a second
    // source, and its waiter goes on with whichever completes it first.
    gate->complete(awaited->error());
}

QCoro::Task<void> runInto(QCoro::Task<void> step, std::shared_ptr<Completion> gate) {
    std::exception_ptr error;
    try {
        co_await std::move(step);
    } catch (...) {
        // Stored in the gate instead of thrown, since this coroutine is started without anyone
        // waiting for it.
        error = std::current_exception();
    }
    gate->complete(error);
}

QCoro::Task<void> failWhenDone(std::shared_ptr<Completion> awaited, std::shared_ptr<Completion> gate) {
    Completion::Awaiter done = awaited->wait();
    co_await done;
    // Turns an ordinary end into an error, so that a setup step waiting behind the gate unwinds
    // instead of carrying on with a call that is over.
    gate->complete(std::make_exception_ptr(std::runtime_error("the call ended meanwhile")));
}

}  // namespace

QCoro::Task<void> CallService::_untilCallEnds(QCoro::Task<void> step) {
    // The step goes on by itself when the call ends first: what it took is the leave's.
    auto gate = std::make_shared<Completion>();
    // Started before the step, with its own pointer to the present m_callEnd. The step may end the
    // call before it first waits, and _resetState then puts a new completion in the member;
    // reading it afterwards would miss the end.
    fireAndForget(failWhenDone(m_callEnd, gate));
    fireAndForget(runInto(std::move(step), gate));
    Completion::Awaiter ended = gate->wait();
    co_await ended;
    // Returns normally if the step succeeded first; otherwise throws the step's own error or the
    // one for the ended call.
    gate->rethrowError();
}

QCoro::Task<void> CallService::waitForLocalCleanup() {
    // A local copy, because _runLocalCleanup clears the member when it is done.
    const std::shared_ptr<Completion> pending = m_pendingCleanup;
    if (!pending || pending->isDone())
        co_return;
    // Whichever comes first: the teardown's end or the 2 s on the framework clock.
    auto gate = std::make_shared<Completion>();
    fireAndForget(completeWhenDone(pending, gate));
    ClockTimer::singleShot(kLocalCleanupWait, this, [gate] {
        gate->complete(std::make_exception_ptr(std::runtime_error("timed out after 2 s")));
    });
    Completion::Awaiter ended = gate->wait();
    co_await ended;
    // A time-out or a failed teardown is only logged, so the caller goes on in both cases. The
    // teardown itself is not stopped by the time-out.
    if (gate->error())
        zuvaro::debugPrint(u"[CallService] Local cleanup wait skipped: "_s + exceptionText(gate->error()));
}

void CallService::_publishErrorMessage(const QString& text) {
    CallServiceStateChanges changes;
    changes.errorMessage = text;
    setState(state().copyWith(changes));
}

void CallService::dispose() {
    // Makes a second call harmless: the destructor calls dispose even when it was called before.
    if (m_disposed)
        return;
    // Must come before m_disposed is set, because _hangUp and _finishCallLocally do nothing
    // afterwards and neither the server nor the ended callback would hear of the end.
    if (isCallActive(state().state))
        _hangUp(u"service_disposed"_s);
    m_disposed = true;
    _unregisterHandlers();
    m_outgoingTimeout->stop();
    m_incomingTimeout->stop();
    m_connectionTimeout->stop();
    _stopCallHeartbeatTimer();
    // What the finish's media leave has not yet taken out goes now, without waiting.
    if (std::shared_ptr<rtc::RtcEngine> engine = std::exchange(m_engine, nullptr)) {
        if (const std::shared_ptr<rtc::RtcEngineEventHandler> handler =
                std::exchange(m_engineEventHandler, nullptr))
            engine->unregisterEventHandler(handler);
        fireAndForget(releaseEngineQuietly(std::move(engine)));
    }
    m_engineEventHandler.reset();
    fireAndForget(_disconnectLiveKitRoom());
    // Cleared only now, after the hang-up above has made its last use of the ended callback.
    m_onIncomingCall = {};
    m_onCallConnected = {};
    m_onCallEnded = {};
    m_keepAwake.release(kKeepAwakeHolder);
    // The hang-up completes the end of an active call; this completes the one now in the member,
    // for work that waits while no call is held.
    std::exchange(m_callEnd, std::make_shared<Completion>())->complete();
}

// ---- time-outs ----------------------------------------------------------------------------

void CallService::startOutgoingTimeout(std::optional<qint64> callId) {
    if (m_disposed)
        return;
    // Remembers which call the timer belongs to, so that a late time-out can be told from one for
    // the call held now.
    m_outgoingTimeoutCallId = callId;
    m_outgoingTimeout->start(kOutgoingTimeout);
}

void CallService::_startIncomingTimeout(std::optional<qint64> callId) {
    m_incomingTimeoutCallId = callId;
    m_incomingTimeout->start(kIncomingTimeout);
}

void CallService::startConnectionTimeout() {
    if (m_disposed)
        return;
    // Keeps no call id, unlike the other two time-outs, so it depends on _resetState and
    // markCallConnected stopping it.
    m_connectionTimeout->start(kConnectionTimeout);
}

void CallService::_onOutgoingTimeout() {
    if (m_disposed || state().state != CallState::outgoing || _heldCallId() != m_outgoingTimeoutCallId)
        return;
    zuvaro::debugPrint(u"[CallService] Outgoing call timeout, cancelling call"_s);
    // Published while the call is still held. The cancel below resets the snapshot and the text
    // with it, so listeners get the text from this snapshot alone.
    _publishErrorMessage(genericCallFailureText());
    fireAndForget(cancelCall());
}

void CallService::_onIncomingTimeout() {
    // The timer may still be running after a frame has ended the ring, since _resetState leaves it
    // alone. The phase and id tests drop such a late time-out.
    if (m_disposed || state().state != CallState::incoming || _heldCallId() != m_incomingTimeoutCallId)
        return;
    zuvaro::debugPrint(u"[CallService] Incoming call timeout, auto rejecting"_s);
    fireAndForget(rejectCall(u"timeout"_s));
}

void CallService::_onConnectionTimeout() {
    const CallState phase = state().state;
    // Covers a call still outgoing as well as one connecting; a connected call is left alone.
    if (m_disposed || (phase != CallState::connecting && phase != CallState::outgoing))
        return;
    zuvaro::debugPrint(u"[CallService] Connection timeout, ending call"_s);
    _publishErrorMessage(genericCallFailureText());
    fireAndForget(endCall(u"connection_timeout"_s));
}

std::optional<qint64> CallService::_heldCallId() const {
    // Empty both when no call is held and when the held call has no id. Two empty ids compare
    // equal, which is why the time-outs test the phase as well.
    return state().callInfo ? state().callInfo->callId : std::nullopt;
}

}  // namespace zuvaro::app

#include "moc_call_service.cpp"
