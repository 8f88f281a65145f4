#pragma once

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_room.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zuvaro {
class Completion;
}

namespace zuvaro::testing {

class FakeRtcEngine;
class FakeRtcRoom;
class FakeRtcHub;

// One operation a fake session received: the session ("engine-1", "room-2"), the operation's
// name as in the media layer, and its arguments as JSON.
struct RtcOperation {
    QString session;
    QString name;
    QJsonArray args;

    // "name(arg, arg)" with each argument as compact JSON: `joinChannel("tok","ch",0,{...})`.
    QString text() const;
    friend bool operator==(const RtcOperation&, const RtcOperation&) = default;
};

// A participant of one channel or room that carries no media: it joins, publishes and
// unpublishes its camera and microphone and leaves, when told or by a script on the framework
// clock. The fake sessions in the same channel (engines, by uid) or room (rooms, by identity)
// see it as they see each other.
class FakeRtcPeer : public QObject {
    Q_OBJECT

public:
    enum class Step { join, publishVideo, publishAudio, unpublishVideo, unpublishAudio, leave };
    enum class Form { channel, room };

    FakeRtcPeer(FakeRtcHub& hub, Form form, QString space, qint64 uid, QString identity,
                QObject* parent = nullptr);
    ~FakeRtcPeer() override;

    void run(Step step);
    // The steps in order, the first after `interval`, each next one `interval` later.
    void play(const QList<Step>& steps, std::chrono::milliseconds interval);

    qint64 uid() const { return m_uid; }
    const QString& identity() const { return m_identity; }
    bool isJoined() const { return m_memberId != 0; }

private:
    QPointer<FakeRtcHub> m_hub;
    Form m_form;
    QString m_space;
    qint64 m_uid;
    QString m_identity;
    int m_memberId = 0;
};

// Links the fake sessions of one process: every engine and room its factories make, the peers,
// the record of every operation in the order received, and the refusals and holds a test
// arranges. Events between sessions (a join, a publication, a leave) reach the others after
// `latency` on the framework clock; what a test sends reaches the session at once.
class FakeRtcHub : public QObject {
    Q_OBJECT

public:
    explicit FakeRtcHub(QObject* parent = nullptr);
    ~FakeRtcHub() override;

    std::chrono::milliseconds latency{0};
    // The cameras every fake room lists as its video inputs.
    QList<rtc::MediaDeviceInfo> cameras{
        {QStringLiteral("fake-camera-1"), QStringLiteral("Fake camera 1"), QStringLiteral("videoinput")},
        {QStringLiteral("fake-camera-2"), QStringLiteral("Fake camera 2"), QStringLiteral("videoinput")}};

    // Every operation of every session, in order.
    const QList<RtcOperation>& operations() const { return m_operations; }
    // The operations of one session as text (RtcOperation::text), in order; with `names`,
    // only those.
    QStringList calls(const QString& session, const QStringList& names = {}) const;
    void clearOperations() { m_operations.clear(); }

    // The next `times` operations named `name`, of any session, fail with RtcException
    // (`message`, `code`).
    void refuseNext(const QString& name, std::optional<int> code, const QString& message, int times = 1);
    // The next operation named `name` waits until releaseHeld(name); recorded when it starts.
    void holdNext(const QString& name);
    // Operations named `name` waiting now.
    int heldCount(const QString& name) const;
    // Lets the held operations named `name` go on, or fail with `failure`.
    void releaseHeld(const QString& name, std::optional<QString> failure = std::nullopt);

    // What a room connected with `token` is in and who it is there; an ungranted token is
    // refused as the media server does (110).
    void grantToken(const QString& token, const QString& room, const QString& identity);

    // The sessions made so far, in order; a released or disposed one stays listed (and alive).
    QList<FakeRtcEngine*> engines() const;
    QList<FakeRtcRoom*> rooms() const;
    FakeRtcEngine* lastEngine() const;
    FakeRtcRoom* lastRoom() const;

    std::shared_ptr<FakeRtcEngine> makeEngine();
    std::shared_ptr<FakeRtcRoom> makeRoom();

    // ---- used by the fake sessions --------------------------------------------------------
    struct Grant {
        QString room;
        QString identity;
    };
    std::optional<Grant> grantOf(const QString& token) const;
    // Records the operation, then applies a refusal (throws) or a hold (waits).
    QCoro::Task<void> enter(QString session, QString name, QJsonArray args);
    void record(const QString& session, const QString& name, const QJsonArray& args = {});

