// The call controller's LiveKit room, its toggles and its media teardown, over the double and
// the fake media layer.
#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "app/features/call/services/call_service.h"
#include "tests/call/call_media_steps.h"
#include "tests/call/call_world.h"
#include "tests/call/tst_call_media.h"
#include "tests/support/fake_service.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace call_media;

// ---- the LiveKit room ---------------------------------------------------------------------

void CallMediaTest::liveKitJoin_data() {
    QTest::addColumn<QString>("callType");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("cameraOff");
    // The calls recorded after the connect, in order. Muting drops the microphone call from the
    // list instead of turning it into setMicrophoneEnabled(false), while the camera gets a call in
    // each row, true or false. So "voice while muted" expects just setCameraEnabled(false).
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("videoEnabled");
    const QString on = u"setMicrophoneEnabled(true)"_s;
    QTest::newRow("voice") << u"voice"_s << false << false << QStringList{on, u"setCameraEnabled(false)"_s}
                           << false;
    QTest::newRow("voice while muted")
        << u"voice"_s << true << false << QStringList{u"setCameraEnabled(false)"_s} << false;
    QTest::newRow("video") << u"video"_s << false << false << QStringList{on, u"setCameraEnabled(true)"_s}
                           << true;
    QTest::newRow("video while muted")
        << u"video"_s << true << false << QStringList{u"setCameraEnabled(true)"_s} << true;
    // Expects the same two switches as the plain voice row although the call is video: the camera
    // choice made before the join outweighs the call type.
    QTest::newRow("video with the camera off")
        << u"video"_s << false << true << QStringList{on, u"setCameraEnabled(false)"_s} << false;
}

// The microphone and the camera follow the snapshot at the join.
void CallMediaTest::liveKitJoin() {
    QFETCH(QString, callType);
    QFETCH(bool, muted);
    QFETCH(bool, cameraOff);
    QFETCH(QStringList, switches);
    QFETCH(bool, videoEnabled);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(callType));
    app::CallService& calls = m_world->calls();
    // Both toggles run after the call is placed but before a room exists, so they can change
    // nothing but the controller's state. The check that the record is still empty proves this,
    // and the join then has to read that state to choose its switches.
    if (muted)
        calls.toggleMute();
    if (cameraOff)
        calls.toggleVideo();
    QVERIFY(m_world->rtc.operations().isEmpty());

    const QJsonObject& reply = m_world->lastReply;
    // The grant comes before the join in each LiveKit case of these tests. The fake server turns
    // down a token it was not given, as the "invalid token" check in
    // failedRoomJoinDisconnectsTheRoom shows.
    m_world->grantRoom(reply);
    const app::CallInfo info = *calls.state().callInfo;
    QCOMPARE(info.rtcProvider, u"livekit"_s);
    // Also guards the dereference of serverUrl in the join: a failed QCOMPARE returns from the
    // test, so an empty optional is not read.
    QCOMPARE(info.serverUrl, std::optional<QString>(testing::rtcServerUrl(m_world->service())));
    const Ran joined =
        run(calls.joinLiveKitRoom(info.callType, *info.serverUrl, replyText(reply, u"token"_s)));
    QCOMPARE(joined.failure, std::nullopt);

    // The record is split in two. The first three entries are the same for each row and pin the
    // order: the listener exists before connect, so it can hear what connecting raises. From index
    // 3 on come the microphone and camera switches of the row, and an extra call there fails the
    // comparison.
    const QStringList all = m_world->rtc.calls(u"room-1"_s);
    QCOMPARE(all.mid(0, 3),
             (QStringList{u"createRoom()"_s, u"createListener()"_s,
                          u"connect(\""_s + *info.serverUrl + u"\",\"rtc-token-1-30001\")"_s}));
    QCOMPARE(all.mid(3), switches);
    QCOMPARE(calls.state().isVideoEnabled, videoEnabled);
    QCOMPARE(calls.state().isMuted, muted);
    // Joining the room alone does not connect the call. With no peer present it stays outgoing,
    // and the connected state comes with the peer's media.
    QCOMPARE(calls.state().state, app::CallState::outgoing);
    // The caller owns the returned widget, hence the unique_ptr. The cast gives null when the
    // widget is not a video view, so comparing it with videoEnabled checks both directions: a
    // picture with the camera on, and none in a voice call or with the camera off.
    std::unique_ptr<QWidget> local(calls.getLocalView());
    auto* view = qobject_cast<rtc::RtcVideoView*>(local.get());
    QCOMPARE(view != nullptr, videoEnabled);
    if (view) {
        QCOMPARE(view->trackLabel(), kAnnIdentity + u"/camera"_s);
        QVERIFY(view->isMirrored());
    }
}

