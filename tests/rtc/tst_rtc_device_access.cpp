// Device access without Chromium's fake prompt: the media page's own requests for the camera
// and the microphone are answered by the layer and granted to the media scheme's origin.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "tests/support/rtc_page_fixture.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

class RtcDeviceAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theMediaPageGetsTheCameraAndTheMicrophone();

private:
    std::unique_ptr<RtcPageFixture> m_fixture;
    std::unique_ptr<RtcFactory> m_factory;
};

void RtcDeviceAccessTest::initTestCase() {
    m_fixture = std::make_unique<RtcPageFixture>();
    QVERIFY(m_fixture->isValid());
    m_factory = createPageRtcFactory(m_fixture->fakeProviderOptions());
}

void RtcDeviceAccessTest::theMediaPageGetsTheCameraAndTheMicrophone() {
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession& session = *pageSessionOf(*engine);
    QVERIFY(
        runTask(engine->initialize(RtcEngineContext{u"device-app"_s, ChannelProfile::communication})).value);
    QVERIFY(runTask(engine->enableAudio()).value);
    QVERIFY(runTask(engine->enableVideo()).value);
    const Outcome<QJsonValue> devices = runCall(session, u"test.devices"_s);
    QVERIFY(devices.value);
    QCOMPARE(devices.value->toObject(), (QJsonObject{{u"camera"_s, true}, {u"microphone"_s, true}}));
    QVERIFY(runTask(engine->release()).value);
}

QTEST_MAIN(RtcDeviceAccessTest)

#include "tst_rtc_device_access.moc"
