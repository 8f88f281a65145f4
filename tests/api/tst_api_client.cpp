#include "tests/support/api_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/http_instance.h"
#include "framework/diagnostics.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <QCoroTask>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::api;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::Script;

namespace {

const QString kSessionExpired = QStringLiteral("Session expired. Please log in again.");
const QString kConnectionFailed = QStringLiteral("Network connection failed. Check your network settings.");
const QString kCancelled = QStringLiteral("Request was cancelled.");

template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

int countLines(const DiagnosticCapture& capture, const QString& fragment) {
    int n = 0;
    for (const QString& line : capture.lines()) {
        n += line.contains(fragment) ? 1 : 0;
    }
    return n;
}

// A server that accepts connections and never answers or reads much.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->setReadBufferSize(1024);
                sockets.append(socket);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QList<QTcpSocket*> sockets;
};

}  // namespace

class TstApiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void envelopeMapping_data();
    void envelopeMapping();
    void textsFollowTheLanguage();
    void converters();
    void unreachableHost();
    void receiveTimeout();
    void connectTimeout();
    void sendTimeout();
    void timeoutsRetriedWithBackoff();
    void actionOnceIsNotRepeatedAfterTimeout();
    void refusalsAreNotRetried_data();
    void refusalsAreNotRetried();
    void identicalGetsShareOneRequest();
    void throttleWindow();
    void throttleForgetsPassedWindows();
    void refreshStorm();
    void tokenRenewedOnTheWay();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void secondUnauthorizedIsFinal();
    void unauthorizedWithoutToken();
    void phoneBindSignal();
    void disposeEndsEverything();
    void disposeEndsARetryPause_data();
    void disposeEndsARetryPause();
    void instanceEndedMidFlightCountsNoRequest();
    void multipartUpload();
    void uploadFromDisk();
    void idsStayOneSegment();
    void logsCarryNoSecrets();
    void largeBodyDecoded();

private:
    // Runs a request that fails each attempt by `endAttempt` through the three back-off waits.
    void driveRetries(const DiagnosticCapture& capture, const std::function<void(int)>& endAttempt,
                      int attempts = 4);
    void registerEcho();

    std::unique_ptr<ApiEnvironment> m_env;
};

void TstApiClient::init() {
    if (qEnvironmentVariableIsSet("ZUVARO_API_TEST_LOG")) {
        setDiagnosticSink([](QStringView line) { qInfo("%s", qPrintable(line.toString())); });
    }
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->service.setBootstrapDocument(bootstrapDocument({m_env->service.baseUrl().toString()}));
    registerEcho();
}

void TstApiClient::cleanup() {
    m_env.reset();
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
}

void TstApiClient::registerEcho() {
    // Answers with the bearer token it saw, behind the auth check.
    m_env->service.registerRoute(
        "GET", QStringLiteral("/api/v1/test/echo/{n}"), testing::requireAuth([](const FakeRequest& request) {
            return FakeReply::ok(QJsonObject{{QStringLiteral("token"), request.bearerToken}});
        }));
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/ok"), [](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("n"), 1}});
    });
}

void TstApiClient::driveRetries(const DiagnosticCapture& capture, const std::function<void(int)>& endAttempt,
                                int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        endAttempt(attempt);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (attempt < 3) {
            const QString line = QStringLiteral("Retrying request (attempt %1/3)").arg(attempt + 1);
            QTRY_COMPARE(countLines(capture, line), 1);
            m_env->clock.advance(std::chrono::milliseconds(500 * (attempt + 1)));
        }
    }
}

