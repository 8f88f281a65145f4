#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuvaro::rtc {

class RtcVideoView;

// The channel form of the media layer ("agora"): one engine per media session, from its
// creation to release(). Every waiting operation raises RtcException on failure. UI thread only.

enum class ChannelProfile { communication };
enum class AudioProfile { speechStandard };
enum class AudioScenario { meeting };
enum class ClientRole { broadcaster, audience };

// The remote video of one uid, as the library reports it.
enum class RemoteVideoState { stopped, starting, decoding, frozen, failed };
// The connection of the engine to its channel.
enum class ConnectionState { disconnected, connecting, connected, reconnecting, failed };
// Why a remote user left the channel.
enum class UserOfflineReason { quit, dropped, becameAudience };

struct RtcEngineContext {
    QString appId;
    ChannelProfile channelProfile = ChannelProfile::communication;

    friend bool operator==(const RtcEngineContext&, const RtcEngineContext&) = default;
};

// The media options of a channel join; an unset option keeps the library's default (off).
struct ChannelMediaOptions {
    std::optional<bool> publishCameraTrack;
    std::optional<bool> publishMicrophoneTrack;
    std::optional<bool> autoSubscribeAudio;
    std::optional<bool> autoSubscribeVideo;
    std::optional<ClientRole> clientRole;

    friend bool operator==(const ChannelMediaOptions&, const ChannelMediaOptions&) = default;
};

// The channel an event is about, and the local uid in it.
struct RtcConnection {
    QString channelId;
    qint64 localUid = 0;

    friend bool operator==(const RtcConnection&, const RtcConnection&) = default;
};

// The engine's events, a record of callbacks; an empty callback is not called. Events arrive on
// the UI thread in the order the library sent them.
struct RtcEngineEventHandler {
    std::function<void(const RtcConnection& connection, int elapsedMs)> onJoinChannelSuccess;
    std::function<void(int code, const QString& message)> onError;
    std::function<void(const RtcConnection& connection, qint64 remoteUid, RemoteVideoState state)>
        onRemoteVideoStateChanged;
    std::function<void(const RtcConnection& connection, qint64 remoteUid)> onUserJoined;
    std::function<void(const RtcConnection& connection, qint64 remoteUid, UserOfflineReason reason)>
        onUserOffline;
    // `reason` is the library's own name of the cause ("LEAVE", "NETWORK_ERROR", ...).
    std::function<void(const RtcConnection& connection, ConnectionState state, const QString& reason)>
        onConnectionStateChanged;
    std::function<void(const RtcConnection& connection, const QString& token)> onTokenPrivilegeWillExpire;
    std::function<void(const RtcConnection& connection)> onRequestToken;
    std::function<void(const RtcConnection& connection)> onLeaveChannel;
};

class RtcEngine {
public:
    virtual ~RtcEngine() = default;
    RtcEngine(const RtcEngine&) = delete;
    RtcEngine& operator=(const RtcEngine&) = delete;

    virtual QCoro::Task<void> initialize(RtcEngineContext context) = 0;

    // Handlers are told apart by their address; registering one twice adds it once.
    virtual void registerEventHandler(std::shared_ptr<RtcEngineEventHandler> handler) = 0;
    virtual void unregisterEventHandler(const std::shared_ptr<RtcEngineEventHandler>& handler) = 0;

    virtual QCoro::Task<void> enableAudio() = 0;
    virtual QCoro::Task<void> enableLocalAudio(bool enabled) = 0;
    virtual QCoro::Task<void> setAudioProfile(AudioProfile profile, AudioScenario scenario) = 0;
    virtual QCoro::Task<void> setClientRole(ClientRole role) = 0;
    virtual QCoro::Task<void> enableVideo() = 0;
    virtual QCoro::Task<void> disableVideo() = 0;
    virtual QCoro::Task<void> startPreview() = 0;
    virtual QCoro::Task<void> stopPreview() = 0;

    // Fails at once for what is wrong before any network step (an empty token or channel: -2;
    // not initialised: -7; already in a channel: -17); otherwise completes once the library has
    // started its join. Success then comes as onJoinChannelSuccess and the state connected; a
    // later failure as onError followed by the state failed.
    virtual QCoro::Task<void> joinChannel(QString token, QString channelId, qint64 uid,
                                          ChannelMediaOptions options) = 0;
    virtual QCoro::Task<void> leaveChannel() = 0;
    virtual QCoro::Task<void> renewToken(QString token) = 0;
    virtual QCoro::Task<void> muteLocalAudioStream(bool muted) = 0;
    virtual QCoro::Task<void> muteLocalVideoStream(bool muted) = 0;
    virtual QCoro::Task<void> switchCamera() = 0;
    // Ends the session: no event reaches a handler afterwards and every later operation fails.
    virtual QCoro::Task<void> release() = 0;

    // The own camera (uid 0) and the video of `remoteUid` in `channelId`, as new widgets owned
    // by `parent`. A view stays black while there is no picture, and after release().
    virtual RtcVideoView* createLocalView(QWidget* parent = nullptr) = 0;
    virtual RtcVideoView* createRemoteView(qint64 remoteUid, const QString& channelId,
                                           QWidget* parent = nullptr) = 0;

protected:
    RtcEngine() = default;
};

}  // namespace zuvaro::rtc
