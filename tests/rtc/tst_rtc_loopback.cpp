// Two media pages of one process with the fake provider, signalled through the service double's
// loopback socket, for each form: each side's remote view shows the other's fake camera, the
// other's fake microphone is heard until it is muted, and only this machine's host candidates
// were passed.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "tests/support/fake_service.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// One side of a loopback call: its session, and the view of the other side's camera.
struct Side {
    // Exactly one of engine and room is set, by joinChannel or joinRoom. The helpers and the
    // teardown choose their branch by testing engine, so setting both would leave the room
    // untouched.
    std::shared_ptr<RtcEngine> engine;
    std::shared_ptr<RtcRoom> room;
    std::shared_ptr<RtcRoomListener> listener;
    std::shared_ptr<RtcEngineEventHandler> handler;
    // Declared after engine and room, so the view is destroyed before the session it belongs to.
    std::unique_ptr<RtcVideoView> remoteView;
    // Filled by the trackSubscribed handler in the room form and null until then; the channel form
    // uses remoteUids instead.
    std::shared_ptr<RtcTrack> remoteVideo;
    QList<qint64> remoteUids;

    RtcPageSession& session() { return engine ? *pageSessionOf(*engine) : *pageSessionOf(*room); }
};

// A failed call gives an empty object, in which "audioEnergy" reads as 0, so the polling callers
// simply try again.
QJsonObject inbound(Side& side) {
    const Outcome<QJsonValue> stats = runCall(side.session(), u"test.inboundStats"_s);
    return stats.value ? stats.value->toObject() : QJsonObject();
}

// Takes the first view in the list. That is the remote view, because the callers are done before
// side A opens its local view as well.
QJsonObject viewStats(Side& side) {
    const Outcome<QJsonValue> stats = runCall(side.session(), u"bridge.viewStats"_s);
    return stats.value && !stats.value->toArray().isEmpty() ? stats.value->toArray().first().toObject()
                                                            : QJsonObject();
}

// Writes what the view `viewId` of `side` shows as "<name>.png" in the screenshots folder
// (ZUVARO_SCREENSHOT_DIR, else screenshots/rtc beside the binaries); the path, or empty.
QString savePicture(Side& side, int viewId, const QString& name) {
    const Outcome<QJsonValue> picture = runCall(side.session(), u"bridge.viewPicture"_s, QJsonArray{viewId});
    const QString address = picture.value ? picture.value->toString() : QString();
    // The picture comes as a data address, such as "data:image/png;base64,AAAA", and the encoded
    // bytes start after the first comma. A failed call leaves an empty string, where the search
    // gives -1.
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return QString();
    QString folder = qEnvironmentVariable("ZUVARO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots/rtc"_s);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + u".png"_s);
    const QImage image = QImage::fromData(QByteArray::fromBase64(address.mid(comma + 1).toLatin1()), "PNG");
    // Bytes that don't decode as PNG and a failed write both end as an empty path, which callers
    // treat as not ready or failed.
    return !image.isNull() && image.save(path, "PNG") ? path : QString();
}

// Makes two calls: one to learn the view's id and one to sample that view. When the sample fails,
// "brightness" reads as 0, so a wait for a bright picture goes on.
QJsonObject viewSample(Side& side) {
    const QJsonObject stats = viewStats(side);
    const Outcome<QJsonValue> sample =
        runCall(side.session(), u"bridge.viewSample"_s, QJsonArray{stats.value(u"viewId"_s).toInt()});
    return sample.value ? sample.value->toObject() : QJsonObject();
}

}  // namespace

class RtcLoopbackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachSideSeesAndHearsTheOther_data();
    void eachSideSeesAndHearsTheOther();
    void onlyLocalCandidatesWerePassed();

private:
    void joinChannel(Side& side, qint64 uid);
    void joinRoom(Side& side, const QString& roomName);
    void muteMicrophone(Side& side);

    std::unique_ptr<RtcPageFixture> m_fixture;
    std::unique_ptr<RtcFactory> m_factory;
    // One service for the whole class: the candidates passed in both forms gather here for the
    // last test to read.
    zuvaro::testing::FakeService m_service;
};

void RtcLoopbackTest::initTestCase() {
    m_fixture = std::make_unique<RtcPageFixture>();
    QVERIFY(m_fixture->isValid());
    m_factory = createPageRtcFactory(m_fixture->fakeProviderOptions());
    QVERIFY(m_service.start());
}

