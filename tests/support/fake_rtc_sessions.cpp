// The fake sessions: the engine, the room and its listener, and their views.
#include "tests/support/fake_rtc.h"

#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "framework/clock.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

using Form = FakeRtcPeer::Form;

// A view that paints a pattern naming its track: stripes in a colour of the label's hash and
// the label itself, so two views of different tracks never look alike.
class FakeRtcVideoView final : public rtc::RtcVideoView {
public:
    FakeRtcVideoView(QString label, bool mirrored, QWidget* parent) : RtcVideoView(label, mirrored, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The remainder keeps the hue within 0 to 359, the range that fromHsv() accepts, and equal
        // labels get equal colours.
        const QColor colour = QColor::fromHsv(int(qHash(trackLabel()) % 360), 160, 200);
        painter.fillRect(rect(), Qt::black);
        // Each 16 pixel step paints 8 coloured pixels and leaves 8 black.
        for (int x = 0; x < width(); x += 16)
            painter.fillRect(QRect(x, 0, 8, height()), colour);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, trackLabel());
    }
};

QJsonValue optionalBool(const std::optional<bool>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// Turns the options into the JSON that the hub gets with a joinChannel call. An unset option is
// left out, while one set to false is written, so the two can be told apart: only
// publishCameraTrack set to false gives {"publishCameraTrack":false}.
QJsonObject optionsJson(const rtc::ChannelMediaOptions& options) {
    QJsonObject json;
    const auto put = [&json](const char* key, const std::optional<bool>& value) {
        if (value)
            json.insert(QString::fromLatin1(key), optionalBool(value));
    };
    put("publishCameraTrack", options.publishCameraTrack);
    put("publishMicrophoneTrack", options.publishMicrophoneTrack);
    put("autoSubscribeAudio", options.autoSubscribeAudio);
    put("autoSubscribeVideo", options.autoSubscribeVideo);
    if (options.clientRole)
        json.insert(u"clientRole"_s,
                    *options.clientRole == rtc::ClientRole::broadcaster ? u"broadcaster"_s : u"audience"_s);
    return json;
}

// Derives the id from identity and kind alone, so "ana" with video is "ana/camera" in her own room
// and in everyone else's. Track objects are made anew in several places below and can be matched
// only by this id.
QString trackIdOf(const QString& identity, rtc::TrackKind kind) {
    return identity + (kind == rtc::TrackKind::video ? u"/camera"_s : u"/microphone"_s);
}

}  // namespace

// ---- engine ---------------------------------------------------------------------------------

FakeRtcEngine::FakeRtcEngine(FakeRtcHub& hub, QString session) : m_hub(&hub), m_session(std::move(session)) {
    // The hub's signals are not addressed to one engine, so the three slots filter by form,
    // channel and member id themselves.
    QObject::connect(&hub, &FakeRtcHub::memberJoined, this, &FakeRtcEngine::onMemberJoined);
    QObject::connect(&hub, &FakeRtcHub::memberChanged, this, &FakeRtcEngine::onMemberChanged);
    QObject::connect(&hub, &FakeRtcHub::memberLeft, this, &FakeRtcEngine::onMemberLeft);
}

// An engine destroyed while still in a channel leaves it first, so the hub keeps no member for it.
FakeRtcEngine::~FakeRtcEngine() {
    leaveSpace();
}

// The common gate of the asynchronous engine calls, apart from release(). The hub hears of the
// call first, even if it is then refused, and the state is checked after the wait, so a release()
// that finished meanwhile is noticed. The parameters are taken by value because they must outlive
// the suspension.
QCoro::Task<void> FakeRtcEngine::step(QString name, QJsonArray args) {
    if (m_hub)
        co_await m_hub->enter(m_session, name, args);
    if (m_released)
        throw rtc::RtcException(u"engine released"_s, rtc::RtcErrorCode::notInitialized);
    // initialize is let through, as it is the call that sets the flag.
    if (!m_initialized && name != u"initialize"_s)
        throw rtc::RtcException(u"engine not initialized"_s, rtc::RtcErrorCode::notInitialized);
}