void TstApiClient::envelopeMapping_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hasData");

    const QByteArray json = "application/json";
    const QString invalid = QStringLiteral("Invalid response format.");
    const QString dbDown =
        QStringLiteral("Message service is temporarily unavailable. Please try again later.");
    QTest::newRow("2xx message only") << 200 << QByteArray(R"({"message":"hello"})") << json << qint64(0)
                                      << QStringLiteral("hello") << false;
    QTest::newRow("2xx text code, padded message")
        << 200 << QByteArray(R"({"code":"2001","message":"  Try later  "})") << json << qint64(2001)
        << QStringLiteral("Try later") << false;
    QTest::newRow("2xx with data") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{"a":1}})") << json
                                   << qint64(0) << QStringLiteral("ok") << true;
    QTest::newRow("2xx null code counts as 0")
        << 200 << QByteArray(R"({"code":null,"data":[1]})") << json << qint64(0) << QString() << true;
    QTest::newRow("2xx unparsable code") << 200 << QByteArray(R"({"code":"abc","message":"x","data":1})")
                                         << json << qint64(-1) << invalid << false;
    QTest::newRow("2xx real code") << 200 << QByteArray(R"({"code":1.5})") << json << qint64(-1) << invalid
                                   << false;
    QTest::newRow("2xx text body") << 200 << QByteArray("plain words") << QByteArray("text/plain")
                                   << qint64(-1) << invalid << false;
    QTest::newRow("2xx JSON sent as text")
        << 200 << QByteArray(R"({"code":0})") << QByteArray("text/plain") << qint64(-1) << invalid << false;
    QTest::newRow("2xx JSON array") << 200 << QByteArray("[1,2]") << json << qint64(-1) << invalid << false;
    QTest::newRow("2xx database trace sanitised")
        << 200 << QByteArray(R"({"code":5,"message":"Server Selection Timeout after 30000ms"})") << json
        << qint64(5) << dbDown << false;
    QTest::newRow("500 html") << 500 << QByteArray("<html>oops</html>") << QByteArray("text/html")
                              << qint64(500) << QStringLiteral("Server is busy. Please try again later.")
                              << false;
    QTest::newRow("502 empty") << 502 << QByteArray() << QByteArray("text/plain") << qint64(502)
                               << QStringLiteral("Server is busy. Please try again later.") << false;
    QTest::newRow("402 text") << 402 << QByteArray("pay") << QByteArray("text/plain") << qint64(402)
                              << QStringLiteral("Request failed.") << false;
    QTest::newRow("404 text") << 404 << QByteArray("nope") << QByteArray("text/plain") << qint64(404)
                              << QStringLiteral("Requested resource not found.") << false;
    QTest::newRow("403 text") << 403 << QByteArray("no") << QByteArray("text/plain") << qint64(403)
                              << QStringLiteral("Permission denied.") << false;
    QTest::newRow("401 text without token")
        << 401 << QByteArray("who") << QByteArray("text/plain") << qint64(401) << kSessionExpired << false;
    QTest::newRow("400 envelope sanitised")
        << 400 << QByteArray(R"({"code":20001,"message":"not AUTHORIZED on chat_db to execute"})") << json
        << qint64(20001) << dbDown << false;
    QTest::newRow("409 envelope text code") << 409 << QByteArray(R"({"code":"4091","message":" duplicate "})")
                                            << json << qint64(4091) << QStringLiteral("duplicate") << false;
    QTest::newRow("422 envelope without code or message")
        << 422 << QByteArray(R"({"data":1})") << json << qint64(422) << QStringLiteral("Server error.")
        << false;
    QTest::newRow("400 envelope unparsable code") << 400 << QByteArray(R"({"code":"x","message":"bad"})")
                                                  << json << qint64(400) << QStringLiteral("bad") << false;
}

void TstApiClient::envelopeMapping() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(bool, hasData);

    m_env->service.scriptRaw(QStringLiteral("/api/v1/map/case"), status, body, contentType);
    const ApiResponse<> response = await(m_env->client().get(QStringLiteral("/map/case")));
    QCOMPARE(response.code(), code);
    QCOMPARE(response.message(), message);
    QCOMPARE(response.data().has_value(), hasData);
    QCOMPARE(response.isSuccess(), code == 0);
    // Refusals are final: one request each.
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/map/case")).size(), 1);
}

void TstApiClient::textsFollowTheLanguage() {
    ApiClient& client = m_env->client();
    const QString path = QStringLiteral("/api/v1/lang");
    m_env->service.scriptRaw(path, 404, "x", "text/plain", Script::kPersistent);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhTW);
    QCOMPARE(await(client.post(QStringLiteral("/lang"))).message(), QStringLiteral("請求的資源不存在"));
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    QCOMPARE(await(client.post(QStringLiteral("/lang"))).message(), QStringLiteral("请求的资源不存在"));
}