// A failed QVERIFY returns from this helper alone, not from the test, so the caller has to ask
// currentTestFailed() afterwards. The same holds for joinRoom and muteMicrophone.
void RtcLoopbackTest::joinChannel(Side& side, qint64 uid) {
    side.engine = m_factory->createEngine();
    side.handler = std::make_shared<RtcEngineEventHandler>();
    // The handler keeps a reference to the side, so the Side must stay where it is while the
    // engine can still report users. It is registered before the join so that no early arrival is
    // lost.
    side.handler->onUserJoined = [&side](const RtcConnection&, qint64 remoteUid) {
        side.remoteUids << remoteUid;
    };
    side.engine->registerEventHandler(side.handler);
    const QString url = m_service.rtcLoopbackUrl().toString();
    // The page gets the double's address before the engine is initialized and joins, so that the
    // join is signalled through the loopback socket.
    QVERIFY(runCall(side.session(), u"test.setSignalUrl"_s, QJsonArray{url}).value);
    QVERIFY(
        runTask(side.engine->initialize(RtcEngineContext{u"loopback-app"_s, ChannelProfile::communication}))
            .value);
    QVERIFY(runTask(side.engine->enableAudio()).value);
    QVERIFY(runTask(side.engine->enableVideo()).value);
    ChannelMediaOptions options;
    options.publishCameraTrack = true;
    options.publishMicrophoneTrack = true;
    options.autoSubscribeAudio = true;
    options.autoSubscribeVideo = true;
    QVERIFY(runTask(side.engine->joinChannel(u"loopback-token"_s, u"loop-channel"_s, uid, options)).value);
}

void RtcLoopbackTest::joinRoom(Side& side, const QString& roomName) {
    side.room = m_factory->createRoom();
    side.listener = side.room->createListener();
    // Connected before the room is, so that a track of a side already in the room is not missed.
    // The listener is also the context object, which ends the connection when it goes.
    QObject::connect(side.listener.get(), &RtcRoomListener::trackSubscribed, side.listener.get(),
                     [&side](const TrackSubscribedEvent& event) {
                         // The other side's microphone is subscribed too; without this cast an
                         // audio track could take the place of the video track that the view
                         // needs.
                         if (std::dynamic_pointer_cast<RemoteVideoTrack>(event.track))
                             side.remoteVideo = event.track;
                     });
    QVERIFY(runTask(side.room->connect(m_service.rtcLoopbackUrl().toString(), roomName)).value);
    QVERIFY(runTask(side.room->setMicrophoneEnabled(true)).value);
    std::optional<TrackPublication> camera;
    // The wrapper hands the publication out to a local, so that the run and the publication are
    // checked separately. The lambda is a named local because its coroutine reads the captures
    // through it and needs it alive until the run ends.
    auto enableCamera = [&]() -> QCoro::Task<void> { camera = co_await side.room->setCameraEnabled(true); };
    QVERIFY(runTask(enableCamera()).value);
    QVERIFY(camera && std::dynamic_pointer_cast<LocalVideoTrack>(camera->track));
}

void RtcLoopbackTest::muteMicrophone(Side& side) {
    if (side.engine)
        QVERIFY(runTask(side.engine->muteLocalAudioStream(true)).value);
    else
        QVERIFY(runTask(side.room->setMicrophoneEnabled(false)).value);
}

void RtcLoopbackTest::eachSideSeesAndHearsTheOther_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("channel") << u"agora"_s;
    QTest::newRow("room") << u"livekit"_s;
}