QCoro::Task<void> FakeRtcEngine::initialize(rtc::RtcEngineContext context) {
    const QJsonArray args{context.appId, u"communication"_s};
    const QString name = u"initialize"_s;
    co_await step(name, args);
    // The flag is still unset here, so after an empty app id on a new engine the other calls keep
    // failing with notInitialized.
    if (context.appId.isEmpty())
        throw rtc::RtcException(u"invalid app id"_s, rtc::RtcErrorCode::invalidArgument);
    m_initialized = true;
}

// The call is recorded even when it changes nothing: a null handler is ignored and one already
// registered is not added again, so no event reaches it twice.
void FakeRtcEngine::registerEventHandler(std::shared_ptr<rtc::RtcEngineEventHandler> handler) {
    if (m_hub)
        m_hub->record(m_session, u"registerEventHandler"_s);
    if (handler && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(std::move(handler));
}

void FakeRtcEngine::unregisterEventHandler(const std::shared_ptr<rtc::RtcEngineEventHandler>& handler) {
    if (m_hub)
        m_hub->record(m_session, u"unregisterEventHandler"_s);
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

QCoro::Task<void> FakeRtcEngine::enableAudio() {
    co_await step(u"enableAudio"_s);
}

QCoro::Task<void> FakeRtcEngine::enableLocalAudio(bool enabled) {
    const QJsonArray args{enabled};
    const QString name = u"enableLocalAudio"_s;
    co_await step(name, args);
}

// Both parameters are ignored; the recorded names are fixed.
QCoro::Task<void> FakeRtcEngine::setAudioProfile(rtc::AudioProfile, rtc::AudioScenario) {
    const QJsonArray args{u"speechStandard"_s, u"meeting"_s};
    const QString name = u"setAudioProfile"_s;
    co_await step(name, args);
}

// The role is only reported to the hub; it changes neither m_options nor what the engine
// publishes.
QCoro::Task<void> FakeRtcEngine::setClientRole(rtc::ClientRole role) {
    const QJsonArray args{role == rtc::ClientRole::broadcaster ? u"broadcaster"_s : u"audience"_s};
    const QString name = u"setClientRole"_s;
    co_await step(name, args);
}

QCoro::Task<void> FakeRtcEngine::enableVideo() {
    co_await step(u"enableVideo"_s);
    // Set after the step, so a call that throws leaves the flag as it was. The same order holds
    // for the other state changes of this class.
    m_videoEnabled = true;
}

QCoro::Task<void> FakeRtcEngine::disableVideo() {
    co_await step(u"disableVideo"_s);
    m_videoEnabled = false;
}

QCoro::Task<void> FakeRtcEngine::startPreview() {
    co_await step(u"startPreview"_s);
}

QCoro::Task<void> FakeRtcEngine::stopPreview() {
    co_await step(u"stopPreview"_s);
}

// Joins in two stages. The call itself checks the arguments, takes the channel and enters the hub;
// the handlers hear of it only later, from the timer. A second join without a leave in between is
// rejected and leaves the first one untouched.
QCoro::Task<void> FakeRtcEngine::joinChannel(QString token, QString channelId, qint64 uid,
                                             rtc::ChannelMediaOptions options) {
    const QJsonArray args{token, channelId, uid, optionsJson(options)};
    const QString name = u"joinChannel"_s;
    co_await step(name, args);
    if (token.isEmpty() || channelId.isEmpty())
        throw rtc::RtcException(u"invalid token or channel"_s, rtc::RtcErrorCode::invalidArgument);
    if (m_channel)
        throw rtc::RtcException(u"already in a channel"_s, rtc::RtcErrorCode::joinRejected);
    m_channel = channelId;
    // The fake's own uid for one that the library would pick.
    m_uid = uid > 0 ? uid : 90000 + qint64(m_session.section(u'-', 1).toInt());
    m_options = options;
    // An unset publish option counts as off.
    m_videoPublished = options.publishCameraTrack.value_or(false);
    m_audioPublished = options.publishMicrophoneTrack.value_or(false);
    if (!m_hub)
        co_return;
    m_memberId = m_hub->join(Form::channel, channelId, m_uid, QString::number(m_uid), this, sendsVideo(),
                             sendsAudio());
    // The members are captured now. Those who join during the latency arrive through memberJoined
    // instead, so they are not in this list.
    const QList<FakeRtcHub::Member> present = m_hub->membersOf(Form::channel, channelId, m_memberId);
    ClockTimer::singleShot(m_hub->latency, this, [this, present] {
        // A leaveChannel() or release() within the latency has reset the channel, and then none of
        // the join events is sent.
        if (!m_channel)
            return;
        sendConnectionState(rtc::ConnectionState::connecting, u"CONNECTING"_s);
        sendConnectionState(rtc::ConnectionState::connected, u"CONNECTED"_s);
        sendJoinChannelSuccess();
        // Earlier members take the same path as later ones, after the join success, so a handler
        // knows its own channel before it hears of others.
        for (const FakeRtcHub::Member& member : present)
            onMemberJoined(member);
    });
}

// Delivers no event to this engine's own handlers; onLeaveChannel comes only from
// sendLeaveChannel().
QCoro::Task<void> FakeRtcEngine::leaveChannel() {
    co_await step(u"leaveChannel"_s);
    leaveSpace();
}

QCoro::Task<void> FakeRtcEngine::renewToken(QString token) {
    const QJsonArray args{token};
    const QString name = u"renewToken"_s;
    co_await step(name, args);
}

QCoro::Task<void> FakeRtcEngine::muteLocalAudioStream(bool muted) {
    const QJsonArray args{muted};
    const QString name = u"muteLocalAudioStream"_s;
    co_await step(name, args);
    // Kept outside a channel too, where it waits for the next join. In a channel joined without
    // publishMicrophoneTrack, unmuting turns both flags and so starts sending; muting again stops
    // it, but the track stays published.
    m_localAudioMuted = muted;
    // Switching the microphone on publishes it, as the adapter does.
    if (!muted && m_memberId)
        m_audioPublished = true;
    syncPublishing();
}

QCoro::Task<void> FakeRtcEngine::muteLocalVideoStream(bool muted) {
    const QJsonArray args{muted};
    const QString name = u"muteLocalVideoStream"_s;
    co_await step(name, args);
    // Works as for the microphone: outside a channel only the mute flag changes, as m_memberId is
    // 0 there.
    m_localVideoMuted = muted;
    if (!muted && m_memberId)
        m_videoPublished = true;
    syncPublishing();
}

// Publishing and muting are separate flags. leaveSpace() clears the first and keeps the second, so
// a camera muted before a join stays off even when the options publish it.
bool FakeRtcEngine::sendsVideo() const {
    return m_videoPublished && !m_localVideoMuted;
}

bool FakeRtcEngine::sendsAudio() const {
    return m_audioPublished && !m_localAudioMuted;
}

// Passes the combined state to the hub, through which the other members learn of it. Outside a
// channel there is no member to update and nothing happens.
void FakeRtcEngine::syncPublishing() {
    if (m_hub && m_memberId)
        m_hub->setPublishing(m_memberId, sendsVideo(), sendsAudio());
}

QCoro::Task<void> FakeRtcEngine::switchCamera() {
    co_await step(u"switchCamera"_s);
}

// Goes to the hub directly instead of through step(), whose checks would throw for an engine that
// was never initialized or is already released. Afterwards step() refuses further calls, deliver()
// sends nothing, and the handlers' shared pointers are let go.
QCoro::Task<void> FakeRtcEngine::release() {
    if (m_hub)
        co_await m_hub->enter(m_session, u"release"_s, {});
    leaveSpace();
    m_released = true;
    m_handlers.clear();
}

rtc::RtcVideoView* FakeRtcEngine::createLocalView(QWidget* parent) {
    if (m_hub)
        m_hub->record(m_session, u"createLocalView"_s);
    return new FakeRtcVideoView(u"local"_s, true, parent);
}

// The label joins uid and channel: uid 7 in channel "math" shows "7@math". The view is never
// mirrored, unlike the local one.
rtc::RtcVideoView* FakeRtcEngine::createRemoteView(qint64 remoteUid, const QString& channelId,
                                                   QWidget* parent) {
    if (m_hub)
        m_hub->record(m_session, u"createRemoteView"_s, QJsonArray{remoteUid, channelId});
    return new FakeRtcVideoView(QString::number(remoteUid) + u'@' + channelId, false, parent);
}

// After a leave the channel id is empty but the uid is still the last one used, because
// leaveSpace() does not reset it.
rtc::RtcConnection FakeRtcEngine::connection() const {
    return rtc::RtcConnection{m_channel.value_or(QString()), m_uid};
}

// Calls one callback, chosen by member pointer, on the registered handlers in the order of their
// registration. A handler that left this callback unset is skipped.
template <typename Callback, typename... Args>
void FakeRtcEngine::deliver(Callback rtc::RtcEngineEventHandler::*callback, const Args&... args) {
    if (m_released)
        return;
    // A handler may unregister itself or another from inside its callback.
    const std::vector<std::shared_ptr<rtc::RtcEngineEventHandler>> handlers = m_handlers;
    for (const std::shared_ptr<rtc::RtcEngineEventHandler>& handler : handlers) {
        // The copy may hold a handler that an earlier callback has just unregistered; it must not
        // be called any more. One registered during the loop hears only the next event.
        if (std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
            continue;
        if (const auto& function = (*handler).*callback)
            function(args...);
    }
}

void FakeRtcEngine::sendJoinChannelSuccess() {
    deliver(&rtc::RtcEngineEventHandler::onJoinChannelSuccess, connection(), 0);
}

// The one event here that carries no connection().
void FakeRtcEngine::sendError(int code, const QString& message) {
    deliver(&rtc::RtcEngineEventHandler::onError, code, message);
}

void FakeRtcEngine::sendRemoteVideoState(qint64 remoteUid, rtc::RemoteVideoState state) {
    deliver(&rtc::RtcEngineEventHandler::onRemoteVideoStateChanged, connection(), remoteUid, state);
}

void FakeRtcEngine::sendUserJoined(qint64 remoteUid) {
    deliver(&rtc::RtcEngineEventHandler::onUserJoined, connection(), remoteUid);
}

void FakeRtcEngine::sendUserOffline(qint64 remoteUid, rtc::UserOfflineReason reason) {
    deliver(&rtc::RtcEngineEventHandler::onUserOffline, connection(), remoteUid, reason);
}

void FakeRtcEngine::sendConnectionState(rtc::ConnectionState state, const QString& reason) {
    deliver(&rtc::RtcEngineEventHandler::onConnectionStateChanged, connection(), state, reason);
}

void FakeRtcEngine::sendTokenWillExpire(const QString& token) {
    deliver(&rtc::RtcEngineEventHandler::onTokenPrivilegeWillExpire, connection(), token);
}

void FakeRtcEngine::sendRequestToken() {
    deliver(&rtc::RtcEngineEventHandler::onRequestToken, connection());
}

void FakeRtcEngine::sendLeaveChannel() {
    deliver(&rtc::RtcEngineEventHandler::onLeaveChannel, connection());
}

// Reports a member to the handlers, both for the hub's signal and for those joinChannel() found
// present. Members of rooms, of other channels and the engine's own entry are passed over.
void FakeRtcEngine::onMemberJoined(const FakeRtcHub::Member& member) {
    if (!m_channel || member.form != Form::channel || member.space != *m_channel || member.id == m_memberId)
        return;
    sendUserJoined(member.uid);
    // Video states are sent only with autoSubscribeVideo set to true; unset counts as false. The
    // user must have been announced before its video starts.
    if (member.video && m_options.autoSubscribeVideo.value_or(false)) {
        sendRemoteVideoState(member.uid, rtc::RemoteVideoState::starting);
        sendRemoteVideoState(member.uid, rtc::RemoteVideoState::decoding);
    }
}

// Only a change of video is passed on, and only under automatic subscription. If a member goes
// from video off to on, starting and decoding follow; from on to off, stopped. A change of audio
// alone sends nothing.
void FakeRtcEngine::onMemberChanged(const FakeRtcHub::Member& before, const FakeRtcHub::Member& after) {
    if (!m_channel || after.form != Form::channel || after.space != *m_channel || after.id == m_memberId)
        return;
    if (before.video == after.video || !m_options.autoSubscribeVideo.value_or(false))
        return;
    if (after.video) {
        sendRemoteVideoState(after.uid, rtc::RemoteVideoState::starting);
        sendRemoteVideoState(after.uid, rtc::RemoteVideoState::decoding);
    } else {
        sendRemoteVideoState(after.uid, rtc::RemoteVideoState::stopped);
    }
}

void FakeRtcEngine::onMemberLeft(const FakeRtcHub::Member& member) {
    if (!m_channel || member.form != Form::channel || member.space != *m_channel || member.id == m_memberId)
        return;
    // The reverse of joining: the video stops first, then the user goes offline, so no state
    // arrives for a user already gone.
    if (member.video && m_options.autoSubscribeVideo.value_or(false))
        sendRemoteVideoState(member.uid, rtc::RemoteVideoState::stopped);
    sendUserOffline(member.uid, rtc::UserOfflineReason::quit);
}

// Shared by leaveChannel(), release() and the destructor, and harmless when repeated, since a
// member id of 0 means not joined. The id is cleared only after the hub's leave(), so a memberLeft
// sent from within that call is still recognised as the engine's own.
void FakeRtcEngine::leaveSpace() {
    if (m_hub && m_memberId)
        m_hub->leave(m_memberId);
    m_memberId = 0;
    m_audioPublished = false;
    m_videoPublished = false;
    m_channel.reset();
}

// ---- room -----------------------------------------------------------------------------------

FakeRtcRoomListener::FakeRtcRoomListener(FakeRtcHub& hub, QString session)
    : m_hub(&hub), m_session(std::move(session)) {}

QCoro::Task<void> FakeRtcRoomListener::dispose() {
    if (m_hub)
        co_await m_hub->enter(m_session, u"disposeListener"_s, {});
    // From now on the room's deliver() skips this listener, even while someone still holds it.
    m_disposed = true;
}

FakeRtcRoom::FakeRtcRoom(FakeRtcHub& hub, QString session) : m_hub(&hub), m_session(std::move(session)) {
    // The qualified name is needed here, because FakeRtcRoom has a connect() of its own that hides
    // the one of QObject.
    QObject::connect(&hub, &FakeRtcHub::memberJoined, this, &FakeRtcRoom::onMemberJoined);
    QObject::connect(&hub, &FakeRtcHub::memberChanged, this, &FakeRtcRoom::onMemberChanged);
    QObject::connect(&hub, &FakeRtcHub::memberLeft, this, &FakeRtcRoom::onMemberLeft);
}

FakeRtcRoom::~FakeRtcRoom() {
    leaveSpace();
}

// Counts the listeners that someone still holds and that are not disposed. Entries of destroyed
// listeners stay in m_listeners but no longer lock, so they do not count.
int FakeRtcRoom::liveListenerCount() const {
    return int(std::count_if(m_listeners.begin(), m_listeners.end(), [](const auto& listener) {
        const std::shared_ptr<FakeRtcRoomListener> held = listener.lock();
        return held && !held->isDisposed();
    }));
}

// As in the engine, the hub hears of the call before the state is checked. A room has no
// initialize stage, so disposal is the only state refused here.
QCoro::Task<void> FakeRtcRoom::step(QString name, QJsonArray args) {
    if (m_hub)
        co_await m_hub->enter(m_session, name, args);
    if (m_disposed)
        throw rtc::RtcException(u"room disposed"_s);
}

std::shared_ptr<rtc::RtcRoomListener> FakeRtcRoom::createListener() {
    if (m_hub)
        m_hub->record(m_session, u"createListener"_s);
    auto listener = std::make_shared<FakeRtcRoomListener>(*m_hub, m_session);
    // Stored as a weak pointer: the caller owns the listener, and events to it end when the last
    // holder lets go.
    m_listeners.push_back(listener);
    return listener;
}

// The token alone decides who joins and where: the hub's grant for it supplies identity and room,
// while the server url is only reported. Without a grant the call fails with invalidToken and the
// room stays unconnected.
QCoro::Task<void> FakeRtcRoom::connect(QString serverUrl, QString token) {
    const QJsonArray args{serverUrl, token};
    const QString name = u"connect"_s;
    co_await step(name, args);
    if (m_memberId)
        throw rtc::RtcException(u"already connected"_s);
    const std::optional<FakeRtcHub::Grant> grant = m_hub ? m_hub->grantOf(token) : std::nullopt;
    if (!grant)
        throw rtc::RtcException(u"could not establish signal connection: invalid token"_s,
                                rtc::RtcErrorCode::invalidToken);
    m_identity = grant->identity;
    m_space = grant->room;
    // Room members are known by identity, so the uid is 0. Neither camera nor microphone is on at
    // first.
    m_memberId = m_hub->join(Form::room, m_space, 0, m_identity, this, false, false);
    // What is in the room already is subscribed after the connection, as automatic
    // subscription does.
    const QList<FakeRtcHub::Member> present = m_hub->membersOf(Form::room, m_space, m_memberId);
    ClockTimer::singleShot(m_hub->latency, this, [this, present] {
        // A disconnect() or dispose() within the latency has cleared the id, and then nothing is
        // sent.
        if (!m_memberId)
            return;
        sendRoomConnected();
        // For those already present only their tracks are announced, without participantConnected;
        // the participants themselves are found through remoteParticipants().
        for (const FakeRtcHub::Member& member : present) {
            if (member.video)
                sendTrackSubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::video));
            if (member.audio)
                sendTrackSubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::audio));
        }
    });
}

