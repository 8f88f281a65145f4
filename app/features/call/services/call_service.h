#pragma once

#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/call/services/call_models.h"
#include "framework/single_flight.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QWidget;

namespace zuvaro {
class ClockTimer;
class Completion;
}  // namespace zuvaro

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::rtc {
class LocalVideoTrack;
class RemoteVideoTrack;
class RtcEngine;
class RtcFactory;
class RtcRoom;
class RtcRoomListener;
struct RtcEngineEventHandler;
struct TrackSubscribedEvent;
struct TrackUnsubscribedEvent;
}  // namespace zuvaro::rtc

namespace zuvaro::app {

class CallSetup;
class DesktopNotificationService;
class KeepAwake;
class WebSocketService;

// The call configuration of GET "/call/config" as the controller holds it.
struct CallMediaConfig {
    bool enabled = false;
    std::optional<QString> agoraAppId;
    // Normalised: "agora" or "livekit".
    QString provider = QStringLiteral("agora");
    // Never the empty text, and only a usable URL (isUsableLiveKitUrl).
    std::optional<QString> liveKitUrl;

    friend bool operator==(const CallMediaConfig&, const CallMediaConfig&) = default;
};

// The call controller: the one call of this client through idle, outgoing, incoming,
// connecting and connected. The realtime call frames, the user's ending of a call, the
// time-outs, the server's view of the call and the heartbeat move it; every ending goes
// through one local finish that tells the ended callback, resets the snapshot and leaves the
// media. The root view rings through the incoming-call callback; the call view sets the
// connected and ended callbacks. UI thread only; timers run on the framework clock.
class CallService : public Notifier<CallServiceState> {
    Q_OBJECT

public:
    using IncomingCallCallback = std::function<void(const CallInfo& info)>;
    using ConnectedCallback = std::function<void()>;
    using EndedCallback = std::function<void(const QString& reason)>;

    static constexpr std::chrono::seconds kOutgoingTimeout{90};
    static constexpr std::chrono::seconds kIncomingTimeout{30};
    static constexpr std::chrono::seconds kConnectionTimeout{20};
    static constexpr std::chrono::seconds kHeartbeatInterval{30};
    static constexpr std::chrono::seconds kLocalCleanupWait{2};
    // The call's hold on the screen: taken when a call is placed or answered, let go at every
    // reset and media leave.
    static const QString kKeepAwakeHolder;

    CallService(api::ApiClient& client, WebSocketService& webSocket,
                DesktopNotificationService& notifications, KeepAwake& keepAwake, rtc::RtcFactory& rtcFactory,
                QObject* parent = nullptr);
    // Disposes, without publishing to the watchers: they may be going too.
    ~CallService() override;

    // The last writer wins; dispose() clears all three.
    void setIncomingCallCallback(IncomingCallCallback callback) { m_onIncomingCall = std::move(callback); }
    void setConnectedCallback(ConnectedCallback callback) { m_onCallConnected = std::move(callback); }
    void setEndedCallback(EndedCallback callback) { m_onCallEnded = std::move(callback); }

    // A call offered by an "incoming_call" frame or a tapped call notification: turned away
    // when another call is held ("busy"), invalid or from a blocked caller ("blocked"); else
    // it rings. Completes when it rings or was turned away.
    QCoro::Task<void> handleIncomingCall(QJsonObject payload);
    // Declines the ringing call; the server is told without waiting.
    QCoro::Task<void> rejectCall(QString reason = QStringLiteral("decline"));
    // Hangs up in any active phase; the server is told without waiting.
    QCoro::Task<void> endCall(QString reason = QStringLiteral("hangup"));
    // Withdraws the outgoing call; the server is told without waiting.
    QCoro::Task<void> cancelCall();

    // Places a voice or video call to the peer: true once the server created it, the outgoing
    // phase is published and the media are joined; on false `errorMessage` says why (nothing
    // when the controller is disposed). Virtual for the views' tests.
    virtual QCoro::Task<bool> startCall(std::optional<QString> peerAvatar, QString peerName,
                                        QString peerUserId, CallType callType);
    // Answers the ringing call: connecting at once, true once the server accepted it and the
    // media are joined (Agora) or the room is connected (LiveKit). A second call while one
    // runs answers false and changes nothing.
    virtual QCoro::Task<bool> acceptCall();

    // The frame handlers' work, for frames of the current call (or without an id).
    void handleCallAccepted(const std::optional<QJsonObject>& data);
    void handleCallRejected(const QString& reason, const std::optional<QJsonObject>& data);
    void handleCallCancelled(const std::optional<QJsonObject>& data);

    // Marks the held call connected (outgoing, connecting or connected): the first time it
    // calls the connected callback and starts the heartbeat; `connectTime` is kept once set.
    void markCallConnected(const QString& source, std::optional<qint64> remoteUid = std::nullopt);

