/*
 * Presents a room held in a hidden media page as an RtcRoom. Operations go out through the room's
 * RtcPageSession and are awaited. State snapshots from the page replace the cached lists, which
 * the const getters return without asking the page. Events take a second path: track data becomes
 * shared track objects, then the live listeners are told. The session hands over state before the
 * event or answer that carried it, so listeners and callers already see the new lists.
 */
#include "app/core/services/rtc/rtc_page_factory.h"

#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_page_session.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "framework/shared_flag.h"

#include <QHostAddress>
#include <QUrl>

#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

namespace {

// The match is exact and case-sensitive; a missing field arrives as an empty string and gives
// unknown, as does any name not listed.
TrackSource trackSourceFromName(const QString& name) {
    if (name == u"camera"_s)
        return TrackSource::camera;
    if (name == u"microphone"_s)
        return TrackSource::microphone;
    if (name == u"screen_share"_s)
        return TrackSource::screenShare;
    if (name == u"screen_share_audio"_s)
        return TrackSource::screenShareAudio;
    return TrackSource::unknown;
}

// A room server address that carries the token only encrypted, or to this machine.
bool isUsableServerUrl(const QString& text) {
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"wss"_s)
        return true;
    if (url.scheme() != u"ws"_s)
        return false;
    // QHostAddress parses literal addresses and looks nothing up, so ws to a name that merely
    // resolves to this machine is refused. For example, wss with any host passes, ws with
    // localhost passes by its name, and ws with another host name fails.
    const QHostAddress address(url.host());
    return url.host() == u"localhost"_s || (!address.isNull() && address.isLoopback());
}

// Turns named page events into the listener's Qt signals. Once disposed it stays silent, even if a
// delivery under way still holds it.
class PageRoomListener final : public RtcRoomListener {
public:
    QCoro::Task<void> dispose() override {
        m_disposed = true;
        co_return;
    }
    bool isDisposed() const override { return m_disposed; }

    void deliver(const QString& name, const QJsonObject& data, const TrackSubscribedEvent& track) {
        if (m_disposed)
            return;
        // The room has already built the track event; for other names it is empty and only data
        // counts. Names without a branch are dropped, and a missing identity or reason is emitted
        // as an empty string.
        if (name == u"trackSubscribed"_s)
            Q_EMIT trackSubscribed(track);
        else if (name == u"trackUnsubscribed"_s)
            Q_EMIT trackUnsubscribed(
                TrackUnsubscribedEvent{track.participantIdentity, track.publication, track.track});
        else if (name == u"participantConnected"_s)
            Q_EMIT participantConnected(data.value(u"identity"_s).toString());
        else if (name == u"participantDisconnected"_s)
            Q_EMIT participantDisconnected(data.value(u"identity"_s).toString());
        else if (name == u"roomConnected"_s)
            Q_EMIT roomConnected();
        else if (name == u"reconnecting"_s)
            Q_EMIT reconnecting();
        else if (name == u"reconnected"_s)
            Q_EMIT reconnected();
        else if (name == u"disconnected"_s)
            Q_EMIT disconnected(data.value(u"reason"_s).toString());
    }

private:
    bool m_disposed = false;
};

class PageRtcRoom final : public RtcRoom {
public:
    explicit PageRtcRoom(const RtcPageOptions& options)
        : m_session(std::make_unique<RtcPageSession>(u"livekit"_s, options)) {
        // The callbacks can hold a bare this because the room owns the session, whose destructor
        // clears them before it closes the page.
        m_session->onState = [this](const QJsonObject& state) { adopt(state); };
        m_session->onEvent = [this](const QString& name, const QJsonObject& data) { deliver(name, data); };
        // An ended page sends no further state, so the lists are emptied here; listeners then get
        // an ordinary disconnected event.
        m_session->onLost = [this] {
            m_connected = false;
            m_local.clear();
            m_remote.clear();
            deliver(u"disconnected"_s, QJsonObject{{u"reason"_s, u"connection lost"_s}});
        };
    }

    // Calls still waiting fail while the room is whole, before its members go.
    ~PageRtcRoom() override {
        *m_alive = false;
        m_listeners.clear();
        m_session->close();
    }

    // The caller owns the listener; the room keeps a weak reference, so dropping the last outside
    // pointer ends delivery without any unregistering.
    std::shared_ptr<RtcRoomListener> createListener() override {
        auto listener = std::make_shared<PageRoomListener>();
        m_listeners.push_back(listener);
        return listener;
    }

    QCoro::Task<void> connect(QString serverUrl, QString token) override {
        // Registered before anything is checked or sent, so that page messages about this
        // connection already have the token replaced.
        m_session->addSecret(token);
        if (token.trimmed().isEmpty())
            throw RtcException(u"invalid token"_s, RtcErrorCode::invalidArgument);
        if (!isUsableServerUrl(serverUrl))
            throw RtcException(u"invalid server URL"_s, RtcErrorCode::invalidArgument);
        const QJsonArray args{serverUrl.trimmed(), token};
        const QString operation = u"connect"_s;
        co_await m_session->call(operation, args);
        m_connected = true;
    }

