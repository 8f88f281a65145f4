// The meeting page's audio and video: the credentials, the engine ("agora") or the room
// ("livekit"), their events, the reconnects with growing delays, the token renewal and the
// teardown.
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_provider_name.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/call/services/call_models.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_texts.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/while_alive.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Keeps the page's media connection in step with the meeting. A detail that shows the user joined
// in an active meeting leads to fresh credentials, their normalization, and then an engine or a
// room; a detail that no longer shows it leads to the teardown. Events from the engine or room
// update the shared state and, on a lost connection, start a timer that tears down and joins
// again. The steps are coroutines over the same fields, so _rtcJoinInFlight, _rtcTearingDown and
// _rtcAutoReconnect decide which may start, and the state is checked again after waits. Whoever
// takes an engine or room out of its field is the one that closes it.
const QString kMeetingLiveKit = u"livekit"_s;
// Bounds of the wait after a refused server address: the same address refused again and again
// waits 60, 120, 240, 480 and then 600 seconds, since 960 is cut to the upper bound.
constexpr qint64 kFirstRefusalWaitMs = 60'000;
constexpr qint64 kLongestRefusalWaitMs = 600'000;

// Rethrows the stored exception to reach its type and message. The pointer must not be null; the
// callers pass what std::current_exception gave them inside a catch block, or a copy of it.
QString meetingMediaErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const rtc::RtcException& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

void logMeetingMediaError(const QString& what, std::exception_ptr error) {
    zuvaro::debugPrintRedacted(u"[Meeting] "_s + what + meetingMediaErrorText(error));
}

// Closes a room and its listener taken out of the page; failures are only logged. Touches
// nothing of the page, which may be gone by then.
QCoro::Task<void> closeMeetingRoom(std::shared_ptr<rtc::RtcRoomListener> listener,
                                   std::shared_ptr<rtc::RtcRoom> room) {
    if (listener) {
        // The listener has its own try block, so that a failing dispose here still lets the room
        // below be disconnected and disposed.
        try {
            co_await listener->dispose();
        } catch (...) {
            logMeetingMediaError(u"LiveKit listener dispose error: "_s, std::current_exception());
        }
    }
    if (!room)
        co_return;
    try {
        co_await room->disconnect();
    } catch (...) {
        logMeetingMediaError(u"LiveKit disconnect error: "_s, std::current_exception());
    }
    // Disposed even when the disconnect failed: its session goes with it.
    try {
        co_await room->dispose();
    } catch (...) {
        logMeetingMediaError(u"LiveKit disconnect error: "_s, std::current_exception());
    }
}

// Ends an engine taken out of the page, in the teardown's order. It is released even when
// leaving failed (an engine that never joined, or lost its page), so that its session goes.
QCoro::Task<void> closeMeetingEngine(std::shared_ptr<rtc::RtcEngine> engine,
                                     std::shared_ptr<rtc::RtcEngineEventHandler> handler) {
    try {
        // The handler goes first, so that leaving the channel no longer reports to the page, whose
        // state the teardown resets itself.
        if (handler)
            engine->unregisterEventHandler(handler);
        co_await engine->leaveChannel();
        co_await engine->stopPreview();
    } catch (...) {
        logMeetingMediaError(u"teardown rtc error: "_s, std::current_exception());
    }
    try {
        co_await engine->release();
    } catch (...) {
        logMeetingMediaError(u"teardown rtc error: "_s, std::current_exception());
    }
}

// The shorter ending for an engine that _ensureRtcEngine started but does not keep: it has not
// joined a channel or started a preview, so there is nothing to leave or stop. The pointers are
// taken by value and so stay alive in the coroutine after the caller has returned.
QCoro::Task<void> releaseMeetingEngine(std::shared_ptr<rtc::RtcEngine> engine,
                                       std::shared_ptr<rtc::RtcEngineEventHandler> handler) {
    try {
        if (handler)
            engine->unregisterEventHandler(handler);
        co_await engine->release();
    } catch (...) {
        logMeetingMediaError(u"teardown rtc error: "_s, std::current_exception());
    }
}

}  // namespace

// ---- following the detail -------------------------------------------------------------------

QCoro::Task<void> MeetingPageController::_syncRtcByDetail(MeetingDetail detail) {
    const std::optional<MeetingParticipant> me = _findMyParticipant(detail);
    // Both conditions are needed: a user who is missing from the participants, or listed with
    // another status, is treated like a meeting that is not active, and the media is torn down
    // below.
    if (detail.status == u"active" && me && me->status == u"joined") {
        _rtcAutoReconnect = true;
        // Any of the three flags means that a connection exists or is being made, so repeated
        // details do not start a second join. After a refusal the credentials are not asked for at
        // every detail either.
        if (!_rtcJoined && !_rtcJoining && !_rtcJoinInFlight && _mayAskAfterRefusal(detail))
            co_await _joinRtcByToken();
        co_return;
    }
    // Lowered before the timer is cancelled and the teardown awaited, so that an event arriving
    // meanwhile cannot schedule another reconnect.
    _rtcAutoReconnect = false;
    _cancelRtcReconnect();
    _rtcNotice.reset();
    if (_rtcJoined || _rtcJoining || _rtcJoinInFlight)
        co_await _teardownRtc();
    else
        _redraw();
}