QCoro::Task<void> FakeRtcRoom::setMicrophoneEnabled(bool enabled) {
    const QJsonArray args{enabled};
    const QString name = u"setMicrophoneEnabled"_s;
    co_await step(name, args);
    // Checked after the wait, so a disconnect that happened meanwhile is noticed too.
    if (!m_memberId)
        throw rtc::RtcException(u"not connected"_s);
    m_microphone = enabled;
    // The hub takes video and audio together, so the camera's current state is sent along
    // unchanged.
    m_hub->setPublishing(m_memberId, m_camera, m_microphone);
}

// Returns the publication of the camera track when switched on and nullopt when switched off.
QCoro::Task<std::optional<rtc::TrackPublication>> FakeRtcRoom::setCameraEnabled(bool enabled) {
    const QJsonArray args{enabled};
    const QString name = u"setCameraEnabled"_s;
    co_await step(name, args);
    if (!m_memberId)
        throw rtc::RtcException(u"not connected"_s);
    m_camera = enabled;
    m_hub->setPublishing(m_memberId, m_camera, m_microphone);
    // A camera that comes on is one of the devices: the first, until another is selected.
    if (enabled && !m_videoInput && !m_hub->cameras.isEmpty())
        m_videoInput = m_hub->cameras.first().deviceId;
    if (!enabled) {
        // Switching on while already on returns the same track object. Off and on again makes a
        // new object with the same id.
        m_cameraTrack.reset();
        co_return std::nullopt;
    }
    if (!m_cameraTrack)
        m_cameraTrack =
            std::make_shared<rtc::LocalVideoTrack>(trackIdOf(m_identity, rtc::TrackKind::video), m_identity);
    co_return publicationOf(m_cameraTrack);
}

