// The real channel adapter over a stand-in of the Agora bundle (tests/rtc/agora_stand_in.js),
// which keeps the library's rule that only a published track reaches the channel: a microphone
// or camera that was off at the join is published when it is switched on, in the order the
// meeting page switches it, and one that was on is published once however often it is muted.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "app/core/services/rtc/rtc_page_session.h"
#include "framework/diagnostics.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// The lines of `capture` in which the stand-in said `what`.
int saidTimes(const DiagnosticCapture& capture, const QString& what) {
    int times = 0;
    for (const QString& line : capture.lines())
        if (line.contains(u"agora stand-in: "_s + what + u" ("_s))
            ++times;
    return times;
}

}  // namespace

class RtcAgoraPublishTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aDeviceSwitchedOnIsSent_data();
    void aDeviceSwitchedOnIsSent();

private:
    QTemporaryDir m_assets;
    std::unique_ptr<RtcFactory> m_factory;
};

void RtcAgoraPublishTest::initTestCase() {
    QVERIFY(m_assets.isValid());
    const QDir built(QStringLiteral(ZUVARO_RTC_ASSET_DIR));
    for (const QString& name : built.entryList(QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), m_assets.filePath(name)));
    const QString bundle = m_assets.filePath(u"AgoraRTC_N-production.js"_s);
    QVERIFY(QFile::remove(bundle));
    QVERIFY(QFile::copy(QStringLiteral(ZUVARO_AGORA_STAND_IN_JS), bundle));
    RtcPageOptions options;
    options.assetDirectory = m_assets.path();
    options.loopbackOnly = true;
    m_factory = createPageRtcFactory(options);
}

void RtcAgoraPublishTest::aDeviceSwitchedOnIsSent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("onAtJoin");
    QTest::newRow("microphone off at the join") << u"audio"_s << false;
    QTest::newRow("camera off at the join") << u"video"_s << false;
    QTest::newRow("microphone on at the join") << u"audio"_s << true;
    QTest::newRow("camera on at the join") << u"video"_s << true;
}

void RtcAgoraPublishTest::aDeviceSwitchedOnIsSent() {
    QFETCH(QString, kind);
    QFETCH(bool, onAtJoin);
    const bool video = kind == u"video";
    DiagnosticCapture capture;
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    QVERIFY(runTask(engine->initialize(RtcEngineContext{u"stand-in-app"_s})).value);
    // The meeting page's join of a video meeting.
    QVERIFY(runTask(engine->enableAudio()).value);
    QVERIFY(runTask(engine->enableLocalAudio(true)).value);
    QVERIFY(runTask(engine->setAudioProfile(AudioProfile::speechStandard, AudioScenario::meeting)).value);
    QVERIFY(runTask(engine->setClientRole(ClientRole::broadcaster)).value);
    QVERIFY(runTask(engine->enableVideo()).value);
    if (video && onAtJoin)
        QVERIFY(runTask(engine->startPreview()).value);
    ChannelMediaOptions options;
    options.publishCameraTrack = video ? onAtJoin : false;
    options.publishMicrophoneTrack = video ? false : onAtJoin;
    options.autoSubscribeAudio = true;
    options.autoSubscribeVideo = true;
    options.clientRole = ClientRole::broadcaster;
    QVERIFY(runTask(engine->joinChannel(u"stand-in-token"_s, u"standin"_s, 5, options)).value);
    QTRY_VERIFY_WITH_TIMEOUT(saidTimes(capture, u"joined 5"_s) == 1, 20000);
    QTRY_COMPARE(saidTimes(capture, u"published "_s + kind), onAtJoin ? 1 : 0);

    // Off, then on again, as the page's switches do.
    if (video) {
        QVERIFY(runTask(engine->muteLocalVideoStream(true)).value);
        QVERIFY(runTask(engine->muteLocalVideoStream(false)).value);
        QVERIFY(runTask(engine->enableVideo()).value);
        QVERIFY(runTask(engine->startPreview()).value);
    } else {
        QVERIFY(runTask(engine->muteLocalAudioStream(true)).value);
        QVERIFY(runTask(engine->muteLocalAudioStream(false)).value);
    }
    QTRY_COMPARE(saidTimes(capture, u"published "_s + kind), 1);
    QCOMPARE(saidTimes(capture, u"unpublished "_s + kind), 0);
    // The other device stays off: nothing of it is sent.
    QCOMPARE(saidTimes(capture, video ? u"published audio"_s : u"published video"_s), 0);
    QVERIFY(runTask(engine->release()).value);
}

ZUVARO_TEST_MAIN(RtcAgoraPublishTest)
#include "tst_rtc_agora_publish.moc"