// Tells whether credentials may be requested again after _joinRtc refused a server address.
// Without a recorded refusal the answer is yes.
bool MeetingPageController::_mayAskAfterRefusal(const MeetingDetail& detail) const {
    if (!m_mediaRefusal)
        return true;
    // A new address mostly comes with the next credentials, seldom in the detail: a detail whose
    // address changed since the refusal is asked for at once, otherwise only once the wait is
    // over. The credentials' address wins over the detail's, so the refused one may differ
    // from what the detail names all along.
    const QString named = detail.serverUrl.value_or(QString()).trimmed();
    // Compared with the address the detail had at the refusal, not with the refused one. If the
    // credentials named A while the detail named B, a detail that still says B must wait, and one
    // that now says C may ask at once.
    if (!named.isEmpty() && named != m_mediaRefusal->detailAddress)
        return true;
    // With a refusal at 5,000 ms and a wait of 60,000 ms, this turns true from 65,000 ms on.
    return Clock::current().elapsedMs() - m_mediaRefusal->atMs >= m_mediaRefusal->waitMs;
}

// Fetches fresh credentials and hands them to _joinRtc. A failed reply or incomplete data
// schedules the next attempt here; what happens after a failed join is left to _joinRtc.
QCoro::Task<void> MeetingPageController::_joinRtcByToken() {
    if (!isOpen() || _rtcTearingDown || !_meetingService)
        co_return;
    const api::ApiResponse<MeetingJoinResult> reply =
        co_await whileAlive(this, _meetingService->getMeetingToken(m_meetingId));
    // The page may have closed while the request was under way; its state is then left alone and
    // no reconnect is scheduled.
    if (!isOpen())
        co_return;
    if (reply.code() != 0 || !reply.data()) {
        zuvaro::debugPrintRedacted(u"[Meeting] get token failed: "_s + reply.message());
        _rtcJoining = false;
        _rtcNotice = friendlyMeetingError(reply.message(), meeting_texts::credentialsFailed());
        _redraw();
        _scheduleRtcReconnect();
        co_return;
    }
    // Checked here although _joinRtc normalizes again: on this path missing parameters lead to
    // another request for credentials, while _joinRtc only shows the notice and returns false.
    const std::optional<MeetingJoinResult> data = _normalizeJoinData(*reply.data());
    if (!data) {
        _rtcJoining = false;
        _rtcNotice = meeting_texts::parametersMissing();
        _redraw();
        _scheduleRtcReconnect();
        co_return;
    }
    co_await _joinRtc(*data);
}

// ---- join data ------------------------------------------------------------------------------

std::optional<MeetingJoinResult> MeetingPageController::normalizeJoinData(
    const MeetingJoinResult& data, const std::optional<MeetingDetail>& detail) {
    // The credentials win over the detail, and "agora" is the last resort. The name is normalized
    // before it is compared, because the required fields below depend on it.
    QString provider = data.rtcProvider.trimmed();
    if (provider.isEmpty())
        provider = detail ? detail->rtcProvider : u"agora"_s;
    provider = rtc::normalizeRtcProvider(provider);
    const QString appId = data.appId.trimmed();
    QString channel = data.channelName.trimmed();
    if (channel.isEmpty() && detail)
        channel = detail->channelName.trimmed();
    // The room falls back to the channel before it falls back to the detail's room. Credentials
    // with an empty room and the channel "m-42" give the room "m-42", even if the detail names
    // another room.
    QString room = data.roomName.trimmed();
    if (room.isEmpty())
        room = channel;
    if (room.isEmpty() && detail)
        room = detail->roomName.trimmed();
    QString serverUrl = data.serverUrl ? data.serverUrl->trimmed() : QString();
    if (serverUrl.isEmpty() && detail && detail->serverUrl)
        serverUrl = detail->serverUrl->trimmed();
    // The token has no fallback in the detail: a blank one makes the whole result empty, whatever
    // else is present.
    const QString token = data.token.trimmed();
    if (token.isEmpty())
        return std::nullopt;
    // Each provider has its own required pair: LiveKit needs a server address and a room, anything
    // else an app id and a channel. A missing app id therefore does not stop a LiveKit join.
    if (provider == kMeetingLiveKit ? (serverUrl.isEmpty() || room.isEmpty())
                                    : (appId.isEmpty() || channel.isEmpty()))
        return std::nullopt;
    const QString ownType = data.meetingType.trimmed().toLower();
    const QString detailType = detail ? detail->meetingType.trimmed().toLower() : QString();
    // The detail's type counts only when the credentials give none. Credentials saying "video"
    // beat a detail saying "voice", and any type other than "voice", an empty one included, ends
    // up as video.
    const bool voice = ownType == u"voice" || (ownType.isEmpty() && detailType == u"voice");

    MeetingJoinResult result = data;
    // Each name stands in for the other, so that both are filled in the result. A LiveKit join
    // whose room came only from the detail gets that room as its channel name too.
    result.channelName = channel.isEmpty() ? room : channel;
    result.roomName = room.isEmpty() ? channel : room;
    result.meetingType = voice ? u"voice"_s : u"video"_s;
    result.token = token;
    result.appId = appId;
    result.rtcProvider = provider;
    if (!serverUrl.isEmpty())
        result.serverUrl = serverUrl;
    return result;
}

