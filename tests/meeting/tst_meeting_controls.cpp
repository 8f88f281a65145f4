/*
 * Checks the microphone, camera and camera device buttons of the meeting page's controller, and
 * how they yield to the host's mute orders, over both the room based provider (livekit) and the
 * engine based one (agora). Most tests get a joined page from openJoinedAnn, press buttons or send
 * orders with muteAs, and then compare three things: the controller's local and server mute flags,
 * the calls the media hub recorded for the session, and the messages shown to the user. Operations
 * are cleared after the setup wherever a later check depends on which step caused a call.
 */
#include "tests/meeting/tst_meeting_controls.h"
#include "tests/support/test_class_runner.h"

#include "app/core/services/rtc/rtc_room.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "tests/meeting/meeting_world.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::MeetingPageController;
using zuvaro::testing::FakeRtcRoom;

namespace {

// Both texts are compared word for word with what the controller shows, so a change of wording
// there has to be made here too.
const QString kRefusedUnmute = u"The host muted you. You cannot unmute yourself right now."_s;
const QString kRefusedCamera = u"The host turned off your video. You cannot enable it right now."_s;

// The hub names participants by the decimal user id; Ann's is 47001, which is why
// hostSideSeesTheOrders can look for that text directly.
QString controlsUserId(qint64 user) {
    return QString::number(user);
}

// The connected room of `user` in the hub.
FakeRtcRoom* connectedRoomOf(const MeetingWorld& world, qint64 user) {
    // The hub may list rooms that are no longer connected, so the identity alone would not do. The
    // result is null if the user has no connected room.
    for (FakeRtcRoom* room : world.rtc.rooms()) {
        if (room->isConnected() && room->identity() == controlsUserId(user))
            return room;
    }
    return nullptr;
}

// What `room` receives of `user`: their audio and their video.
std::pair<bool, bool> publishedTo(FakeRtcRoom* room, qint64 user) {
    // A missing room gives the same answer as a user who publishes nothing, so callers check the
    // room first, or a test for silence would pass for the wrong reason.
    if (!room)
        return {false, false};
    for (const zuvaro::rtc::RemoteParticipant& participant : room->remoteParticipants()) {
        if (participant.identity == controlsUserId(user))
            return {!participant.audioTrackPublications.isEmpty(),
                    !participant.videoTrackPublications.isEmpty()};
    }
    // A user the room does not know at all also counts as publishing neither.
    return {false, false};
}

// The key under which the hub files the calls of the newest room or engine, empty if there is
// none. It has to be read after the join, and it names Ann's session only while hers is the last
// one made.
QString controlsSessionOf(const MeetingWorld& world, const QString& provider) {
    if (provider == u"livekit")
        return world.rtc.lastRoom() ? world.rtc.lastRoom()->session() : QString();
    return world.rtc.lastEngine() ? world.rtc.lastEngine()->session() : QString();
}

// Ann's page of a meeting of `host`'s in which she has joined, its media up.
std::unique_ptr<MeetingPageController> openJoinedAnn(MeetingWorld& world, QString& id,
                                                     const QString& provider, const QString& type,
                                                     qint64 host = MeetingWorld::kBo) {
    // The host is in the meeting from the start and the other of the two is invited, so Ann needs
    // a joinAs of her own only when Bo hosts. The new meeting's id goes back through the
    // reference.
    id = world.createMeeting(
        host, type,
        host == MeetingWorld::kAnn ? QList<qint64>{MeetingWorld::kBo} : QList<qint64>{MeetingWorld::kAnn});
    // The provider has to be set before the page opens, since opening is what starts the media.
    world.useProvider(id, provider);
    if (host != MeetingWorld::kAnn)
        world.joinAs(MeetingWorld::kAnn, id);
    std::unique_ptr<MeetingPageController> page = world.open(id);
    MeetingPageController* raw = page.get();
    // Advancing by 0 ms runs what is due without moving the clock. Both conditions are needed, so
    // that no join is still under way when a test clears the operations or presses a button. A
    // failure comes back as null, since QVERIFY cannot be used in a function that returns a value;
    // callers check the page.
    if (!world.settle([&] {
            world.advance(0ms);
            return raw->isRtcJoined() && !raw->isRtcJoinInFlight();
        }))
        return nullptr;
    return page;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward declares
// MeetingWorld, and unique_ptr needs the complete type to destroy it.
MeetingControlsTest::MeetingControlsTest() = default;
MeetingControlsTest::~MeetingControlsTest() = default;

// Each test and each data row gets a new world, so meetings, recorded calls and messages never
// carry over.
void MeetingControlsTest::init() {
    m_world = std::make_unique<MeetingWorld>();
}

// The controllers are locals of the test functions and so are already gone when the world under
// them is destroyed.
void MeetingControlsTest::cleanup() {
    m_world.reset();
}

// Bo hosts on an installation of his own; what Ann publishes is what his room receives.
void MeetingControlsTest::hostSideSeesTheOrders() {
    QVERIFY(m_world->start());
    QVERIFY(m_world->startBo());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, u"livekit"_s);
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto bo = m_world->openAsBo(id);
    auto ann = m_world->open(id);
    // Both sides must have joined before either room is looked at: Bo's room is the observer for
    // everything Ann does below.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return bo->isRtcJoined() && ann->isRtcJoined() && !ann->isRtcJoinInFlight();
    }));
    FakeRtcRoom* boRoom = connectedRoomOf(*m_world, MeetingWorld::kBo);
    QVERIFY(boRoom);
    // The pair is audio, then video. Polling what Bo receives covers the whole way through the
    // hub, not only Ann's own flags.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return publishedTo(boRoom, MeetingWorld::kAnn) == std::pair{true, true};
    }));
    QVERIFY(bo->liveKitRemoteVideoTracks().count(controlsUserId(MeetingWorld::kAnn)) == 1);
    m_world->advance(1s);

    // The host's order: Ann's microphone and camera go off, and the host receives neither.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true, true).code(), 0);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return publishedTo(boRoom, MeetingWorld::kAnn) == std::pair{false, false};
    }));
    // The server flags hold the host's order and the local flags the state of Ann's devices. An
    // order sets both, and the refusals below depend on the server flags still being set.
    QVERIFY(ann->isServerAudioMuted() && ann->isServerVideoMuted());
    QVERIFY(ann->isLocalAudioMuted() && ann->isLocalVideoMuted());
    QVERIFY(!ann->liveKitLocalVideoTrack());
    // The controller's track map is waited for separately from the room's publications, as it need
    // not change in the same step.
    QVERIFY(m_world->settle([&] { return bo->liveKitRemoteVideoTracks().empty(); }));

    // Ann cannot undo it herself.
    QCoro::waitFor(ann->toggleMuteAudio());
    QCoro::waitFor(ann->toggleMuteVideo());
    QCOMPARE(m_world->messages, (QStringList{kRefusedUnmute, kRefusedCamera}));
    // Due work runs first, so that a publication wrongly started by the two presses would show up
    // in the check.
    m_world->advance(0ms);
    QCOMPARE(publishedTo(boRoom, MeetingWorld::kAnn), (std::pair{false, false}));
    QVERIFY(ann->isLocalAudioMuted() && ann->isLocalVideoMuted());
    m_world->advance(1s);

    // The host lifts it: the frame switches both back on at once.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, false, false).code(), 0);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return publishedTo(boRoom, MeetingWorld::kAnn) == std::pair{true, true};
    }));
    QVERIFY(!ann->isLocalAudioMuted() && !ann->isLocalVideoMuted());
    QVERIFY(!ann->isServerAudioMuted() && !ann->isServerVideoMuted());
    QVERIFY(ann->liveKitLocalVideoTrack());
    // The track is counted under Ann's identity, so this shows her own video is back and not
    // merely that some video is.
    QVERIFY(m_world->settle([&] { return bo->liveKitRemoteVideoTracks().count(u"47001"_s) == 1; }));
    m_world->advance(1s);

    // Over REST a member's own choice never lifts the host's order.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true, std::nullopt).code(), 0);
    // The arguments of muteAs are who asks, the meeting, whom it concerns, audio and video. With
    // the host's audio order standing, Ann's attempt to lift it is answered with 403.
    const auto ownLift = m_world->muteAs(MeetingWorld::kAnn, id, MeetingWorld::kAnn, false, std::nullopt);
    QCOMPARE(ownLift.code(), 403);
    // The camera is under no order, so Ann may report it off and on again, and both are accepted.
    QCOMPARE(m_world->muteAs(MeetingWorld::kAnn, id, MeetingWorld::kAnn, std::nullopt, true).code(), 0);
    QCOMPARE(m_world->muteAs(MeetingWorld::kAnn, id, MeetingWorld::kAnn, std::nullopt, false).code(), 0);
    // The detail shows the host's order alone, not Ann's own choice.
    m_world->advance(1s);
    // The detail is fetched anew, so the two flags below come from the service and not from what
    // the page remembered.
    QCoro::waitFor(ann->loadMeetingDetail(true));
    QVERIFY(ann->myParticipant());
    QVERIFY(ann->myParticipant()->mutedAudio);
    QVERIFY(!ann->myParticipant()->mutedVideo);
}