void TstApiClient::converters() {
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const auto converted = await(client.get<qint64>(QStringLiteral("/test/ok"), {}, [](const QJsonValue& v) {
        return v[QStringLiteral("n")].toInteger() + 1;
    }));
    QCOMPARE(converted.code(), 0);
    QCOMPARE(converted.data(), std::optional<qint64>(2));

    m_env->clock.advance(1s);
    const auto throwing = await(client.get<int>(QStringLiteral("/test/ok"), {}, [](const QJsonValue&) -> int {
        throw std::runtime_error("bad shape");
    }));
    QCOMPARE(throwing.code(), -1);
    QCOMPARE(throwing.message(), QStringLiteral("Unknown error occurred."));
    QVERIFY(capture.contains(u"[API] Unexpected error in GET /test/ok: bad shape"));

    m_env->clock.advance(1s);
    const auto wrongType = await(client.get<QJsonArray>(QStringLiteral("/test/ok")));
    QCOMPARE(wrongType.code(), -1);
    QCOMPARE(wrongType.message(), QStringLiteral("Unknown error occurred."));

    const auto object = await(client.post<QJsonObject>(QStringLiteral("/test/ok")));
    QCOMPARE(object.code(), 405);  // the route is GET only: the double's envelope passes
}

void TstApiClient::unreachableHost() {
    const quint16 port = closedPort();
    m_env->rebuildEndpoints(
        EndpointSettings::forDefaults(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                      QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port)));
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    auto pending = startTask(client.get(QStringLiteral("/anything")));
    driveRetries(capture, [](int) {});
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), kConnectionFailed);
    QCOMPARE(countLines(capture, QStringLiteral("[API] Error: ")), 4);
}