QList<rtc::TrackPublication> FakeRtcRoom::localVideoTrackPublications() const {
    if (!m_cameraTrack)
        return {};
    return {publicationOf(m_cameraTrack)};
}

// Built from the hub's members at each call, not from events already delivered, and empty while
// unconnected. The tracks are new objects each time, so compare ids, not pointers. For "ana" the
// sid is "PA_ana".
QList<rtc::RemoteParticipant> FakeRtcRoom::remoteParticipants() const {
    QList<rtc::RemoteParticipant> participants;
    if (!m_hub || !m_memberId)
        return participants;
    for (const FakeRtcHub::Member& member : m_hub->membersOf(Form::room, m_space, m_memberId)) {
        rtc::RemoteParticipant participant;
        participant.identity = member.identity;
        participant.sid = u"PA_"_s + member.identity;
        if (member.video)
            participant.videoTrackPublications.append(
                publicationOf(remoteTrack(member.identity, rtc::TrackKind::video)));
        if (member.audio)
            participant.audioTrackPublications.append(
                publicationOf(remoteTrack(member.identity, rtc::TrackKind::audio)));
        participants.append(participant);
    }
    return participants;
}

QCoro::Task<QList<rtc::MediaDeviceInfo>> FakeRtcRoom::videoInputs() {
    co_await step(u"videoInputs"_s);
    co_return m_hub ? m_hub->cameras : QList<rtc::MediaDeviceInfo>{};
}