    // A member of a channel or room: an engine, a room or a peer.
    struct Member {
        int id = 0;
        FakeRtcPeer::Form form = FakeRtcPeer::Form::channel;
        QString space;
        qint64 uid = 0;
        QString identity;
        bool video = false;
        bool audio = false;
        QPointer<QObject> session;  // the engine's or room's notifier; null for a peer
    };
    int join(FakeRtcPeer::Form form, const QString& space, qint64 uid, const QString& identity,
             QObject* session, bool video, bool audio);
    void setPublishing(int memberId, bool video, bool audio);
    void leave(int memberId);
    QList<Member> membersOf(FakeRtcPeer::Form form, const QString& space, int except = 0) const;
    const Member* member(int memberId) const;

Q_SIGNALS:
    // A member's change, delivered to the others of its space after `latency`.
    void memberJoined(const zuvaro::testing::FakeRtcHub::Member& member);
    void memberChanged(const zuvaro::testing::FakeRtcHub::Member& before,
                       const zuvaro::testing::FakeRtcHub::Member& after);
    void memberLeft(const zuvaro::testing::FakeRtcHub::Member& member);

private:
    struct Hold {
        QString name;
        std::shared_ptr<Completion> done;
        std::shared_ptr<std::optional<QString>> failure;
    };
    struct Refusal {
        QString name;
        std::optional<int> code;
        QString message;
        int times = 1;
    };
    void later(std::function<void()> work);

    bool m_closing = false;
    QList<RtcOperation> m_operations;
    QList<Refusal> m_refusals;
    QStringList m_holdNext;
    QList<Hold> m_held;
    QHash<QString, Grant> m_grants;
    QList<Member> m_members;
    int m_nextMemberId = 1;
    // Kept until the hub goes, so that a test reads a session's record after its owner let go.
    std::vector<std::shared_ptr<FakeRtcEngine>> m_engines;
    std::vector<std::shared_ptr<FakeRtcRoom>> m_rooms;
};

// The channel form without media. Each operation is recorded and completes at once unless the
// hub refuses or holds it; a join puts the engine into the hub's channel, where it sees the
// others and they see it. As with the library, the others receive a track only while it is
// published and not muted: the join publishes what its options say, and switching the
// microphone or camera on (unmuting it) publishes it, as the adapter does. The send*
// functions deliver an event to the registered handlers now.
class FakeRtcEngine final : public QObject, public rtc::RtcEngine {
    Q_OBJECT

public:
    FakeRtcEngine(FakeRtcHub& hub, QString session);
    ~FakeRtcEngine() override;

    const QString& session() const { return m_session; }
    bool isInitialized() const { return m_initialized; }
    bool isReleased() const { return m_released; }
    std::optional<QString> channel() const { return m_channel; }
    int handlerCount() const { return int(m_handlers.size()); }

    QCoro::Task<void> initialize(rtc::RtcEngineContext context) override;
    void registerEventHandler(std::shared_ptr<rtc::RtcEngineEventHandler> handler) override;
    void unregisterEventHandler(const std::shared_ptr<rtc::RtcEngineEventHandler>& handler) override;
    QCoro::Task<void> enableAudio() override;
    QCoro::Task<void> enableLocalAudio(bool enabled) override;
    QCoro::Task<void> setAudioProfile(rtc::AudioProfile profile, rtc::AudioScenario scenario) override;
    QCoro::Task<void> setClientRole(rtc::ClientRole role) override;
    QCoro::Task<void> enableVideo() override;
    QCoro::Task<void> disableVideo() override;
    QCoro::Task<void> startPreview() override;
    QCoro::Task<void> stopPreview() override;
    QCoro::Task<void> joinChannel(QString token, QString channelId, qint64 uid,
                                  rtc::ChannelMediaOptions options) override;
    QCoro::Task<void> leaveChannel() override;
    QCoro::Task<void> renewToken(QString token) override;
    QCoro::Task<void> muteLocalAudioStream(bool muted) override;
    QCoro::Task<void> muteLocalVideoStream(bool muted) override;
    QCoro::Task<void> switchCamera() override;
    QCoro::Task<void> release() override;
    rtc::RtcVideoView* createLocalView(QWidget* parent = nullptr) override;
    rtc::RtcVideoView* createRemoteView(qint64 remoteUid, const QString& channelId,
                                        QWidget* parent = nullptr) override;

    void sendJoinChannelSuccess();
    void sendError(int code, const QString& message);
    void sendRemoteVideoState(qint64 remoteUid, rtc::RemoteVideoState state);
    void sendUserJoined(qint64 remoteUid);
    void sendUserOffline(qint64 remoteUid, rtc::UserOfflineReason reason = rtc::UserOfflineReason::quit);
    void sendConnectionState(rtc::ConnectionState state, const QString& reason);
    void sendTokenWillExpire(const QString& token);
    void sendRequestToken();
    void sendLeaveChannel();

private:
    QCoro::Task<void> step(QString name, QJsonArray args = {});
    template <typename Callback, typename... Args>
    void deliver(Callback rtc::RtcEngineEventHandler::*callback, const Args&... args);
    void onMemberJoined(const FakeRtcHub::Member& member);
    void onMemberChanged(const FakeRtcHub::Member& before, const FakeRtcHub::Member& after);
    void onMemberLeft(const FakeRtcHub::Member& member);
    rtc::RtcConnection connection() const;
    void leaveSpace();
    bool sendsVideo() const;
    bool sendsAudio() const;
    void syncPublishing();

