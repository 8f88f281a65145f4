/*
 * Runs an API client against a scripted service on the local machine and checks what the caller
 * gets, how many requests reached the service and what went to the diagnostic log. Each test
 * starts with a new environment from init(), scripts the service's answers, then awaits a request
 * or starts it as a task. Time-outs, retry waits and the hold on repeated GETs follow a clock that
 * the tests move by hand, so minutes pass at once. A time-out test therefore has to see the
 * request reach the wanted stage before it moves the clock; driveRetries() does the same for the
 * waits between attempts.
 */
#include "tests/api/tst_api_client.h"
#include "tests/support/fake_route_helpers.h"
#include "tests/support/test_class_runner.h"

namespace {

// A server that accepts connections and never answers or reads much.
class SilentServer : public QTcpServer {
public:
    // The sockets are accepted and kept but not read, so a client sees an open connection on which
    // nothing happens.
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes all waiting connections, so the list's size can stand for the number of
            // connections made.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Once 1024 bytes are waiting, Qt stops taking more from the system. The system's
                // own buffers then fill up and the sender stalls, which sendTimeout() depends on.
                socket->setReadBufferSize(1024);
                sockets.append(socket);
            }
        });
        // Port 0 lets the system pick a free one; the tests read it back with serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
    // In order of arrival, so tests can address a connection by its index. The server is the
    // sockets' parent and deletes them; the list does not own them.
    QList<QTcpSocket*> sockets;
};

}  // namespace

// Qt Test calls this before each test function and each data row, so no scripted answer, token or
// held GET carries over. If a check in here fails, the test itself is not run.
void TstApiClient::init() {
    if (qEnvironmentVariableIsSet("ZUVARO_API_TEST_LOG")) {
        setDiagnosticSink([](QStringView line) { qInfo("%s", qPrintable(line.toString())); });
    }
    // Most expected texts below are the English ones, and the language is shared by the whole
    // process.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // Set after start(), since the document has to name the address the service really listens on.
    m_env->service.setBootstrapDocument(bootstrapDocument({m_env->service.baseUrl().toString()}));
    registerEcho();
}

// Runs after a failed test as well, so a language switched halfway through a test does not reach
// the next one.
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
    // Answers {"n": 1}; several tests read this n to tell a real answer from an empty success.
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/ok"), [](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("n"), 1}});
    });
}

// Takes a request through its failing attempts. endAttempt has to bring the given attempt, counted
// from 0, to its end; this method then waits until the client announces the retry and moves the
// clock over the pause before it.
void TstApiClient::driveRetries(const DiagnosticCapture& capture, const std::function<void(int)>& endAttempt,
                                int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        endAttempt(attempt);
        // A failed check inside the callback returns from the callback alone. Without this test
        // the loop would go on and wait for log lines that may not come.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Three retries follow the first attempt, so no announcement or pause comes after the
        // attempt with index 3.
        if (attempt < 3) {
            const QString line = QStringLiteral("Retrying request (attempt %1/3)").arg(attempt + 1);
            // Seeing the line first keeps the clock from moving before the client has reached its
            // pause. The number makes each line unique, so a count of 1 also rules out a retry
            // announced twice.
            QTRY_COMPARE(countLines(capture, line), 1);
            // The pause grows by half a second each time: 500, 1000 and 1500 ms.
            m_env->clock.advance(std::chrono::milliseconds(500 * (attempt + 1)));
        }
    }
}