QCoro::Task<void> FakeRtcRoom::selectVideoInput(QString deviceId) {
    const QJsonArray args{deviceId};
    const QString name = u"selectVideoInput"_s;
    co_await step(name, args);
    // Stored as given. setCameraEnabled() sets a device only when none is chosen, so this choice
    // outlasts switching the camera off or leaving the room.
    m_videoInput = deviceId;
}

QCoro::Task<void> FakeRtcRoom::disconnect() {
    co_await step(u"disconnect"_s);
    // Remembered before leaveSpace() clears the id. A room that was not connected sends no
    // disconnected event.
    const bool wasConnected = m_memberId != 0;
    leaveSpace();
    if (wasConnected)
        sendDisconnected(u"clientInitiated"_s);
}

// Bypasses step(), so a second dispose() does not throw "room disposed". Unlike disconnect(), it
// sends no disconnected event.
QCoro::Task<void> FakeRtcRoom::dispose() {
    if (m_hub)
        co_await m_hub->enter(m_session, u"dispose"_s, {});
    leaveSpace();
    // From here no listener hears of the room again.
    m_disposed = true;
}

rtc::RtcVideoView* FakeRtcRoom::createTrackView(const std::shared_ptr<rtc::RtcTrack>& track,
                                                QWidget* parent) {
    if (m_hub)
        m_hub->record(m_session, u"createTrackView"_s, QJsonArray{track ? track->id() : QString()});
    // Without a track the label is empty and the view is not mirrored; otherwise only a local
    // track is mirrored.
    return new FakeRtcVideoView(track ? track->id() : QString(), track && track->isLocal(), parent);
}

