#pragma once

#include "app/core/services/api/api_response.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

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

class KeepAwake;
class MeetingService;
class MeetingSessionService;
class WebSocketService;

// The state of the meeting page of one group meeting, without widgets: it loads the meeting's
// detail, keeps the app-wide meeting session in step with it, follows the meeting's realtime
// frames, joins, leaves and ends the meeting, and holds the meeting's audio and video through
// the media layer (an engine for "agora", a room for "livekit"). The screen reads it and calls
// its operations; it reports what to show (messages, a confirmation, closing) through its
// signals and handlers. "Open" means not disposed: after dispose() nothing is shown and no
// reload starts. UI thread only; timers run on the app's clock.
//
// What the meeting screen wires to it:
//   - messageShown: the plain snack bar; changed: redraw from the getters.
//   - setConfirmHandler: yes-or-no questions (ending the meeting, handing the host role over).
//   - setChoiceHandler: the host's join-request dialog, with its three buttons ("Later",
//     "Decline", the filled "Approve"), shown one at a time (isJoinRequestDialogOpen(),
//     pendingJoinRequests() for the requests still waiting).
//   - setCloseHandler: closing the page's route after the user was removed.
//   - the media panel's buttons: toggleMuteAudio() (microphone), toggleMuteVideo() (camera,
//     video meetings only) and switchCamera() (the camera device); isLocalAudioMuted(),
//     isLocalVideoMuted(), isServerAudioMuted() and isServerVideoMuted() for their look. Each
//     does nothing unless the media are connected; a member's switch-on against the host's
//     order is refused with a message.
//   - the participant menu's host transfer: transferHost(participant), which asks first.
class MeetingPageController : public QObject {
    Q_OBJECT

public:
    // A yes-or-no question in a modal dialog: its title, text and two buttons.
    struct Confirmation {
        QString title;
        QString text;
        QString cancelText;
        QString confirmText;  // the filled button, which answers yes
    };
    // Answers the question; anything but a yes (dismissing too) answers no. Without a handler
    // every question answers no.
    using ConfirmHandler = std::function<QCoro::Task<bool>(Confirmation)>;
    // A question in a modal dialog with several buttons, in their order; the filled one is
    // marked. The handler answers the key of the button chosen, or empty when the dialog was
    // dismissed. Without a handler every question answers empty.
    struct ChoiceOption {
        QString key;
        QString text;
        bool filled;
    };
    struct Choice {
        QString title;
        QString text;
        QList<ChoiceOption> options;
    };
    using ChoiceHandler = std::function<QCoro::Task<QString>(Choice)>;
    // The keys of the join-request dialog's buttons.
    static QString laterKey();
    static QString declineKey();
    static QString approveKey();
    // Closes the page's route when it can and says whether it did.
    using CloseHandler = std::function<bool()>;

    // The pager of the video grid: first page 0, keeps its page.
    struct VideoPageController {
        int initialPage = 0;
        bool keepPage = true;
        bool disposed = false;
    };

    // The name of the page's hold on the screen (KeepAwake), one per meeting.
    static QString keepAwakeHolder(const QString& meetingId);

    MeetingPageController(ProviderContainer& container, QString meetingId, std::optional<QString> chatId,
                          std::optional<QString> name, QObject* parent = nullptr);
    // Runs the disposal step when dispose() has not.
    ~MeetingPageController() override;

    void setConfirmHandler(ConfirmHandler handler) { m_confirm = std::move(handler); }
    void setCloseHandler(CloseHandler handler) { m_close = std::move(handler); }
    void setChoiceHandler(ChoiceHandler handler) { m_choose = std::move(handler); }

    // The start-up step: the services and the user's id taken once, the realtime handlers
    // registered and a loading detail load started. Once only.
    void start();
    // The disposal step: the session cleared when it is this meeting's and not minimised, the
    // handlers removed, the reconnect cancelled and the media teardown started. Once only.
    void dispose();
    bool isOpen() const { return m_started && !m_disposed; }