// Gives four rows, one for each provider and device, such as "agora, the camera". The flag video
// names the device that is ordered; the other one is Ann's own choice.
void MeetingControlsTest::ordersFollowTheFrames_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("video");
    for (const QString provider : {u"livekit"_s, u"agora"_s}) {
        QTest::addRow("%s, the microphone", qPrintable(provider)) << provider << false;
        QTest::addRow("%s, the camera", qPrintable(provider)) << provider << true;
    }
}

// One order at a time: the ordered device goes off, is refused, and comes back with the lift;
// the other device, which Ann switched off herself, stays off throughout.
void MeetingControlsTest::ordersFollowTheFrames() {
    QFETCH(QString, provider);
    QFETCH(bool, video);
    QVERIFY(m_world->start());
    QString id;
    auto page = openJoinedAnn(*m_world, id, provider, u"video"_s);
    QVERIFY(page);
    const bool room = provider == u"livekit";
    const QString session = controlsSessionOf(*m_world, provider);
    // Ann's own choice for the other device.
    if (video)
        QCoro::waitFor(page->toggleMuteAudio());
    else
        QCoro::waitFor(page->toggleMuteVideo());
    QVERIFY(video ? page->isLocalAudioMuted() : page->isLocalVideoMuted());
    m_world->advance(1s);
    // Ann's own switch-off is dropped from the record here, so the check at the end that the other
    // device has no calls speaks of the orders alone.
    m_world->rtc.clearOperations();

    const QStringList names = room ? QStringList{u"setMicrophoneEnabled"_s, u"setCameraEnabled"_s}
                                   : QStringList{u"muteLocalAudioStream"_s, u"muteLocalVideoStream"_s};
    const QString ordered = video ? names[1] : names[0];
    const QString other = video ? names[0] : names[1];
    // The two interfaces have opposite senses: the room is told whether a device is enabled, the
    // engine whether it is muted. Camera off is therefore setCameraEnabled(false) in one and
    // muteLocalVideoStream(true) in the other.
    const auto off = [&]() -> QString { return room ? ordered + u"(false)"_s : ordered + u"(true)"_s; };
    const auto on = [&]() -> QString { return room ? ordered + u"(true)"_s : ordered + u"(false)"_s; };

    // The device that is not ordered is passed as nullopt, not false, so that the order says
    // nothing about it. For the camera row the pair is (nullopt, true).
    QCOMPARE(
        m_world
            ->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, video ? std::nullopt : std::optional(true),
                     video ? std::optional(true) : std::nullopt)
            .code(),
        0);
    // On failure the message lists all calls of the session, which shows whether the call was
    // missing or had the other value.
    QVERIFY2(m_world->settle([&] { return m_world->rtc.calls(session, {ordered}).contains(off()); }),
             qPrintable(m_world->rtc.calls(session).join(u' ') + u" / "_s + session));
    QVERIFY(video ? page->isLocalVideoMuted() : page->isLocalAudioMuted());
    QVERIFY(video ? page->isServerVideoMuted() : page->isServerAudioMuted());
    m_world->advance(1s);

    if (video)
        QCoro::waitFor(page->toggleMuteVideo());
    else
        QCoro::waitFor(page->toggleMuteAudio());
    QCOMPARE(m_world->messages, QStringList{video ? kRefusedCamera : kRefusedUnmute});
    // The refused press must stop before the media. As no switch-on is recorded up to here, the
    // one awaited after the lift can come only from the lift.
    QVERIFY(!m_world->rtc.calls(session, {ordered}).contains(on()));

    QCOMPARE(
        m_world
            ->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, video ? std::nullopt : std::optional(false),
                     video ? std::optional(false) : std::nullopt)
            .code(),
        0);
    QVERIFY(m_world->settle([&] { return m_world->rtc.calls(session, {ordered}).contains(on()); }));
    QVERIFY(!(video ? page->isLocalVideoMuted() : page->isLocalAudioMuted()));
    if (video && !room) {
        // The engine's camera starts again only through the button, not through a lift.
        QVERIFY(m_world->rtc.calls(session, {u"startPreview"_s}).isEmpty());
    }
    // The other device was never touched by the orders.
    QVERIFY(m_world->rtc.calls(session, {other}).isEmpty());
    QVERIFY(video ? page->isLocalAudioMuted() : page->isLocalVideoMuted());
    // The single message is the refusal; neither the order nor its lift shows one.
    QCOMPARE(m_world->messages.size(), 1);
}