void TstApiClient::receiveTimeout() {
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QString path = QStringLiteral("/api/v1/test/ok");
    m_env->service.scriptDelay(path, 600'000, Script::kPersistent);
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    driveRetries(capture, [this, &path](int attempt) {
        QTRY_COMPARE(m_env->service.requestsTo(path).size(), attempt + 1);
        QCoreApplication::processEvents();
        m_env->clock.advance(30'001ms);
    });
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Server response timed out."));
}

void TstApiClient::connectTimeout() {
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    // TLS to a server that never speaks: the connection is never made.
    SilentServer server;
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
    m_env->rebuildEndpoints(
        EndpointSettings::forDefaults(origin, QStringLiteral("wss://127.0.0.1/api/v1/ws")));
    auto init = startTask([](EndpointManager* e) -> QCoro::Task<bool> {
        co_await e->initialize();
        co_return true;
    }(m_env->endpoints.get()));
    QTRY_COMPARE(server.sockets.size(), 1);
    m_env->clock.advance(5'001ms);  // the bootstrap's own connect time-out
    QTRY_VERIFY(init->done());

    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    auto pending = startTask(client.get(QStringLiteral("/anything")));
    // Qt keeps the half-made connection for the next attempt, so attempts show in the log.
    driveRetries(capture, [this, &capture](int attempt) {
        QTRY_COMPARE(countLines(capture, QStringLiteral("[API] GET ")), attempt + 1);
        QCoreApplication::processEvents();
        m_env->clock.advance(30'001ms);
    });
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Connection timed out. Check your network."));
}

void TstApiClient::sendTimeout() {
    // A server that stops reading: a large body stalls on its way out.
    SilentServer server;
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    m_env->rebuildEndpoints(
        EndpointSettings::forDefaults(origin, QStringLiteral("ws://127.0.0.1/api/v1/ws")));
    auto init = startTask([](EndpointManager* e) -> QCoro::Task<bool> {
        co_await e->initialize();
        co_return true;
    }(m_env->endpoints.get()));
    QTRY_COMPARE(server.sockets.size(), 1);
    QTRY_VERIFY(server.sockets.at(0)->bytesAvailable() > 0);
    QCoreApplication::processEvents();
    m_env->clock.advance(3'001ms);  // the bootstrap's receive time-out
    QTRY_VERIFY(init->done());

    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QJsonObject big{{QStringLiteral("blob"), QString(32 * 1024 * 1024, u'x')}};
    auto pending = startTask(client.post(QStringLiteral("/big"), big));
    driveRetries(capture, [this, &server](int attempt) {
        QTRY_COMPARE(server.sockets.size(), attempt + 2);
        QTRY_VERIFY(server.sockets.at(attempt + 1)->bytesAvailable() > 0);
        QCoreApplication::processEvents();
        m_env->clock.advance(60'001ms);
    });
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Request send timed out. Check your network."));
}

void TstApiClient::timeoutsRetriedWithBackoff() {
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QString path = QStringLiteral("/api/v1/test/ok");
    m_env->service.scriptDelay(path, 600'000, 3);
    const qint64 start = m_env->clock.elapsedMs();
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    driveRetries(
        capture,
        [this, &path](int attempt) {
            QTRY_COMPARE(m_env->service.requestsTo(path).size(), attempt + 1);
            if (attempt < 3) {
                QCoreApplication::processEvents();
                m_env->clock.advance(30'001ms);
            }
        },
        4);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), 0);
    QCOMPARE(pending->value->data()->toObject().value(QStringLiteral("n")).toInt(), 1);
    QCOMPARE(m_env->service.requestsTo(path).size(), 4);
    // Three receive time-outs and the waits of 0.5 s, 1 s and 1.5 s.
    QCOMPARE(m_env->clock.elapsedMs() - start, 3 * 30'001 + 3'000);
}

// A toggle or a creation asks once: after a time-out the service may have acted already.
void TstApiClient::actionOnceIsNotRepeatedAfterTimeout() {
    ApiClient& client = m_env->client();
    const QString path = QStringLiteral("/api/v1/test/act");
    int acted = 0;
    m_env->service.registerRoute("POST", path, [&acted](const FakeRequest&) {
        ++acted;
        return FakeReply::ok();
    });
    m_env->service.scriptHoldAnswer(path, Script::kPersistent);
    const ApiClient::RequestOptions once{.repeatAfterTimeout = false};
    auto pending = startTask(client.post(QStringLiteral("/test/act"), std::nullopt, {}, once));
    QTRY_COMPARE(acted, 1);
    QCoreApplication::processEvents();
    m_env->clock.advance(30'001ms);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Server response timed out."));
    m_env->clock.advance(5'000ms);
    QCoreApplication::processEvents();
    QCOMPARE(acted, 1);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

void TstApiClient::refusalsAreNotRetried_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::newRow("POST 500") << QByteArray("POST") << 500;
    QTest::newRow("GET 429") << QByteArray("GET") << 429;
    QTest::newRow("GET 503") << QByteArray("GET") << 503;
    QTest::newRow("PUT 408") << QByteArray("PUT") << 408;
}

void TstApiClient::refusalsAreNotRetried() {
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    const QString path = QStringLiteral("/api/v1/refused");
    m_env->service.scriptHttpStatus(path, status, Script::kPersistent);
    ApiClient& client = m_env->client();
    const ApiResponse<> response =
        method == "GET" ? await(client.get(QStringLiteral("/refused")))
        : method == "POST"
            ? await(client.post(QStringLiteral("/refused"), QJsonObject{{QStringLiteral("a"), 1}}))
            : await(client.put(QStringLiteral("/refused"), QJsonObject{}));
    QCOMPARE(response.code(), qint64(status));
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

void TstApiClient::identicalGetsShareOneRequest() {
    int served = 0;
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/count"), [&served](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("served"), ++served}});
    });
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/count"), 100);
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    auto first = startTask(client.get(QStringLiteral("/test/count")));
    auto second = startTask(client.get(QStringLiteral("/test/count")));
    QTRY_VERIFY(first->done() && second->done());
    QCOMPARE(*first->value, *second->value);
    QCOMPARE(first->value->code(), 0);
    QCOMPARE(served, 1);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/count")).size(), 1);
    QVERIFY(capture.contains(u"[API] Request dedup: waiting for GET:"));
}

void TstApiClient::throttleWindow() {
    ApiClient& client = m_env->client();
    const QString path = QStringLiteral("/api/v1/test/ok");
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))).code(), 0);
    m_env->clock.advance(250ms);
    const ApiResponse<> throttled = await(client.get(QStringLiteral("/test/ok")));
    QCOMPARE(throttled.code(), -1);
    QCOMPARE(throttled.message(), kCancelled);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
    // Another query is another request.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("2"));
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"), query)).code(), 0);
    m_env->clock.advance(150ms);
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))).code(), 0);
    QCOMPARE(m_env->service.requestsTo(path).size(), 3);
}