    bool hasLocalParticipant() const override { return m_connected && !m_session->isClosed(); }

    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override {
        const QJsonArray args{enabled};
        const QString operation = u"setMicrophoneEnabled"_s;
        co_await m_session->call(operation, args);
    }

    QCoro::Task<std::optional<TrackPublication>> setCameraEnabled(bool enabled) override {
        const QJsonArray args{enabled};
        const QString operation = u"setCameraEnabled"_s;
        const QJsonValue result = co_await m_session->call(operation, args);
        // An answer that is not an object, such as null, gives no publication. State sent with the
        // answer has been adopted by now, so a track listed there comes back as the same object.
        if (!result.isObject())
            co_return std::nullopt;
        co_return publicationFrom(result.toObject(), true, m_localIdentity);
    }

    QList<TrackPublication> localVideoTrackPublications() const override { return m_local; }
    QList<RemoteParticipant> remoteParticipants() const override { return m_remote; }
    std::optional<QString> selectedVideoInput() const override { return m_selectedVideoInput; }

    QCoro::Task<QList<MediaDeviceInfo>> videoInputs() override {
        const QString operation = u"videoInputs"_s;
        const QJsonValue result = co_await m_session->call(operation);
        QList<MediaDeviceInfo> devices;
        // A result that is not an array reads as an empty one and gives an empty list, not an
        // error.
        for (const QJsonValue& device : result.toArray()) {
            const QJsonObject object = device.toObject();
            devices.append(MediaDeviceInfo{object.value(u"deviceId"_s).toString(),
                                           object.value(u"label"_s).toString(),
                                           object.value(u"kind"_s).toString(u"videoinput"_s)});
        }
        co_return devices;
    }

    QCoro::Task<void> selectVideoInput(QString deviceId) override {
        const QJsonArray args{deviceId};
        const QString operation = u"selectVideoInput"_s;
        co_await m_session->call(operation, args);
    }

    QCoro::Task<void> disconnect() override {
        // A closed session would make call throw, so disconnecting after a close quietly does
        // nothing.
        if (m_session->isClosed())
            co_return;
        const QString operation = u"disconnect"_s;
        co_await m_session->call(operation);
        m_connected = false;
    }

    QCoro::Task<void> dispose() override {
        // Listeners are silenced before the page is asked to stop, so events of its teardown reach
        // none of them.
        for (const auto& listener : m_listeners) {
            if (auto alive = listener.lock())
                co_await alive->dispose();
        }
        m_listeners.clear();
        m_connected = false;
        if (m_session->isClosed())
            co_return;
        // Only a ready page is asked to dispose, since call would otherwise wait for the start
        // just to end it. The page is closed in either case, and also when its dispose throws, so
        // a second dispose returns at the check above.
        if (m_session->isReady()) {
            const QString operation = u"dispose"_s;
            try {
                co_await m_session->call(operation);
            } catch (...) {
                m_session->close();
                throw;
            }
        }
        m_session->close();
    }

    RtcVideoView* createTrackView(const std::shared_ptr<RtcTrack>& track, QWidget* parent) override {
        const bool local = track && track->isLocal();
        // The flag is set for the local camera alone, not for a local screen share or a remote
        // track. Without a track the view is still made, with an empty id, and is not attached to
        // the page.
        auto* view = new RtcVideoView(track ? track->id() : QString(),
                                      local && track->source() == TrackSource::camera, parent);
        if (track)
            m_session->attachView(view, QJsonObject{{u"kind"_s, local ? u"local"_s : u"remote"_s},
                                                    {u"trackId"_s, track->id()},
                                                    {u"identity"_s, track->participantIdentity()}});
        return view;
    }

    RtcPageSession& session() { return *m_session; }

private:
    // Gives one shared object per track id, so state and events refer to the same track: T1 first
    // seen in a state is created and stored, and a later event with T1 returns that object. Null
    // comes back for a missing id and for local audio; neither is stored.
    std::shared_ptr<RtcTrack> trackFrom(const QJsonValue& value, TrackKind kind, bool local,
                                        const QString& identity) {
        const QJsonObject object = value.toObject();
        const QString id = object.value(u"id"_s).toString();
        if (id.isEmpty())
            return nullptr;
        if (auto known = m_tracks.value(id))
            return known;
        const QString owner = object.value(u"participant"_s).toString(identity);
        const TrackSource source = trackSourceFromName(object.value(u"source"_s).toString());
        std::shared_ptr<RtcTrack> track;
        if (local && kind == TrackKind::video)
            track = std::make_shared<LocalVideoTrack>(id, owner, source);
        else if (!local && kind == TrackKind::video)
            track = std::make_shared<RemoteVideoTrack>(id, owner, source);
        else if (!local)
            track = std::make_shared<RemoteAudioTrack>(id, owner, source);
        if (track)
            m_tracks.insert(id, track);
        return track;
    }