// The reverse arrival order of scriptedPeerThroughTheRoom: the peer has joined and published
// before Ann connects, so the join must look at who is already there and cannot rely on a later
// subscription to connect the call.
void CallMediaTest::peerAlreadyInTheRoomIsAdopted() {
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    FakeRtcPeer bo(m_world->rtc, FakeRtcPeer::Form::room, u"call_1"_s, 0, kBoIdentity);
    bo.run(Step::join);
    bo.run(Step::publishVideo);
    bo.run(Step::publishAudio);
    // Lets zero-delay work of the peer's three steps run before Ann joins, so that what she finds
    // in the room is settled.
    m_world->advance(0ms);

    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    QVERIFY(run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                      replyText(m_world->lastReply, u"token"_s)))
                .done);
    // Adopted by the join itself, before any event of the room.
    const app::CallServiceState& state = calls.state();
    QCOMPARE(state.state, app::CallState::connected);
    QVERIFY(state.isRemoteVideoEnabled);
    QCOMPARE(state.callInfo->remoteIdentity, std::optional<QString>(kBoIdentity));
    // LiveKit names the peer by an identity string, yet the call state also holds a number for
    // him. Its value is left open here: it has to be positive, and further down it has to stay the
    // same once the room's own events arrive.
    QVERIFY(state.callInfo->remoteUid && *state.callInfo->remoteUid > 0);
    QVERIFY(state.callInfo->connectTime);
    QCOMPARE(m_world->connected, 1);
    // The heartbeat is a request to the service double and may arrive after the state has changed,
    // so this check polls. The checks above it do not, because the join must already have made
    // those changes when it returns.
    QTRY_COMPARE(m_world->requests(u"/call/heartbeat"_s).size(), 1);
    std::unique_ptr<QWidget> remote(calls.getRemoteView());
    QCOMPARE(qobject_cast<rtc::RtcVideoView*>(remote.get())->trackLabel(), kBoIdentity + u"/camera"_s);

    // The room's own subscriptions that follow keep the call as it is, with the same number.
    const std::optional<qint64> uid = state.callInfo->remoteUid;
    // The clock was not advanced between the join and the checks above. This step delivers the
    // subscriptions for tracks already adopted, and the connected count must stay at 1: adopting
    // the peer and then hearing of him again is one connection, not two.
    m_world->advance(0ms);
    QCOMPARE(calls.state().callInfo->remoteUid, uid);
    QVERIFY(calls.state().isRemoteVideoEnabled);
    QCOMPARE(m_world->connected, 1);
}

void CallMediaTest::remoteTracks_data() {
    QTest::addColumn<QString>("callType");
    // "+" a subscription, "-" an unsubscription: "+bo/video".
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("remoteVideo");
    QTest::addColumn<QString>("remoteView");  // empty: an empty view
    const QString boCamera = kBoIdentity + u"/camera"_s;
    QTest::newRow("video, then audio keeps the video")
        << u"video"_s << QStringList{u"+bo/video"_s, u"+bo/audio"_s} << true << boCamera;
    QTest::newRow("audio only") << u"video"_s << QStringList{u"+bo/audio"_s} << false << QString();
    // The call stays connected on audio alone. Losing the video clears the flag and the view, but
    // not the remote identity, which remains Bo's in each row.
    QTest::newRow("the held peer's video unsubscribed")
        << u"video"_s << QStringList{u"+bo/video"_s, u"+bo/audio"_s, u"-bo/video"_s} << false << QString();
    // Cy's unsubscription must be matched against the held peer. If the handler looked at the
    // track kind alone, "-cy/video" would blank Bo's picture.
    QTest::newRow("another participant's video unsubscribed")
        << u"video"_s << QStringList{u"+bo/video"_s, u"-cy/video"_s} << true << boCamera;
    QTest::newRow("an audio unsubscription")
        << u"video"_s << QStringList{u"+bo/video"_s, u"-bo/audio"_s} << true << boCamera;
    // In a voice call the remote video flag is expected to be true although there is no picture to
    // show, whereas audio alone in a video call leaves it false. The flag is therefore no proof of
    // a view, and code that needs one has to check the view itself.
    QTest::newRow("voice call, audio") << u"voice"_s << QStringList{u"+bo/audio"_s} << true << QString();
}