std::optional<MeetingJoinResult> MeetingPageController::_normalizeJoinData(
    const MeetingJoinResult& data) const {
    return normalizeJoinData(data, _detail);
}

// ---- joining --------------------------------------------------------------------------------

QCoro::Task<bool> MeetingPageController::_joinRtc(MeetingJoinResult joinData) {
    // The last gate before a join: one at a time, none during a teardown and none on a closed
    // page. The caller just gets false, and the notice stays as it was.
    if (_rtcJoinInFlight || _rtcTearingDown || !isOpen())
        co_return false;
    m_insecureServerRefused = false;
    // The parameter may be raw data, so it is completed here whatever the caller did. Values that
    // were already filled in and trimmed keep their content.
    const std::optional<MeetingJoinResult> normalized = _normalizeJoinData(joinData);
    if (!normalized) {
        _rtcJoining = false;
        _rtcNotice = meeting_texts::parametersMissing();
        _redraw();
        co_return false;
    }
    const MeetingJoinResult data = *normalized;
    // Applies to LiveKit only, since the engine path does not use a server address. This return
    // schedules no reconnect; _syncRtcByDetail asks again once _mayAskAfterRefusal allows it.
    if (data.rtcProvider == kMeetingLiveKit && !isUsableLiveKitUrl(data.serverUrl.value_or(QString()))) {
        // The token would go in the clear to another machine: refused, and no retry would
        // change that. The next credentials with another address try again.
        zuvaro::debugPrint(u"[Meeting] join rtc error: the LiveKit server address is not secure"_s);
        _rtcJoining = false;
        _rtcNotice = meeting_texts::insecureMediaServer();
        m_insecureServerRefused = true;
        const QString address = data.serverUrl.value_or(QString()).trimmed();
        qint64 waitMs = kFirstRefusalWaitMs;
        // Only the same address refused again doubles the wait, so 60 seconds become 120; a
        // different address starts over at 60. The doubling needs the old record, which is
        // therefore replaced only afterwards.
        if (m_mediaRefusal && m_mediaRefusal->address == address)
            waitMs = std::min(m_mediaRefusal->waitMs * 2, kLongestRefusalWaitMs);
        const QString detailAddress =
            _detail && _detail->serverUrl ? _detail->serverUrl->trimmed() : QString();
        m_mediaRefusal = MediaRefusal{address, detailAddress, Clock::current().elapsedMs(), waitMs};
        _redraw();
        co_return false;
    }
    // Reached only with an acceptable address or with the engine as provider, so an earlier
    // refusal no longer holds back requests and the next one starts at the shortest wait.
    m_mediaRefusal.reset();
    // Raised before the first wait, so that a detail or timer arriving during the join finds it
    // and does not start another. Each way out below has to lower it again, or later joins and
    // reconnects would be blocked.
    _rtcJoinInFlight = true;
    _rtcAutoReconnect = true;
    _rtcMeetingType = data.meetingType;
    _rtcProvider = data.rtcProvider;
    _rtcChannelName = data.rtcProvider == kMeetingLiveKit ? data.roomName : data.channelName;
    // Unlike _rtcJoinInFlight, which covers this coroutine, this flag can outlast it: on the
    // engine path it stays up after joinChannel returns, until an event reports the connection.
    _rtcJoining = true;
    _redraw();

    std::exception_ptr failure;
    try {
        if (data.rtcProvider == kMeetingLiveKit) {
            // The room path marks the page connected itself. If it throws, the catch block below
            // lowers the flags and retries just as for the engine.
            const bool joined = co_await _joinLiveKitRtc(data);
            _rtcJoinInFlight = false;
            co_return joined;
        }
        co_await _ensureRtcEngine(data.appId, data.meetingType);
        // A copy of its own keeps the engine object alive through the waits below, even when a
        // teardown takes it out of the field.
        const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine;
        // _ensureRtcEngine returns normally without an engine when a teardown or the page's
        // closing interrupted the start, so a return without an exception does not prove that
        // there is one.
        if (!engine || _rtcTearingDown || !isOpen()) {
            _rtcJoining = false;
            _rtcNotice = meeting_texts::engineInitFailed();
            _redraw();
            _rtcJoinInFlight = false;
            co_return false;
        }
        _rtcChannelName = data.channelName;
        const bool video = data.meetingType == u"video";
        // A camera that is off stays off: the user's own choice and the host's order hold
        // through every rejoin, as the microphone's do.
        _localVideoMuted = _localVideoMuted || (video && _serverVideoMuted) || !video;
        // _ensureRtcEngine makes these settings only for a new engine and returns at once when
        // there is one already. Repeating them here brings a kept engine into line, also when the
        // meeting type has changed.
        co_await whileAlive(this, engine->enableAudio());
        co_await whileAlive(this, engine->enableLocalAudio(true));
        co_await whileAlive(
            this, engine->setAudioProfile(rtc::AudioProfile::speechStandard, rtc::AudioScenario::meeting));
        co_await whileAlive(this, engine->setClientRole(rtc::ClientRole::broadcaster));
        if (video) {
            co_await whileAlive(this, engine->enableVideo());
            if (!_localVideoMuted)
                co_await whileAlive(this, engine->startPreview());
        } else {
            co_await whileAlive(this, engine->disableVideo());
        }
        // The credentials' uid comes first, then the one in the participant list; if neither is
        // positive, 0 is passed on.
        qint64 uid = data.agoraUid;
        if (uid < 1)
            uid = _resolveLocalAgoraUid();
        rtc::ChannelMediaOptions options;
        // Muted tracks are left out of the publishing from the start, so that a rejoin does not
        // briefly send a camera or microphone that the user had turned off.
        options.publishCameraTrack = video && !_localVideoMuted;
        options.publishMicrophoneTrack = !_localAudioMuted;
        options.autoSubscribeAudio = true;
        options.autoSubscribeVideo = video;
        options.clientRole = rtc::ClientRole::broadcaster;
        co_await whileAlive(this, engine->joinChannel(data.token, data.channelName, uid, options));
        // The engine has accepted the join, so the next loss starts again with the shortest delay.
        // _rtcJoined is not set here; it waits for the handler's connection event.
        _rtcReconnectAttempts = 0;
        _rtcNotice.reset();
        _holdKeepAwake();
        _rtcJoinInFlight = false;
        _redraw();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    logMeetingMediaError(u"join rtc error: "_s, failure);
    _rtcJoining = false;
    _rtcJoinInFlight = false;
    _rtcNotice = meeting_texts::connectionFailedRetrying();
    _redraw();
    // Later, so that the join's own flag is down when the reconnect is scheduled.
    const QPointer<MeetingPageController> self(this);
    ClockTimer::singleShot(100ms, this, [self] {
        if (self && self->isOpen())
            self->_scheduleRtcReconnect();
    });
    co_return false;
}

// Creates and configures the engine unless the page already has one. It ends in one of three ways:
// the engine is in _rtcEngine, an exception is thrown, or it returns without one because a
// teardown or the page's closing came between.
QCoro::Task<void> MeetingPageController::_ensureRtcEngine(QString appId, QString meetingType) {
    if (_rtcEngine)
        co_return;
    if (appId.trimmed().isEmpty())
        throw std::runtime_error("Agora appId is empty");
    const std::shared_ptr<rtc::RtcEngine> engine = m_rtcFactory ? m_rtcFactory->createEngine() : nullptr;
    if (!engine)
        throw rtc::RtcException(u"media engine unavailable"_s, rtc::RtcErrorCode::notInitialized);
    // Kept in a field of its own while it starts, so that a teardown during the waits below can
    // find and end it. _rtcEngine receives it only when it is fully configured.
    m_startingEngine = engine;
    std::shared_ptr<rtc::RtcEngineEventHandler> handler;
    try {
        rtc::RtcEngineContext context;
        context.appId = appId;
        context.channelProfile = rtc::ChannelProfile::communication;
        co_await whileAlive(this, engine->initialize(context));
        handler = _makeRtcEventHandler();
        _rtcEventHandler = handler;
        engine->registerEventHandler(handler);
        co_await whileAlive(this, engine->enableAudio());
        co_await whileAlive(this, engine->enableLocalAudio(true));
        co_await whileAlive(
            this, engine->setAudioProfile(rtc::AudioProfile::speechStandard, rtc::AudioScenario::meeting));
        co_await whileAlive(this, engine->setClientRole(rtc::ClientRole::broadcaster));
        if (meetingType == u"video")
            co_await whileAlive(this, engine->enableVideo());
        else
            co_await whileAlive(this, engine->disableVideo());
    } catch (...) {
        // An engine that failed its start is let go at once, never left behind unreleased.
        const std::exception_ptr failure = std::current_exception();
        // If the field no longer holds this engine, a teardown has taken it and ends it; releasing
        // it here as well would end it twice.
        const bool mine = m_startingEngine == engine;
        if (mine)
            m_startingEngine.reset();
        if (_rtcEventHandler == handler)
            _rtcEventHandler.reset();
        // Started without waiting, because C++ does not allow co_await inside a catch block. The
        // coroutine holds its own pointers and catches its own errors.
        if (mine)
            fireAndForget(releaseMeetingEngine(engine, handler));
        std::rethrow_exception(failure);
    }
    // A teardown took it meanwhile (and ended it), or one runs, or the page has ended: the
    // engine is not kept.
    const bool taken = m_startingEngine != engine;
    m_startingEngine.reset();
    if (taken || _rtcTearingDown || !isOpen()) {
        if (_rtcEventHandler == handler)
            _rtcEventHandler.reset();
        if (!taken)
            fireAndForget(releaseMeetingEngine(engine, handler));
        co_return;
    }
    _rtcEngine = engine;
}

// Builds the callbacks that turn engine events into page state. They hold a QPointer instead of a
// plain pointer, because the engine may keep the handler longer than the page lives.
std::shared_ptr<rtc::RtcEngineEventHandler> MeetingPageController::_makeRtcEventHandler() {
    auto handler = std::make_shared<rtc::RtcEngineEventHandler>();
    const QPointer<MeetingPageController> self(this);
    const auto open = [self] { return self && self->isOpen(); };
    handler->onJoinChannelSuccess = [self, open](const rtc::RtcConnection& connection, int) {
        if (!open())
            return;
        self->_markRtcConnected();
        if (!connection.channelId.isEmpty())
            self->_rtcChannelName = connection.channelId;
        self->_redraw();
    };
    handler->onConnectionStateChanged = [self, open](const rtc::RtcConnection&, rtc::ConnectionState state,
                                                     const QString&) {
        if (!open())
            return;
        if (state == rtc::ConnectionState::connected) {
            self->_markRtcConnected();
            self->_redraw();
        } else if (state == rtc::ConnectionState::disconnected || state == rtc::ConnectionState::failed) {
            // With reconnecting switched off, or during a teardown, the loss is expected and must
            // not lead to a new join.
            if (!self->_rtcAutoReconnect || self->_rtcTearingDown)
                return;
            // Set before scheduling: when a new timer starts, its countdown text replaces this
            // one; when a timer is pending or a join in flight, scheduling returns early and this
            // text stays.
            self->_rtcNotice = meeting_texts::networkUnstable();
            self->_scheduleRtcReconnect();
            self->_redraw();
        }
    };
    handler->onLeaveChannel = [self, open](const rtc::RtcConnection&) {
        if (!open())
            return;
        self->_rtcJoined = false;
        self->_rtcJoining = false;
        self->_remoteUids.clear();
        self->_redraw();
    };
    handler->onUserJoined = [self, open](const rtc::RtcConnection&, qint64 uid) {
        if (!open())
            return;
        self->_remoteUids.insert(uid);
        self->_redraw();
    };
    handler->onUserOffline = [self, open](const rtc::RtcConnection&, qint64 uid, rtc::UserOfflineReason) {
        if (!open())
            return;
        self->_remoteUids.remove(uid);
        self->_redraw();
    };
    // Shared by the two token events below. The callbacks cannot wait, so the renewal runs on its
    // own and checks the page's state again itself.
    const auto renew = [self] {
        if (self && self->_rtcAutoReconnect && !self->_rtcTearingDown)
            fireAndForget(self->_renewRtcToken());
    };
    handler->onTokenPrivilegeWillExpire = [renew](const rtc::RtcConnection&, const QString&) { renew(); };
    handler->onRequestToken = [renew](const rtc::RtcConnection&) { renew(); };
    // Only logged: reconnects on the engine path follow from the connection state or a failed
    // call, not from this callback.
    handler->onError = [](int code, const QString& message) {
        zuvaro::debugPrintRedacted(u"[Meeting] Agora error: "_s + QString::number(code) + u" - "_s + message);
    };
    return handler;
}

// The common end of a successful connection for both providers. It also stops a pending reconnect,
// which would otherwise tear down the connection that has just come back. It may run more than
// once for one connection.
void MeetingPageController::_markRtcConnected() {
    _rtcJoined = true;
    _rtcJoining = false;
    _rtcReconnectAttempts = 0;
    _cancelRtcReconnect();
    _rtcNotice.reset();
}

qint64 MeetingPageController::_resolveLocalAgoraUid() const {
    const std::optional<MeetingParticipant> me = myParticipant();
    return me && me->agoraUid > 0 ? me->agoraUid : 0;
}

// ---- the room -------------------------------------------------------------------------------

QCoro::Task<bool> MeetingPageController::_joinLiveKitRtc(MeetingJoinResult data) {
    // Any earlier room is closed first, so that the page does not hold two at a time.
    co_await whileAlive(this, _disconnectLiveKitRoom());
    const std::shared_ptr<rtc::RtcRoom> room = m_rtcFactory ? m_rtcFactory->createRoom() : nullptr;
    if (!room)
        throw rtc::RtcException(u"media room unavailable"_s, rtc::RtcErrorCode::notInitialized);
    const std::shared_ptr<rtc::RtcRoomListener> listener = room->createListener();
    // Stored before connecting, for two reasons: a teardown can then take the room while it
    // connects, and the listener's reactions, which compare themselves with _liveKitListener,
    // already count during the connect.
    _liveKitRoom = room;
    _liveKitListener = listener;
    _liveKitLocalVideoTrack.reset();
    _liveKitRemoteIdentities.clear();
    _liveKitRemoteVideoTracks.clear();
    if (listener)
        _listenToLiveKitRoom(*listener);

    // The failure is carried out of the catch block because the cleanup has to wait for the room
    // to close, and co_await is not allowed inside a handler.
    std::exception_ptr failure;
    try {
        // A teardown that took the room meanwhile ends this join.
        const auto stillJoining = [this, &room] {
            if (_liveKitRoom != room || _rtcTearingDown || !isOpen())
                throw rtc::RtcException(u"room left during the join"_s);
        };
        const bool video = data.meetingType == u"video";
        // A camera that is off stays off through a rejoin; see _joinRtc.
        _localVideoMuted = _localVideoMuted || (video && _serverVideoMuted) || !video;
        _localAudioMuted = _localAudioMuted || _serverAudioMuted;
        const QString serverUrl = data.serverUrl.value_or(QString());
        // The token goes nowhere in the clear but to this machine.
        if (!isUsableLiveKitUrl(serverUrl))
            throw rtc::RtcException(u"LiveKit server URL is not usable"_s,
                                    rtc::RtcErrorCode::invalidArgument);
        co_await whileAlive(this, room->connect(serverUrl, data.token));
        // Repeated after each wait on the room, so that a join whose room was taken stops before
        // it turns on a microphone or camera.
        stillJoining();
        if (!_localAudioMuted) {
            co_await whileAlive(this, room->setMicrophoneEnabled(true));
            stillJoining();
        }
        if (!video || _localVideoMuted) {
            co_await whileAlive(this, room->setCameraEnabled(false));
            stillJoining();
            _liveKitLocalVideoTrack.reset();
        } else {
            const std::optional<rtc::TrackPublication> publication =
                co_await whileAlive(this, room->setCameraEnabled(true));
            stillJoining();
            std::shared_ptr<rtc::LocalVideoTrack> track =
                publication ? std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication->track) : nullptr;
            // The publication may be absent or carry no local video track; the room's own list is
            // then searched instead.
            _liveKitLocalVideoTrack = track ? track : _findLiveKitLocalVideoTrack();
        }
        // Picks up the participants and tracks the room already lists. Those that events have
        // reported meanwhile are not doubled, as both collections are keyed by identity.
        _syncLiveKitRemoteParticipants(*room);
        _markRtcConnected();
        _holdKeepAwake();
        _redraw();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // Closed here only if it is still the page's room; otherwise whoever took it closes it. The
    // exception goes on to _joinRtc, which shows the notice and retries.
    if (_liveKitRoom == room)
        co_await whileAlive(this, _disconnectLiveKitRoom());
    std::rethrow_exception(failure);
}

void MeetingPageController::_listenToLiveKitRoom(rtc::RtcRoomListener& listener) {
    // Each reaction acts only for the page's current listener, while the page is open.
    rtc::RtcRoomListener* const source = &listener;
    const auto current = [this, source] { return isOpen() && _liveKitListener.get() == source; };
    const auto connected = [this, current] {
        if (!current())
            return;
        _markRtcConnected();
        _redraw();
    };
    connect(source, &rtc::RtcRoomListener::roomConnected, this, connected);
    connect(source, &rtc::RtcRoomListener::reconnected, this, connected);
    // Only a notice: the room is recovering by itself, and reconnected or disconnected tells how
    // it ended. A new join from the page is scheduled only on disconnected.
    connect(source, &rtc::RtcRoomListener::reconnecting, this, [this, current] {
        if (!current())
            return;
        _rtcNotice = meeting_texts::networkUnstable();
        _redraw();
    });
    connect(source, &rtc::RtcRoomListener::disconnected, this, [this, current](const QString&) {
        if (!current() || _rtcTearingDown)
            return;
        _rtcJoined = false;
        _rtcJoining = false;
        _liveKitRemoteIdentities.clear();
        _liveKitRemoteVideoTracks.clear();
        _redraw();
        if (_rtcAutoReconnect)
            _scheduleRtcReconnect();
    });
    connect(source, &rtc::RtcRoomListener::participantConnected, this,
            [this, current](const QString& identity) {
                if (!current())
                    return;
                _liveKitRemoteIdentities.insert(identity);
                _redraw();
            });
    connect(source, &rtc::RtcRoomListener::participantDisconnected, this,
            [this, current](const QString& identity) {
                if (!current())
                    return;
                _liveKitRemoteIdentities.remove(identity);
                _liveKitRemoteVideoTracks.erase(identity);
                _redraw();
            });
    connect(source, &rtc::RtcRoomListener::trackSubscribed, this,
            [this, current](const rtc::TrackSubscribedEvent& event) {
                if (current())
                    _handleLiveKitTrackSubscribed(event);
            });
    connect(source, &rtc::RtcRoomListener::trackUnsubscribed, this,
            [this, current](const rtc::TrackUnsubscribedEvent& event) {
                if (current())
                    _handleLiveKitTrackUnsubscribed(event);
            });
}

// Adds the identity as well, so the order of this event and participantConnected does not matter.
// An audio track fails the cast and leaves the video map as it was.
void MeetingPageController::_handleLiveKitTrackSubscribed(const rtc::TrackSubscribedEvent& event) {
    _liveKitRemoteIdentities.insert(event.participantIdentity);
    if (auto video = std::dynamic_pointer_cast<rtc::RemoteVideoTrack>(event.track))
        _liveKitRemoteVideoTracks[event.participantIdentity] = video;
    _redraw();
}

void MeetingPageController::_handleLiveKitTrackUnsubscribed(const rtc::TrackUnsubscribedEvent& event) {
    // The event may come without a track; the publication then tells the kind. Losing an audio
    // track must not remove the participant's picture, and the participant stays listed either
    // way.
    const bool isVideo = event.track ? event.track->kind() == rtc::TrackKind::video
                                     : event.publication.kind == rtc::TrackKind::video;
    if (isVideo)
        _liveKitRemoteVideoTracks.erase(event.participantIdentity);
    _redraw();
}

void MeetingPageController::_syncLiveKitRemoteParticipants(rtc::RtcRoom& room) {
    for (const rtc::RemoteParticipant& participant : room.remoteParticipants()) {
        _liveKitRemoteIdentities.insert(participant.identity);
        for (const rtc::TrackPublication& publication : participant.videoTrackPublications) {
            if (auto track = std::dynamic_pointer_cast<rtc::RemoteVideoTrack>(publication.track))
                _liveKitRemoteVideoTracks[participant.identity] = track;
        }
    }
}

// Returns the first local video track that is published and not muted, or null if there is none or
// no room.
std::shared_ptr<rtc::LocalVideoTrack> MeetingPageController::_findLiveKitLocalVideoTrack() const {
    if (!_liveKitRoom)
        return nullptr;
    for (const rtc::TrackPublication& publication : _liveKitRoom->localVideoTrackPublications()) {
        if (!publication.track || publication.muted)
            continue;
        if (auto track = std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication.track))
            return track;
    }
    return nullptr;
}