// A lift that arrives as a frame switches the device back on, as in ordersFollowTheFrames. Learnt
// from the detail, it only clears the server flag and leaves the microphone to Ann.
void MeetingControlsTest::liftSeenOnlyInTheDetailLeavesMuted() {
    QVERIFY(m_world->start());
    QString id;
    auto page = openJoinedAnn(*m_world, id, u"livekit"_s, u"video"_s);
    QVERIFY(page);
    FakeRtcRoom* room = m_world->rtc.lastRoom();
    m_world->advance(1s);
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true, std::nullopt).code(), 0);
    // The room is checked along with the flag, so the microphone is really off before the record
    // is cleared.
    QVERIFY(m_world->settle([&] { return page->isServerAudioMuted() && !room->isMicrophoneEnabled(); }));
    m_world->advance(1s);
    m_world->rtc.clearOperations();

    // The lift's frame never reaches Ann: she learns it from the detail after her realtime
    // connection is back.
    QVERIFY(m_world->env.service.dropClient(MeetingWorld::kAnn) >= 1);
    // Sent while Ann is cut off. With the connection up, the frame would switch her microphone on
    // and the test would look at the wrong path.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, false, std::nullopt).code(), 0);
    m_world->env.service.clearRequests();
    // The clock moves in steps of 250 ms for up to 60 s, which leaves room for the reconnection
    // and the reload that follows it.
    QVERIFY(m_world->env.advanceUntil([&] { return !page->isServerAudioMuted(); }, 60s, 250ms));
    // The permission is back but the device is not: server flag clear, local flag still set, and
    // no switch-on recorded since the order.
    QVERIFY(page->isLocalAudioMuted());
    QVERIFY(!room->isMicrophoneEnabled());
    QVERIFY(!m_world->rtc.calls(room->session(), {u"setMicrophoneEnabled"_s})
                 .contains(u"setMicrophoneEnabled(true)"_s));

    // Now Ann may switch it on herself.
    QCoro::waitFor(page->toggleMuteAudio());
    QVERIFY(!page->isLocalAudioMuted());
    QVERIFY(room->isMicrophoneEnabled());
    QVERIFY(m_world->messages.isEmpty());
}