void RtcLoopbackTest::eachSideSeesAndHearsTheOther() {
    QFETCH(QString, form);

    Side a;
    Side b;
    if (form == u"agora"_s) {
        joinChannel(a, 101);
        joinChannel(b, 202);
        // Stops here when a join failed, since the steps below would work on a side that is only
        // half set up.
        if (QTest::currentTestFailed())
            return;
        // The uids are crossed: side A, joined as 101, waits for 202, and side B waits for 101.
        // Each remote view below is made for the other side's uid.
        QTRY_VERIFY_WITH_TIMEOUT(a.remoteUids.contains(202) && b.remoteUids.contains(101), 10000);
        a.remoteView.reset(a.engine->createRemoteView(202, u"loop-channel"_s));
        b.remoteView.reset(b.engine->createRemoteView(101, u"loop-channel"_s));
    } else {
        joinRoom(a, u"loop-room"_s);
        joinRoom(b, u"loop-room"_s);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(a.remoteVideo && b.remoteVideo, 15000);
        QCOMPARE(a.room->remoteParticipants().size(), 1);
        a.remoteView.reset(a.room->createTrackView(a.remoteVideo));
        b.remoteView.reset(b.room->createTrackView(b.remoteVideo));
        QVERIFY(!a.remoteView->isMirrored());
    }
    for (Side* side : {&a, &b}) {
        side->remoteView->resize(320, 240);
        side->remoteView->show();
    }

    // Each remote view decodes more and more of the other's camera, and its picture moves.
    for (Side* side : {&a, &b}) {
        QTRY_VERIFY_WITH_TIMEOUT(viewStats(*side).value(u"framesDecoded"_s).toInteger() > 0, 15000);
        const qint64 decoded = viewStats(*side).value(u"framesDecoded"_s).toInteger();
        // One decoded frame could be a single still, so at least four more are required: from 10
        // the count must reach 14.
        QTRY_VERIFY_WITH_TIMEOUT(viewStats(*side).value(u"framesDecoded"_s).toInteger() > decoded + 3, 5000);
        // A dark picture is waited out first, so that the two checksums below are not taken before
        // the camera's picture shows.
        QTRY_VERIFY_WITH_TIMEOUT(viewSample(*side).value(u"brightness"_s).toDouble() > 10, 5000);
        const QJsonObject first = viewSample(*side);
        QTest::qWait(500);
        QVERIFY(viewSample(*side).value(u"checksum"_s) != first.value(u"checksum"_s));
    }

    // The pictures for review: A's own camera (Chromium's fake camera, mirrored) and B's view of it.
    if (form == u"agora"_s) {
        std::unique_ptr<RtcVideoView> local(a.engine->createLocalView());
        QVERIFY(local->isMirrored());
        local->resize(320, 240);
        local->show();
        // Side A already has its remote view, so its local view is asked for as 2, while B's only
        // view is 1. The save is retried until the new view has a picture to give.
        QTRY_VERIFY_WITH_TIMEOUT(!savePicture(a, 2, u"local_camera_view"_s).isEmpty(), 5000);
        QVERIFY(!savePicture(b, 1, u"remote_view_over_the_loopback"_s).isEmpty());
    }

    // B hears A's beeping microphone, and no more once A mutes it.
    QTRY_VERIFY_WITH_TIMEOUT(inbound(b).value(u"audioEnergy"_s).toDouble() > 0, 10000);
    const double heard = inbound(b).value(u"audioEnergy"_s).toDouble();
    // The energy is a running total, so a value above zero only shows that something was heard
    // once; it must still be growing just before the mute.
    QTRY_VERIFY_WITH_TIMEOUT(inbound(b).value(u"audioEnergy"_s).toDouble() > heard, 5000);
    muteMicrophone(a);
    if (QTest::currentTestFailed())
        return;
    // On a busy machine the mute reaches the far side late: the energy has to stop growing for
    // two seconds in a row, within twelve.
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer silent;
    silent.start();
    double muted = inbound(b).value(u"audioEnergy"_s).toDouble();
    double growth = 0;
    while (silent.elapsed() < 2000 && waited.elapsed() < 12000) {
        QTest::qWait(250);
        growth = inbound(b).value(u"audioEnergy"_s).toDouble() - muted;
        // Growth under 1e-4 counts as silence and leaves the baseline alone, so small steps add
        // up: two of 0.00006 make 0.00012 and restart the silence. A rise from 0.5 to 0.52 moves
        // the baseline to 0.52 and restarts it at once.
        if (growth >= 1e-4) {
            muted += growth;
            silent.restart();
        }
    }
    // The loop can end by either timer, so the silence is checked again: running out of the twelve
    // seconds is a failure, reported with the last growth.
    QVERIFY2(silent.elapsed() >= 2000, qPrintable(QString::number(growth)));

    // Each form is closed from the inside out: the channel is left before its engine is released,
    // and the listener is disposed of before its room is disconnected and disposed of.
    for (Side* side : {&a, &b}) {
        if (side->engine) {
            QVERIFY(runTask(side->engine->leaveChannel()).value);
            QVERIFY(runTask(side->engine->release()).value);
        } else {
            QVERIFY(runTask(side->listener->dispose()).value);
            QVERIFY(runTask(side->room->disconnect()).value);
            QVERIFY(runTask(side->room->dispose()).value);
        }
    }
}

void RtcLoopbackTest::onlyLocalCandidatesWerePassed() {
    const QStringList passed = m_service.rtcLoopback().passedCandidates();
    // Relies on the loopback test having run before it, as the slots run in the order declared.
    // Without this check an empty list would pass the loop unexamined.
    QVERIFY(!passed.isEmpty());
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QString& line : passed) {
        const QStringList fields = line.split(u' ');
        QCOMPARE(fields.value(7), u"host"_s);
        const QHostAddress address(fields.value(4));
        // A host name in place of a numeric address parses to a null address, which is neither
        // loopback nor one of this machine's, and so fails.
        QVERIFY2(address.isLoopback() || own.contains(address), qPrintable(line));
    }
}

ZUVARO_TEST_MAIN(RtcLoopbackTest)

#include "tst_rtc_loopback.moc"