std::shared_ptr<rtc::RtcTrack> FakeRtcRoom::remoteTrack(const QString& identity, rtc::TrackKind kind) {
    if (kind == rtc::TrackKind::video)
        return std::make_shared<rtc::RemoteVideoTrack>(trackIdOf(identity, kind), identity);
    return std::make_shared<rtc::RemoteAudioTrack>(trackIdOf(identity, kind), identity);
}

// Wraps a track in a publication whose sid follows from the track id, such as "TR_ana/camera", so
// it is the same each time.
rtc::TrackPublication FakeRtcRoom::publicationOf(const std::shared_ptr<rtc::RtcTrack>& track) {
    rtc::TrackPublication publication;
    publication.sid = u"TR_"_s + track->id();
    publication.kind = track->kind();
    publication.source = track->source();
    publication.track = track;
    return publication;
}

// Emits one signal, given as a member pointer, on the listeners of this room. They are all locked
// before the first emission, so a slot that drops the last outside reference cannot destroy a
// listener during the loop, and a listener created by a slot does not change the list being
// walked.
template <typename Signal, typename... Args>
void FakeRtcRoom::deliver(Signal signal, const Args&... args) {
    if (m_disposed)
        return;
    std::vector<std::shared_ptr<FakeRtcRoomListener>> live;
    for (const std::weak_ptr<FakeRtcRoomListener>& listener : m_listeners) {
        if (std::shared_ptr<FakeRtcRoomListener> held = listener.lock())
            live.push_back(held);
    }
    for (const std::shared_ptr<FakeRtcRoomListener>& listener : live) {
        // Asked at each turn, as an earlier listener's slot may have disposed this one.
        if (!listener->isDisposed())
            (listener.get()->*signal)(args...);
    }
}