void CallMediaTest::remoteTracks() {
    QFETCH(QString, callType);
    QFETCH(QStringList, events);
    QFETCH(bool, remoteVideo);
    QFETCH(QString, remoteView);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(callType));
    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    QVERIFY(run(calls.joinLiveKitRoom(callTypeOf(callType), *calls.state().callInfo->serverUrl,
                                      replyText(m_world->lastReply, u"token"_s)))
                .done);
    testing::FakeRtcRoom& room = *m_world->rtc.lastRoom();
    // Each event is read in three parts: the sign picks the signal, characters 1 and 2 the
    // participant, the ending the track kind. "-cy/video" gives an unsubscription, Cy and video.
    // There is no check for typing errors: a name other than "bo" counts as Cy and an ending other
    // than "video" as audio.
    for (const QString& event : events) {
        const QString identity = event.mid(1, 2) == u"bo"_s ? kBoIdentity : kCyIdentity;
        const auto kind = event.endsWith(u"video"_s) ? rtc::TrackKind::video : rtc::TrackKind::audio;
        // An unsubscription gets its track from a call of its own to remoteTrack, not from the
        // event that subscribed it.
        const std::shared_ptr<rtc::RtcTrack> track = testing::FakeRtcRoom::remoteTrack(identity, kind);
        if (event.startsWith(u'+'))
            room.sendTrackSubscribed(identity, track);
        else
            room.sendTrackUnsubscribed(identity, track);
    }
    QCOMPARE(calls.state().state, app::CallState::connected);
    QCOMPARE(calls.state().callInfo->remoteIdentity, std::optional<QString>(kBoIdentity));
    QCOMPARE(calls.state().isRemoteVideoEnabled, remoteVideo);
    std::unique_ptr<QWidget> remote(calls.getRemoteView());
    // No view and an empty label both end up as an empty string here, which is how the rows write
    // "no picture".
    auto* view = qobject_cast<rtc::RtcVideoView*>(remote.get());
    QCOMPARE(view ? view->trackLabel() : QString(), remoteView);
}

// A peer on the framework clock, through the hub: it joins, publishes, unpublishes and leaves.
void CallMediaTest::scriptedPeerThroughTheRoom() {
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    QVERIFY(run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                      replyText(m_world->lastReply, u"token"_s)))
                .done);
    FakeRtcPeer bo(m_world->rtc, FakeRtcPeer::Form::room, u"call_1"_s, 0, kBoIdentity);
    // One step runs per 100 ms, the first after 100 ms: join at 100, video at 200, audio at 300,
    // video withdrawn at 400, leave at 500. Each advance below therefore plays exactly one step,
    // and the checks after it belong to that step.
    bo.play({Step::join, Step::publishVideo, Step::publishAudio, Step::unpublishVideo, Step::leave}, 100ms);

    // The peer has joined but published nothing, and the call is still outgoing. It is his first
    // track at 200 ms that connects it, not his presence.
    m_world->advance(100ms);
    QCOMPARE(calls.state().state, app::CallState::outgoing);
    m_world->advance(100ms);
    QCOMPARE(calls.state().state, app::CallState::connected);
    QVERIFY(calls.state().isRemoteVideoEnabled);
    m_world->advance(100ms);
    QVERIFY(calls.state().isRemoteVideoEnabled);
    m_world->advance(100ms);
    QVERIFY(!calls.state().isRemoteVideoEnabled);
    QCOMPARE(calls.state().state, app::CallState::connected);
    m_world->advance(100ms);
    QCOMPARE(m_world->ended, QStringList{u"remote_hangup"_s});
    QVERIFY(m_world->log.lines().contains(u"[LiveKit] Participant disconnected: peer"_s));
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    // The end is reported before the teardown has finished, so the disposal of the room is waited
    // for separately.
    QVERIFY(m_world->settle([&] { return m_world->rtc.lastRoom()->isDisposed(); }));
}

void CallMediaTest::roomEndings_data() {
    QTest::addColumn<QString>("event");
    // An empty reason means the event must leave the call connected. Otherwise it is the reason
    // expected both in the ended signal and in the request to the service.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");
    QTest::newRow("room disconnected")
        << u"disconnected"_s << u"network_error"_s << u"[LiveKit] Room disconnected: connection lost"_s;
    QTest::newRow("the peer disconnected")
        << u"peer"_s << u"remote_hangup"_s << u"[LiveKit] Participant disconnected: peer"_s;
    // Someone else in the one-to-one room leaving ends nothing; the peer leaving after it does.
    QTest::newRow("another participant disconnected")
        << u"other"_s << QString() << u"[LiveKit] Participant disconnected: other participant"_s;
    QTest::newRow("reconnecting") << u"reconnecting"_s << QString() << u"[LiveKit] Room reconnecting"_s;
    QTest::newRow("reconnected") << u"reconnected"_s << QString() << u"[LiveKit] Room reconnected"_s;
}