QCoro::Task<void> MeetingPageController::_disconnectLiveKitRoom() {
    // Taken out together before the first wait: a room joined meanwhile is not this one.
    const std::shared_ptr<rtc::RtcRoomListener> listener = std::exchange(_liveKitListener, nullptr);
    const std::shared_ptr<rtc::RtcRoom> room = std::exchange(_liveKitRoom, nullptr);
    _liveKitLocalVideoTrack.reset();
    _liveKitRemoteIdentities.clear();
    _liveKitRemoteVideoTracks.clear();
    // Cut before the closing starts, so that the room's own disconnected signal is not taken for a
    // lost connection and does not schedule a reconnect.
    if (listener)
        QObject::disconnect(listener.get(), nullptr, this, nullptr);
    co_await closeMeetingRoom(listener, room);
}

// ---- reconnecting ---------------------------------------------------------------------------

int MeetingPageController::reconnectDelaySeconds(int attempt) {
    // Attempts 1 to 7 wait 1, 2, 2, 4, 4, 4 and 8 seconds, 25 in all, and every later one waits 8.
    if (attempt <= 1)
        return 1;
    if (attempt <= 3)
        return 2;
    if (attempt <= 6)
        return 4;
    return 8;
}

// Starts the countdown to the next attempt. A pending timer makes further calls do nothing, so
// several events for one loss count as a single attempt and do not push the time back.
void MeetingPageController::_scheduleRtcReconnect() {
    if (!_rtcAutoReconnect || _rtcTearingDown || _rtcJoinInFlight || _rtcReconnectTimer)
        return;
    const int attempt = ++_rtcReconnectAttempts;
    const int seconds = reconnectDelaySeconds(attempt);
    _rtcNotice = meeting_texts::reconnectingIn(seconds, attempt);
    _redraw();
    auto* timer = new ClockTimer(this);
    timer->setSingleShot(true);
    _rtcReconnectTimer = timer;
    connect(timer, &ClockTimer::timeout, this, [this, timer] {
        // A timeout counts only for the timer the page still holds; a cancelled or replaced one is
        // ignored.
        if (_rtcReconnectTimer != timer)
            return;
        // Cleared before the reconnect starts, since a set pointer would keep a failed attempt
        // from scheduling the next one.
        _rtcReconnectTimer = nullptr;
        timer->deleteLater();
        if (_rtcAutoReconnect && !_rtcTearingDown)
            fireAndForget(_reconnectRtcChannel());
    });
    timer->start(std::chrono::seconds(seconds));
}