void MeetingControlsTest::hostIsNeverRefused_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("livekit") << u"livekit"_s;
    QTest::newRow("agora") << u"agora"_s;
}

void MeetingControlsTest::hostIsNeverRefused() {
    QFETCH(QString, provider);
    QVERIFY(m_world->start());
    QString id;
    // Ann is the host here, unlike in the other tests that use this helper, where the default
    // makes it Bo.
    auto page = openJoinedAnn(*m_world, id, provider, u"video"_s, MeetingWorld::kAnn);
    QVERIFY(page);
    QVERIFY(page->isCurrentUserHost());
    m_world->advance(1s);
    // The host's own order on herself lists her as muted.
    QCOMPARE(m_world->muteAs(MeetingWorld::kAnn, id, MeetingWorld::kAnn, true, true).code(), 0);
    QCoro::waitFor(page->loadMeetingDetail(true));
    // The server flags are set just as for a refused member, so only the host's role can explain
    // why the presses below go through.
    QVERIFY(page->isServerAudioMuted() && page->isServerVideoMuted());
    QVERIFY(page->isLocalAudioMuted() && page->isLocalVideoMuted());

    QCoro::waitFor(page->toggleMuteAudio());
    QCoro::waitFor(page->toggleMuteVideo());
    QVERIFY(m_world->messages.isEmpty());
    QVERIFY(!page->isLocalAudioMuted());
    QVERIFY(!page->isLocalVideoMuted());
    const QString session = controlsSessionOf(*m_world, provider);
    if (provider == u"livekit") {
        QVERIFY(m_world->rtc.lastRoom()->isMicrophoneEnabled());
        QVERIFY(m_world->rtc.lastRoom()->isCameraEnabled());
        QVERIFY(page->liveKitLocalVideoTrack());
    } else {
        // Only the last call counts, because the order itself may have recorded a muting call
        // before it.
        QCOMPARE(m_world->rtc.calls(session, {u"muteLocalAudioStream"_s}).last(),
                 u"muteLocalAudioStream(false)"_s);
        const QStringList camera =
            m_world->rtc.calls(session, {u"muteLocalVideoStream"_s, u"enableVideo"_s, u"startPreview"_s});
        // The button unmutes the stream, then enables video, then starts the preview, and the
        // order is part of the check. A lift, by contrast, starts no preview, as
        // ordersFollowTheFrames shows.
        QCOMPARE(camera.mid(camera.size() - 3),
                 (QStringList{u"muteLocalVideoStream(false)"_s, u"enableVideo()"_s, u"startPreview()"_s}));
    }
}