void FakeRtcRoom::sendTrackSubscribed(const QString& identity, const std::shared_ptr<rtc::RtcTrack>& track) {
    deliver(&rtc::RtcRoomListener::trackSubscribed,
            rtc::TrackSubscribedEvent{identity, publicationOf(track), track});
}

void FakeRtcRoom::sendTrackUnsubscribed(const QString& identity,
                                        const std::shared_ptr<rtc::RtcTrack>& track) {
    deliver(&rtc::RtcRoomListener::trackUnsubscribed,
            rtc::TrackUnsubscribedEvent{identity, publicationOf(track), track});
}

void FakeRtcRoom::sendParticipantConnected(const QString& identity) {
    deliver(&rtc::RtcRoomListener::participantConnected, identity);
}

void FakeRtcRoom::sendParticipantDisconnected(const QString& identity) {
    deliver(&rtc::RtcRoomListener::participantDisconnected, identity);
}

void FakeRtcRoom::sendRoomConnected() {
    deliver(&rtc::RtcRoomListener::roomConnected);
}

void FakeRtcRoom::sendReconnecting() {
    deliver(&rtc::RtcRoomListener::reconnecting);
}

void FakeRtcRoom::sendReconnected() {
    deliver(&rtc::RtcRoomListener::reconnected);
}