    // The steps that placing and answering share: publish the new outgoing call; answer the
    // ringing call (publish connecting); arm the outgoing and connection time-outs.
    void enterOutgoing(const CallInfo& info);
    void enterConnecting();
    void startOutgoingTimeout(std::optional<qint64> callId);
    void startConnectionTimeout();

    // The desktop has no system incoming-call display to restore from.
    QCoro::Task<bool> restoreIncomingCallFromSystem();
    // Reconciles the held call with GET "/call/active": a local call the server no longer
    // has is finished; a server call this client does not hold is released when asked to,
    // or withdrawn when it is this user's own unanswered call older than 15 s. Logged, never
    // thrown.
    QCoro::Task<void> syncActiveCallStateWithServer(bool releaseServerWhenLocalIdle = false);

    // ---- media -------------------------------------------------------------------------
    // The call configuration: GET "/call/config" with code 0 and data replaces it (logged with
    // the app id masked); any other answer keeps the one held.
    QCoro::Task<void> loadConfig();
    const CallMediaConfig& mediaConfig() const { return m_config; }
    // For "livekit" a LiveKit URL is configured, for anything else an Agora app id.
    bool hasRtcConfig(const QString& provider) const;
    // Reloads the configuration unless calls are enabled and it covers `provider`.
    QCoro::Task<void> loadConfigIfNeeded(QString provider);
    // The media-unavailable text while calls are off or the configured provider lacks its
    // configuration; nothing otherwise.
    std::optional<QString> callUnavailableReason() const;
    // A reply's provider and LiveKit URL, with the configuration as fallback.
    QString providerFromData(const QJsonObject& data,
                             const std::optional<QString>& fallback = std::nullopt) const;
    std::optional<QString> serverUrlFromData(const QJsonObject& data) const;

    // The one Agora engine start that every caller shares while it runs; a failed start
    // leaves no engine and passes its failure on.
    QCoro::Task<void> initEngine();
    QCoro::Task<void> initEngineWithWebRetry();
    // Joins the Agora channel with the call kind's media options; the uid when it is 1 or
    // more, else 0 (the library picks one).
    QCoro::Task<void> joinAgoraChannel(CallType callType, QString channelName, QString token,
                                       qint64 agoraUid);
    // Joins the LiveKit room: the microphone unless muted, the camera as the kind and the
    // snapshot say, a peer already there adopted. A failure disconnects the room and is passed on.
    QCoro::Task<void> joinLiveKitRoom(CallType callType, QString serverUrl, QString token);
    // Tears the call's media down: timers, the room, then the engine taken out before the
    // first wait; failures are logged.
    QCoro::Task<void> leaveChannel();
    // Waits up to 2 s for the teardown of the last call.
    QCoro::Task<void> waitForLocalCleanup();

    // The media controls and views of the call view.
    void toggleMute();
    void toggleVideo();
    void toggleMinimize();
    // Views owned by `parent`; an empty widget while no media is held.
    QWidget* getLocalView(QWidget* parent = nullptr) const;
    QWidget* getRemoteView(QWidget* parent = nullptr) const;

    // Ends an active call with "service_disposed", then stops every handler, timer and
    // callback; nothing of the controller acts afterwards. The second call does nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    friend class CallSetup;

    // Realtime frames.
    void _registerHandlers();
    void _unregisterHandlers();
    void _onIncomingCallFrame(const QJsonObject& frame);
    void _onCallEndedFrame(const QJsonObject& frame);
    bool _matchesCurrentCall(const std::optional<QJsonObject>& data, const QString& frameType) const;
    // An ending frame for a call whose block check still runs: that call is not to ring.
    void _noteEndedWhileChecking(const std::optional<QJsonObject>& data);

    // Ringing.
    QCoro::Task<bool> _isBlockedByCurrentUser(QString userId);
    // While a call is held, an offered one is the same (ignored) or another (rejected
    // "busy"): true when it was turned away.
    QCoro::Task<bool> _turnAwayWhileBusy(std::optional<qint64> callId);
    void _publishCallPhase(CallState phase, const CallInfo& info);
    void _setIncomingCallState(const CallInfo& info);
    void _preloadForIncoming();
    QCoro::Task<void> _runPreload();

    // Ending.
    void _hangUp(const QString& reason);
    QCoro::Task<void> _rejectCallById(qint64 callId, QString reason);
    QCoro::Task<void> _endCallById(qint64 callId, QString reason);
    QCoro::Task<void> _cancelCallById(qint64 callId);
    void _finishCallLocally(const QString& reason);
    // Back to the initial snapshot, with `errorMessage` when a failure must stay readable.
    void _resetState(const std::optional<QString>& errorMessage = std::nullopt);
    // The media leave of the call that ends, as the pending cleanup the next call waits for.
    void _startLocalCleanup();
    QCoro::Task<void> _runLocalCleanup(std::shared_ptr<Completion> cleanup);
    void _publishErrorMessage(const QString& text);
    // Ends when the current call is reset, whatever ends it; the next call has a new one.
    std::shared_ptr<Completion> _callEnd() const { return m_callEnd; }
    // Waits for `step` of the current call, or until the call ends (thrown as an error).
    QCoro::Task<void> _untilCallEnds(QCoro::Task<void> step);

