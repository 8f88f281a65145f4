// The call controller's media: the call configuration and provider, the Agora engine and its
// events, the LiveKit room and its events, the views, the toggles and the media teardown.
#include "app/core/services/api/api_client.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_provider_name.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_state_names.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/features/call/services/call_service.h"
#include "app/features/call/services/call_texts.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/while_alive.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Provider names are compared with these lowercase strings after rtc::normalizeRtcProvider has run
// on the input. _isLiveKitCall compares the call's stored provider directly, so that value has to
// hold the normalised spelling already.
const QString kLiveKit = u"livekit"_s;
const QString kAgora = u"agora"_s;

// The app id for the log: "-" when missing or empty, the first 8 characters and "..." when
// longer, else whole.
QString maskedAppId(const std::optional<QString>& appId) {
    // Both cases are tested first, because the line below dereferences the optional.
    if (!appId || appId->isEmpty())
        return u"-"_s;
    // An id of exactly 8 characters is logged whole, while one of 32 characters is logged as 11:
    // its first 8 and the dots.
    return appId->size() > 8 ? appId->left(8) + u"..."_s : *appId;
}

// The first of `keys` whose trimmed text is a usable LiveKit URL.
std::optional<QString> usableLiveKitUrl(const QJsonObject& data, std::initializer_list<QString> keys) {
    // Keys are looked up one at a time, so a value that is present but refused as a URL does not
    // end the search: the next key still gets its turn.
    for (const QString& key : keys) {
        const QString url = firstStringValue(data, {key});
        if (!url.isEmpty() && isUsableLiveKitUrl(url))
            return url;
    }
    return std::nullopt;
}

