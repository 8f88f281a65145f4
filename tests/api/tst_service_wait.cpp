// The tests' one wait for the service double: the virtual clock moves only once what is under
// way has come back (work on a worker, an answer over loopback), it does move past what the
// double holds back on purpose, and a wait that gives up fails the test where it gave up.
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"

#include "app/core/services/api/http_instance.h"
#include "app/shared/utils/media_downloader.h"
#include "framework/clock.h"

#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::api;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;

namespace {

// Accepts connections and never answers.
class NeverAnsweringServer : public QTcpServer {
public:
    NeverAnsweringServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                socket->setParent(this);
        });
    }
};

enum class Before { Nothing, Worker };

// What a picked file's upload does: the file is read on a worker first (slow on a loaded
// machine), then the request goes, unless the case has ended meanwhile.
QCoro::Task<HttpOutcome> readThenSend(QPointer<HttpInstance> http, Before before, QString path) {
    if (before == Before::Worker)
        co_await QtConcurrent::run([] { QThread::msleep(150); });
    if (!http)
        co_return HttpOutcome::fail(HttpFailureKind::Cancelled, QStringLiteral("the case ended"));
    HttpRequest request;
    request.method = "GET";
    request.path = path;
    co_return co_await http->send(std::move(request));
}

}  // namespace

class TstServiceWait : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clockWaitsForWorkUnderWay_data();
    void clockWaitsForWorkUnderWay();
    void clockMovesPastWhatTheDoubleHolds_data();
    void clockMovesPastWhatTheDoubleHolds();
    void clockWaitsForADownload_data();
    void clockWaitsForADownload();
    void waitThatGivesUpFails();
    void closedPortStaysRefused();

private:
    std::unique_ptr<ApiEnvironment> m_env;
};

void TstServiceWait::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/big"), [](const FakeRequest&) {
        return FakeReply::ok(QString(512 * 1024, QLatin1Char('x')));
    });
}

void TstServiceWait::cleanup() {
    m_env.reset();
}

// An operation with a deadline of 1 s on the virtual clock, as the product's own time-outs are:
// the clock must not run past it while the answer is still on its way.
void TstServiceWait::clockWaitsForWorkUnderWay_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("path");
    QTest::newRow("a worker before the request") << Before::Worker << QStringLiteral("/api/v1/ping");
    QTest::newRow("a large answer over loopback") << Before::Nothing << QStringLiteral("/api/v1/test/big");
    QTest::newRow("both") << Before::Worker << QStringLiteral("/api/v1/test/big");
}

void TstServiceWait::clockWaitsForWorkUnderWay() {
    QFETCH(Before, before);
    QFETCH(QString, path);
    HttpInstance http(m_env->service.baseUrl().toString(), HttpInstance::Timeouts{});
    bool deadlinePassed = false;
    ClockTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &ClockTimer::timeout, this, [&] { deadlinePassed = true; });
    deadline.start(1000);
    auto outcome = startTask(readThenSend(&http, before, path));
    QVERIFY(m_env->advanceUntil([&] { return outcome->done() || deadlinePassed; }, 30s, 20ms));
    QVERIFY2(outcome->done(), "the virtual clock ran past the deadline before the answer was back");
    QVERIFY(outcome->value->ok());
    QVERIFY(!deadlinePassed);
}

// Held, delayed and slowly sent answers wait on the test, or on the virtual clock itself: the
// wait lets the clock move, and the client's own time-out or the paced answer plays out.
void TstServiceWait::clockMovesPastWhatTheDoubleHolds_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("answered");
    QTest::newRow("held answer") << QStringLiteral("hold") << false;
    QTest::newRow("delayed answer") << QStringLiteral("delay") << false;
    QTest::newRow("slow answer on the virtual clock") << QStringLiteral("chunks") << true;
}

