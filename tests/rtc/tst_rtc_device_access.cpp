// Device access without Chromium's fake prompt: the media page's own requests for the camera
// and the microphone are answered by the layer and granted to the media scheme's origin; a page
// of another origin on the media profile is refused.

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_page_factory.h"
#include "tests/support/rtc_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QJsonObject>
#include <QTest>

#include "app/core/services/rtc/rtc_video_view.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace zuvaro::rtc;
using namespace zuvaro::rtc::testing;

namespace {

// One page on http://127.0.0.1 that asks for the camera and microphone and tells its opener.
const QByteArray kProbePage = QByteArrayLiteral(
    "<!doctype html><html><body><script>"
    "navigator.mediaDevices.getUserMedia({audio: true, video: true})"
    ".then(function () { window.opener.postMessage('granted', '*'); },"
    "      function (e) { window.opener.postMessage('refused: ' + e.name, '*'); });"
    "</script></body></html>");

// Answers a request on any path with kProbePage. Its own port makes it an origin of its own, which
// is what the refusal test needs.
class ProbeServer : public QTcpServer {
public:
    ProbeServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(kProbePage.size()) + "\r\n\r\n" + kProbePage);
                    // The close waits until the bytes written above have gone out; the
                    // disconnected signal then deletes the socket.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

}  // namespace

class RtcDeviceAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theMediaPageGetsTheCameraAndTheMicrophone();
    void aPageOfAnotherOriginOnTheMediaProfileIsRefused();

private:
    // Declared before m_factory, so it is destroyed after the factory that was built from its
    // options.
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
    // The session is only borrowed by reference, so the engine pointer is held for the whole test.
    RtcPageSession& session = *pageSessionOf(*engine);
    QVERIFY(
        runTask(engine->initialize(RtcEngineContext{u"device-app"_s, ChannelProfile::communication})).value);
    QVERIFY(runTask(engine->enableAudio()).value);
    QVERIFY(runTask(engine->enableVideo()).value);
    const Outcome<QJsonValue> devices = runCall(session, u"test.devices"_s);
    QVERIFY(devices.value);
    // The whole object is compared: one device reported as false, or an extra key, fails the test
    // just as a missing one does.
    QCOMPARE(devices.value->toObject(), (QJsonObject{{u"camera"_s, true}, {u"microphone"_s, true}}));
    QVERIFY(runTask(engine->release()).value);
}

void RtcDeviceAccessTest::aPageOfAnotherOriginOnTheMediaProfileIsRefused() {
    ProbeServer server;
    // Port 0 lets the system pick a free port, which is read back below through serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    std::shared_ptr<RtcEngine> engine = m_factory->createEngine();
    RtcPageSession& session = *pageSessionOf(*engine);
    QVERIFY(
        runTask(engine->initialize(RtcEngineContext{u"device-app"_s, ChannelProfile::communication})).value);
    // A view page of the session (a page of the media profile), sent to another origin.
    std::unique_ptr<RtcVideoView> view(engine->createRemoteView(1, u"c"_s));
    // A failed call becomes an empty array of size 0, so the check is tried again instead of
    // ending the test while the view page is still loading.
    QTRY_COMPARE(runCall(session, u"bridge.viewStats"_s).value.value_or(QJsonValue()).toArray().size(), 1);

    // An origin is scheme, host and port with no path or closing slash. With port 50123 this text
    // ends in ":50123", and only the probe address adds "/probe.html".
    const QString origin = u"http://127.0.0.1:"_s + QString::number(server.serverPort());
    const QJsonArray args{QString(origin + u"/probe.html"_s), u"view1"_s};
    const Outcome<QJsonValue> probe = runCall(session, u"test.probe"_s, args);
    QVERIFY2(probe.value, qPrintable(rtcErrorOf(probe.error).second));
    const QJsonObject answer = probe.value->toObject();
    // The origin is compared first, to show that the answer came from the probe server's page
    // before its text is judged.
    QCOMPARE(answer.value(u"origin"_s).toString(), origin);
    // The page puts "refused: " before the error's name. NotAllowedError means that permission was
    // denied; a missing device would give another name and fail here, so it cannot pass for a
    // refusal.
    QCOMPARE(answer.value(u"data"_s).toString(), u"refused: NotAllowedError"_s);
    QVERIFY(runTask(engine->release()).value);
}

ZUVARO_TEST_MAIN(RtcDeviceAccessTest)

#include "tst_rtc_device_access.moc"