void TstApiClient::throttleForgetsPassedWindows() {
    ApiClient& client = m_env->client();
    const auto page = [](int n) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page"), QString::number(n));
        return query;
    };
    // One new address every 100 ms: only the last three fall within the 300 ms window.
    for (int n = 0; n < 20; ++n) {
        QCOMPARE(await(client.get(QStringLiteral("/test/ok"), page(n))).code(), 0);
        QVERIFY2(client.throttleEntryCount() <= 3, qPrintable(QString::number(client.throttleEntryCount())));
        m_env->clock.advance(100ms);
    }
    // What is still within its window is still held back.
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"), page(19))).message(), kCancelled);
    m_env->clock.advance(1s);
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))).code(), 0);
    QCOMPARE(client.throttleEntryCount(), 1);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 21);
}

void TstApiClient::refreshStorm() {
    const QString oldToken = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(oldToken);
    m_env->service.expireToken(oldToken);
    // The refresh stays under way while the refusals come in.
    m_env->service.scriptDelay(QStringLiteral("/api/v1/auth/refresh"), 150);
    QSignalSpy refreshed(&client, &ApiClient::accessTokenRefreshed);
    QSignalSpy expired(&client, &ApiClient::sessionExpired);

    std::vector<std::shared_ptr<Pending<ApiResponse<>>>> calls;
    for (int i = 0; i < 10; ++i) {
        calls.push_back(startTask(client.get(QStringLiteral("/test/echo/%1").arg(i))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(calls.cbegin(), calls.cend(), [](const auto& c) { return c->done(); }), 10000);

    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 1);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(expired.size(), 0);
    const QString newToken = client.token().value_or(QString());
    QVERIFY(!newToken.isEmpty());
    QVERIFY(newToken != oldToken);
    QCOMPARE(refreshed.at(0).at(0).toString(), newToken);
    QCOMPARE(m_env->secureStore.values.value(QStringLiteral("auth_token")), newToken);
    for (int i = 0; i < 10; ++i) {
        const auto sent = m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/%1").arg(i));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("Authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(sent.at(1).header("Authorization"), "Bearer " + newToken.toUtf8());
        QCOMPARE(calls[i]->value->code(), 0);
        QCOMPARE(calls[i]->value->data()->toObject().value(QStringLiteral("token")).toString(), newToken);
    }
}

void TstApiClient::tokenRenewedOnTheWay() {
    // A 401 for a token that has been replaced since: resent with the current one, no refresh.
    const QString oldToken = m_env->signedInToken();
    const QString current = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(oldToken);
    m_env->service.expireToken(oldToken);
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/echo/1"), 100);
    auto pending = startTask(client.get(QStringLiteral("/test/echo/1")));
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/1")).size(), 1);
    client.setToken(current);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), 0);
    QCOMPARE(pending->value->data()->toObject().value(QStringLiteral("token")).toString(), current);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 0);
}

void TstApiClient::refreshOutcomes_data() {
    QTest::addColumn<QString>("refresh");  // how the refresh ends
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << QStringLiteral("refused") << true << qint64(401)
                             << QStringLiteral("unauthorized");
    QTest::newRow("200 without token")
        << QStringLiteral("no token") << true << qint64(401) << QStringLiteral("unauthorized");
    QTest::newRow("service busy") << QStringLiteral("503") << false << qint64(-1) << kConnectionFailed;
    QTest::newRow("connection dropped") << QStringLiteral("drop") << false << qint64(-1) << kConnectionFailed;
}