// In the disconnected rows Ann never joins the meeting, so no media start; in the connecting rows
// her join is held half way.
void MeetingControlsTest::buttonsNeedConnectedMedia_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("connecting");
    QTest::newRow("livekit, disconnected") << u"livekit"_s << false;
    QTest::newRow("livekit, connecting") << u"livekit"_s << true;
    QTest::newRow("agora, disconnected") << u"agora"_s << false;
    QTest::newRow("agora, connecting") << u"agora"_s << true;
}

void MeetingControlsTest::buttonsNeedConnectedMedia() {
    QFETCH(QString, provider);
    QFETCH(bool, connecting);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, provider);
    if (connecting) {
        // The hold has to be in place before the page opens, or the connection could be through
        // before it is stopped.
        m_world->rtc.holdNext(provider == u"livekit" ? u"connect"_s : u"joinChannel"_s);
        QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    }
    auto page = m_world->open(id);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return !page->isLoading() && (!connecting || page->isRtcJoining());
    }));
    if (connecting)
        QVERIFY(m_world->settle([&] {
            // The joining flag alone does not show that the provider was reached; one held call
            // does.
            return m_world->rtc.heldCount(provider == u"livekit" ? u"connect"_s : u"joinChannel"_s) == 1;
        }));
    QVERIFY(!page->isRtcJoined());
    // The flags are compared with their values from before the presses, so the test does not
    // depend on which state a page starts in.
    const bool audioBefore = page->isLocalAudioMuted();
    const bool videoBefore = page->isLocalVideoMuted();
    m_world->rtc.clearOperations();

    QCoro::waitFor(page->toggleMuteAudio());
    QCoro::waitFor(page->toggleMuteVideo());
    QCoro::waitFor(page->switchCamera());
    // The count covers every session of the hub, so a call on any room or engine would be noticed.
    QCOMPARE(m_world->rtc.operations().size(), 0);
    QCOMPARE(page->isLocalAudioMuted(), audioBefore);
    QCOMPARE(page->isLocalVideoMuted(), videoBefore);
    QVERIFY(m_world->messages.isEmpty());
    // The held call is let go last, so that nothing is left held when the page and the world go
    // away.
    if (connecting)
        m_world->rtc.releaseHeld(provider == u"livekit" ? u"connect"_s : u"joinChannel"_s);
}

