// Placing and answering a call: from idle or ringing into the media channel or room.
#include "app/features/call/services/call_setup.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/services/call_texts.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Compared with the provider in the call record to choose the join path; a record with another
// value goes through the Agora engine and channel.
const QString kSetupLiveKit = u"livekit"_s;
const QString kKeepAwakeReason = u"Call in progress"_s;

// A failure of placing or answering, told apart as the failure texts need it.
CallError callErrorOf(const std::exception_ptr& error) {
    // An exception_ptr cannot be inspected directly, so it is thrown again here to let the catch
    // clauses sort it by type.
    try {
        std::rethrow_exception(error);
    } catch (const rtc::RtcException& rtcError) {
        // The code is looked at before the text, so an RtcException that has a code becomes a
        // media error even when its message starts with "timeout".
        if (rtcError.code())
            return CallError::media(*rtcError.code(), rtcError.message());
        // Here the word must open the message and be in lower case; the branch for other
        // exceptions below finds "timed out" anywhere, in either case.
        if (rtcError.message().startsWith(u"timeout"_s))
            return CallError::timeout(rtcError.message());
        return CallError::other(rtcError.message());
    } catch (...) {
        const QString text = exceptionText(error);
        if (text.toLower().contains(u"timed out"_s))
            return CallError::timeout(text);
        return CallError::other(text);
    }
}

// The step a failure happened in stands for the stack, which C++ does not keep.
QString failedStep(const char* step) {
    return u"  at "_s + QString::fromLatin1(step);
}

// Starts the local preview without anyone waiting; a failure is only logged.
QCoro::Task<void> startPreviewQuietly(std::shared_ptr<rtc::RtcEngine> engine) {
    // The engine comes in by value, so the coroutine frame shares ownership and the engine
    // outlives the preview request even if the service drops its own pointer. The catch keeps a
    // preview error from reaching the call, which goes on without a preview.
    try {
        co_await engine->startPreview();
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] startPreview error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

// Create and accept replies use the same two keys, so both sides of a call read their join values
// here. An empty token is refused later by the callers, not here.
JoinKeys joinKeysOf(const QJsonObject& data) {
    return JoinKeys{firstStringValue(data, {u"token"_s}), replyIntValue(data.value(u"agora_uid"_s))};
}

}  // namespace

CallSetup::CallSetup(CallService& service) : m_service(service) {}

void CallSetup::_failCall(const QString& errorMessage) {
    // Nothing of the call stays behind: the next call finds the controller as at the start,
    // with only the text for whoever placed or answered this one.
    m_service._resetState(errorMessage);
}

// Both ids are optional and compare as such: two missing ids count as the same call, a missing one
// against 42 does not. With 42 being answered, connecting for 43 gives true, while a phase other
// than idle or connecting gives false whatever the id.
bool CallSetup::_isCallCancelledDuringAccept(const std::optional<qint64>& callId) const {
    const CallServiceState& now = m_service.state();
    if (now.state == CallState::idle)
        return true;
    return now.state == CallState::connecting && (!now.callInfo || now.callInfo->callId != callId);
}

// ---- placing ------------------------------------------------------------------------------