void TstApiClient::refreshOutcomes() {
    QFETCH(QString, refresh);
    QFETCH(bool, signedOut);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    const QString token = m_env->signedInToken();
    m_env->secureStore.values.insert(QStringLiteral("auth_token"), token);
    m_env->secureStore.values.insert(QStringLiteral("user_id"), QStringLiteral("u1"));
    m_env->preferences->setString(QStringLiteral("recent_emojis_u1"), QStringLiteral("x"));
    ApiClient& client = m_env->client();
    client.setToken(token);
    m_env->service.expireToken(token);
    const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    if (refresh == u"refused") {
        m_env->service.expireToken(m_env->service.store().refreshTokenFor(token));
    } else if (refresh == u"no token") {
        m_env->service.scriptRaw(refreshPath, 200, R"({"code":0,"message":"ok","data":{}})",
                                 "application/json");
    } else if (refresh == u"503") {
        // Every refresh is refused: a call whose 401 comes in after a failed refresh starts
        // another one, which must fail the same way.
        m_env->service.scriptHttpStatus(refreshPath, 503, Script::kPersistent);
    } else {
        m_env->service.scriptDrop(refreshPath, Script::kPersistent);
    }
    QSignalSpy expired(&client, &ApiClient::sessionExpired);

    std::vector<std::shared_ptr<Pending<ApiResponse<>>>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(startTask(client.get(QStringLiteral("/test/echo/%1").arg(i))));
    }
    QTRY_VERIFY(std::all_of(calls.cbegin(), calls.cend(), [](const auto& c) { return c->done(); }));
    for (const auto& call : calls) {
        QCOMPARE(call->value->code(), code);
        QCOMPARE(call->value->message(), message);
    }
    QCOMPARE(expired.size(), signedOut ? 1 : 0);
    if (signedOut) {
        QCOMPARE(expired.at(0).at(0).toString(), kSessionExpired);
        QVERIFY(!client.token());
        QTRY_VERIFY(!m_env->secureStore.values.contains(QStringLiteral("auth_token")));
        QTRY_VERIFY(!m_env->secureStore.values.contains(QStringLiteral("user_id")));
        QVERIFY(!m_env->preferences->contains(QStringLiteral("recent_emojis_u1")));
    } else {
        QCOMPARE(client.token(), std::optional<QString>(token));
        QCOMPARE(m_env->secureStore.values.value(QStringLiteral("auth_token")), token);
    }
    // No request went back for a second refresh, and none was resent.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/%1").arg(i)).size(), 1);
    }
}

void TstApiClient::secondUnauthorizedIsFinal() {
    const QString token = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(token);
    const QString path = QStringLiteral("/api/v1/test/deny");
    m_env->service.scriptHttpStatus(path, 401, Script::kPersistent);
    QSignalSpy expired(&client, &ApiClient::sessionExpired);
    const ApiResponse<> response = await(client.get(QStringLiteral("/test/deny")));
    QCOMPARE(response.code(), 401);
    QCOMPARE(m_env->service.requestsTo(path).size(), 2);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 1);
    QCOMPARE(expired.size(), 0);
    QVERIFY(client.token() && *client.token() != token);
}

void TstApiClient::unauthorizedWithoutToken() {
    ApiClient& client = m_env->client();
    QSignalSpy expired(&client, &ApiClient::sessionExpired);
    const ApiResponse<> response = await(client.get(QStringLiteral("/test/echo/1")));
    QCOMPARE(response.code(), 401);
    QCOMPARE(response.message(), QStringLiteral("unauthorized"));
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 0);
    QCOMPARE(expired.size(), 0);
    QCOMPARE(await(client.refreshTokenSilently()), std::nullopt);
}