// A positive number standing for a LiveKit identity, the same in every run (FNV-1a over the
// UTF-8 text, kept to 31 bits).
qint64 identityNumber(const QString& identity) {
    // The hash starts at the FNV offset basis, so an empty identity gives 2166136261, which the
    // mask turns into 18652613.
    quint32 hash = 2166136261u;
    for (const char byte : identity.toUtf8()) {
        // The cast to quint8 matters where char is signed: without it a byte such as 0xC3 would be
        // sign-extended and change the upper bits of the hash, giving other numbers on other
        // platforms.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // Dropping the top bit keeps the number positive even in a signed 32-bit field. Zero is moved
    // to 1, so the result lies between 1 and 2147483647. Two identities can still share a number,
    // so peers are matched by identity text, not by this value.
    const qint64 number = qint64(hash & 0x7fffffffu);
    return number == 0 ? 1 : number;
}

// A media step that nobody waits for; its failure is logged as "[CallService] <what> error: ".
QCoro::Task<void> loggedMediaStep(QCoro::Task<void> step, QString what) {
    // The task is taken by value and so lives in this coroutine's frame until it finishes.
    // Catching everything here means a step started with fireAndForget ends in a log line and does
    // not throw into code that no longer waits for it.
    try {
        co_await std::move(step);
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] "_s + what + u" error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

// The shared pointer is a by-value parameter, so the coroutine frame keeps the engine alive until
// its release ends, even though _doInitEngine has already dropped it from m_engine.
QCoro::Task<void> releaseAbandonedEngine(std::shared_ptr<rtc::RtcEngine> engine) {
    try {
        co_await engine->release();
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] Release engine error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

}  // namespace

// ---- configuration ------------------------------------------------------------------------

QCoro::Task<void> CallService::loadConfig() {
    // Errors are swallowed on purpose of the flow: callers learn the outcome by looking at
    // m_config afterwards, through hasRtcConfig or callUnavailableReason, not from an exception.
    try {
        const api::ApiResponse<QJsonValue> reply = co_await whileAlive(this, m_client.get(u"/call/config"_s));
        // A non-zero code, missing data or data that is not an object leaves the earlier
        // configuration in force.
        if (reply.code() != 0 || !reply.data() || !reply.data()->isObject())
            co_return;
        const QJsonObject data = reply.data()->toObject();
        CallMediaConfig config;
        // Only a JSON true enables calls. A missing key, the number 1 or the text "true" all count
        // as disabled.
        config.enabled = data.value(u"enabled"_s) == QJsonValue(true);
        const QJsonValue appId = data.value(u"app_id"_s);
        // Missing and null keep the optional empty instead of being turned into text, so
        // hasRtcConfig sees no app id.
        if (!appId.isUndefined() && !appId.isNull())
            config.agoraAppId = json::asText(appId);
        const QString provider = firstStringValue(data, {u"rtc_provider"_s, u"provider"_s});
        // A reply that names no provider means Agora. Normalising here lets later code compare
        // m_config.provider with the constants directly.
        config.provider = rtc::normalizeRtcProvider(provider.isEmpty() ? kAgora : provider);
        // A URL that would carry the token in the clear to another host counts as absent.
        config.liveKitUrl = usableLiveKitUrl(data, {u"livekit_server_url"_s, u"server_url"_s});
        // The new configuration is built aside and stored in one assignment, so an exception while
        // reading the reply cannot leave a mix of old and new fields.
        m_config = config;
        zuvaro::debugPrint(u"[CallService] Enabled: "_s + (config.enabled ? u"true"_s : u"false"_s) +
                           u", provider="_s + config.provider + u", AppId: "_s +
                           maskedAppId(config.agoraAppId) + u", LiveKit="_s +
                           (config.liveKitUrl ? u"true"_s : u"false"_s));
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] Load config error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

// The argument may be in any spelling, since it is normalised here. LiveKit needs a server URL;
// every other provider name is judged by the Agora app id. The enabled flag is not part of the
// answer, so callers test it separately.
bool CallService::hasRtcConfig(const QString& provider) const {
    if (rtc::normalizeRtcProvider(provider) == kLiveKit)
        return m_config.liveKitUrl && !m_config.liveKitUrl->isEmpty();
    return m_config.agoraAppId && !m_config.agoraAppId->isEmpty();
}

// The provider is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<void> CallService::loadConfigIfNeeded(QString provider) {
    const QString normalized = rtc::normalizeRtcProvider(provider);
    // The cached configuration is enough only when calls are enabled and this provider has its
    // settings. While calls are disabled each use asks the server again, so enabling them there
    // takes effect without a restart.
    if (m_config.enabled && hasRtcConfig(normalized))
        co_return;
    co_await loadConfig();
}

// No value means that calls can be made. The check uses the configured default provider, not the
// provider of a call that is already held.
std::optional<QString> CallService::callUnavailableReason() const {
    if (m_config.enabled && hasRtcConfig(m_config.provider))
        return std::nullopt;
    return mediaServiceUnavailableText();
}

// The app:: prefix is required: inside the class the plain name finds this member and hides the
// free function. The configured provider is handed over as the last resort.
QString CallService::providerFromData(const QJsonObject& data, const std::optional<QString>& fallback) const {
    return app::providerFromData(data, fallback, m_config.provider);
}

std::optional<QString> CallService::serverUrlFromData(const QJsonObject& data) const {
    return app::serverUrlFromData(data, m_config.liveKitUrl);
}

// ---- the Agora engine ---------------------------------------------------------------------

QCoro::Task<void> CallService::initEngine() {
    // A start that runs is waited for even though it has stored its engine already: that
    // engine is not initialised yet.
    if (m_engine && !m_engineStart.isRunning())
        co_return;
    // Callers that arrive during a start, such as a preload and an accepted call, share its
    // outcome, so a failure reaches each of them.
    co_await m_engineStart.run([this]() { return _doInitEngine(); });
}

// Creates and initialises one engine, then registers the event handler and enables audio. On
// success m_engine and m_engineEventHandler are both set. On failure this start's engine is taken
// out again, released in the background, and the error is rethrown to the caller.
QCoro::Task<void> CallService::_doInitEngine() {
    if (m_engine)
        co_return;
    if (!m_config.agoraAppId || m_config.agoraAppId->isEmpty())
        throw std::runtime_error("App ID not configured");
    std::shared_ptr<rtc::RtcEngine> engine = m_rtcFactory.createEngine();
    if (!engine)
        throw rtc::RtcException(u"media engine unavailable"_s, rtc::RtcErrorCode::notInitialized);
    // Stored before the first wait so that leaveChannel can find and take an engine that is still
    // starting. That is also why m_engine alone does not prove that the engine is ready.
    m_engine = engine;
    std::exception_ptr failure;
    try {
        rtc::RtcEngineContext context;
        // The dereference relies on the check above, and no wait lies between the two that could
        // let the configuration change.
        context.appId = *m_config.agoraAppId;
        context.channelProfile = rtc::ChannelProfile::communication;
        co_await whileAlive(this, engine->initialize(context));
        // A leave during the start took the engine: this start has nothing left to set up.
        if (m_engine != engine)
            throw std::runtime_error("engine released during its start");
        std::shared_ptr<rtc::RtcEngineEventHandler> handler = _makeAgoraEventHandler();
        // The service keeps the handler as well, because unregistering later needs the same
        // object.
        m_engineEventHandler = handler;
        engine->registerEventHandler(handler);
        co_await whileAlive(this, engine->enableAudio());
        // Every wait gives a leave the chance to take the engine, so ownership is checked again
        // after enabling audio. Without this the start would report success with no engine in
        // m_engine.
        if (m_engine != engine)
            throw std::runtime_error("engine released during its start");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A failed start leaves no engine, so the next one starts afresh.
    if (m_engine == engine) {
        // The handler is still null when initialize itself failed, since it is made only after
        // that step.
        if (m_engineEventHandler)
            engine->unregisterEventHandler(m_engineEventHandler);
        m_engine.reset();
        m_engineEventHandler.reset();
        // Released without waiting, so the caller gets the error at once. If a leave took the
        // engine instead, this block is skipped and leaveChannel does the release, which keeps it
        // from happening twice.
        fireAndForget(releaseAbandonedEngine(engine));
    }
    std::rethrow_exception(failure);
}

// Makes one attempt through initEngine. On failure it clears both engine fields and passes the
// same exception on, so the caller has to handle the error.
QCoro::Task<void> CallService::initEngineWithWebRetry() {
    try {
        co_await initEngine();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        m_engineEventHandler.reset();
        m_engine.reset();
        std::rethrow_exception(failure);
    }
}

std::shared_ptr<rtc::RtcEngineEventHandler> CallService::_makeAgoraEventHandler() {
    auto handler = std::make_shared<rtc::RtcEngineEventHandler>();
    // The callbacks hold a QPointer, not a bare this, because the engine can keep the handler
    // after the service is gone. The live test must come first in each callback: it covers both a
    // destroyed and a disposed service.
    const QPointer<CallService> self(this);
    const auto live = [self] { return self && !self->m_disposed; };
    handler->onJoinChannelSuccess = [live](const rtc::RtcConnection& connection, int elapsedMs) {
        if (!live())
            return;
        zuvaro::debugPrint(u"[Agora] Joined channel "_s + connection.channelId + u" uid="_s +
                           QString::number(connection.localUid) + u" elapsed="_s +
                           QString::number(elapsedMs));
    };
    handler->onError = [self, live](int code, const QString& message) {
        if (!live())
            return;
        zuvaro::debugPrintRedacted(u"[Agora] Error: "_s + QString::number(code) + u" "_s + message);
        // The error is always logged, but shown to the user only while there is a call. An error
        // that arrives in idle, for example from a preloaded engine, stays in the log.
        if (self->state().state != CallState::idle)
            self->_publishErrorMessage(message);
    };
    handler->onRemoteVideoStateChanged = [self, live](const rtc::RtcConnection&, qint64 remoteUid,
                                                      rtc::RemoteVideoState videoState) {
        if (!live())
            return;
        zuvaro::debugPrint(u"[Agora] Remote video state: uid="_s + QString::number(remoteUid) + u" state="_s +
                           rtc::remoteVideoStateName(videoState));
        const CallState phase = self->state().state;
        // Video state matters only while connecting or connected. A late event must not change the
        // flags of a call that is ringing, ending or already over.
        if (phase != CallState::connecting && phase != CallState::connected)
            return;
        CallServiceStateChanges changes;
        // Starting counts as on, so the remote picture can appear before the first frame is
        // decoded. All other states turn it off.
        changes.isRemoteVideoEnabled =
            videoState == rtc::RemoteVideoState::decoding || videoState == rtc::RemoteVideoState::starting;
        self->setState(self->state().copyWith(changes));
    };
    handler->onUserJoined = [self, live](const rtc::RtcConnection&, qint64 remoteUid) {
        if (!live())
            return;
        zuvaro::debugPrint(u"[Agora] User joined: "_s + QString::number(remoteUid));
        // The other side entering the channel is what makes an Agora call connected; the local
        // join success above is only logged.
        self->markCallConnected(u"agora_user_joined"_s, remoteUid);
    };
    handler->onUserOffline = [self, live](const rtc::RtcConnection&, qint64 remoteUid,
                                          rtc::UserOfflineReason) {
        if (!live())
            return;
        zuvaro::debugPrint(u"[Agora] User offline: "_s + QString::number(remoteUid));
        // The peer going offline ends the call only once it was connected. In any other state the
        // event is just logged, and the reason code plays no part.
        if (self->state().state == CallState::connected)
            self->_hangUp(u"remote_hangup"_s);
    };
    handler->onConnectionStateChanged =
        [self, live](const rtc::RtcConnection&, rtc::ConnectionState connectionState, const QString& reason) {
            if (!live())
                return;
            zuvaro::debugPrint(u"[Agora] Connection state: "_s + rtc::connectionStateName(connectionState) +
                               u" reason="_s + reason);
            const CallState phase = self->state().state;
            const bool lost = connectionState == rtc::ConnectionState::disconnected ||
                              connectionState == rtc::ConnectionState::failed;
            // Both lost states end the call, but only from connecting or connected, so the
            // disconnection that follows a normal hang-up does not trigger a second one.
            if (lost && (phase == CallState::connecting || phase == CallState::connected))
                self->_onAgoraConnectionLost();
        };
    handler->onTokenPrivilegeWillExpire = [live](const rtc::RtcConnection& connection, const QString&) {
        if (live())
            zuvaro::debugPrint(u"[Agora] Token will expire: channel="_s + connection.channelId);
    };
    handler->onRequestToken = [live](const rtc::RtcConnection& connection) {
        if (live())
            zuvaro::debugPrint(u"[Agora] Token requested: channel="_s + connection.channelId);
    };
    handler->onLeaveChannel = [live](const rtc::RtcConnection& connection) {
        if (live())
            zuvaro::debugPrint(u"[Agora] Left channel "_s + connection.channelId);
    };
    return handler;
}

void CallService::_onAgoraConnectionLost() {
    zuvaro::debugPrint(u"[Agora] Network disconnected during call, ending call"_s);
    _hangUp(u"network_error"_s);
}

// Needs an engine that initEngine has started and throws notInitialized without one. The strings
// are taken by value so that they outlive the wait on the join.
QCoro::Task<void> CallService::joinAgoraChannel(CallType callType, QString channelName, QString token,
                                                qint64 agoraUid) {
    // The local copy keeps the engine alive during the join even if leaveChannel empties m_engine
    // meanwhile.
    const std::shared_ptr<rtc::RtcEngine> engine = m_engine;
    if (!engine)
        throw rtc::RtcException(u"engine not initialized"_s, rtc::RtcErrorCode::notInitialized);
    const bool video = callType == CallType::video;
    rtc::ChannelMediaOptions options;
    // Camera publishing and video subscription are switched on for video calls only; an audio call
    // leaves both options at their defaults. Microphone and remote audio are on for both types.
    if (video) {
        options.publishCameraTrack = true;
        options.autoSubscribeVideo = true;
    }
    options.publishMicrophoneTrack = true;
    options.autoSubscribeAudio = true;
    options.clientRole = rtc::ClientRole::broadcaster;
    // Uid 0 asks Agora to assign one, so a missing or negative uid becomes 0: -5 is sent as 0,
    // while 42 is sent as 42.
    co_await whileAlive(this, engine->joinChannel(token, channelName, agoraUid >= 1 ? agoraUid : 0, options));
    // The loudspeaker route: the desktop's output device is the system's choice, so applying
    // it changes nothing here.
}

// ---- the LiveKit room ---------------------------------------------------------------------

bool CallService::_isLiveKitCall() const {
    // The held call decides, not m_config.provider: a configuration loaded during a call must not
    // switch its views and toggles to the other engine.
    return state().callInfo && state().callInfo->rtcProvider == kLiveKit;
}

// Returns the first unmuted publication that really holds a local video track. The cast gives null
// for an absent track or one of another kind, and the search then goes on. Null is returned when
// there is no room or no match.
std::shared_ptr<rtc::LocalVideoTrack> CallService::_firstLocalVideoTrack() const {
    if (!m_room)
        return nullptr;
    for (const rtc::TrackPublication& publication : m_room->localVideoTrackPublications()) {
        if (publication.muted)
            continue;
        if (auto track = std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication.track))
            return track;
    }
    return nullptr;
}

QCoro::Task<void> CallService::joinLiveKitRoom(CallType callType, QString serverUrl, QString token) {
    // The earlier room is left completely before a new one is made, so two rooms never publish the
    // microphone side by side from here.
    co_await whileAlive(this, _disconnectLiveKitRoom());
    // Checked before the media layer sees the URL: the token goes nowhere in the clear but to
    // this machine.
    if (!isUsableLiveKitUrl(serverUrl))
        throw rtc::RtcException(u"LiveKit server URL is empty"_s, rtc::RtcErrorCode::invalidArgument);
    const std::shared_ptr<rtc::RtcRoom> room = m_rtcFactory.createRoom();
    if (!room)
        throw rtc::RtcException(u"media room unavailable"_s, rtc::RtcErrorCode::notInitialized);
    const std::shared_ptr<rtc::RtcRoomListener> listener = room->createListener();
    // Room and listener are stored and the events subscribed before connect is called. A leave can
    // then take the room in mid-join, and events sent during the connect are not missed.
    m_room = room;
    m_roomListener = listener;
    m_localVideoTrack.reset();
    m_remoteVideoTrack.reset();
    m_remoteIdentity.reset();
    if (listener)
        _subscribeLiveKitEvents(*listener);

    std::exception_ptr failure;
    try {
        // A leave that began while a step waited took the room: nothing of this join goes on.
        const auto stillJoining = [this, &room] {
            if (m_room != room || m_disposed)
                throw rtc::RtcException(u"room left during the join"_s);
        };
        // The library reports a connect that fails as a disconnection too, before the connect
        // itself fails: that failure goes the join's own way alone.
        m_roomConnecting = true;
        // The flag has to be lowered on both paths. Left at true, it would make
        // _onLiveKitDisconnected ignore every later loss of the connection.
        try {
            co_await whileAlive(this, room->connect(serverUrl, token));
        } catch (...) {
            m_roomConnecting = false;
            throw;
        }
        m_roomConnecting = false;
        stillJoining();
        // A user who muted before the room was ready stays muted: the microphone is not switched
        // on at all, instead of being opened and then closed.
        if (!state().isMuted) {
            co_await whileAlive(this, room->setMicrophoneEnabled(true));
            stillJoining();
        }
        const bool video = callType == CallType::video;
        // The camera needs both a video call and the current toggle, which the user may have
        // switched off while the call was still connecting.
        const bool camera = video && state().isVideoEnabled;
        if (!camera) {
            co_await whileAlive(this, room->setCameraEnabled(false));
            stillJoining();
            m_localVideoTrack.reset();
        } else {
            const std::optional<rtc::TrackPublication> publication =
                co_await whileAlive(this, room->setCameraEnabled(true));
            stillJoining();
            std::shared_ptr<rtc::LocalVideoTrack> track =
                publication ? std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication->track) : nullptr;
            // The publication returned may carry no usable track, so the room's own list is
            // searched as a second source.
            m_localVideoTrack = track ? track : _firstLocalVideoTrack();
        }
        // A peer who was in the room before this join may already have tracks, so the present
        // participants are read once here instead of waiting for an event.
        _syncLiveKitRemoteTracks();
        // A video call whose camera stayed off keeps saying so.
        CallServiceStateChanges changes;
        changes.isVideoEnabled = camera;
        setState(state().copyWith(changes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The cleanup stands outside the catch block because C++ does not allow co_await inside a
    // handler. It runs only if the room is still this join's own; otherwise a leave or a newer
    // join has taken over.
    if (m_room == room)
        co_await whileAlive(this, _disconnectLiveKitRoom());
    std::rethrow_exception(failure);
}

void CallService::_subscribeLiveKitEvents(rtc::RtcRoomListener& listener) {
    // Each reaction acts only for the room's current listener: one taken out by a teardown is
    // heard no more, whatever it still sends.
    rtc::RtcRoomListener* const source = &listener;
    // The pointer is only compared with the current listener and not dereferenced in this test, so
    // an outdated reaction can find out that it is outdated.
    const auto current = [this, source] { return !m_disposed && m_roomListener.get() == source; };
    // Passing this as the context object ties each connection to the service's lifetime, and lets
    // _disconnectLiveKitRoom cut them all with one disconnect call.
    connect(source, &rtc::RtcRoomListener::trackSubscribed, this,
            [this, current](const rtc::TrackSubscribedEvent& event) {
                if (current())
                    _onLiveKitTrackSubscribed(event);
            });
    connect(source, &rtc::RtcRoomListener::trackUnsubscribed, this,
            [this, current](const rtc::TrackUnsubscribedEvent& event) {
                if (current())
                    _onLiveKitTrackUnsubscribed(event);
            });
    connect(source, &rtc::RtcRoomListener::participantDisconnected, this,
            [this, current](const QString& identity) {
                if (current())
                    _onLiveKitParticipantDisconnected(identity);
            });
    // Reconnecting and reconnected are logged and change no state: the call stays up while the
    // library tries to recover, and only disconnected ends it.
    connect(source, &rtc::RtcRoomListener::reconnecting, this, [current] {
        if (current())
            zuvaro::debugPrint(u"[LiveKit] Room reconnecting"_s);
    });
    connect(source, &rtc::RtcRoomListener::reconnected, this, [current] {
        if (current())
            zuvaro::debugPrint(u"[LiveKit] Room reconnected"_s);
    });
    connect(source, &rtc::RtcRoomListener::disconnected, this, [this, current](const QString& reason) {
        if (current())
            _onLiveKitDisconnected(reason);
    });
}

// Any remote audio or video track proves that the peer is there and marks the call connected. The
// video track is stored first, because _markLiveKitRemoteActive looks at m_remoteVideoTrack. An
// event without a track does nothing.
void CallService::_onLiveKitTrackSubscribed(const rtc::TrackSubscribedEvent& event) {
    if (auto video = std::dynamic_pointer_cast<rtc::RemoteVideoTrack>(event.track)) {
        m_remoteVideoTrack = video;
        _markLiveKitRemoteActive(event.participantIdentity, true);
    } else if (event.track && event.track->kind() == rtc::TrackKind::audio) {
        _markLiveKitRemoteActive(event.participantIdentity, false);
    }
}

void CallService::_onLiveKitTrackUnsubscribed(const rtc::TrackUnsubscribedEvent& event) {
    // The event may come without its track object, in which case the publication still tells the
    // kind.
    const bool isVideo = event.track ? event.track->kind() == rtc::TrackKind::video
                                     : event.publication.kind == rtc::TrackKind::video;
    if (!isVideo)
        return;
    // When the peer is known, another participant's video going away must not blank the peer's
    // picture.
    if (m_remoteIdentity && event.participantIdentity != *m_remoteIdentity)
        return;
    m_remoteVideoTrack.reset();
    if (state().callInfo && state().callInfo->isVideo()) {
        CallServiceStateChanges changes;
        changes.isRemoteVideoEnabled = false;
        setState(state().copyWith(changes));
    }
}

void CallService::_onLiveKitParticipantDisconnected(const QString& identity) {
    // Identities stay out of the log: only whether it was the peer.
    const bool peer = m_remoteIdentity && identity == *m_remoteIdentity;
    zuvaro::debugPrint(u"[LiveKit] Participant disconnected: "_s +
                       (peer ? u"peer"_s : u"other participant"_s));
    // A one-to-one call ends when the peer leaves, not when someone else in the room does.
    if (!peer || m_disposed || m_ending || m_cancelling || !isCallActive(state().state))
        return;
    _hangUp(u"remote_hangup"_s);
}

void CallService::_onLiveKitDisconnected(const QString& reason) {
    zuvaro::debugPrintRedacted(u"[LiveKit] Room disconnected: "_s + reason);
    // A disconnection counts as a network error only if nobody here caused it: ending, cancelling
    // and a connect still under way each handle their own outcome.
    if (m_disposed || m_ending || m_cancelling || m_roomConnecting || !isCallActive(state().state))
        return;
    _hangUp(u"network_error"_s);
}

void CallService::_syncLiveKitRemoteTracks() {
    if (!m_room)
        return;
    const QList<rtc::RemoteParticipant> participants = m_room->remoteParticipants();
    if (participants.isEmpty())
        return;
    // Only the first participant is taken, as the call is one-to-one.
    const rtc::RemoteParticipant& first = participants.first();
    for (const rtc::TrackPublication& publication : first.videoTrackPublications) {
        if (auto track = std::dynamic_pointer_cast<rtc::RemoteVideoTrack>(publication.track)) {
            m_remoteVideoTrack = track;
            _markLiveKitRemoteActive(first.identity, true);
            return;
        }
    }
    // A participant without a usable video track still counts as present, so the call becomes
    // connected with audio alone.
    _markLiveKitRemoteActive(first.identity, false);
}

// Makes the call connected and records the peer. It runs for each track that arrives, so it must
// be repeatable: values already held are kept, and the one-time work is done only on the first
// change to connected.
void CallService::_markLiveKitRemoteActive(const QString& identity, bool hasVideo) {
    if (m_disposed || !state().callInfo)
        return;
    // Read before setState below, which would otherwise hide whether the call was already
    // connected.
    const CallState before = state().state;
    m_remoteIdentity = identity;
    m_connectionTimeout->stop();
    const CallInfo& held = *state().callInfo;
    CallInfoChanges infoChanges;
    infoChanges.remoteIdentity = identity;
    // A uid the call already has wins over the number derived from the identity, so it does not
    // change in mid-call.
    infoChanges.remoteUid = held.remoteUid.value_or(identityNumber(identity));
    // The first connect time is kept. If audio arrives at 12:00:00 and video at 12:00:05, the call
    // still counts from 12:00:00.
    infoChanges.connectTime = held.connectTime.value_or(Clock::current().now());
    // A full copy is made before setState, because held refers into the state that is about to be
    // replaced. The copy also supplies the call id for the heartbeat below.
    const CallInfo info = held.copyWith(infoChanges);
    CallServiceStateChanges changes;
    changes.state = CallState::connected;
    changes.callInfo = info;
    // An audio track does not hide a video track that is still held.
    changes.isRemoteVideoEnabled = info.isVideo() ? hasVideo || m_remoteVideoTrack != nullptr : true;
    setState(state().copyWith(changes));
    zuvaro::debugPrint(u"[LiveKit] Remote participant active video="_s + (hasVideo ? u"true"_s : u"false"_s));
    // A second track from the peer stops here; going on would repeat the connected callback and
    // restart the heartbeat.
    if (before == CallState::connected)
        return;
    if (m_onCallConnected)
        m_onCallConnected();
    _startCallHeartbeatTimer(info.callId);
}

QCoro::Task<void> CallService::_setLiveKitCameraEnabled(bool enabled) {
    const std::shared_ptr<rtc::RtcRoom> room = m_room;
    if (!room || !room->hasLocalParticipant())
        co_return;
    // The stored track is dropped before the wait, so it is not held while the camera is being
    // switched off.
    if (!enabled)
        m_localVideoTrack.reset();
    try {
        const std::optional<rtc::TrackPublication> publication =
            co_await whileAlive(this, room->setCameraEnabled(enabled));
        // Switching off needs nothing more, as toggleVideo has set the flag already. After a
        // switch-on, a room that was left or replaced during the wait must not hand its track to
        // the next call.
        if (m_room != room || m_disposed || !enabled)
            co_return;
        std::shared_ptr<rtc::LocalVideoTrack> track =
            publication ? std::dynamic_pointer_cast<rtc::LocalVideoTrack>(publication->track) : nullptr;
        m_localVideoTrack = track ? track : _firstLocalVideoTrack();
        CallServiceStateChanges changes;
        changes.isVideoEnabled = true;
        setState(state().copyWith(changes));
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] Camera switch error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> CallService::_setLiveKitMicrophoneEnabled(bool enabled) {
    const std::shared_ptr<rtc::RtcRoom> room = m_room;
    if (!room || !room->hasLocalParticipant())
        co_return;
    co_await loggedMediaStep(room->setMicrophoneEnabled(enabled), u"Microphone switch"_s);
}

// ---- teardown -----------------------------------------------------------------------------

QCoro::Task<void> CallService::leaveChannel() {
    _stopCallHeartbeatTimer();
    m_outgoingTimeout->stop();
    m_connectionTimeout->stop();
    // Taken out before the first wait: a call that starts meanwhile never touches them.
    const std::shared_ptr<rtc::RtcEngine> engine = std::exchange(m_engine, nullptr);
    const std::shared_ptr<rtc::RtcEngineEventHandler> handler = std::exchange(m_engineEventHandler, nullptr);
    // The waits below are not bound to the service's lifetime, so the teardown can outlast it.
    // After the first one only locals and this guarded pointer may be used.
    const QPointer<CallService> self(this);
    co_await _disconnectLiveKitRoom();
    if (engine) {
        try {
            // The handler goes first, so the events caused by leaving are not taken for a lost
            // connection or a remote hang-up.
            if (handler)
                engine->unregisterEventHandler(handler);
            co_await engine->leaveChannel();
            co_await engine->stopPreview();
            co_await engine->release();
        } catch (...) {
            zuvaro::debugPrintRedacted(u"[CallService] Leave channel error: "_s +
                                       exceptionText(std::current_exception()));
        }
    }
    if (self)
        self->m_keepAwake.release(kKeepAwakeHolder);
}

QCoro::Task<void> CallService::_disconnectLiveKitRoom() {
    // The listener, the room and what belongs to them are taken out together, before the
    // first wait: a room joined meanwhile is not this one.
    const std::shared_ptr<rtc::RtcRoomListener> listener = std::exchange(m_roomListener, nullptr);
    const std::shared_ptr<rtc::RtcRoom> room = std::exchange(m_room, nullptr);
    m_localVideoTrack.reset();
    m_remoteVideoTrack.reset();
    m_remoteIdentity.reset();
    if (listener) {
        // The signals are cut before the room is closed, so its own disconnection does not come
        // back as a network error.
        QObject::disconnect(listener.get(), nullptr, this, nullptr);
        // Each step has its own try block, so a listener that fails to dispose does not keep the
        // room from being disconnected and disposed.
        try {
            co_await listener->dispose();
        } catch (...) {
            zuvaro::debugPrintRedacted(u"[LiveKit] listener dispose error: "_s +
                                       exceptionText(std::current_exception()));
        }
    }
    if (!room)
        co_return;
    try {
        co_await room->disconnect();
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[LiveKit] disconnect error: "_s +
                                   exceptionText(std::current_exception()));
    }
    // Disposed even when the disconnect failed: the session's page goes with it.
    try {
        co_await room->dispose();
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[LiveKit] disconnect error: "_s +
                                   exceptionText(std::current_exception()));
    }
}

// ---- incoming-call preload ----------------------------------------------------------------

void CallService::_preloadForIncoming() {
    fireAndForget(_runPreload());
}

QCoro::Task<void> CallService::_runPreload() {
    // One preload at a time: a second request during the wait returns at once. The flag is lowered
    // at the end after success and after a caught error alike.
    if (m_preloading)
        co_return;
    m_preloading = true;
    zuvaro::debugPrint(u"[CallService] Preloading for incoming call..."_s);
    try {
        // The incoming call's own provider is used if there is one, otherwise the configured
        // default. It is fixed before the load, so a new default in the reply does not change what
        // this preload is for.
        const QString provider =
            rtc::normalizeRtcProvider(state().callInfo ? state().callInfo->rtcProvider : m_config.provider);
        co_await whileAlive(this, loadConfigIfNeeded(provider));
        // Everything is checked again after the wait. Only Agora has an engine to start early; for
        // LiveKit the preload ends with the configuration, since its room needs the call's URL and
        // token.
        if (!m_disposed && m_config.enabled && provider == kAgora && hasRtcConfig(kAgora) && !m_engine) {
            zuvaro::debugPrint(u"[CallService] Pre-initializing engine..."_s);
            co_await whileAlive(this, initEngine());
            zuvaro::debugPrint(u"[CallService] Engine pre-initialized"_s);
        }
    } catch (...) {
        zuvaro::debugPrintRedacted(u"[CallService] Preload error (non-fatal): "_s +
                                   exceptionText(std::current_exception()));
    }
    m_preloading = false;
}

// ---- views --------------------------------------------------------------------------------

QWidget* CallService::getLocalView(QWidget* parent) const {
    if (_isLiveKitCall()) {
        // The stored track is preferred, and the room is searched only when there is none. With
        // nothing to show, the caller gets an empty widget owned by the given parent.
        const std::shared_ptr<rtc::LocalVideoTrack> track =
            m_localVideoTrack ? m_localVideoTrack : _firstLocalVideoTrack();
        if (track && m_room)
            return m_room->createTrackView(track, parent);
        return new QWidget(parent);
    }
    if (m_engine)
        return m_engine->createLocalView(parent);
    return new QWidget(parent);
}

QWidget* CallService::getRemoteView(QWidget* parent) const {
    if (_isLiveKitCall()) {
        if (m_remoteVideoTrack && m_room)
            return m_room->createTrackView(m_remoteVideoTrack, parent);
        return new QWidget(parent);
    }
    const std::optional<CallInfo>& info = state().callInfo;
    // Agora needs the peer's uid to draw the picture, so until the uid is known an empty widget is
    // shown.
    if (m_engine && info && info->remoteUid)
        return m_engine->createRemoteView(*info->remoteUid, info->channelName, parent);
    return new QWidget(parent);
}

// ---- toggles ------------------------------------------------------------------------------

void CallService::toggleMute() {
    if (m_disposed)
        return;
    const bool muted = !state().isMuted;
    if (_isLiveKitCall()) {
        // The parameter means enabled, hence the negation: muting passes false.
        if (m_room && m_room->hasLocalParticipant())
            fireAndForget(_setLiveKitMicrophoneEnabled(!muted));
    } else if (m_engine) {
        fireAndForget(loggedMediaStep(m_engine->muteLocalAudioStream(muted), u"Mute"_s));
    }
    // The flag changes at once, without waiting for the media step and even when no media exists
    // yet. joinLiveKitRoom reads it later, so a mute pressed while connecting still holds.
    CallServiceStateChanges changes;
    changes.isMuted = muted;
    setState(state().copyWith(changes));
}

void CallService::toggleVideo() {
    if (m_disposed || !state().callInfo || !state().callInfo->isVideo())
        return;
    const bool enabled = !state().isVideoEnabled;
    if (_isLiveKitCall()) {
        fireAndForget(_setLiveKitCameraEnabled(enabled));
    } else if (const std::shared_ptr<rtc::RtcEngine> engine = m_engine) {
        // The video module is enabled before the preview starts, and the preview stops before the
        // module is disabled, as the preview depends on it. The steps are started in this order
        // but not awaited.
        if (enabled) {
            fireAndForget(loggedMediaStep(engine->enableVideo(), u"Enable video"_s));
            fireAndForget(loggedMediaStep(engine->startPreview(), u"startPreview"_s));
        } else {
            fireAndForget(loggedMediaStep(engine->stopPreview(), u"stopPreview"_s));
            fireAndForget(loggedMediaStep(engine->disableVideo(), u"Disable video"_s));
        }
        // Agora takes a mute flag, the opposite of enabled: turning the camera on passes false and
        // so publishes the picture again.
        fireAndForget(loggedMediaStep(engine->muteLocalVideoStream(!enabled), u"Mute video"_s));
    }
    CallServiceStateChanges changes;
    changes.isVideoEnabled = enabled;
    setState(state().copyWith(changes));
}

void CallService::toggleMinimize() {
    CallServiceStateChanges changes;
    changes.isMinimized = !state().isMinimized;
    setState(state().copyWith(changes));
}

}  // namespace zuvaro::app