QCoro::Task<bool> CallSetup::startCall(std::optional<QString> peerAvatar, QString peerName,
                                       QString peerUserId, CallType callType) {
    // Runs in two halves: checks that leave the call state to others and at most publish a text,
    // then the request and join inside the try. The service can be disposed while this coroutine
    // is suspended, so m_disposed is read again after these waits before its state is used.
    CallService& s = m_service;
    if (s.m_disposed)
        co_return false;
    // The previous call may still be leaving its media; placing a new one before that ends would
    // let the old cleanup run into the new join.
    co_await whileAlive(&s, s.waitForLocalCleanup());
    if (s.m_disposed)
        co_return false;
    co_await whileAlive(&s, s.loadConfig());
    if (s.m_disposed)
        co_return false;
    // Asked after loadConfig has finished, so the answer can rest on the loaded configuration.
    if (const std::optional<QString> unavailable = s.callUnavailableReason()) {
        s._publishErrorMessage(*unavailable);
        co_return false;
    }
    // Comes before the busy check below, so that check sees the state as the sync with the server
    // left it.
    co_await whileAlive(&s, s.syncActiveCallStateWithServer(true));
    if (s.m_disposed)
        co_return false;
    const bool blocked = co_await whileAlive(&s, s._isBlockedByCurrentUser(peerUserId));
    if (s.m_disposed)
        co_return false;
    if (blocked) {
        s._publishErrorMessage(blockedCallText());
        co_return false;
    }
    // Read after the waits above and not at entry, so a change of phase that happened during them
    // counts.
    if (isCallActive(s.state().state)) {
        s._publishErrorMessage(callAlreadyInProgressText());
        co_return false;
    }
    const bool realtimeReady = co_await whileAlive(&s, s.m_webSocket.ensureConnectedForRealtime());
    if (s.m_disposed)
        co_return false;
    if (!realtimeReady) {
        s._publishErrorMessage(callConnectionNotReadyText());
        co_return false;
    }

    // Device permissions are the operating system's business on the desktop: granted.
    std::optional<qint64> callId;
    // Turns true when the media join returns. The failure path cancels the call on the server only
    // while this is still false.
    bool joined = false;
    const char* step = "create request";
    // C++ allows no co_await inside a catch handler, and the way back has to wait for the server.
    // The exception is therefore carried out of the handler and dealt with after it.
    std::exception_ptr failure;
    // The reset that ends the call once it is published.
    std::shared_ptr<Completion> callEnd;
    try {
        QJsonObject body;
        body.insert(u"target_user_id"_s, peerUserId);
        body.insert(u"call_type"_s, callType == CallType::video ? u"video"_s : u"voice"_s);
        // Marks the time in which the peer's answer can arrive before the id of the call is known
        // here. The list is emptied first, so answers left from an earlier attempt cannot connect
        // this one.
        s.m_creatingCall = true;
        s.m_earlyAccepted.clear();
        const api::ApiResponse<QJsonValue> reply =
            co_await whileAlive(&s, s.m_client.post(u"/call/create"_s, QJsonValue(body)));
        if (s.m_disposed)
            co_return false;
        s.m_creatingCall = false;
        // Takes the collected ids and leaves the member empty in one step. An entry without an id
        // counts for this call too: with callId 42, an entry of 42 or an empty one marks the call
        // connected below, while 41 is ignored.
        const std::vector<std::optional<qint64>> early = std::exchange(s.m_earlyAccepted, {});
        // A reply counts as success only with code 0 and a JSON object as data; otherwise the
        // server's message is shown, and no call state has been entered that would need a reset.
        if (reply.code() != 0 || !reply.data() || !reply.data()->isObject()) {
            s._publishErrorMessage(callServerMessage(reply.message()));
            co_return false;
        }
        const QJsonObject data = reply.data()->toObject();
        const OutgoingCallRequest request{peerAvatar, peerName, peerUserId, callType};
        const CallInfo info =
            callInfoFromCreateReply(data, request, s.m_config.provider, s.m_config.liveKitUrl);
        callId = info.callId;
        const JoinKeys keys = joinKeysOf(data);
        const bool liveKit = info.rtcProvider == kSetupLiveKit;

        // Both providers need a channel name and a token. LiveKit also needs a server URL and the
        // other path an App ID, so a LiveKit call without a URL is refused even when an App ID is
        // configured.
        std::optional<QString> invalid;
        if (info.channelName.isEmpty() || keys.token.isEmpty())
            invalid = u"[CallService] Invalid call data: channelName or token is empty"_s;
        else if (liveKit && (!info.serverUrl || info.serverUrl->isEmpty()))
            invalid = u"[CallService] LiveKit server URL is empty"_s;
        else if (!liveKit && (!s.m_config.agoraAppId || s.m_config.agoraAppId->isEmpty()))
            invalid = u"[CallService] Agora App ID is empty"_s;
        if (invalid) {
            zuvaro::debugPrint(*invalid);
            // The server has already created the call, so it must be told to drop it. An id that
            // is missing or not positive names no call that could be cancelled.
            if (callId.value_or(0) > 0)
                co_await whileAlive(&s, s._cancelCallById(*callId));
            if (s.m_disposed)
                co_return false;
            // The outgoing phase has not been entered yet, so publishing the text is enough and no
            // reset follows.
            s._publishErrorMessage(mediaServiceUnavailableText());
            co_return false;
        }

        // The phase is entered before the join, so an ending or an answer during the join finds
        // this call in the state. The end marker is taken right after it, with no wait between,
        // and so belongs to this call.
        s.enterOutgoing(info);
        callEnd = s._callEnd();
        // The peer's answer that came before the reply was read.
        if (std::any_of(early.begin(), early.end(),
                        [&callId](const std::optional<qint64>& id) { return !id || id == callId; }))
            s.markCallConnected(u"call_accepted_ws"_s);
        // From here a failure is logged as a failure of the join; the variable serves the log and
        // does not steer the way back.
        step = "media join";
        if (liveKit) {
            co_await whileAlive(&s, s.joinLiveKitRoom(callType, *info.serverUrl, keys.token));
        } else {
            co_await whileAlive(&s, s.initEngine());
            if (callType == CallType::video) {
                // The local copy keeps the engine alive across the two waits below, even if the
                // service lets go of its own pointer meanwhile.
                const std::shared_ptr<rtc::RtcEngine> engine = s.m_engine;
                if (!engine)
                    throw rtc::RtcException(u"engine not initialized"_s, rtc::RtcErrorCode::notInitialized);
                co_await whileAlive(&s, engine->enableVideo());
                // A failed preview does not stop the call: the error ends in this inner catch and
                // the join goes on. A text is published just for the invalid argument code; other
                // preview errors are only logged.
                try {
                    co_await whileAlive(&s, engine->startPreview());
                } catch (...) {
                    const std::exception_ptr previewError = std::current_exception();
                    zuvaro::debugPrintRedacted(u"[CallService] startPreview error: "_s +
                                               exceptionText(previewError));
                    const CallError classified = callErrorOf(previewError);
                    if (classified.kind == CallError::Kind::media &&
                        classified.code == rtc::RtcErrorCode::invalidArgument)
                        s._publishErrorMessage(genericCallFailureText());
                }
            }
            co_await whileAlive(&s,
                                s.joinAgoraChannel(callType, info.channelName, keys.token, keys.agoraUid));
            // The mapping of a uid below 1 to 0 is for this log line; the join above got the value
            // as it was read.
            zuvaro::debugPrint(u"[CallService] Caller joined Agora channel callId="_s +
                               QString::number(callId.value_or(0)) + u" channel="_s + info.channelName +
                               u" uid="_s + QString::number(keys.agoraUid >= 1 ? keys.agoraUid : 0));
        }
        joined = true;
        if (s.m_disposed)
            co_return false;
        step = "keep awake";
        // Taken after the join, so a call that fails on the way has no hold to give back. The
        // outgoing time-out likewise starts after the join, and only if this same call is still
        // waiting for an answer.
        s.m_keepAwake.hold(CallService::kKeepAwakeHolder, kKeepAwakeReason);
        // The peer may have answered or declined during the join.
        if (s.state().state == CallState::outgoing && s._heldCallId() == callId)
            s.startOutgoingTimeout(callId);
        // True means that the media join returned, not that the peer has answered.
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    // The request itself may have thrown, in which case the lines that reset these two after the
    // reply did not run. Without this, later answers would still be taken as early ones.
    s.m_creatingCall = false;
    s.m_earlyAccepted.clear();
    zuvaro::debugPrintRedacted(u"[CallService] Start call error: "_s + exceptionText(failure) + u'\n' +
                               failedStep(step));
    // A call that ended meanwhile was finished, its media left, by what ended it.
    if (callEnd && callEnd->isDone())
        co_return false;
    // The media go without anyone waiting: the next call waits for them as for any ending.
    s._startLocalCleanup();
    // Not needed once the join has returned, and not possible before the create reply gave an id.
    // The local cleanup was started first, so leaving the media does not wait for this request.
    if (!joined && callId.value_or(0) > 0)
        co_await whileAlive(&s, s._cancelCallById(*callId));
    // The call may have ended during the cancel request, and a reset now could hit the next call.
    // A missing marker means the failure came before the outgoing phase, and then the reset below
    // still delivers the text.
    if (s.m_disposed || (callEnd && callEnd->isDone()))
        co_return false;
    _failCall(classifyError(callErrorOf(failure), u"call"_s));
    co_return false;
}

// ---- answering ----------------------------------------------------------------------------

QCoro::Task<bool> CallSetup::acceptCall() {
    // The answer goes from incoming to connecting, then through configuration, accept request and
    // media join. Along the way the server must hear the matching refusal: a reject before it has
    // accepted the answer, an end after.
    CallService& s = m_service;
    zuvaro::debugPrint(u"[CallService] acceptCall called, state="_s + callStateName(s.state().state) +
                       u", callInfo="_s + (s.state().callInfo ? u"true"_s : u"false"_s));
    // A second answer while the first is under way returns false without a text, so the first
    // one's outcome is what the user sees.
    if (s.m_accepting) {
        zuvaro::debugPrint(u"[CallService] acceptCall already in progress"_s);
        co_return false;
    }
    if (s.m_disposed)
        co_return false;
    if (s.state().state != CallState::incoming || !s.state().callInfo) {
        zuvaro::debugPrint(u"[CallService] acceptCall failed: invalid state or no callInfo"_s);
        s._publishErrorMessage(genericCallFailureText());
        co_return false;
    }
    // No wait lies between the test above and this line, so two answers on the service's thread
    // cannot both get past the test.
    s.m_accepting = true;
    // Taken before the wait, so it stands for the call that was ringing when the user answered,
    // even if another one rings when the wait is over.
    const std::shared_ptr<Completion> ringing = s._callEnd();
    co_await whileAlive(&s, s.waitForLocalCleanup());
    if (s.m_disposed)
        co_return false;
    // The caller may have withdrawn the call during the wait.
    if (ringing->isDone() || s.state().state != CallState::incoming || !s.state().callInfo) {
        zuvaro::debugPrint(u"[CallService] Call was cancelled during permission/config"_s);
        // If the ringing call has ended, its reset came first and the flag may already belong to
        // an answer to the next call. Otherwise the flag is still this answer's and has to be
        // cleared, or later answers would be turned away.
        if (!ringing->isDone())
            s.m_accepting = false;
        co_return false;
    }

    // A copy, since the record in the state can be replaced or removed during the waits that
    // follow.
    const CallInfo held = *s.state().callInfo;
    const std::optional<qint64> heldId = held.callId;
    // Zero stands for a missing id in the reject and end requests, while the accept request sends
    // null in that case.
    const qint64 callId = heldId.value_or(0);
    // Entered before the first request, so the phase shows the answer at once and the cancel test
    // has a connecting call to compare with.
    s.enterConnecting();
    zuvaro::debugPrint(u"[CallService] State changed to connecting immediately"_s);
    // The reset that ends this call, whatever ends it: after it, this answer touches nothing
    // (a flag, the snapshot) that may belong to the next call already.
    const std::shared_ptr<Completion> callEnd = s._callEnd();
    // The marker catches an ended call even if the state has since moved on to another; the state
    // test catches a call that is idle or replaced. The captured references point into this
    // coroutine's frame, where the lambda is also used.
    const auto gone = [this, &callEnd, &heldId] {
        return callEnd->isDone() || _isCallCancelledDuringAccept(heldId);
    };
    // Clearing the flag is this answer's right only while its call has not ended; after that it
    // could unlock an answer to the next call.
    const auto release = [&s, &callEnd] {
        if (!callEnd->isDone())
            s.m_accepting = false;
    };

    // Together with joined this picks the server request on failure: not accepted leads to a
    // reject, accepted but not joined to an end.
    bool accepted = false;
    bool joined = false;
    const char* step = "configuration";
    std::exception_ptr failure;
    try {
        // Device permissions are the operating system's business on the desktop: granted.
        co_await whileAlive(&s, s.loadConfigIfNeeded(held.rtcProvider));
        if (s.m_disposed)
            co_return false;
        zuvaro::debugPrint(u"[CallService] Permissions & config ready"_s);
        if (gone()) {
            zuvaro::debugPrint(u"[CallService] Call was cancelled during permission/config"_s);
            release();
            co_return false;
        }
        // The server is told first so that the caller stops ringing. The wait for it can outlast
        // the call, hence the test of the marker before anything local is reset.
        if (!s.m_config.enabled) {
            co_await whileAlive(&s, s._rejectCallById(callId, u"media_disabled"_s));
            if (s.m_disposed || callEnd->isDone())
                co_return false;
            // An engine the ringing started goes with the call.
            s._startLocalCleanup();
            _failCall(mediaServiceUnavailableText());
            co_return false;
        }

        step = "accept request";
        zuvaro::debugPrint(u"[CallService] Starting accept API..."_s);
        QJsonObject body;
        body.insert(u"call_id"_s, heldId ? QJsonValue(*heldId) : QJsonValue(QJsonValue::Null));
        const api::ApiResponse<QJsonValue> reply =
            co_await whileAlive(&s, s.m_client.post(u"/call/accept"_s, QJsonValue(body)));
        if (s.m_disposed)
            co_return false;
        if (reply.code() != 0 || !reply.data() || !reply.data()->isObject()) {
            zuvaro::debugPrint(u"[CallService] Accept API failed: "_s + reply.message());
            // The refusal is sorted by the words of its message, without regard to case. "Call not
            // found" or "Call already ended" means there is nothing left to reject; another
            // message, such as "Busy", still leads to a reject with answer_failed.
            const QString lowered = reply.message().toLower();
            const bool ended = lowered.contains(u"cancelled"_s) || lowered.contains(u"not found"_s) ||
                               lowered.contains(u"ended"_s);
            if (!ended)
                co_await whileAlive(&s, s._rejectCallById(callId, u"answer_failed"_s));
            if (s.m_disposed || callEnd->isDone())
                co_return false;
            s._startLocalCleanup();
            _failCall(genericCallFailureText());
            co_return false;
        }
        // Set before the reply's content is checked, because from here the server counts the call
        // as answered and a later exception must end it, not reject it.
        accepted = true;
        zuvaro::debugPrint(u"[CallService] Accept API success"_s);
        if (gone()) {
            zuvaro::debugPrint(u"[CallService] Call was cancelled after API/engine init"_s);
            // What ended the call has left its media.
            release();
            co_return false;
        }

        const QJsonObject data = reply.data()->toObject();
        const CallInfo answered = callInfoFromAcceptReply(held, data, s.m_config.liveKitUrl);
        const JoinKeys keys = joinKeysOf(data);
        // The provider is read from the merged record and not from the ringing one, since the
        // reply takes part in building it.
        const bool liveKit = answered.rtcProvider == kSetupLiveKit;
        std::optional<QString> invalid;
        if (answered.channelName.isEmpty() || keys.token.isEmpty())
            invalid = u"[CallService] Accept call: channelName or token is empty"_s;
        else if (liveKit && (!answered.serverUrl || answered.serverUrl->isEmpty()))
            invalid = u"[CallService] Accept call: LiveKit server URL is empty"_s;
        else if (!liveKit && (!s.m_config.agoraAppId || s.m_config.agoraAppId->isEmpty()))
            invalid = u"[CallService] Accept call: Agora App ID is empty"_s;
        if (invalid) {
            zuvaro::debugPrint(*invalid);
            // The accept request has succeeded, so the call is ended with rtc_error; a reject
            // would no longer fit.
            co_await whileAlive(&s, s._endCallById(callId, u"rtc_error"_s));
            if (s.m_disposed || callEnd->isDone())
                co_return false;
            s._publishErrorMessage(genericCallFailureText());
            // The marker was tested just above with no wait since, so the flag still belongs to
            // this answer.
            s.m_accepting = false;
            // The server ended the call, so it ends here too, once the answer's caller has
            // read the text: nothing would finish it otherwise, and every later call would be
            // turned away as busy.
            const QPointer<CallService> self(&s);
            // The queued call runs later from the event loop, when this coroutine may be gone, so
            // the id is captured by value. Phase and id are tested again there, because another
            // call may have taken the place of this one by then.
            QMetaObject::invokeMethod(
                &s,
                [self, heldId] {
                    if (self && !self->m_disposed && self->state().state == CallState::connecting &&
                        self->_heldCallId() == heldId)
                        self->_finishCallLocally(u"rtc_error"_s);
                },
                Qt::QueuedConnection);
            co_return false;
        }

        // The completed record is stored before the join, so whatever ends the call during it
        // finds the answered data. The connection time-out starts here too and covers the join,
        // not the configuration or the accept request.
        CallServiceStateChanges changes;
        changes.callInfo = answered;
        s.setState(s.state().copyWith(changes));
        s.startConnectionTimeout();

        step = "media join";
        // Bounded by the connection time-out: the call it ends ends this wait too.
        co_await whileAlive(&s, s._untilCallEnds(_joinAnswered(held, answered, keys)));
        joined = true;
        if (s.m_disposed)
            co_return false;
        s.m_keepAwake.hold(CallService::kKeepAwakeHolder, kKeepAwakeReason);
        s.m_accepting = false;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    zuvaro::debugPrintRedacted(u"[CallService] Accept call error: "_s + exceptionText(failure));
    zuvaro::debugPrint(u"[CallService] Stack: "_s + failedStep(step));
    if (s.m_disposed)
        co_return false;
    // A call that ended meanwhile (the caller's cancel, the connection time-out) was finished,
    // the server told and its media left, by what ended it.
    if (callEnd->isDone())
        co_return false;
    // Stopped before the waits below, or it could run out during them and end a call that is
    // already being wound up.
    s.m_connectionTimeout->stop();
    // The media go without anyone waiting: the next call waits for them as for any ending.
    s._startLocalCleanup();
    // Exactly one request fits, or none: accepted but not joined sends an end, not accepted sends
    // a reject provided the call is still the one being answered. A call that had joined sends
    // neither from here.
    if (accepted && !joined)
        co_await whileAlive(&s, s._endCallById(callId, u"rtc_error"_s));
    else if (!accepted && !_isCallCancelledDuringAccept(heldId))
        co_await whileAlive(&s, s._rejectCallById(callId, u"answer_failed"_s));
    if (s.m_disposed || callEnd->isDone())
        co_return false;
    // The action "answer" makes the text speak of answering where startCall passes "call".
    _failCall(classifyError(callErrorOf(failure), u"answer"_s));
    co_return false;
}

// The parameters are taken by value, so they live in the coroutine frame for as long as the join
// is suspended. Type comes from the ringing record; provider, URL and channel come from the
// answered one.
QCoro::Task<void> CallSetup::_joinAnswered(CallInfo held, CallInfo answered, JoinKeys keys) {
    CallService& s = m_service;
    // The caller has already refused an empty URL for this provider, so it can be dereferenced.
    // This branch returns without marking the call connected; the engine path does so itself at
    // the end.
    if (answered.rtcProvider == kSetupLiveKit) {
        co_await whileAlive(&s, s.joinLiveKitRoom(held.callType, *answered.serverUrl, keys.token));
        co_return;
    }
    co_await whileAlive(&s, s.initEngine());
    zuvaro::debugPrint(u"[CallService] Engine initialized"_s);
    if (held.isVideo()) {
        zuvaro::debugPrint(u"[CallService] Enabling video..."_s);
        const std::shared_ptr<rtc::RtcEngine> engine = s.m_engine;
        if (!engine)
            throw rtc::RtcException(u"engine not initialized"_s, rtc::RtcErrorCode::notInitialized);
        co_await whileAlive(&s, engine->enableVideo());
        // Unlike the placing side, the answer does not wait for the preview, so a slow or failing
        // one cannot hold up the join. The engine is shared with the detached coroutine.
        fireAndForget(startPreviewQuietly(engine));
    }
    zuvaro::debugPrint(u"[CallService] Joining RTC channel"_s);
    co_await whileAlive(&s,
                        s.joinAgoraChannel(held.callType, answered.channelName, keys.token, keys.agoraUid));
    zuvaro::debugPrint(u"[CallService] Joined channel successfully"_s);
    // The answering side counts as connected once its own join is done, whereas startCall marks
    // the call connected on the peer's answer.
    s.markCallConnected(u"accept_join_success"_s);
}

}  // namespace zuvaro::app