void CallMediaTest::roomEndings() {
    QFETCH(QString, event);
    QFETCH(QString, reason);
    QFETCH(QString, line);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    QVERIFY(run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                      replyText(m_world->lastReply, u"token"_s)))
                .done);
    testing::FakeRtcRoom& room = *m_world->rtc.lastRoom();
    room.sendTrackSubscribed(kBoIdentity,
                             testing::FakeRtcRoom::remoteTrack(kBoIdentity, rtc::TrackKind::video));
    QCOMPARE(calls.state().state, app::CallState::connected);
    // The last branch takes whatever is left, so a new row with an unhandled event name would
    // silently send "reconnected".
    if (event == u"disconnected"_s)
        room.sendDisconnected(u"connection lost"_s);
    else if (event == u"peer"_s)
        room.sendParticipantDisconnected(kBoIdentity);
    else if (event == u"other"_s)
        room.sendParticipantDisconnected(kCyIdentity);
    else if (event == u"reconnecting"_s)
        room.sendReconnecting();
    else
        room.sendReconnected();
    QVERIFY(m_world->log.lines().contains(line));
    // The events that end nothing are checked for no ended signal and no end request. The two
    // reconnect rows stop there, and the "other" row goes on.
    if (reason.isEmpty()) {
        QCOMPARE(calls.state().state, app::CallState::connected);
        QVERIFY(m_world->ended.isEmpty());
        QVERIFY(m_world->requests(u"/call/end"_s).isEmpty());
        if (event != u"other"_s)
            return;
        // After Cy has left, Bo leaving must still end the call. Setting the reason here lets this
        // row share the final checks, and since the ended list must hold exactly one entry, Cy's
        // departure cannot have added one.
        room.sendParticipantDisconnected(kBoIdentity);
        reason = u"remote_hangup"_s;
    }
    QCOMPARE(m_world->ended, QStringList{reason});
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    // The body is compared whole, so an additional field in the request would fail the test too.
    QCOMPARE(m_world->bodies(u"/call/end"_s)[0], (QJsonObject{{u"call_id"_s, 1}, {u"reason"_s, reason}}));
}

// The listener is taken out before anything of the teardown waits.
void CallMediaTest::roomEventsAfterTheLeaveBeganChangeNothing() {
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    QVERIFY(run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                      replyText(m_world->lastReply, u"token"_s)))
                .done);
    testing::FakeRtcRoom& room = *m_world->rtc.lastRoom();
    // Stops the teardown inside its first waiting step. That is why endCall is started and not run
    // to its end: it could not finish until the release below.
    m_world->rtc.holdNext(u"disposeListener"_s);
    QVERIFY(startTask(calls.endCall()));
    QCOMPARE(m_world->rtc.heldCount(u"disposeListener"_s), 1);
    // The room still counts the listener as live, so the events sent next are not stopped by the
    // fake. It is the controller that has to ignore them, having let go of the room before it
    // began to wait.
    QCOMPARE(room.liveListenerCount(), 1);

    room.sendTrackSubscribed(kBoIdentity,
                             testing::FakeRtcRoom::remoteTrack(kBoIdentity, rtc::TrackKind::video));
    room.sendParticipantDisconnected(kBoIdentity);
    room.sendDisconnected(u"connection lost"_s);
    // A default-constructed state means the call is fully reset although its room is still being
    // taken down. A late handler that wrote to the state, for example by adopting Bo's track,
    // would show here.
    QCOMPARE(calls.state(), app::CallServiceState{});
    QCOMPARE(m_world->ended, QStringList{u"hangup"_s});
    QVERIFY(!m_world->log.contains(u"[LiveKit] Room disconnected"));

    m_world->rtc.releaseHeld(u"disposeListener"_s);
    QVERIFY(m_world->settle([&] { return room.isDisposed(); }));
    // The names act as a filter, so the join's own calls drop out and the three teardown steps
    // remain in their required order.
    QCOMPARE(m_world->rtc.calls(u"room-1"_s, {u"disposeListener"_s, u"disconnect"_s, u"dispose"_s}),
             (QStringList{u"disposeListener()"_s, u"disconnect()"_s, u"dispose()"_s}));
    // Gives late zero-delay work a chance to run before the counts are repeated, so a second end
    // request or signal would be seen.
    m_world->advance(0ms);
    QCOMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
    QCOMPARE(m_world->ended, QStringList{u"hangup"_s});
}

void CallMediaTest::failedRoomJoinDisconnectsTheRoom() {
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    m_world->grantRoom(m_world->lastReply);
    // The refusal hits the last switch of the join, after the room is connected and the microphone
    // is on. The join must then undo a room that is already live, not merely one that failed to
    // connect.
    m_world->rtc.refuseNext(u"setCameraEnabled"_s, rtc::RtcErrorCode::publishNotAllowed,
                            u"publishing not allowed"_s);
    const Ran joined = run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                                 replyText(m_world->lastReply, u"token"_s)));
    QCOMPARE(joined.failure, std::optional<QString>(u"publishing not allowed"_s));
    // Skips the four calls that succeeded: createRoom, createListener, connect and
    // setMicrophoneEnabled(true). What follows is the refused camera call and the full teardown in
    // the usual order. The steps are already on record when the join reports its failure, so no
    // settling is needed.
    QCOMPARE(m_world->rtc.calls(u"room-1"_s).mid(4),
             (QStringList{u"setCameraEnabled(true)"_s, u"disposeListener()"_s, u"disconnect()"_s,
                          u"dispose()"_s}));
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
    // An unknown token: refused by the media server, and the room goes all the same.
    const Ran refused = run(calls.joinLiveKitRoom(app::CallType::video, *calls.state().callInfo->serverUrl,
                                                  u"rtc-token-unknown"_s));
    QVERIFY(refused.failure && refused.failure->contains(u"invalid token"_s));
    // The second attempt made a room of its own and did not reuse the disposed one. It could still
    // read the server address from the call info, so a failed join does not clear the call.
    QCOMPARE(m_world->rtc.rooms().size(), 2);
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
}