// Each row gives a raw answer and what the caller must see. A 2xx answer has to be a JSON object
// sent as JSON, otherwise it becomes code -1 with one fixed text. A refusal keeps the envelope's
// own code and message where they can be used and falls back to the HTTP status where not.
void TstApiClient::envelopeMapping_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hasData");

    const QByteArray json = "application/json";
    const QString invalid = QStringLiteral("Invalid response format.");
    // Takes the place of a message that shows database internals, on success and refusal statuses
    // alike.
    const QString dbDown =
        QStringLiteral("Message service is temporarily unavailable. Please try again later.");
    QTest::newRow("2xx message only") << 200 << QByteArray(R"({"message":"hello"})") << json << qint64(0)
                                      << QStringLiteral("hello") << false;
    // A code sent as text is read as a number, and the spaces around the message are cut off.
    QTest::newRow("2xx text code, padded message")
        << 200 << QByteArray(R"({"code":"2001","message":"  Try later  "})") << json << qint64(2001)
        << QStringLiteral("Try later") << false;
    QTest::newRow("2xx with data") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{"a":1}})") << json
                                   << qint64(0) << QStringLiteral("ok") << true;
    QTest::newRow("2xx null code counts as 0")
        << 200 << QByteArray(R"({"code":null,"data":[1]})") << json << qint64(0) << QString() << true;
    // On a 2xx answer an unreadable code spoils the whole envelope: its message and its data are
    // dropped too.
    QTest::newRow("2xx unparsable code") << 200 << QByteArray(R"({"code":"abc","message":"x","data":1})")
                                         << json << qint64(-1) << invalid << false;
    // A fraction is refused, not cut down to 1.
    QTest::newRow("2xx real code") << 200 << QByteArray(R"({"code":1.5})") << json << qint64(-1) << invalid
                                   << false;
    QTest::newRow("2xx text body") << 200 << QByteArray("plain words") << QByteArray("text/plain")
                                   << qint64(-1) << invalid << false;
    // The declared content type decides: the same body sent as JSON would be a success with code
    // 0.
    QTest::newRow("2xx JSON sent as text")
        << 200 << QByteArray(R"({"code":0})") << QByteArray("text/plain") << qint64(-1) << invalid << false;
    QTest::newRow("2xx JSON array") << 200 << QByteArray("[1,2]") << json << qint64(-1) << invalid << false;
    // Just the message is replaced; the code 5 comes through. The mixed case checks that the match
    // does not hang on exact capitals.
    QTest::newRow("2xx database trace sanitised")
        << 200 << QByteArray(R"({"code":5,"message":"Server Selection Timeout after 30000ms"})") << json
        << qint64(5) << dbDown << false;
    // Without a JSON envelope the status becomes the code and also picks the text. 500 and 502
    // share one text, and 402 gets the general one.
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
    // No token is set in this test, so the 401 goes straight to the mapping.
    QTest::newRow("401 text without token")
        << 401 << QByteArray("who") << QByteArray("text/plain") << qint64(401) << kSessionExpired << false;
    QTest::newRow("400 envelope sanitised")
        << 400 << QByteArray(R"({"code":20001,"message":"not AUTHORIZED on chat_db to execute"})") << json
        << qint64(20001) << dbDown << false;
    QTest::newRow("409 envelope text code") << 409 << QByteArray(R"({"code":"4091","message":" duplicate "})")
                                            << json << qint64(4091) << QStringLiteral("duplicate") << false;
    // The data of a refusal is not handed on, although the body has some.
    QTest::newRow("422 envelope without code or message")
        << 422 << QByteArray(R"({"data":1})") << json << qint64(422) << QStringLiteral("Server error.")
        << false;
    // Unlike in a 2xx answer, an unreadable code costs just the code: the status 400 replaces it
    // and the message stays.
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

    // The service is scripted with the full path, while the client is asked for the part after
    // /api/v1.
    m_env->service.scriptRaw(QStringLiteral("/api/v1/map/case"), status, body, contentType);
    const ApiResponse<> response = await(m_env->client().get(QStringLiteral("/map/case")));
    QCOMPARE(response.code(), code);
    QCOMPARE(response.message(), message);
    QCOMPARE(response.data().has_value(), hasData);
    // Code 0 alone decides success, so a 2xx answer with code 2001 counts as a failure.
    QCOMPARE(response.isSuccess(), code == 0);
    // Refusals are final: one request each.
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/map/case")).size(), 1);
}

void TstApiClient::textsFollowTheLanguage() {
    ApiClient& client = m_env->client();
    const QString path = QStringLiteral("/api/v1/lang");
    // Persistent, because two requests have to meet the same 404.
    m_env->service.scriptRaw(path, 404, "x", "text/plain", Script::kPersistent);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhTW);
    QCOMPARE(await(client.post(QStringLiteral("/lang"))).message(), QStringLiteral("請求的資源不存在"));
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    // The same client answers in the new language without being rebuilt, so the text is chosen for
    // each answer and not once at the start.
    QCOMPARE(await(client.post(QStringLiteral("/lang"))).message(), QStringLiteral("请求的资源不存在"));
}