    TrackPublication publicationFrom(const QJsonObject& object, bool local, const QString& identity) {
        TrackPublication publication;
        publication.sid = object.value(u"sid"_s).toString();
        // Anything but audio counts as video, a missing kind included.
        publication.kind =
            object.value(u"kind"_s).toString() == u"audio"_s ? TrackKind::audio : TrackKind::video;
        publication.source = trackSourceFromName(object.value(u"source"_s).toString());
        publication.muted = object.value(u"muted"_s).toBool();
        publication.track = trackFrom(object.value(u"track"_s), publication.kind, local, identity);
        return publication;
    }

    // Takes a full snapshot, not a change: whatever the state leaves out of the lists is gone
    // afterwards. Both lists are built aside and assigned when complete.
    void adopt(const QJsonObject& state) {
        m_localIdentity = state.value(u"identity"_s).toString();
        QList<TrackPublication> local;
        for (const QJsonValue& value : state.value(u"local"_s).toArray()) {
            TrackPublication publication = publicationFrom(value.toObject(), true, m_localIdentity);
            if (publication.kind == TrackKind::video)
                local.append(publication);
        }
        QList<RemoteParticipant> remote;
        for (const QJsonValue& value : state.value(u"remote"_s).toArray()) {
            const QJsonObject object = value.toObject();
            RemoteParticipant participant;
            participant.identity = object.value(u"identity"_s).toString();
            participant.sid = object.value(u"sid"_s).toString();
            for (const QJsonValue& pub : object.value(u"video"_s).toArray())
                participant.videoTrackPublications.append(
                    publicationFrom(pub.toObject(), false, participant.identity));
            for (const QJsonValue& pub : object.value(u"audio"_s).toArray())
                participant.audioTrackPublications.append(
                    publicationFrom(pub.toObject(), false, participant.identity));
            remote.append(participant);
        }
        m_local = local;
        m_remote = remote;
        const QJsonValue selected = state.value(u"selectedVideoInput"_s);
        // An empty string is kept as a selection; null or a missing field means none.
        m_selectedVideoInput =
            selected.isString() ? std::optional<QString>(selected.toString()) : std::nullopt;
    }

    void deliver(const QString& name, const QJsonObject& data) {
        if (name == u"disconnected"_s)
            m_connected = false;
        TrackSubscribedEvent track;
        if (name == u"trackSubscribed"_s || name == u"trackUnsubscribed"_s) {
            track.participantIdentity = data.value(u"participant"_s).toString();
            track.publication =
                publicationFrom(data.value(u"publication"_s).toObject(), false, track.participantIdentity);
            track.track = track.publication.track;
            // The publication may come without its track; the event's own track field is then
            // tried, with the publication's kind.
            if (!track.track)
                track.track = trackFrom(data.value(u"track"_s), track.publication.kind, false,
                                        track.participantIdentity);
            // Forgotten only after the event holds it, so listeners receive the stored object they
            // knew from the subscription, while a later track with the same id starts as a new
            // one.
            if (name == u"trackUnsubscribed"_s && track.track)
                m_tracks.remove(track.track->id());
        }
        // Strong references are taken up front: a listener may create others while it is told,
        // which would upset a walk over m_listeners itself, and each one stays alive until its
        // turn.
        std::vector<std::shared_ptr<PageRoomListener>> listeners;
        for (const auto& weak : m_listeners) {
            if (auto alive = weak.lock())
                listeners.push_back(alive);
        }
        // A listener may let the room go while it is told.
        const std::shared_ptr<SharedFlag> alive = m_alive;
        for (const auto& listener : listeners) {
            if (!*alive)
                return;
            listener->deliver(name, data, track);
        }
    }

    std::shared_ptr<SharedFlag> m_alive = std::make_shared<SharedFlag>(true);
    std::unique_ptr<RtcPageSession> m_session;
    std::vector<std::weak_ptr<PageRoomListener>> m_listeners;
    // Entries leave on trackUnsubscribed. Adopting a state only adds, so a track missing from a
    // new state is still known when its unsubscribe event arrives.
    QHash<QString, std::shared_ptr<RtcTrack>> m_tracks;
    QList<TrackPublication> m_local;
    QList<RemoteParticipant> m_remote;
    std::optional<QString> m_selectedVideoInput;
    QString m_localIdentity;
    bool m_connected = false;
};

}  // namespace

std::shared_ptr<RtcRoom> createPageRtcRoom(const RtcPageOptions& options) {
    return std::make_shared<PageRtcRoom>(options);
}

// The pointer belongs to the room and is valid only as long as the room lives.
RtcPageSession* pageSessionOf(RtcRoom& room) {
    auto* page = dynamic_cast<PageRtcRoom*>(&room);
    return page ? &page->session() : nullptr;
}

}  // namespace zuvaro::rtc

#include "moc_rtc_room.cpp"