void TstApiClient::phoneBindSignal() {
    ApiClient& client = m_env->client();
    QSignalSpy bind(&client, &ApiClient::phoneBindRequired);
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind"), 403,
                             R"({"code":403,"message":"请先绑定手机号"})", "application/json",
                             Script::kPersistent);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 1);
    m_env->clock.advance(300ms);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 1);
    m_env->clock.advance(900ms);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 2);

    m_env->clock.advance(2s);
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind2"), 200, R"({"code":1002,"message":""})",
                             "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind2"))).code(), 1002);
    QCOMPARE(bind.size(), 3);

    m_env->clock.advance(2s);
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind3"), 403,
                             R"({"code":403,"message":"Please Bind Phone first"})", "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind3"))).code(), 403);
    QCOMPARE(bind.size(), 4);

    m_env->clock.advance(2s);
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind4"), 403, R"({"code":403,"message":"forbidden"})",
                             "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind4"))).code(), 403);
    QCOMPARE(bind.size(), 4);
}

void TstApiClient::disposeEndsEverything() {
    ApiClient& client = m_env->client();
    client.setToken(m_env->signedInToken());
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/ok"), 600'000, Script::kPersistent);
    auto first = startTask(client.get(QStringLiteral("/test/ok")));
    auto waiting = startTask(client.get(QStringLiteral("/test/ok")));
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 1);
    client.dispose();
    QTRY_VERIFY(first->done() && waiting->done());
    QCOMPARE(first->value->code(), -1);
    QCOMPARE(first->value->message(), kCancelled);
    QCOMPARE(waiting->value->code(), -1);
    QCOMPARE(waiting->value->message(), kCancelled);

    m_env->service.clearRequests();
    const QString unavailable = QStringLiteral("Client unavailable.");
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.post(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.del(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.upload(
                 QStringLiteral("/upload/image"),
                 MultipartForm::fromBytes("x", QStringLiteral("a.png"), QStringLiteral("image/png")))),
             ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.refreshTokenSilently()), std::nullopt);
    QCOMPARE(m_env->service.requests().size(), 0);
}

void TstApiClient::disposeEndsARetryPause_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("disposed") << false;
    QTest::newRow("destroyed") << true;
}