void CallMediaTest::twoSessionsOfOneCallSeeEachOther_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("agora") << u"agora"_s;
    QTest::newRow("livekit") << u"livekit"_s;
}

// Bo's side is a second session of the same hub, joined with the values the double handed
// him: Ann's call connects on his arrival, shows his camera, and ends when he leaves.
void CallMediaTest::twoSessionsOfOneCallSeeEachOther() {
    QFETCH(QString, provider);
    m_world->useProvider(provider);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    const app::CallInfo info = *calls.state().callInfo;
    const QJsonObject annReply = m_world->lastReply;
    // The media values of user Bo for call 1, taken straight from the double. No second controller
    // is involved: the test plays Bo's side by driving an engine or a room of the hub itself.
    const QJsonObject boKeys = testing::callMediaDefaults(m_world->service(), 1, CallWorld::kBo);
    testing::FakeRtcHub& rtc = m_world->rtc;
    std::shared_ptr<testing::FakeRtcEngine> boEngine;
    std::shared_ptr<testing::FakeRtcRoom> boRoom;
    if (provider == u"agora"_s) {
        QVERIFY(run(calls.initEngine()).done);
        QVERIFY(!run(calls.joinAgoraChannel(info.callType, info.channelName, replyText(annReply, u"token"_s),
                                            app::replyIntValue(annReply.value(u"agora_uid"_s))))
                     .failure);
        // This engine belongs to the test, not to Ann's controller, so it has to be initialised,
        // joined and later left by hand.
        boEngine = rtc.makeEngine();
        QVERIFY(run(boEngine->initialize(rtc::RtcEngineContext{u"fake-agora-app"_s})).done);
        rtc::ChannelMediaOptions options;
        options.publishCameraTrack = true;
        options.publishMicrophoneTrack = true;
        options.autoSubscribeVideo = true;
        QVERIFY(!run(boEngine->joinChannel(replyText(boKeys, u"token"_s),
                                           replyText(boKeys, u"channel_name"_s), CallWorld::kBo, options))
                     .failure);
    } else {
        // Two grants, because the two sides join with different tokens.
        m_world->grantRoom(annReply);
        m_world->grantRoom(boKeys);
        QVERIFY(!run(calls.joinLiveKitRoom(info.callType, *info.serverUrl, replyText(annReply, u"token"_s)))
                     .failure);
        boRoom = rtc.makeRoom();
        QVERIFY(
            !run(boRoom->connect(replyText(boKeys, u"server_url"_s), replyText(boKeys, u"token"_s))).failure);
        // Bo switches on his camera but not his microphone, so in the LiveKit case video alone has
        // to connect the call. The track is checked as well, since a publication without one would
        // give Ann nothing to show.
        const std::optional<rtc::TrackPublication> camera = QCoro::waitFor(boRoom->setCameraEnabled(true));
        QVERIFY(camera && camera->track);
    }
    m_world->advance(0ms);
    QCOMPARE(calls.state().state, app::CallState::connected);
    QVERIFY(calls.state().isRemoteVideoEnabled);
    std::unique_ptr<QWidget> remote(calls.getRemoteView());
    // The label shows where the view gets its picture: for Agora the peer's number and the
    // channel, for LiveKit his identity and the camera source.
    QCOMPARE(qobject_cast<rtc::RtcVideoView*>(remote.get())->trackLabel(),
             provider == u"agora"_s ? u"30002@call_1"_s : kBoIdentity + u"/camera"_s);
    if (boRoom) {
        // Bo sees Ann's camera as she sees his.
        QCOMPARE(boRoom->remoteParticipants().size(), 1);
        QCOMPARE(boRoom->remoteParticipants().first().identity, kAnnIdentity);
        QCOMPARE(boRoom->remoteParticipants().first().videoTrackPublications.size(), 1);
    }

    // Agora ends the call when the peer goes offline, LiveKit when a participant leaves.
    if (boEngine)
        QVERIFY(run(boEngine->leaveChannel()).done);
    else
        QVERIFY(run(boRoom->disconnect()).done);
    m_world->advance(0ms);
    QCOMPARE(m_world->ended, QStringList{u"remote_hangup"_s});
    QTRY_COMPARE(m_world->bodies(u"/call/end"_s).size(), 1);
}