void MeetingControlsTest::voiceMeetingHasNoCamera_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("livekit") << u"livekit"_s;
    QTest::newRow("agora") << u"agora"_s;
}

// In a voice meeting the camera counts as muted from the start, and both camera buttons return
// without a call to the media or a changed flag.
void MeetingControlsTest::voiceMeetingHasNoCamera() {
    QFETCH(QString, provider);
    QVERIFY(m_world->start());
    QString id;
    auto page = openJoinedAnn(*m_world, id, provider, u"voice"_s);
    QVERIFY(page);
    QCOMPARE(page->rtcMeetingType(), u"voice"_s);
    QVERIFY(page->isLocalVideoMuted());
    m_world->rtc.clearOperations();
    QCoro::waitFor(page->toggleMuteVideo());
    QCoro::waitFor(page->switchCamera());
    QCOMPARE(m_world->rtc.operations().size(), 0);
    QVERIFY(page->isLocalVideoMuted());
    // The microphone works as in any meeting.
    QCoro::waitFor(page->toggleMuteAudio());
    QVERIFY(page->isLocalAudioMuted());
    // The operations were cleared before the camera presses, so the one call is the microphone's.
    QCOMPARE(m_world->rtc.operations().size(), 1);
}

// The column selected lists the switching calls expected from two presses. With one camera there
// is nothing to change to, so the list is empty; with two, the first press takes the second camera
// and the next goes back to the first.
void MeetingControlsTest::cameraDeviceButton_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("livekit, one camera") << u"livekit"_s << 1 << QStringList{};
    QTest::newRow("livekit, two cameras: the other, then back")
        << u"livekit"_s << 2
        << QStringList{u"selectVideoInput(\"fake-camera-2\")"_s, u"selectVideoInput(\"fake-camera-1\")"_s};
    QTest::newRow("agora: the engine's own switch")
        << u"agora"_s << 2 << QStringList{u"switchCamera()"_s, u"switchCamera()"_s};
}

void MeetingControlsTest::cameraDeviceButton() {
    QFETCH(QString, provider);
    QFETCH(int, cameras);
    QFETCH(QStringList, selected);
    QVERIFY(m_world->start());
    // The list is cut before the page opens, so the page never sees the camera that was taken
    // away.
    m_world->rtc.cameras = m_world->rtc.cameras.mid(0, cameras);
    QString id;
    auto page = openJoinedAnn(*m_world, id, provider, u"video"_s);
    QVERIFY(page);
    const QString session = controlsSessionOf(*m_world, provider);
    m_world->rtc.clearOperations();
    QCoro::waitFor(page->switchCamera());
    QCoro::waitFor(page->switchCamera());
    QCOMPARE(m_world->rtc.calls(session, {u"selectVideoInput"_s, u"switchCamera"_s}), selected);
    if (provider == u"livekit") {
        // The room's path asks for the devices again at each press, even when a single camera
        // leaves nothing to select.
        QCOMPARE(m_world->rtc.calls(session, {u"videoInputs"_s}).size(), 2);
        QVERIFY(page->liveKitLocalVideoTrack());
    }
    QVERIFY(!page->isLocalVideoMuted());
}