// A request waiting out its back-off ends at once with the failure it had, with no resend.
void TstApiClient::disposeEndsARetryPause() {
    QFETCH(bool, destroy);
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QString path = QStringLiteral("/api/v1/test/ok");
    m_env->service.scriptDelay(path, 600'000, 1);
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    QTRY_COMPARE(m_env->service.requestsTo(path).size(), 1);
    QCoreApplication::processEvents();
    m_env->clock.advance(30'001ms);
    QTRY_COMPARE(countLines(capture, QStringLiteral("Retrying request (attempt 1/3)")), 1);
    QVERIFY(!pending->done());

    if (destroy) {
        m_env->resetClient();
    } else {
        client.dispose();
    }
    QVERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Server response timed out."));
    m_env->clock.advance(2s);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

// The count of requests in flight is what the test pumps wait on: a request whose instance
// ended before its answer must leave it, or every later wait runs to its limit.
void TstApiClient::instanceEndedMidFlightCountsNoRequest() {
    const int before = HttpInstance::requestsInFlight();
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/ok"), 600'000, Script::kPersistent);
    auto instance = std::make_unique<HttpInstance>(
        m_env->service.baseUrl().toString() + QStringLiteral("/api/v1"), HttpInstance::Timeouts{});
    HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/test/ok");
    auto pending = startTask(instance->send(request));
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 1);
    QCOMPARE(HttpInstance::requestsInFlight(), before + 1);
    instance.reset();
    QTRY_COMPARE(HttpInstance::requestsInFlight(), before);
}

void TstApiClient::multipartUpload() {
    ApiClient& client = m_env->client();
    client.setToken(m_env->signedInToken());
    QByteArray bytes(300'000, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7);
    }
    QList<QPair<qint64, qint64>> progress;
    const ApiResponse<> response = await(client.upload(
        QStringLiteral("/upload/image"),
        MultipartForm::fromBytes(bytes, QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg")),
        [&progress](qint64 sent, qint64 total) {
            progress.append({sent, total});
        }));
    QCOMPARE(response.code(), 0);
    QCOMPARE(response.data()->toObject().value(QStringLiteral("url")).toString(),
             QStringLiteral("/uploads/image/photo.jpg"));

    const auto sent = m_env->service.requestsTo(QStringLiteral("/api/v1/upload/image"), "POST");
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.at(0).header("Content-Type").startsWith("multipart/form-data; boundary="));
    const auto parts = testing::parseMultipart(sent.at(0).header("Content-Type"), sent.at(0).body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.at(0).name, QStringLiteral("file"));
    QCOMPARE(parts.at(0).fileName, QStringLiteral("photo.jpg"));
    QCOMPARE(parts.at(0).contentType, QByteArray("image/jpeg"));
    QCOMPARE(parts.at(0).body, bytes);

    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.constLast().first, progress.constLast().second);
    QVERIFY(progress.constLast().second >= bytes.size());
    for (qsizetype i = 1; i < progress.size(); ++i) {
        QVERIFY(progress[i].first >= progress[i - 1].first);
    }
}

void TstApiClient::uploadFromDisk() {
    ApiClient& client = m_env->client();
    client.setToken(m_env->signedInToken());
    QTemporaryFile file(m_env->dir.filePath(QStringLiteral("upload-XXXXXX")));
    QVERIFY(file.open());
    file.write("line one\nline two\n");
    file.flush();
    const ApiResponse<> response = await(client.upload(
        QStringLiteral("/upload/file"),
        MultipartForm::fromFile(file.fileName(), QStringLiteral("notes.txt"), QStringLiteral("text/plain"))));
    QCOMPARE(response.code(), 0);
    const auto sent = m_env->service.requestsTo(QStringLiteral("/api/v1/upload/file"), "POST");
    QCOMPARE(sent.size(), 1);
    const auto parts = testing::parseMultipart(sent.at(0).header("Content-Type"), sent.at(0).body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.at(0).fileName, QStringLiteral("notes.txt"));
    QCOMPARE(parts.at(0).contentType, QByteArray("text/plain"));
    QCOMPARE(parts.at(0).body, QByteArray("line one\nline two\n"));

    // A refused upload maps like any request.
    client.setToken(std::nullopt);
    const ApiResponse<> refused = await(client.upload(
        QStringLiteral("/upload/file"),
        MultipartForm::fromFile(file.fileName(), QStringLiteral("notes.txt"), QStringLiteral("text/plain"))));
    QCOMPARE(refused.code(), 401);
}

void TstApiClient::idsStayOneSegment() {
    m_env->service.registerRoute(
        "GET", QStringLiteral("/api/v1/test/item/{id}"),
        [](const FakeRequest& request) { return FakeReply::ok(request.pathArg(QStringLiteral("id"))); });
    const QString id = QStringLiteral("a/b c?d#e");
    const ApiResponse<QString> response =
        await(m_env->client().get<QString>(QStringLiteral("/test/item/") + pathSegment(id)));
    QCOMPARE(response.code(), 0);
    QCOMPARE(response.data(), std::optional<QString>(id));
}

void TstApiClient::logsCarryNoSecrets() {
    DiagnosticCapture capture;
    const QString token = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(token);
    m_env->service.expireToken(token);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("secret"), QStringLiteral("qr-s3cr3t"));
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("654321"));
    QCOMPARE(await(client.get(QStringLiteral("/test/echo/1"), query)).code(), 0);
    QVERIFY(capture.contains(u"[API] GET "));
    QVERIFY(capture.contains(u"[API] Token refreshed successfully"));
    const QString renewed = client.token().value_or(QString());
    for (const QString& line : capture.lines()) {
        for (const QString& secret :
             {token, renewed, QStringLiteral("qr-s3cr3t"), QStringLiteral("654321")}) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
}

void TstApiClient::largeBodyDecoded() {
    QJsonArray rows;
    for (int i = 0; i < 2000; ++i) {
        rows.append(QJsonObject{{QStringLiteral("id"), i},
                                {QStringLiteral("title"), QStringLiteral("chat %1").arg(i)}});
    }
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/chats"),
                                 [rows](const FakeRequest&) { return FakeReply::ok(rows); });
    const ApiResponse<QJsonArray> response =
        await(m_env->client().get<QJsonArray>(QStringLiteral("/test/chats")));
    QCOMPARE(response.code(), 0);
    QCOMPARE(response.data()->size(), 2000);
    QCOMPARE(response.data()->at(1999).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("chat 1999"));
}

QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"