void TstServiceWait::clockMovesPastWhatTheDoubleHolds() {
    QFETCH(QString, script);
    QFETCH(bool, answered);
    const QString path = QStringLiteral("/api/v1/test/held");
    if (script == u"hold") {
        m_env->service.scriptHoldAnswer(path);
    } else if (script == u"delay") {
        m_env->service.scriptDelay(path, 600'000);
    } else {
        FakeReply reply = FakeReply::ok(QString(4000, QLatin1Char('y')));
        reply.chunkBytes = 500;
        reply.chunkIntervalMs = 400;
        testing::Script chunks;
        chunks.path = path;
        chunks.reply = reply;
        m_env->service.addScript(chunks);
    }
    // Receives within 1 s of each byte; the paced answer sends one every 400 ms.
    HttpInstance http(m_env->service.baseUrl().toString(), HttpInstance::Timeouts{{}, {}, 1000});
    auto outcome = startTask(readThenSend(&http, Before::Nothing, path));
    QVERIFY(m_env->advanceUntil([&] { return outcome->done(); }, 20s, 100ms));
    QVERIFY2(outcome->value->ok() == answered, qPrintable(outcome->value->failure.message));
    if (!answered)
        QCOMPARE(outcome->value->failure.kind, HttpFailureKind::ReceiveTimeout);
}

// A file fetched by a network access of its own (media, files, avatars), not the REST client:
// the clock waits for its answer as well, and moves on with an answer paced on the clock.
void TstServiceWait::clockWaitsForADownload_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunkBytes");
    QTest::newRow("whole answer") << 4 * 1024 * 1024 << 0;
    QTest::newRow("slow answer on the virtual clock") << 6000 << 1000;
}

void TstServiceWait::clockWaitsForADownload() {
    QFETCH(int, size);
    QFETCH(int, chunkBytes);
    const QString path = QStringLiteral("/uploads/files/long.zip");
    FakeReply reply = FakeReply::raw(200, QByteArray(size, 'z'), "application/zip");
    reply.chunkBytes = chunkBytes;
    reply.chunkIntervalMs = 100;
    testing::Script answer;
    answer.path = path;
    answer.reply = reply;
    m_env->service.addScript(answer);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    app::MediaDownloader downloader;
    bool deadlinePassed = false;
    ClockTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &ClockTimer::timeout, this, [&] { deadlinePassed = true; });
    deadline.start(chunkBytes > 0 ? 5000 : 1000);
    auto outcome = startTask(downloader.download(m_env->service.baseUrl().toString() + path, folder.path(),
                                                 QStringLiteral("long.zip")));
    QVERIFY2(!testing::serviceIoQuiet(&m_env->service), "a download under way left the process quiet");
    QVERIFY(m_env->advanceUntil([&] { return outcome->done() || deadlinePassed; }, 30s, 100ms));
    QVERIFY2(outcome->done(), "the virtual clock ran past the deadline before the download was back");
    QVERIFY2(outcome->value->ok, qPrintable(outcome->value->error));
    QCOMPARE(QFileInfo(outcome->value->path).size(), size);
}

void TstServiceWait::waitThatGivesUpFails() {
    NeverAnsweringServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    HttpInstance http(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                      HttpInstance::Timeouts{});
    auto outcome = startTask(readThenSend(&http, Before::Nothing, QStringLiteral("/never")));
    QTRY_VERIFY(silent.findChild<QTcpSocket*>());
    const qint64 before = m_env->clock.elapsedMs();

    QEXPECT_FAIL("", "an answer that never comes fails the wait", Continue);
    const bool settled = m_env->settleIo(300);
    QVERIFY(!settled);
    QEXPECT_FAIL("", "and every step of the clock waits for it", Continue);
    const bool reached = m_env->advanceUntil([] { return false; }, 10s, 100ms);
    QVERIFY(!reached);
    // The clock stood: nothing of the product ran its time-outs early.
    QCOMPARE(m_env->clock.elapsedMs(), before);
    QVERIFY(!outcome->done());
}

void TstServiceWait::closedPortStaysRefused() {
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    // Nobody else can take it: not a server of another test, not a client's own connection.
    QTcpServer other;
    QVERIFY(!other.listen(QHostAddress::LocalHost, port));
    HttpInstance http(QStringLiteral("http://127.0.0.1:%1").arg(port), HttpInstance::Timeouts{});
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto outcome = startTask(readThenSend(&http, Before::Nothing, QStringLiteral("/anything")));
        QVERIFY(m_env->advanceUntil([&] { return outcome->done(); }, 10s, 100ms));
        QVERIFY(!outcome->value->ok());
        QCOMPARE(outcome->value->failure.kind, HttpFailureKind::ConnectionError);
    }
    QCOMPARE(closedPort(), port);
}

ZUVARO_TEST_MAIN(TstServiceWait)
#include "tst_service_wait.moc"