// ---- toggles ------------------------------------------------------------------------------

void CallMediaTest::muteBeforeAnyCall() {
    // Mute is plain controller state and needs no call or media session. A value set while idle
    // has to survive into the next call, because the LiveKit join reads it to decide about the
    // microphone.
    app::CallService& calls = m_world->calls();
    calls.toggleMute();
    QVERIFY(calls.state().isMuted);
    QCOMPARE(calls.state().state, app::CallState::idle);
    QVERIFY(m_world->rtc.operations().isEmpty());
    // Ringing keeps it; the reset clears it.
    QVERIFY(m_world->ring());
    QVERIFY(calls.state().isMuted);
    QVERIFY(startTask(calls.rejectCall()));
    QVERIFY(!calls.state().isMuted);
}

void CallMediaTest::togglesDuringACall_data() {
    QTest::addColumn<QString>("provider");
    // The method names picked out of the record. Only these are compared, so a toggle that called
    // some other method would go unnoticed until its name is added here.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // Mute and unmute take one call each. Camera off takes three: stop the preview, disable video,
    // mute the stream. Camera on takes three as well: enable video, start the preview, unmute the
    // stream. That makes eight, and their order matters, since the lists are compared entry by
    // entry.
    QTest::newRow("agora") << u"agora"_s << QStringList{u"muteLocalAudioStream"_s, u"muteLocalVideoStream"_s,
                                                        u"enableVideo"_s,          u"disableVideo"_s,
                                                        u"startPreview"_s,         u"stopPreview"_s}
                           << QStringList{u"muteLocalAudioStream(true)"_s,
                                          u"muteLocalAudioStream(false)"_s,
                                          u"stopPreview()"_s,
                                          u"disableVideo()"_s,
                                          u"muteLocalVideoStream(true)"_s,
                                          u"enableVideo()"_s,
                                          u"startPreview()"_s,
                                          u"muteLocalVideoStream(false)"_s};
    QTest::newRow("livekit") << u"livekit"_s << QStringList{u"setMicrophoneEnabled"_s, u"setCameraEnabled"_s}
                             << QStringList{u"setMicrophoneEnabled(false)"_s, u"setMicrophoneEnabled(true)"_s,
                                            u"setCameraEnabled(false)"_s, u"setCameraEnabled(true)"_s};
}

// Mute and unmute, camera off and on, in that order; the record shows the calls the media
// layer got after the join.
void CallMediaTest::togglesDuringACall() {
    QFETCH(QString, provider);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    m_world->useProvider(provider);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    const app::CallInfo info = *calls.state().callInfo;
    const QJsonObject& reply = m_world->lastReply;
    QString session;
    if (provider == u"agora"_s) {
        QVERIFY(run(calls.initEngine()).done);
        QVERIFY(
            run(calls.joinAgoraChannel(info.callType, info.channelName, replyText(reply, u"token"_s), 30001))
                .done);
        session = u"engine-1"_s;
    } else {
        m_world->grantRoom(reply);
        QVERIFY(
            run(calls.joinLiveKitRoom(info.callType, *info.serverUrl, replyText(reply, u"token"_s))).done);
        session = u"room-1"_s;
    }
    // The join has already used some of the same methods, such as setMicrophoneEnabled(true).
    // Without this the record would start with those calls and match neither list.
    m_world->rtc.clearOperations();

    calls.toggleMute();
    QVERIFY(calls.state().isMuted);
    calls.toggleMute();
    QVERIFY(!calls.state().isMuted);
    calls.toggleVideo();
    QVERIFY(!calls.state().isVideoEnabled);
    calls.toggleVideo();
    // Switching the camera off shows in the state at once, but switching it on is waited for, and
    // so are the media calls after it, because the flag need not be set when toggleVideo returns.
    QVERIFY(m_world->settle([&] { return calls.state().isVideoEnabled; }));
    QVERIFY(m_world->settle([&] { return m_world->rtc.calls(session, names).size() == expected.size(); }));
    QCOMPARE(m_world->rtc.calls(session, names), expected);
    if (provider == u"livekit"_s) {
        QVERIFY(m_world->rtc.lastRoom()->isMicrophoneEnabled());
        QVERIFY(m_world->rtc.lastRoom()->isCameraEnabled());
        std::unique_ptr<QWidget> local(calls.getLocalView());
        QCOMPARE(qobject_cast<rtc::RtcVideoView*>(local.get())->trackLabel(), kAnnIdentity + u"/camera"_s);
    }

    // Minimising changes nothing else and reaches no media.
    const app::CallServiceState before = calls.state();
    const qsizetype operations = m_world->rtc.operations().size();
    calls.toggleMinimize();
    // Comparing whole states, with one field changed by hand, catches any other field that
    // minimising might touch.
    app::CallServiceState expectedState = before;
    expectedState.isMinimized = true;
    QCOMPARE(calls.state(), expectedState);
    calls.toggleMinimize();
    QCOMPARE(calls.state(), before);
    QCOMPARE(m_world->rtc.operations().size(), operations);
}