    QPointer<FakeRtcHub> m_hub;
    QString m_session;
    bool m_initialized = false;
    bool m_released = false;
    bool m_videoEnabled = false;
    bool m_localAudioMuted = false;
    bool m_localVideoMuted = false;
    bool m_audioPublished = false;
    bool m_videoPublished = false;
    std::optional<QString> m_channel;
    qint64 m_uid = 0;
    int m_memberId = 0;
    rtc::ChannelMediaOptions m_options;
    std::vector<std::shared_ptr<rtc::RtcEngineEventHandler>> m_handlers;
};

class FakeRtcRoomListener final : public rtc::RtcRoomListener {
    Q_OBJECT

public:
    FakeRtcRoomListener(FakeRtcHub& hub, QString session);
    QCoro::Task<void> dispose() override;
    bool isDisposed() const override { return m_disposed; }

private:
    QPointer<FakeRtcHub> m_hub;
    QString m_session;
    bool m_disposed = false;
};

// The room form without media. connect() enters the room its token was granted; the camera
// and microphone switches publish and unpublish, which the others of the room see as
// subscriptions. The send* functions deliver an event to the live listeners now.
class FakeRtcRoom final : public QObject, public rtc::RtcRoom {
    Q_OBJECT

public:
    FakeRtcRoom(FakeRtcHub& hub, QString session);
    ~FakeRtcRoom() override;

    const QString& session() const { return m_session; }
    bool isConnected() const { return m_memberId != 0; }
    bool isDisposed() const { return m_disposed; }
    bool isMicrophoneEnabled() const { return m_microphone; }
    bool isCameraEnabled() const { return m_camera; }
    const QString& identity() const { return m_identity; }
    // The listeners made and not disposed.
    int liveListenerCount() const;

    std::shared_ptr<rtc::RtcRoomListener> createListener() override;
    QCoro::Task<void> connect(QString serverUrl, QString token) override;
    bool hasLocalParticipant() const override { return m_memberId != 0; }
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<std::optional<rtc::TrackPublication>> setCameraEnabled(bool enabled) override;
    QList<rtc::TrackPublication> localVideoTrackPublications() const override;
    QList<rtc::RemoteParticipant> remoteParticipants() const override;
    std::optional<QString> selectedVideoInput() const override { return m_videoInput; }
    QCoro::Task<QList<rtc::MediaDeviceInfo>> videoInputs() override;
    QCoro::Task<void> selectVideoInput(QString deviceId) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<void> dispose() override;
    rtc::RtcVideoView* createTrackView(const std::shared_ptr<rtc::RtcTrack>& track,
                                       QWidget* parent = nullptr) override;

    // A remote track as the fake names it: "<identity>/camera" or "<identity>/microphone".
    static std::shared_ptr<rtc::RtcTrack> remoteTrack(const QString& identity, rtc::TrackKind kind);
    static rtc::TrackPublication publicationOf(const std::shared_ptr<rtc::RtcTrack>& track);

    void sendTrackSubscribed(const QString& identity, const std::shared_ptr<rtc::RtcTrack>& track);
    void sendTrackUnsubscribed(const QString& identity, const std::shared_ptr<rtc::RtcTrack>& track);
    void sendParticipantConnected(const QString& identity);
    void sendParticipantDisconnected(const QString& identity);
    void sendRoomConnected();
    void sendReconnecting();
    void sendReconnected();
    void sendDisconnected(const QString& reason);

private:
    QCoro::Task<void> step(QString name, QJsonArray args = {});
    template <typename Signal, typename... Args>
    void deliver(Signal signal, const Args&... args);
    void onMemberJoined(const FakeRtcHub::Member& member);
    void onMemberChanged(const FakeRtcHub::Member& before, const FakeRtcHub::Member& after);
    void onMemberLeft(const FakeRtcHub::Member& member);
    void leaveSpace();

    QPointer<FakeRtcHub> m_hub;
    QString m_session;
    bool m_disposed = false;
    bool m_microphone = false;
    bool m_camera = false;
    QString m_identity;
    QString m_space;
    int m_memberId = 0;
    std::shared_ptr<rtc::LocalVideoTrack> m_cameraTrack;
    std::optional<QString> m_videoInput;
    std::vector<std::weak_ptr<FakeRtcRoomListener>> m_listeners;
};

// The factory a test installs for rtcFactoryProvider: every session it makes joins `hub`.
class FakeRtcFactory final : public rtc::RtcFactory {
public:
    explicit FakeRtcFactory(FakeRtcHub& hub) : m_hub(&hub) {}
    std::shared_ptr<rtc::RtcEngine> createEngine() override;
    std::shared_ptr<rtc::RtcRoom> createRoom() override;

private:
    QPointer<FakeRtcHub> m_hub;
};

}  // namespace zuvaro::testing