    // Media.
    QCoro::Task<void> _doInitEngine();
    std::shared_ptr<rtc::RtcEngineEventHandler> _makeAgoraEventHandler();
    void _onAgoraConnectionLost();
    QCoro::Task<void> _disconnectLiveKitRoom();
    void _subscribeLiveKitEvents(rtc::RtcRoomListener& listener);
    void _onLiveKitTrackSubscribed(const rtc::TrackSubscribedEvent& event);
    void _onLiveKitTrackUnsubscribed(const rtc::TrackUnsubscribedEvent& event);
    void _onLiveKitParticipantDisconnected(const QString& identity);
    void _onLiveKitDisconnected(const QString& reason);
    void _syncLiveKitRemoteTracks();
    void _markLiveKitRemoteActive(const QString& identity, bool hasVideo = false);
    QCoro::Task<void> _setLiveKitCameraEnabled(bool enabled);
    QCoro::Task<void> _setLiveKitMicrophoneEnabled(bool enabled);
    std::shared_ptr<rtc::LocalVideoTrack> _firstLocalVideoTrack() const;
    bool _isLiveKitCall() const;

    // Time-outs and heartbeat.
    void _onOutgoingTimeout();
    void _onIncomingTimeout();
    void _onConnectionTimeout();
    void _startIncomingTimeout(std::optional<qint64> callId);
    void _startCallHeartbeatTimer(std::optional<qint64> callId);
    void _stopCallHeartbeatTimer();
    void _onHeartbeatTick();
    QCoro::Task<void> _sendCallHeartbeat(qint64 callId);

    std::optional<qint64> _heldCallId() const;

    api::ApiClient& m_client;
    WebSocketService& m_webSocket;
    DesktopNotificationService& m_notifications;
    KeepAwake& m_keepAwake;

    ClockTimer* m_heartbeatTimer = nullptr;
    ClockTimer* m_outgoingTimeout = nullptr;
    ClockTimer* m_incomingTimeout = nullptr;
    ClockTimer* m_connectionTimeout = nullptr;
    // The call each timer was started for.
    std::optional<qint64> m_heartbeatCallId;
    std::optional<qint64> m_outgoingTimeoutCallId;
    std::optional<qint64> m_incomingTimeoutCallId;
    // The media teardown of the last finished call while it runs.
    std::shared_ptr<Completion> m_pendingCleanup;
    // Completed by the reset that ends the current call.
    std::shared_ptr<Completion> m_callEnd;
    // "/call/create" is in flight, and the ids of the "call_accepted" frames that came
    // meanwhile (a frame without an id counts for whichever call it creates).
    bool m_creatingCall = false;
    std::vector<std::optional<qint64>> m_earlyAccepted;
    // Offered calls whose block check runs, and those of them that ended meanwhile.
    std::multiset<qint64> m_checkingIncoming;
    std::set<qint64> m_endedWhileChecking;

    // From the call configuration; fallbacks of the call records.
    CallMediaConfig m_config;

    rtc::RtcFactory& m_rtcFactory;
    std::shared_ptr<rtc::RtcEngine> m_engine;
    std::shared_ptr<rtc::RtcEngineEventHandler> m_engineEventHandler;
    SingleFlight<void> m_engineStart;
    std::shared_ptr<rtc::RtcRoom> m_room;
    std::shared_ptr<rtc::RtcRoomListener> m_roomListener;
    std::shared_ptr<rtc::LocalVideoTrack> m_localVideoTrack;
    std::shared_ptr<rtc::RemoteVideoTrack> m_remoteVideoTrack;
    std::optional<QString> m_remoteIdentity;

    IncomingCallCallback m_onIncomingCall;
    ConnectedCallback m_onCallConnected;
    EndedCallback m_onCallEnded;

    // Guards against a second tap while the same action runs; cleared by the reset.
    bool m_accepting = false;
    bool m_ending = false;
    bool m_rejecting = false;
    bool m_cancelling = false;
    // The room's connect is running: a disconnection it reports is the connect's own failure.
    bool m_roomConnecting = false;
    bool m_preloading = false;
    bool m_disposed = false;

    std::vector<HandlerRegistration> m_handlerKeys;
    std::unique_ptr<CallSetup> m_setup;
};

// The app-wide controller, on the app's REST client and realtime connection: a new instance
// of either disposes the old controller and builds a new one.
extern const Provider<CallService> callServiceProvider;

}  // namespace zuvaro::app