// The column line holds only the start of the log line; the test adds the code and text of the
// refusal, giving for example "[Meeting] mute audio error: [403] publish permission denied".
void MeetingControlsTest::refusedSwitchChangesNoFlag_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("line");
    QTest::newRow("livekit microphone, publishing withdrawn")
        << u"livekit"_s << u"audio"_s << u"setMicrophoneEnabled"_s << u"[Meeting] mute audio error: "_s;
    QTest::newRow("livekit camera, publishing withdrawn")
        << u"livekit"_s << u"video"_s << u"setCameraEnabled"_s << u"[Meeting] mute video error: "_s;
    QTest::newRow("agora microphone")
        << u"agora"_s << u"audio"_s << u"muteLocalAudioStream"_s << u"[Meeting] mute audio error: "_s;
    QTest::newRow("agora camera") << u"agora"_s << u"video"_s << u"muteLocalVideoStream"_s
                                  << u"[Meeting] mute video error: "_s;
    QTest::newRow("livekit camera device")
        << u"livekit"_s << u"device"_s << u"selectVideoInput"_s << u"[Meeting] switch camera error: "_s;
    QTest::newRow("agora camera device")
        << u"agora"_s << u"device"_s << u"switchCamera"_s << u"[Meeting] switch camera error: "_s;
}

void MeetingControlsTest::refusedSwitchChangesNoFlag() {
    QFETCH(QString, provider);
    QFETCH(QString, button);
    QFETCH(QString, operation);
    QFETCH(QString, line);
    QVERIFY(m_world->start());
    QString id;
    auto page = openJoinedAnn(*m_world, id, provider, u"video"_s);
    QVERIFY(page);
    // One press of the button under test. Audio and video are toggles, so an even number of
    // presses leads back to the start, while device carries no flag at all.
    const auto press = [&] {
        if (button == u"audio")
            QCoro::waitFor(page->toggleMuteAudio());
        else if (button == u"video")
            QCoro::waitFor(page->toggleMuteVideo());
        else
            QCoro::waitFor(page->switchCamera());
    };
    // Switched off first, so that the refused press is the switch-on.
    if (button != u"device")
        press();
    const bool audio = page->isLocalAudioMuted();
    const bool video = page->isLocalVideoMuted();
    // Makes sure the first press took effect: the pressed device's flag must be set, and for
    // device both sides are false.
    QCOMPARE(button == u"audio" ? audio : button == u"video" ? video : false, button != u"device");
    // Armed only after the first press, since the refusal would otherwise be used up by the
    // switch-off.
    m_world->rtc.refuseNext(operation, 403, u"publish permission denied"_s);
    press();
    QVERIFY2(m_world->log.contains(QString(line + u"[403] publish permission denied"_s)), qPrintable(line));
    // The flag must follow the media and not the press: the device is still off, so it still
    // counts as muted.
    QCOMPARE(page->isLocalAudioMuted(), audio);
    QCOMPARE(page->isLocalVideoMuted(), video);
    // The failure goes to the log without a message to the user, and the meeting stays connected.
    QVERIFY(m_world->messages.isEmpty());
    QVERIFY(page->isRtcJoined());
}

// This class is declared in a header, so its moc output is the moc_ file included below and not a
// .moc file as in the chip's test.
ZUVARO_TEST_MAIN(MeetingControlsTest)

#include "moc_tst_meeting_controls.cpp"