void TstApiClient::converters() {
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    // The converter is given the envelope's data, here {"n": 1}, and its result becomes the typed
    // data: 1 + 1 = 2.
    const auto converted = await(client.get<qint64>(QStringLiteral("/test/ok"), {}, [](const QJsonValue& v) {
        return v[QStringLiteral("n")].toInteger() + 1;
    }));
    QCOMPARE(converted.code(), 0);
    QCOMPARE(converted.data(), std::optional<qint64>(2));

    // Steps past the hold on repeated GETs, so the same address is really asked again.
    m_env->clock.advance(1s);
    // An exception from a converter must not leave the client. It becomes code -1 with a general
    // text, and its own words go to the log.
    const auto throwing = await(client.get<int>(QStringLiteral("/test/ok"), {}, [](const QJsonValue&) -> int {
        throw std::runtime_error("bad shape");
    }));
    QCOMPARE(throwing.code(), -1);
    QCOMPARE(throwing.message(), QStringLiteral("Unknown error occurred."));
    QVERIFY(capture.contains(u"[API] Unexpected error in GET /test/ok: bad shape"));

    m_env->clock.advance(1s);
    // No converter is given, and the data is an object where an array is asked for. The mismatch
    // is reported as an error and not as an empty array.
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
    // The callback is empty because the closed port ends each attempt by itself; just the pauses
    // need the clock.
    driveRetries(capture, [](int) {});
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), kConnectionFailed);
    // One error for the first attempt and one for each of the three retries.
    QCOMPARE(countLines(capture, QStringLiteral("[API] Error: ")), 4);
}