// ---- media leave --------------------------------------------------------------------------

void CallMediaTest::newCallDuringTheOldTeardown_data() {
    QTest::addColumn<QString>("provider");
    // The step at which the old teardown is stopped. For Agora the event handler is unregistered
    // before it; for LiveKit the listener's disposal is itself the step that waits.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("oldSession");
    QTest::addColumn<QString>("newSession");
    QTest::addColumn<QStringList>("oldTail");
    QTest::newRow("agora") << u"agora"_s << u"leaveChannel"_s << u"engine-1"_s << u"engine-2"_s
                           << QStringList{u"unregisterEventHandler()"_s, u"leaveChannel()"_s,
                                          u"stopPreview()"_s, u"release()"_s};
    QTest::newRow("livekit") << u"livekit"_s << u"disposeListener"_s << u"room-1"_s << u"room-2"_s
                             << QStringList{u"disposeListener()"_s, u"disconnect()"_s, u"dispose()"_s};
}

// The old engine or room is taken out before the teardown's first wait; the new call gets
// its own, and the old one's events reach nobody.
void CallMediaTest::newCallDuringTheOldTeardown() {
    QFETCH(QString, provider);
    QFETCH(QString, held);
    QFETCH(QString, oldSession);
    QFETCH(QString, newSession);
    QFETCH(QStringList, oldTail);
    m_world->useProvider(provider);
    QVERIFY(m_world->loadConfig());
    app::CallService& calls = m_world->calls();
    testing::FakeRtcHub& rtc = m_world->rtc;
    // Used for both calls, so it reads the current call info and the latest reply each time it
    // runs. For Agora the engine is started first, and a failed start skips the join.
    const auto joinMedia = [&] {
        const app::CallInfo info = *calls.state().callInfo;
        const QJsonObject reply = m_world->lastReply;
        if (provider == u"agora"_s)
            return run(calls.initEngine()).done &&
                   !run(calls.joinAgoraChannel(info.callType, info.channelName, replyText(reply, u"token"_s),
                                               app::replyIntValue(reply.value(u"agora_uid"_s))))
                        .failure;
        m_world->grantRoom(reply);
        return !run(calls.joinLiveKitRoom(info.callType, *info.serverUrl, replyText(reply, u"token"_s)))
                    .failure;
    };
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    QVERIFY(joinMedia());
    // Connects the first call without a peer in the media, so that what ends here is a connected
    // call.
    calls.markCallConnected(u"call_accepted_ws"_s);

    rtc.holdNext(held);
    QVERIFY(startTask(calls.endCall()));
    QCOMPARE(rtc.heldCount(held), 1);

    // Cy calls; Ann answers while the old teardown still waits.
    QVERIFY(m_world->answer(u"video"_s, CallWorld::kCy));
    QVERIFY(joinMedia());
    QCOMPARE(calls.state().callInfo->callId, std::optional<qint64>(2));
    // The record of the new session before the old teardown resumes. Comparing it again at the end
    // shows that the teardown did not reach the new engine or room.
    const QStringList newCalls = rtc.calls(newSession);
    // Keeps that later comparison meaningful: had the new call reused the old session, this list
    // would be empty and equal to itself for no good reason.
    QVERIFY2(newCalls.size() > 2, qPrintable(newCalls.join(u' ')));
    for (const QString& name : {u"leaveChannel"_s, u"release"_s, u"disconnect"_s, u"dispose"_s})
        QVERIFY(rtc.calls(newSession, {name}).isEmpty());

    rtc.releaseHeld(held);
    // Looks at the end of the old record, as many entries as the expected tail has: the last four
    // for Agora, the last three for LiveKit. The calls of the join before them do not matter.
    QVERIFY(m_world->settle(
        [&] { return rtc.calls(oldSession).mid(rtc.calls(oldSession).size() - oldTail.size()) == oldTail; }));
    // Nothing of the old session reaches the new call, and the new one was never left.
    if (provider == u"agora"_s)
        rtc.engines().first()->sendUserOffline(CallWorld::kBo);
    // The second call was answered but nobody has joined it, so it is still connecting. The old
    // engine's offline event for Bo must not end it.
    QCOMPARE(calls.state().state, app::CallState::connecting);
    QCOMPARE(rtc.calls(newSession), newCalls);
}

