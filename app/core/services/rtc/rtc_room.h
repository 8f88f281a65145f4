#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace zuvaro::rtc {

class RtcVideoView;

// The room form of the media layer ("livekit"): one room per media session, from its creation to
// dispose(). Every waiting operation raises RtcException on failure. UI thread only.

enum class TrackKind { audio, video };
enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };

// A handle on one track of the media session: it names the track by its id and the identity
// of its participant. Shared by whoever holds it; tell the kinds apart with
// std::dynamic_pointer_cast.
class RtcTrack {
public:
    virtual ~RtcTrack() = default;

    const QString& id() const { return m_id; }
    const QString& participantIdentity() const { return m_participantIdentity; }
    TrackSource source() const { return m_source; }
    virtual TrackKind kind() const = 0;
    virtual bool isLocal() const = 0;

protected:
    RtcTrack(QString id, QString participantIdentity, TrackSource source)
        : m_id(std::move(id)), m_participantIdentity(std::move(participantIdentity)), m_source(source) {}

private:
    QString m_id;
    QString m_participantIdentity;
    TrackSource m_source;
};

class LocalVideoTrack final : public RtcTrack {
public:
    LocalVideoTrack(QString id, QString participantIdentity, TrackSource source = TrackSource::camera)
        : RtcTrack(std::move(id), std::move(participantIdentity), source) {}
    TrackKind kind() const override { return TrackKind::video; }
    bool isLocal() const override { return true; }
};

class RemoteVideoTrack final : public RtcTrack {
public:
    RemoteVideoTrack(QString id, QString participantIdentity, TrackSource source = TrackSource::camera)
        : RtcTrack(std::move(id), std::move(participantIdentity), source) {}
    TrackKind kind() const override { return TrackKind::video; }
    bool isLocal() const override { return false; }
};

class RemoteAudioTrack final : public RtcTrack {
public:
    RemoteAudioTrack(QString id, QString participantIdentity, TrackSource source = TrackSource::microphone)
        : RtcTrack(std::move(id), std::move(participantIdentity), source) {}
    TrackKind kind() const override { return TrackKind::audio; }
    bool isLocal() const override { return false; }
};

// One published track: its id, kind and source, whether it is muted, and its track once the
// local side has it (always for a local publication; for a remote one once subscribed).
struct TrackPublication {
    QString sid;
    TrackKind kind = TrackKind::video;
    TrackSource source = TrackSource::unknown;
    bool muted = false;
    std::shared_ptr<RtcTrack> track;

    friend bool operator==(const TrackPublication&, const TrackPublication&) = default;
};

struct RemoteParticipant {
    QString identity;
    QString sid;
    QList<TrackPublication> videoTrackPublications;
    QList<TrackPublication> audioTrackPublications;

    friend bool operator==(const RemoteParticipant&, const RemoteParticipant&) = default;
};

struct MediaDeviceInfo {
    QString deviceId;
    QString label;
    QString kind;  // "videoinput", "audioinput", "audiooutput"

    friend bool operator==(const MediaDeviceInfo&, const MediaDeviceInfo&) = default;
};

struct TrackSubscribedEvent {
    QString participantIdentity;
    TrackPublication publication;
    std::shared_ptr<RtcTrack> track;
};

struct TrackUnsubscribedEvent {
    QString participantIdentity;
    TrackPublication publication;
    std::shared_ptr<RtcTrack> track;
};

// The room's events, from its creation until dispose() (or the room's own dispose). Signals
// come on the UI thread in the order the library sent them; none comes after dispose().
class RtcRoomListener : public QObject {
    Q_OBJECT

public:
    ~RtcRoomListener() override = default;

    // Stops every signal at once; raises RtcException only where the implementation can fail.
    virtual QCoro::Task<void> dispose() = 0;
    virtual bool isDisposed() const = 0;

Q_SIGNALS:
    void trackSubscribed(const zuvaro::rtc::TrackSubscribedEvent& event);
    void trackUnsubscribed(const zuvaro::rtc::TrackUnsubscribedEvent& event);
    void participantConnected(const QString& identity);
    void participantDisconnected(const QString& identity);
    void roomConnected();
    void reconnecting();
    void reconnected();
    // `reason` is the library's name of the cause ("clientInitiated", "connection lost", ...).
    void disconnected(const QString& reason);

protected:
    explicit RtcRoomListener(QObject* parent = nullptr) : QObject(parent) {}
};

class RtcRoom {
public:
    virtual ~RtcRoom() = default;
    RtcRoom(const RtcRoom&) = delete;
    RtcRoom& operator=(const RtcRoom&) = delete;

    // A listener on this room's events, disposed on its own.
    virtual std::shared_ptr<RtcRoomListener> createListener() = 0;

    // Connects with automatic subscription; fails after 10 s without a connection.
    virtual QCoro::Task<void> connect(QString serverUrl, QString token) = 0;

    // Whether the local participant exists (from a successful connect until disconnect).
    virtual bool hasLocalParticipant() const = 0;
    virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled) = 0;
    // The publication of the camera track when the camera is on; nothing when it is off.
    virtual QCoro::Task<std::optional<TrackPublication>> setCameraEnabled(bool enabled) = 0;

    // What the room knows at this moment (as of the last event or answer of the library).
    virtual QList<TrackPublication> localVideoTrackPublications() const = 0;
    virtual QList<RemoteParticipant> remoteParticipants() const = 0;
    virtual std::optional<QString> selectedVideoInput() const = 0;

    virtual QCoro::Task<QList<MediaDeviceInfo>> videoInputs() = 0;
    virtual QCoro::Task<void> selectVideoInput(QString deviceId) = 0;

    virtual QCoro::Task<void> disconnect() = 0;
    // Ends the session: no listener signals afterwards and every later operation fails.
    virtual QCoro::Task<void> dispose() = 0;

    // A view of `track`, a new widget owned by `parent`: the picture fitted inside without
    // cropping, a local camera mirrored, black while there is no frame.
    virtual RtcVideoView* createTrackView(const std::shared_ptr<RtcTrack>& track,
                                          QWidget* parent = nullptr) = 0;

protected:
    RtcRoom() = default;
};

}  // namespace zuvaro::rtc