    // ---- the page's operations ------------------------------------------------------------
    QCoro::Task<void> loadMeetingDetail(bool silent = false);
    QCoro::Task<void> joinMeeting();
    QCoro::Task<void> leaveMeeting();
    QCoro::Task<void> endMeeting();
    // Tears the media down, as closing or minimising the page does.
    QCoro::Task<void> teardownRtc(bool disableAutoReconnect = true);

    // ---- the media panel's buttons and the host's participant menu --------------------------
    // The microphone on or off; never fails to the caller (a media error is only logged).
    QCoro::Task<void> toggleMuteAudio();
    // The camera on or off, in a video meeting.
    QCoro::Task<void> toggleMuteVideo();
    // The next camera device, in a video meeting.
    QCoro::Task<void> switchCamera();
    // Hands the host role to `participant` once the user confirms; no busy flag.
    QCoro::Task<void> transferHost(MeetingParticipant participant);

    // ---- what the screen reads --------------------------------------------------------------
    const QString& meetingId() const { return m_meetingId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<MeetingDetail>& detail() const { return _detail; }
    bool isLoading() const { return _loading; }
    bool isActionBusy() const { return _actionBusy; }
    const std::optional<QString>& loadError() const { return _loadError; }
    const QString& currentUserId() const { return _currentUserId; }
    QStringList wsHandlerIds() const;
    bool isCurrentUserHost() const { return _isCurrentUserHost(); }
    std::optional<MeetingParticipant> myParticipant() const;

    const std::shared_ptr<rtc::RtcEngine>& rtcEngine() const { return _rtcEngine; }
    const std::shared_ptr<rtc::RtcRoom>& liveKitRoom() const { return _liveKitRoom; }
    const QSet<qint64>& remoteUids() const { return _remoteUids; }
    const std::shared_ptr<rtc::LocalVideoTrack>& liveKitLocalVideoTrack() const {
        return _liveKitLocalVideoTrack;
    }
    const QSet<QString>& liveKitRemoteIdentities() const { return _liveKitRemoteIdentities; }
    const std::map<QString, std::shared_ptr<rtc::RemoteVideoTrack>>& liveKitRemoteVideoTracks() const {
        return _liveKitRemoteVideoTracks;
    }
    const QString& rtcChannelName() const { return _rtcChannelName; }
    const QString& rtcMeetingType() const { return _rtcMeetingType; }
    const QString& rtcProvider() const { return _rtcProvider; }
    bool isRtcJoining() const { return _rtcJoining; }
    bool isRtcJoined() const { return _rtcJoined; }
    bool isRtcJoinInFlight() const { return _rtcJoinInFlight; }
    bool isLocalAudioMuted() const { return _localAudioMuted; }
    bool isLocalVideoMuted() const { return _localVideoMuted; }
    bool isRtcAutoReconnect() const { return _rtcAutoReconnect; }
    bool isRtcTearingDown() const { return _rtcTearingDown; }
    int rtcReconnectAttempts() const { return _rtcReconnectAttempts; }
    bool isRtcReconnectPending() const { return _rtcReconnectTimer != nullptr; }
    const std::optional<QString>& rtcNotice() const { return _rtcNotice; }
    bool isServerAudioMuted() const { return _serverAudioMuted; }
    bool isServerVideoMuted() const { return _serverVideoMuted; }
    const QHash<qint64, QString>& uidNames() const { return _uidNames; }
    const QHash<QString, QString>& userNames() const { return _userNames; }
    const VideoPageController& videoPageController() const { return _videoPageController; }
    int videoPageIndex() const { return _videoPageIndex; }
    bool isJoinRequestDialogOpen() const { return _joinRequestDialogOpen; }
    const QList<QJsonObject>& pendingJoinRequests() const { return _pendingJoinRequests; }

    // ---- the meeting screen's hooks ---------------------------------------------------------
    // Sets or clears the busy flag around the screen's own requests (rename, invitations).
    void setActionBusy(bool busy) {
        _actionBusy = busy;
        _redraw();
    }
    // Sets the grid's current page, as a settled swipe does.
    void setVideoPageIndex(int index) { _videoPageIndex = index; }

    // ---- pure rules -----------------------------------------------------------------------
    // The join data completed from `detail`, or nothing when it cannot be used.
    static std::optional<MeetingJoinResult> normalizeJoinData(const MeetingJoinResult& data,
                                                              const std::optional<MeetingDetail>& detail);
    // The delay of reconnect attempt `attempt` (from 1), in seconds: 1, 2, 2, 4, 4, 4, 8, ...
    static int reconnectDelaySeconds(int attempt);
    // The frame's "type" as text; empty for a frame without one.
    static QString _extractEventType(const QJsonValue& frame);
    // The frame's "data" object, else the frame itself; empty for a frame that is no object.
    static QJsonObject _extractPayload(const QJsonValue& frame);

Q_SIGNALS:
    // Something the screen draws changed.
    void changed();
    // A message for the plain snack bar.
    void messageShown(const QString& text);

private:
    // Lifecycle and frames.
    void _registerHandlers();
    void _onMeetingWsEvent(const QJsonObject& frame);
    void _handleSelfKickedEvent();
    void _silentReload();
    void _redraw();
    void _show(const QString& text);
    QCoro::Task<bool> _ask(Confirmation confirmation);
    QCoro::Task<QString> _choose(Choice choice);

    // Meeting actions and their helpers.
    void _applyMeetingEndedLocally(const std::optional<QString>& endReason);
    bool _isCurrentUserHost() const;
    std::optional<MeetingParticipant> _findMyParticipant(const MeetingDetail& detail) const;
    void _syncSession(const MeetingDetail& detail);
    // Tears the media down, then leaves the meeting on the server with `reason` (none when
    // empty), whatever becomes of the page meanwhile.
    QCoro::Task<api::ApiResponse<QJsonObject>> _leaveAfterTeardown(QString reason);
    QCoro::Task<api::ApiResponse<QJsonObject>> _leaveAfterTeardownHere(QString reason);

    // The microphone, the camera and the host's orders.
    void _applyMyServerMuteState(const std::optional<MeetingParticipant>& participant);
    void _applySelfMuteStatus(const QJsonObject& payload);
    QCoro::Task<void> _toggleMuteAudio();
    QCoro::Task<void> _toggleMuteVideo();
    QCoro::Task<void> _switchCamera();
    QCoro::Task<void> _setLiveKitCameraEnabled(bool enabled);
    QCoro::Task<void> _switchLiveKitCamera();
    // Starts the microphone or camera switches of a host's order without waiting for them.
    void _startOrderedSwitches(std::optional<bool> microphoneOn, std::optional<bool> cameraOn);

    // Join requests and host transfer.
    void _enqueueMeetingJoinRequest(const QJsonObject& payload);
    QCoro::Task<void> _processJoinRequestQueue();
    QCoro::Task<void> _handleJoinRequestReviewed(QJsonObject payload);
    QCoro::Task<void> _transferHost(MeetingParticipant participant);

    // Media.
    QCoro::Task<void> _syncRtcByDetail(MeetingDetail detail);
    QCoro::Task<void> _joinRtcByToken();
    // Whether a reload may ask for credentials again after a refused address.
    bool _mayAskAfterRefusal(const MeetingDetail& detail) const;
    std::optional<MeetingJoinResult> _normalizeJoinData(const MeetingJoinResult& data) const;
    QCoro::Task<bool> _joinRtc(MeetingJoinResult data);
    QCoro::Task<void> _ensureRtcEngine(QString appId, QString meetingType);
    std::shared_ptr<rtc::RtcEngineEventHandler> _makeRtcEventHandler();
    QCoro::Task<bool> _joinLiveKitRtc(MeetingJoinResult data);
    void _listenToLiveKitRoom(rtc::RtcRoomListener& listener);
    QCoro::Task<void> _disconnectLiveKitRoom();
    void _syncLiveKitRemoteParticipants(rtc::RtcRoom& room);
    void _handleLiveKitTrackSubscribed(const rtc::TrackSubscribedEvent& event);
    void _handleLiveKitTrackUnsubscribed(const rtc::TrackUnsubscribedEvent& event);
    std::shared_ptr<rtc::LocalVideoTrack> _findLiveKitLocalVideoTrack() const;
    qint64 _resolveLocalAgoraUid() const;
    void _markRtcConnected();
    void _scheduleRtcReconnect();
    void _cancelRtcReconnect();
    QCoro::Task<void> _reconnectRtcChannel();
    QCoro::Task<void> _renewRtcToken();
    QCoro::Task<void> _teardownRtc(bool disableAutoReconnect = true);
    void _rebuildUidNameMap(const QList<MeetingParticipant>& participants);
    void _holdKeepAwake();

    ProviderContainer& m_container;
    const QString m_meetingId;
    const std::optional<QString> m_chatId;
    const std::optional<QString> m_name;
    QPointer<MeetingSessionService> m_session;
    rtc::RtcFactory* m_rtcFactory = nullptr;
    QPointer<KeepAwake> m_keepAwake;
    ConfirmHandler m_confirm;
    CloseHandler m_close;
    ChoiceHandler m_choose;
    std::vector<HandlerRegistration> m_registrations;
    bool m_started = false;
    bool m_disposed = false;
    // The engine _ensureRtcEngine is starting, until it is kept: a teardown meanwhile ends it.
    std::shared_ptr<rtc::RtcEngine> m_startingEngine;
    // The last join was refused for a LiveKit address that is not secure.
    bool m_insecureServerRefused = false;
    // The refused address, the one the detail named then, when it was refused and how long
    // reloads wait before asking again (a minute, doubling on each refusal of the same address
    // up to ten).
    struct MediaRefusal {
        QString address;
        QString detailAddress;
        qint64 atMs = 0;
        qint64 waitMs = 0;
    };
    std::optional<MediaRefusal> m_mediaRefusal;

    // The page's state, in its declared order.
    std::optional<MeetingDetail> _detail;
    bool _loading = true;
    bool _actionBusy = false;
    std::optional<QString> _loadError;
    QStringList _wsHandlerIds;
    QPointer<WebSocketService> _wsService;
    QPointer<MeetingService> _meetingService;
    QString _currentUserId;
    std::shared_ptr<rtc::RtcEngine> _rtcEngine;
    std::shared_ptr<rtc::RtcEngineEventHandler> _rtcEventHandler;
    QSet<qint64> _remoteUids;
    std::shared_ptr<rtc::RtcRoom> _liveKitRoom;
    std::shared_ptr<rtc::RtcRoomListener> _liveKitListener;
    std::shared_ptr<rtc::LocalVideoTrack> _liveKitLocalVideoTrack;
    QSet<QString> _liveKitRemoteIdentities;
    std::map<QString, std::shared_ptr<rtc::RemoteVideoTrack>> _liveKitRemoteVideoTracks;
    QString _rtcChannelName;
    QString _rtcMeetingType = QStringLiteral("video");
    QString _rtcProvider = QStringLiteral("agora");
    bool _rtcJoining = false;
    bool _rtcJoined = false;
    bool _rtcJoinInFlight = false;
    bool _localAudioMuted = false;
    bool _localVideoMuted = false;
    bool _rtcAutoReconnect = false;
    bool _rtcTearingDown = false;
    int _rtcReconnectAttempts = 0;
    ClockTimer* _rtcReconnectTimer = nullptr;
    std::optional<QString> _rtcNotice;
    bool _serverAudioMuted = false;
    bool _serverVideoMuted = false;
    QHash<qint64, QString> _uidNames;
    QHash<QString, QString> _userNames;
    VideoPageController _videoPageController;
    int _videoPageIndex = 0;
    bool _joinRequestDialogOpen = false;
    QList<QJsonObject> _pendingJoinRequests;
};

}  // namespace zuvaro::app