void CallMediaTest::failingLeaveStepIsLoggedAfterTheReset_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("line");
    // The providers differ here. A failing Agora step is the last one on record, whereas each
    // LiveKit step fails on its own: after a failed listener disposal, disconnect and dispose
    // still run.
    QTest::addColumn<QStringList>("after");  // the steps that still ran
    QTest::newRow("agora leave") << u"agora"_s << u"leaveChannel"_s
                                 << u"[CallService] Leave channel error: "_s << QStringList{};
    QTest::newRow("agora release") << u"agora"_s << u"release"_s << u"[CallService] Leave channel error: "_s
                                   << QStringList{};
    QTest::newRow("room listener") << u"livekit"_s << u"disposeListener"_s
                                   << u"[LiveKit] listener dispose error: "_s
                                   << QStringList{u"disconnect()"_s, u"dispose()"_s};
    QTest::newRow("room disconnect") << u"livekit"_s << u"disconnect"_s << u"[LiveKit] disconnect error: "_s
                                     << QStringList{u"dispose()"_s};
}

void CallMediaTest::failingLeaveStepIsLoggedAfterTheReset() {
    QFETCH(QString, provider);
    QFETCH(QString, step);
    QFETCH(QString, line);
    QFETCH(QStringList, after);
    m_world->useProvider(provider);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    const app::CallInfo info = *calls.state().callInfo;
    const QJsonObject& reply = m_world->lastReply;
    const QString session = provider == u"agora"_s ? u"engine-1"_s : u"room-1"_s;
    if (provider == u"agora"_s) {
        QVERIFY(run(calls.initEngine()).done);
        QVERIFY(run(calls.joinAgoraChannel(info.callType, info.channelName, replyText(reply, u"token"_s), 0))
                    .done);
    } else {
        m_world->grantRoom(reply);
        QVERIFY(
            run(calls.joinLiveKitRoom(info.callType, *info.serverUrl, replyText(reply, u"token"_s))).done);
    }
    testing::FakeRtcHub& rtc = m_world->rtc;
    // Holding the step first and failing it later separates two moments: the state is already
    // reset while the step hangs, and the error is logged once it fails.
    rtc.holdNext(step);
    QVERIFY(startTask(calls.endCall()));
    QCOMPARE(calls.state(), app::CallServiceState{});
    QCOMPARE(rtc.heldCount(step), 1);
    QVERIFY(!m_world->log.contains(line));

    // The second argument turns the release into a failure of the held step.
    rtc.releaseHeld(step, u"renderer gone"_s);
    QVERIFY(m_world->settle([&] { return m_world->log.contains(line); }));
    QCOMPARE(calls.state(), app::CallServiceState{});
    const QStringList record = rtc.calls(session);
    // The teardown step is the last call of that name. If it were missing, the index would be -1
    // and the slice would start at 0, giving the whole record, which includes the join and so
    // cannot equal the expected rest.
    const qsizetype failed = record.lastIndexOf(step + u"()"_s);
    QCOMPARE(record.mid(failed + 1), after);
}

void CallMediaTest::heldLeaveDoesNotHoldTheNextCall() {
    m_world->useProvider(u"agora"_s);
    QVERIFY(m_world->loadConfig());
    QVERIFY(m_world->placeOutgoing(u"video"_s));
    app::CallService& calls = m_world->calls();
    QVERIFY(run(calls.initEngine()).done);
    m_world->rtc.holdNext(u"leaveChannel"_s);
    QVERIFY(startTask(calls.endCall()));

    // Started and not run to its end, because the test itself has to move the clock while the wait
    // is pending.
    const Running wait = start(calls.waitForLocalCleanup());
    // One millisecond short of the 2 s limit the wait must still be pending, and at exactly 2000
    // ms it gives up. The two steps together pin the limit from both sides.
    m_world->advance(1999ms);
    QVERIFY(!*wait.done);
    m_world->advance(1ms);
    QVERIFY(m_world->settle([&] { return *wait.done; }));
    // Running into the limit is no failure for the caller: the wait finishes normally and leaves a
    // log line, so the next call can go ahead.
    QCOMPARE(*wait.failure, std::nullopt);
    QVERIFY(
        m_world->log.lines().contains(u"[CallService] Local cleanup wait skipped: timed out after 2 s"_s));
    // Giving up ends the wait, not the teardown. The leave is still held, and once released it
    // goes on until the engine is freed.
    QCOMPARE(m_world->rtc.heldCount(u"leaveChannel"_s), 1);

    // A teardown that has ended is not waited for at all.
    m_world->rtc.releaseHeld(u"leaveChannel"_s);
    QVERIFY(m_world->settle([&] { return m_world->rtc.lastEngine()->isReleased(); }));
    QVERIFY(run(calls.waitForLocalCleanup()).done);
}