void MeetingPageController::_cancelRtcReconnect() {
    if (ClockTimer* timer = std::exchange(_rtcReconnectTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
}

QCoro::Task<void> MeetingPageController::_reconnectRtcChannel() {
    if (!_rtcAutoReconnect || _rtcTearingDown || _rtcJoinInFlight)
        co_return;
    const QPointer<MeetingPageController> self(this);
    try {
        // False keeps automatic reconnecting on. The attempt count is not reset by a teardown
        // either, so the delays keep growing over consecutive failures.
        co_await _teardownRtc(false);
        // The teardown can outlive the page, so the members may be used only after this check.
        if (!self)
            co_return;
        co_await _joinRtcByToken();
    } catch (...) {
        logMeetingMediaError(u"reconnect rtc error: "_s, std::current_exception());
        if (self)
            self->_scheduleRtcReconnect();
    }
}

// Replaces the engine's token without leaving the channel. If that fails, a scheduled reconnect
// does the full teardown and joins with new credentials. LiveKit rooms are not renewed here.
QCoro::Task<void> MeetingPageController::_renewRtcToken() {
    if (!_rtcAutoReconnect || _rtcTearingDown || _rtcProvider == kMeetingLiveKit || !_rtcEngine ||
        !_meetingService)
        co_return;
    const api::ApiResponse<MeetingJoinResult> reply =
        co_await whileAlive(this, _meetingService->getMeetingToken(m_meetingId));
    if (!isOpen())
        co_return;
    if (reply.code() != 0 || !reply.data()) {
        zuvaro::debugPrintRedacted(u"[Meeting] renew token failed: "_s + reply.message());
        _rtcNotice = meeting_texts::renewFailed();
        _redraw();
        _scheduleRtcReconnect();
        co_return;
    }
    // Read again after the request, because a teardown may have taken the engine meanwhile; the
    // copy then holds it through the next wait.
    const std::shared_ptr<rtc::RtcEngine> engine = _rtcEngine;
    if (!engine)
        co_return;
    try {
        // The token as it came: the engine takes it unchanged.
        co_await whileAlive(this, engine->renewToken(reply.data()->token));
        _rtcNotice.reset();
        _redraw();
    } catch (...) {
        logMeetingMediaError(u"renew token error: "_s, std::current_exception());
        _rtcNotice = meeting_texts::renewFailed();
        _redraw();
        _scheduleRtcReconnect();
    }
}

// ---- teardown -------------------------------------------------------------------------------

QCoro::Task<void> MeetingPageController::teardownRtc(bool disableAutoReconnect) {
    co_await _teardownRtc(disableAutoReconnect);
}

// Ends whichever of room and engine the page holds, then resets its state. A call during a running
// teardown returns at once, without waiting for that one to finish.
QCoro::Task<void> MeetingPageController::_teardownRtc(bool disableAutoReconnect) {
    if (_rtcTearingDown)
        co_return;
    // While this is up, joins, reconnects and renewals do not start, and an engine still starting
    // is not kept.
    _rtcTearingDown = true;
    if (disableAutoReconnect) {
        _rtcAutoReconnect = false;
        _cancelRtcReconnect();
        _rtcNotice.reset();
    }
    // Everything is taken out before the first wait; the page may be gone when a wait ends.
    const QPointer<MeetingPageController> self(this);
    // Copied now because the hold has to be released at the end even if the page is gone by then,
    // when its members can no longer be read.
    const QPointer<KeepAwake> keepAwake = m_keepAwake;
    const QString holder = keepAwakeHolder(m_meetingId);
    // At most one of the two fields is filled: an engine moves to _rtcEngine once started, and no
    // other is created while it is there. Taking the starting one tells _ensureRtcEngine that it
    // has lost it.
    std::shared_ptr<rtc::RtcEngine> engine = std::exchange(_rtcEngine, nullptr);
    if (!engine)
        engine = std::exchange(m_startingEngine, nullptr);
    const std::shared_ptr<rtc::RtcEngineEventHandler> handler = std::exchange(_rtcEventHandler, nullptr);
    co_await _disconnectLiveKitRoom();
    if (engine)
        co_await closeMeetingEngine(engine, handler);
    if (self) {
        self->_rtcEngine.reset();
        self->_rtcEventHandler.reset();
        self->_rtcChannelName.clear();
        self->_rtcProvider = u"agora"_s;
        self->_rtcJoined = false;
        self->_rtcJoining = false;
        // Lowered for an interrupted join too, so that it does not block the next one.
        self->_rtcJoinInFlight = false;
        self->_remoteUids.clear();
        self->_liveKitRemoteIdentities.clear();
        self->_liveKitRemoteVideoTracks.clear();
        self->_liveKitLocalVideoTrack.reset();
        self->_rtcTearingDown = false;
        self->_redraw();
    }
    // Outside the page check on purpose. A reconnect gives up the hold here as well, and the next
    // successful join takes it again.
    if (keepAwake)
        keepAwake->release(holder);
}

// Builds both lookups anew, so that names of participants who left do not linger. A missing user
// name is replaced by the user id, and a uid of 0 or less is not entered, as it identifies nobody.
void MeetingPageController::_rebuildUidNameMap(const QList<MeetingParticipant>& participants) {
    _uidNames.clear();
    _userNames.clear();
    for (const MeetingParticipant& participant : participants) {
        const QString name = participant.userName.isEmpty() ? participant.userId : participant.userName;
        if (!participant.userId.isEmpty())
            _userNames.insert(participant.userId, name);
        if (participant.agoraUid > 0)
            _uidNames.insert(participant.agoraUid, name);
    }
}

// The holder name comes from the meeting id, and _teardownRtc must build it the same way, or its
// release would not match this hold.
void MeetingPageController::_holdKeepAwake() {
    if (m_keepAwake)
        m_keepAwake->hold(keepAwakeHolder(m_meetingId), u"Meeting in progress"_s);
}

}  // namespace zuvaro::app