void TstApiClient::receiveTimeout() {
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QString path = QStringLiteral("/api/v1/test/ok");
    // Far longer than the client is willing to wait, and persistent so that the retries stall as
    // well.
    m_env->service.scriptDelay(path, 600'000, Script::kPersistent);
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    driveRetries(capture, [this, &path](int attempt) {
        // The request must have arrived before the clock moves, so that the wait for the answer is
        // the stage that runs out.
        QTRY_COMPARE(m_env->service.requestsTo(path).size(), attempt + 1);
        // Lets events already queued in the client run first, so that it is waiting for the answer
        // when time jumps.
        QCoreApplication::processEvents();
        // One millisecond past the limit of 30 s.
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
    // The plain TCP connection succeeds, but the TLS handshake gets no reply, so the client stays
    // in the connecting stage.
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
    m_env->rebuildEndpoints(
        EndpointSettings::forDefaults(origin, QStringLiteral("wss://127.0.0.1/api/v1/ws")));
    // The manager comes in as a parameter, not as a capture. The lambda object is gone after this
    // statement while the coroutine may still be suspended; parameters live on in the coroutine's
    // own frame.
    auto init = startTask([](EndpointManager* e) -> QCoro::Task<bool> {
        co_await e->initialize();
        co_return true;
    }(m_env->endpoints.get()));
    QTRY_COMPARE(server.sockets.size(), 1);
    m_env->clock.advance(5'001ms);  // the bootstrap's own connect time-out
    // initialize() has to come to an end although the bootstrap got no answer; the client's
    // request is started after that, so the two time-outs do not mix.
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
    // This text differs from the one in receiveTimeout(), although both limits are 30 s; it shows
    // which stage ran out.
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
    // The bootstrap request has arrived here, over plain HTTP, so what it waits for is the answer
    // and not the connection.
    QTRY_VERIFY(server.sockets.at(0)->bytesAvailable() > 0);
    QCoreApplication::processEvents();
    m_env->clock.advance(3'001ms);  // the bootstrap's receive time-out
    QTRY_VERIFY(init->done());

    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    // 32 MiB of text is meant to exceed what the socket buffers on both sides can take in, so the
    // sending cannot finish.
    const QJsonObject big{{QStringLiteral("blob"), QString(32 * 1024 * 1024, u'x')}};
    auto pending = startTask(client.post(QStringLiteral("/big"), big));
    driveRetries(capture, [this, &server](int attempt) {
        // Index 0 is the bootstrap's connection, so attempt 0 is the second socket, at index 1.
        // Each retry opens a new connection because the stalled one is of no more use.
        QTRY_COMPARE(server.sockets.size(), attempt + 2);
        // Some bytes have come through, so the client is past connecting and in the middle of
        // sending.
        QTRY_VERIFY(server.sockets.at(attempt + 1)->bytesAvailable() > 0);
        QCoreApplication::processEvents();
        // Sending has its own limit of 60 s, twice that for the answer.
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
    // Covers the first three requests; the fourth gets the normal answer.
    m_env->service.scriptDelay(path, 600'000, 3);
    // Just the hand-moved clock is measured, so the total can be checked to the millisecond:
    // 90,003 for the time-outs plus 3,000 for the pauses, 93,003 in all.
    const qint64 start = m_env->clock.elapsedMs();
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    driveRetries(
        capture,
        [this, &path](int attempt) {
            QTRY_COMPARE(m_env->service.requestsTo(path).size(), attempt + 1);
            // The last attempt is answered, so moving the clock would spoil the measured total.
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
    // Counts how often the route's handler ran, which is the effect a repeat would double.
    int acted = 0;
    m_env->service.registerRoute("POST", path, [&acted](const FakeRequest&) {
        ++acted;
        return FakeReply::ok();
    });
    // The handler still runs and just its answer is held back: the service has acted, but the
    // client cannot know.
    m_env->service.scriptHoldAnswer(path, Script::kPersistent);
    const ApiClient::RequestOptions once{.repeatAfterTimeout = false};
    // No body and no converter; the options come last.
    auto pending = startTask(client.post(QStringLiteral("/test/act"), std::nullopt, {}, once));
    QTRY_COMPARE(acted, 1);
    QCoreApplication::processEvents();
    m_env->clock.advance(30'001ms);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    QCOMPARE(pending->value->message(), QStringLiteral("Server response timed out."));
    // Longer than all three retry pauses together (3 s), so a repeat that was merely waiting would
    // show up in the counts below.
    m_env->clock.advance(5'000ms);
    QCoreApplication::processEvents();
    QCOMPARE(acted, 1);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

// Statuses such as 429, 503 and 408 may invite a second try. Here the service has answered, so
// each of them is final, with a body or without.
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
    // Anything but GET and POST goes out as PUT, so a row with another method needs its own branch
    // here.
    const ApiResponse<> response =
        method == "GET" ? await(client.get(QStringLiteral("/refused")))
        : method == "POST"
            ? await(client.post(QStringLiteral("/refused"), QJsonObject{{QStringLiteral("a"), 1}}))
            : await(client.put(QStringLiteral("/refused"), QJsonObject{}));
    QCOMPARE(response.code(), qint64(status));
    // Nothing moves the clock in this test, so a client that paused for a retry would not have got
    // as far as this line.
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

void TstApiClient::identicalGetsShareOneRequest() {
    int served = 0;
    // Each run of the handler gives a different number, so two equal answers must come from one
    // request.
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/count"), [&served](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("served"), ++served}});
    });
    // Keeps the first request open long enough for the second to find it under way.
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/count"), 100);
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    // Both are started before either is awaited; awaiting the first would leave nothing to share.
    auto first = startTask(client.get(QStringLiteral("/test/count")));
    auto second = startTask(client.get(QStringLiteral("/test/count")));
    QTRY_VERIFY(first->done() && second->done());
    QCOMPARE(*first->value, *second->value);
    QCOMPARE(first->value->code(), 0);
    QCOMPARE(served, 1);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/count")).size(), 1);
    // Tells sharing a running request from the other shortcut, the hold that answers a GET from a
    // finished one.
    QVERIFY(capture.contains(u"[API] Request dedup: waiting for GET:"));
}

void TstApiClient::throttleWindow() {
    int served = 0;
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/count"), [&served](const FakeRequest&) {
        return FakeReply::ok(QJsonObject{{QStringLiteral("served"), ++served}});
    });
    ApiClient& client = m_env->client();
    DiagnosticCapture capture;
    const QString path = QStringLiteral("/api/v1/test/count");
    const ApiResponse<> first = await(client.get(QStringLiteral("/test/count")));
    QCOMPARE(first.code(), 0);
    // 250 ms is still inside the hold of 300 ms.
    m_env->clock.advance(250ms);
    // Within the hold: the first one's answer, and nothing on the wire.
    const ApiResponse<> repeated = await(client.get(QStringLiteral("/test/count")));
    QCOMPARE(repeated, first);
    QCOMPARE(repeated.data()->toObject().value(QStringLiteral("served")).toInt(), 1);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
    QVERIFY(capture.contains(u"[API] Request repeated within its hold: answered as before, GET:"));
    // The caller gets the earlier answer and no refusal, and the log must not speak of one.
    QVERIFY(!capture.contains(u"throttled"));
    // Another query is another request.
    QUrlQuery query;
    // The query is part of what makes two requests identical, so page 2 goes out although the path
    // is still held.
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("2"));
    QCOMPARE(await(client.get(QStringLiteral("/test/count"), query)).code(), 0);
    QCOMPARE(m_env->service.requestsTo(path).size(), 2);
    // Past the hold: a new request and its own answer.
    m_env->clock.advance(150ms);
    // 250 + 150 = 400 ms after the first request. The repeat at 250 ms did not renew the hold, or
    // this one would be held as well.
    const ApiResponse<> after = await(client.get(QStringLiteral("/test/count")));
    QCOMPARE(after.code(), 0);
    // 3, because the request for page 2 was served as number 2.
    QCOMPARE(after.data()->toObject().value(QStringLiteral("served")).toInt(), 3);
    QCOMPARE(m_env->service.requestsTo(path).size(), 3);
}

void TstApiClient::repeatWithinHoldOfAFailure() {
    // A refused GET repeated at once is answered with the same refusal, not sent again.
    const QString path = QStringLiteral("/api/v1/refused");
    m_env->service.scriptHttpStatus(path, 404, Script::kPersistent);
    ApiClient& client = m_env->client();
    const ApiResponse<> first = await(client.get(QStringLiteral("/refused")));
    QCOMPARE(first.code(), qint64(404));
    // Well inside the hold, so the refusal is answered from memory; the count of 1 below proves
    // it.
    m_env->clock.advance(100ms);
    const ApiResponse<> repeated = await(client.get(QStringLiteral("/refused")));
    QCOMPARE(repeated.code(), first.code());
    QCOMPARE(repeated.message(), first.message());
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
    // 400 ms after the first request the hold is over, and the service is asked again.
    m_env->clock.advance(300ms);
    QCOMPARE(await(client.get(QStringLiteral("/refused"))).code(), qint64(404));
    QCOMPARE(m_env->service.requestsTo(path).size(), 2);
}

void TstApiClient::throttleForgetsPassedWindows() {
    ApiClient& client = m_env->client();
    const auto page = [](int n) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page"), QString::number(n));
        return query;
    };
    // One new address every 100 ms: only the last three fall within the 300 ms hold.
    for (int n = 0; n < 20; ++n) {
        // Each page number makes a new address, so none of these requests is answered from the
        // hold.
        QCOMPARE(await(client.get(QStringLiteral("/test/ok"), page(n))).code(), 0);
        // Right after a request the entries are 0, 100 and 200 ms old; the one from 300 ms ago
        // must be gone. Without that clearing the table would grow with each new address.
        QVERIFY2(client.throttleEntryCount() <= 3, qPrintable(QString::number(client.throttleEntryCount())));
        m_env->clock.advance(100ms);
    }
    // What is still within its hold is answered as before, without a request.
    const ApiResponse<> held = await(client.get(QStringLiteral("/test/ok"), page(19)));
    QCOMPARE(held.code(), 0);
    QCOMPARE(held.data()->toObject().value(QStringLiteral("n")).toInt(), 1);
    // Page 19 was asked 100 ms ago, so the repeat above adds nothing to the 20 requests of the
    // loop.
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 20);
    m_env->clock.advance(1s);
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))).code(), 0);
    // The second that passed outlasts all the holds, which leaves just the entry of the request
    // made now.
    QCOMPARE(client.throttleEntryCount(), 1);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 21);
}

void TstApiClient::multipartUpload() {
    ApiClient& client = m_env->client();
    // The upload routes want a signed-in user; uploadFromDisk() shows the 401 without a token.
    client.setToken(m_env->signedInToken());
    QByteArray bytes(300'000, '\0');
    // The pattern runs through all 256 byte values, zero, CR and LF among them, so a body treated
    // as text or cut at a line end would not compare equal.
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
    // The body is split with the boundary from the request's own header, so the two have to agree.
    const auto parts = testing::parseMultipart(sent.at(0).header("Content-Type"), sent.at(0).body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.at(0).name, QStringLiteral("file"));
    QCOMPARE(parts.at(0).fileName, QStringLiteral("photo.jpg"));
    QCOMPARE(parts.at(0).contentType, QByteArray("image/jpeg"));
    QCOMPARE(parts.at(0).body, bytes);

    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.constLast().first, progress.constLast().second);
    // The total counts the whole multipart body, with part headers and boundaries, and so is at
    // least the size of the picture.
    QVERIFY(progress.constLast().second >= bytes.size());
    for (qsizetype i = 1; i < progress.size(); ++i) {
        // Equal neighbours are allowed, but progress must not go back.
        QVERIFY(progress[i].first >= progress[i - 1].first);
    }
}

void TstApiClient::uploadFromDisk() {
    ApiClient& client = m_env->client();
    client.setToken(m_env->signedInToken());
    // Qt replaces the X's with a unique ending. The file is removed with this object, which
    // therefore has to outlive both uploads.
    QTemporaryFile file(m_env->dir.filePath(QStringLiteral("upload-XXXXXX")));
    QVERIFY(file.open());
    file.write("line one\nline two\n");
    // The form is given a file name, not this object, so bytes still in its buffer would be
    // missing from the upload.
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
    // A new form is built from the same file for the second upload.
    const ApiResponse<> refused = await(client.upload(
        QStringLiteral("/upload/file"),
        MultipartForm::fromFile(file.fileName(), QStringLiteral("notes.txt"), QStringLiteral("text/plain"))));
    QCOMPARE(refused.code(), 401);
}

void TstApiClient::idsStayOneSegment() {
    m_env->service.registerRoute(
        "GET", QStringLiteral("/api/v1/test/item/{id}"),
        [](const FakeRequest& request) { return FakeReply::ok(request.pathArg(QStringLiteral("id"))); });
    // Unescaped, the slash would split the segment, the question mark would start a query and the
    // hash a fragment; the route would then see another id or not match at all.
    const QString id = QStringLiteral("a/b c?d#e");
    const ApiResponse<QString> response =
        await(m_env->client().get<QString>(QStringLiteral("/test/item/") + pathSegment(id)));
    QCOMPARE(response.code(), 0);
    // The service gives back the id it decoded, so equality proves the whole way there and back.
    QCOMPARE(response.data(), std::optional<QString>(id));
}

void TstApiClient::logsCarryNoSecrets() {
    // Created before the first request, so that the refresh and both calls are captured from the
    // start.
    DiagnosticCapture capture;
    const QString token = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(token);
    // The client still holds this token, so the request has to go through a refresh before it can
    // succeed; that brings a second token into play.
    m_env->service.expireToken(token);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("secret"), QStringLiteral("qr-s3cr3t"));
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("654321"));
    QCOMPARE(await(client.get(QStringLiteral("/test/echo/1"), query)).code(), 0);
    QVERIFY(capture.contains(u"[API] GET "));
    // Makes sure the refresh really happened, otherwise the search for the renewed token would
    // prove little.
    QVERIFY(capture.contains(u"[API] Token refreshed successfully"));
    // A query written into the path itself (the account deletion's code) stays out too.
    m_env->service.registerRoute("DELETE", QStringLiteral("/api/v1/test/account"),
                                 [](const FakeRequest&) { return FakeReply::ok(); });
    QCOMPARE(await(client.del<QJsonValue>(QStringLiteral("/test/account?code=778899"))).code(), 0);
    // The logged path ends before the question mark, although the caller wrote the query into it.
    QVERIFY(capture.contains(u"[API] Response: 200 /test/account"));
    const QString renewed = client.token().value_or(QString());
    // Searches the whole log for both tokens and the three query values; a line that contains one
    // is printed as the failure.
    for (const QString& line : capture.lines()) {
        for (const QString& secret : {token, renewed, QStringLiteral("qr-s3cr3t"), QStringLiteral("654321"),
                                      QStringLiteral("778899")}) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
}

void TstApiClient::largeBodyDecoded() {
    const QJsonArray rows = zuvaro::testing::numberedChatRows(2000);
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/chats"),
                                 [rows](const FakeRequest&) { return FakeReply::ok(rows); });
    const ApiResponse<QJsonArray> response =
        await(m_env->client().get<QJsonArray>(QStringLiteral("/test/chats")));
    QCOMPARE(response.code(), 0);
    QCOMPARE(response.data()->size(), 2000);
    // Rows count from 0, so index 1999 is the last one; its title shows that the large body
    // arrived whole and in order.
    QCOMPARE(response.data()->at(1999).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("chat 1999"));
}

ZUVARO_TEST_MAIN(TstApiClient)

#include "moc_tst_api_client.cpp"