void FakeRtcRoom::sendDisconnected(const QString& reason) {
    deliver(&rtc::RtcRoomListener::disconnected, reason);
}

// Announces the participant first and then the tracks it already publishes, so a listener knows
// the identity when a track arrives.
void FakeRtcRoom::onMemberJoined(const FakeRtcHub::Member& member) {
    if (!m_memberId || member.form != Form::room || member.space != m_space || member.id == m_memberId)
        return;
    sendParticipantConnected(member.identity);
    if (member.video)
        sendTrackSubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::video));
    if (member.audio)
        sendTrackSubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::audio));
}

void FakeRtcRoom::onMemberChanged(const FakeRtcHub::Member& before, const FakeRtcHub::Member& after) {
    if (!m_memberId || after.form != Form::room || after.space != m_space || after.id == m_memberId)
        return;
    // Compares the state before and after for one kind of track. With the camera going from off to
    // on and the microphone unchanged, there is one trackSubscribed for the video and nothing for
    // the audio.
    const auto follow = [&](bool was, bool is, rtc::TrackKind kind) {
        if (was == is)
            return;
        if (is)
            sendTrackSubscribed(after.identity, remoteTrack(after.identity, kind));
        else
            sendTrackUnsubscribed(after.identity, remoteTrack(after.identity, kind));
    };
    follow(before.video, after.video, rtc::TrackKind::video);
    follow(before.audio, after.audio, rtc::TrackKind::audio);
}

// Unsubscribes the tracks before the participant goes, the reverse of joining, so a listener can
// still find the participant while it removes the tracks.
void FakeRtcRoom::onMemberLeft(const FakeRtcHub::Member& member) {
    if (!m_memberId || member.form != Form::room || member.space != m_space || member.id == m_memberId)
        return;
    if (member.video)
        sendTrackUnsubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::video));
    if (member.audio)
        sendTrackUnsubscribed(member.identity, remoteTrack(member.identity, rtc::TrackKind::audio));
    sendParticipantDisconnected(member.identity);
}

// Shared by disconnect(), dispose() and the destructor; does nothing harmful when not connected.
// The identity and room name keep their old values, but a member id of 0 makes the slots above
// ignore the hub. Camera and microphone start off again at the next connect().
void FakeRtcRoom::leaveSpace() {
    if (m_hub && m_memberId)
        m_hub->leave(m_memberId);
    m_memberId = 0;
    m_microphone = false;
    m_camera = false;
    m_cameraTrack.reset();
}

}  // namespace zuvaro::testing
