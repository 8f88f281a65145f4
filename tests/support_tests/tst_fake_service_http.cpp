// The service double over real HTTP on loopback: routes, the request log, scripts, the store.

#include "tests/support/fake_reply_metatype.h"
#include "tests/support/test_class_runner.h"
#include "tests/support_tests/service_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::HeaderList;
using zuvaro::testing::RecordedRequest;
using zuvaro::testing::Script;

// Qt Test calls init and cleanup around each test function and each data row, so routes, scripts,
// users and the request log start anew every time. The _data functions run before init and
// therefore cannot use m_service. QObject has to stay the first base class, as moc requires.
class TstFakeServiceHttp : public QObject, public ServiceFixture {
    Q_OBJECT

private Q_SLOTS:
    // When setUp fails, QVERIFY fails init and Qt Test skips the test function, so the tests may
    // use m_service and m_nam without checking them.
    void init() { QVERIFY(setUp()); }
    void cleanup() { tearDown(); }

    void pingAnswersEnvelope();
    void unroutedRequests_data();
    void unroutedRequests();
    void bootstrapDocumentShape();
    void bootstrapDocumentReplacedAndScripted();
    void requestLogRecordsRequests();
    void routeReceivesParsedRequest();
    void mostSpecificRouteWins();
    void protectedRoute_data();
    void protectedRoute();

    void scriptedReply_data();
    void scriptedReply();
    void scriptTimes_data();
    void scriptTimes();
    void scriptMatchesMethodAndPattern();
    void scriptMatchesTheBodyItAccepts();
    void delayedAnswer_data();
    void delayedAnswer();
    void droppedConnection_data();
    void droppedConnection();
    void oneDropIsHiddenByTheResend();

    void storeKeepsRecords();
};

// --- Routes -------------------------------------------------------------------------------

void TstFakeServiceHttp::pingAnswersEnvelope() {
    // Paths given to send are relative to the API base, while the log, the routes and the scripts
    // use the full path: this request is known to them as /api/v1/ping.
    const HttpResult result = send("GET", QStringLiteral("/ping"));
    QVERIFY(result.finished);
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.status.toInt(), 200);
    QCOMPARE(result.contentType, QByteArray("application/json"));
    QCOMPARE(result.json.value(QStringLiteral("code")), QJsonValue(0));
    QVERIFY(result.json.value(QStringLiteral("message")).isString());
    const QJsonObject data = result.json.value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("pong")), QJsonValue(true));
    QVERIFY(
        QDateTime::fromString(data.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());

    // HEAD is the GET without its body, on the same connection as the next request.
    const HttpResult head = send("HEAD", QStringLiteral("/ping"));
    QCOMPARE(head.status.toInt(), 200);
    QVERIFY(head.body.isEmpty());
    // Body bytes wrongly sent after the HEAD answer would be read as the start of this one, so a
    // clean GET shows that none were.
    QCOMPARE(send("GET", QStringLiteral("/ping")).json.value(QStringLiteral("code")), QJsonValue(0));
}

void TstFakeServiceHttp::unroutedRequests_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    QTest::newRow("unknown path") << QByteArray("GET") << QStringLiteral("/nothing-here") << 404 << 404;
    // Two steps up from /api/v1 leave /ping at the root of the host, where no route is registered.
    QTest::newRow("outside the api base") << QByteArray("GET") << QStringLiteral("/../../ping") << 404 << 404;
    // A path that exists for another method has to answer 405, which keeps it distinct from the
    // 404 of an unknown path.
    QTest::newRow("known path, other method") << QByteArray("POST") << QStringLiteral("/ping") << 405 << 405;
    QTest::newRow("trailing slash still routes") << QByteArray("GET") << QStringLiteral("/ping/") << 200 << 0;
    QTest::newRow("extra segment") << QByteArray("GET") << QStringLiteral("/ping/more") << 404 << 404;
}

void TstFakeServiceHttp::unroutedRequests() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, code);

    const HttpResult result = send(method, path);
    QVERIFY(result.finished);
    QCOMPARE(result.status.toInt(), status);
    // The default of -1 makes a missing or non-numeric code fail, even in the row that expects 0.
    QCOMPARE(result.json.value(QStringLiteral("code")).toInt(-1), code);
    QVERIFY(result.json.contains(QStringLiteral("message")));
    // Only the presence of the keys is checked, so a null data passes; an answer without the
    // envelope does not.
    QVERIFY(result.json.contains(QStringLiteral("data")));
}

void TstFakeServiceHttp::bootstrapDocumentShape() {
    const HttpResult result = send("GET", QStringLiteral("/client/bootstrap"));
    QVERIFY(result.finished);
    QCOMPARE(result.status.toInt(), 200);
    QCOMPARE(result.json.value(QStringLiteral("code")), QJsonValue(0));
    const QJsonObject doc = result.json.value(QStringLiteral("data")).toObject();

    QVERIFY(doc.value(QStringLiteral("version")).isDouble());
    // JSON has one number type, so isDouble alone would accept 1.5. Since toInt gives 0 for a
    // fraction, the two sides are equal only for a whole number.
    QCOMPARE(doc.value(QStringLiteral("version")).toDouble(),
             double(doc.value(QStringLiteral("version")).toInt()));
    QVERIFY(doc.value(QStringLiteral("ttl_seconds")).toInt() > 0);

    const QJsonArray api = doc.value(QStringLiteral("api_endpoints")).toArray();
    QCOMPARE(api.size(), 1);
    const QJsonObject apiEndpoint = api.at(0).toObject();
    QCOMPARE(apiEndpoint.value(QStringLiteral("url")).toString(), m_service->baseUrl().toString());
    QCOMPARE(apiEndpoint.value(QStringLiteral("health_path")).toString(), QStringLiteral("/api/v1/ping"));
    for (const QString& key : {QStringLiteral("priority"), QStringLiteral("weight")}) {
        QVERIFY2(apiEndpoint.value(key).isDouble(), qPrintable(key));
    }
    QVERIFY(apiEndpoint.value(QStringLiteral("region")).isString());

    const QJsonArray ws = doc.value(QStringLiteral("ws_endpoints")).toArray();
    QCOMPARE(ws.size(), 1);
    const QJsonObject wsEndpoint = ws.at(0).toObject();
    QCOMPARE(wsEndpoint.value(QStringLiteral("url")).toString(),
             QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(m_service->wsPort()));
    // QJsonObject returns its keys sorted, so this compares the set of fields of both endpoint
    // kinds, whatever order they were written in.
    QCOMPARE(wsEndpoint.keys(), apiEndpoint.keys());

    const QJsonArray media = doc.value(QStringLiteral("media_base_urls")).toArray();
    QCOMPARE(media.size(), 1);
    // Media is served from the same port as the API, only under another path.
    QCOMPARE(media.at(0).toString(), QStringLiteral("http://127.0.0.1:%1/media").arg(m_service->httpPort()));

    const QJsonObject strategy = doc.value(QStringLiteral("strategy")).toObject();
    QCOMPARE(strategy.value(QStringLiteral("mode")).toString(), QStringLiteral("priority"));
    QVERIFY(strategy.value(QStringLiteral("failover")).isBool());
    QVERIFY(strategy.value(QStringLiteral("timeout_ms")).toInt() > 0);

    // What the document advertises answers: the health path on the API host, and the socket.
    const QUrl apiUrl(apiEndpoint.value(QStringLiteral("url")).toString());
    QUrl healthUrl = apiUrl;
    // The health path counts from the root of the host and replaces the path of the API URL.
    // Appended to it, the result would name /api/v1 twice.
    healthUrl.setPath(apiEndpoint.value(QStringLiteral("health_path")).toString());
    // The request goes straight to the client because start would resolve the path against the
    // double's API base and not use the advertised URL.
    const HttpResult ping = finish(m_nam->get(QNetworkRequest(healthUrl)));
    QCOMPARE(ping.json.value(QStringLiteral("code")), QJsonValue(0));

    QWebSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QUrl wsUrl(wsEndpoint.value(QStringLiteral("url")).toString());
    // The store issues no token for an unknown user, so the user has to be added first.
    wsUrl.setQuery(QStringLiteral("token=") + m_service->issueToken(addUser(QStringLiteral("boot"))));
    socket.open(wsUrl);
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TstFakeServiceHttp::bootstrapDocumentReplacedAndScripted() {
    const QJsonObject replaced{{QStringLiteral("version"), 7},
                               {QStringLiteral("ttl_seconds"), 60},
                               {QStringLiteral("api_endpoints"), QJsonArray{}}};
    m_service->setBootstrapDocument(replaced);
    HttpResult result = send("GET", QStringLiteral("/client/bootstrap"));
    // Comparing the whole object shows that the double serves the replacement as it is and merges
    // none of its own fields into it.
    QCOMPARE(result.json.value(QStringLiteral("data")).toObject(), replaced);

    m_service->scriptHttpStatus(QStringLiteral("/api/v1/client/bootstrap"), 503);
    result = send("GET", QStringLiteral("/client/bootstrap"));
    // The script takes effect although the document is replaced, and this request uses it up. Were
    // it persistent, the request after the reset would get a 503 as well.
    QCOMPARE(result.status.toInt(), 503);

    m_service->resetBootstrapDocument();
    result = send("GET", QStringLiteral("/client/bootstrap"));
    // The built-in document has version 1, so the 7 of the replacement cannot pass for it.
    QCOMPARE(result.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("version")),
             QJsonValue(1));
}

void TstFakeServiceHttp::requestLogRecordsRequests() {
    // The spy has to exist before the first request, as it records only signals emitted after its
    // creation.
    QSignalSpy received(m_service.get(), &zuvaro::testing::FakeService::requestReceived);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("2"));
    // The space and the ampersand need encoding on the way: a bare & would end the value after "a
    // b" and start another parameter.
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("a b&c"));
    const QByteArray body = R"({"text":"hello"})";
    const HttpResult result = send("POST", QStringLiteral("/things/42"), body,
                                   {{"Content-Type", "application/json"}, {"X-Trace-Id", "trace-1"}}, query);
    QVERIFY(result.finished);
    QCOMPARE(result.status.toInt(), 404);  // logged though nothing answers it
    send("GET", QStringLiteral("/ping"));

    // Each send came back with its answer, so both requests have been received by now and nothing
    // has to be awaited.
    QCOMPARE(received.size(), 2);
    const auto fromSignal = received.at(0).at(0).value<RecordedRequest>();
    QCOMPARE(fromSignal.path, QStringLiteral("/api/v1/things/42"));

    const QList<RecordedRequest> all = m_service->requests();
    QCOMPARE(all.size(), 2);
    const RecordedRequest& post = all.at(0);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.path, QStringLiteral("/api/v1/things/42"));
    QCOMPARE(post.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    // The default form may keep the ampersand as %26; FullyDecoded gives the text as it was added
    // above.
    QCOMPARE(post.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a b&c"));
    // The header was sent as X-Trace-Id, so the lookup has to ignore case, as HTTP header names
    // do.
    QCOMPARE(post.header("x-trace-id"), QByteArray("trace-1"));
    QCOMPARE(post.header("content-type"), QByteArray("application/json"));
    QVERIFY(!post.hasHeader("Authorization"));
    QCOMPARE(post.body, body);
    QCOMPARE(post.jsonObject().value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    QCOMPARE(all.at(1).method, QByteArray("GET"));
    QVERIFY(all.at(1).body.isEmpty());

    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/things/42")).size(), 1);
    // The one request logged for this path is a POST, so filtering by GET leaves none. Without a
    // method, as in the line above, requests of every method count.
    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/things/42"), "get").size(), 0);
    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/ping"), "GET").size(), 1);
    m_service->clearRequests();
    QVERIFY(m_service->requests().isEmpty());
}

void TstFakeServiceHttp::routeReceivesParsedRequest() {
    const qint64 userId = addUser(QStringLiteral("ann"));
    const QString token = m_service->issueToken(userId);
    // The handler keeps a reference to this local, and the double holds the handler until cleanup.
    // Requests to the route must therefore stay within this function.
    QList<FakeRequest> seen;
    m_service->registerRoute(
        "post", QStringLiteral("/api/v1/chats/{chatId}/notes/{noteId}"), [&seen](const FakeRequest& request) {
            seen.append(request);
            return FakeReply::ok(
                QJsonObject{{QStringLiteral("note"), request.pathArg(QStringLiteral("noteId"))}});
        });

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("draft"), QStringLiteral("1"));
    // An id with an encoded "/" stays one segment.
    HttpResult result = send("POST", QStringLiteral("/chats/7/notes/a%2Fb%20c"), R"({"n":[1,2]})",
                             {{"Authorization", "Bearer " + token.toLatin1()}}, query);
    QCOMPARE(result.status.toInt(), 200);
    QCOMPARE(result.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("note")).toString(),
             QStringLiteral("a/b c"));
    // The route was registered as "post" and the request came as "POST", so one call here also
    // shows that the case of the registered method does not matter.
    QCOMPARE(seen.size(), 1);
    const FakeRequest& request = seen.at(0);
    QCOMPARE(request.pathArg(QStringLiteral("chatId")), QStringLiteral("7"));
    // The path is split at its slashes before the segments are decoded. In the other order a%2Fb
    // would become two segments and the pattern would no longer match.
    QCOMPARE(request.pathArg(QStringLiteral("noteId")), QStringLiteral("a/b c"));
    QCOMPARE(request.json.toObject().value(QStringLiteral("n")).toArray().size(), 2);
    QCOMPARE(request.query.queryItemValue(QStringLiteral("draft")), QStringLiteral("1"));
    QCOMPARE(request.bearerToken, token);
    QVERIFY(request.authenticated());
    // A failed QVERIFY leaves the function, so the optional is read only for an authenticated
    // request.
    QCOMPARE(*request.userId, userId);

    // Not a JSON body, no token: parsed as such, and not authenticated on an open route.
    result = send("POST", QStringLiteral("/chats/7/notes/1"), "plain text");
    QCOMPARE(result.status.toInt(), 200);
    QCOMPARE(seen.size(), 2);
    // Undefined is not the same as a JSON null, so a handler can tell a body that did not parse
    // from one that says null.
    QVERIFY(seen.at(1).json.isUndefined());
    QVERIFY(!seen.at(1).authenticated());

    // An empty segment is not an id.
    result = send("POST", QStringLiteral("/chats//notes/1"));
    QCOMPARE(result.status.toInt(), 404);
    // The count is still 2: the handler was not run with an empty chatId before the 404 was sent.
    QCOMPARE(seen.size(), 2);
}

void TstFakeServiceHttp::mostSpecificRouteWins() {
    auto answerWith = [](const QString& name) {
        // The returned handler holds its own copy of name. The parameter refers to a temporary
        // string that is gone by the time a request arrives.
        return [name](const FakeRequest&) { return FakeReply::ok(name); };
    };
    // The pattern is registered before the literal path on purpose: if the first match won,
    // /chats/search would be answered "by id" with the id "search".
    m_service->registerRoute("GET", QStringLiteral("/api/v1/chats/{id}"),
                             answerWith(QStringLiteral("by id")));
    m_service->registerRoute("GET", QStringLiteral("/api/v1/chats/search"),
                             answerWith(QStringLiteral("search")));

    QCOMPARE(send("GET", QStringLiteral("/chats/search")).json.value(QStringLiteral("data")).toString(),
             QStringLiteral("search"));
    QCOMPARE(send("GET", QStringLiteral("/chats/12")).json.value(QStringLiteral("data")).toString(),
             QStringLiteral("by id"));

    // Registering the same method and pattern again replaces the handler.
    m_service->registerRoute("GET", QStringLiteral("/api/v1/chats/{id}"),
                             answerWith(QStringLiteral("replaced")));
    QCOMPARE(send("GET", QStringLiteral("/chats/12")).json.value(QStringLiteral("data")).toString(),
             QStringLiteral("replaced"));
}

void TstFakeServiceHttp::protectedRoute_data() {
    // Rows hold placeholders because tokens can be issued only once init has started the double,
    // which is after this function has run.
    QTest::addColumn<QString>("authorization");  // "%valid" / "%expired" stand for issued tokens
    QTest::addColumn<int>("status");

    // A null string means that no header is sent at all, unlike the "empty bearer" row, which
    // sends the scheme with nothing behind it.
    QTest::newRow("no header") << QString() << 401;
    QTest::newRow("unknown token") << QStringLiteral("Bearer not-a-token") << 401;
    QTest::newRow("expired token") << QStringLiteral("Bearer %expired") << 401;
    // The token itself is good here, so the 401 comes from the scheme alone.
    QTest::newRow("other scheme") << QStringLiteral("Basic %valid") << 401;
    QTest::newRow("empty bearer") << QStringLiteral("Bearer ") << 401;
    QTest::newRow("valid token") << QStringLiteral("Bearer %valid") << 200;
    QTest::newRow("scheme in lower case") << QStringLiteral("bearer %valid") << 200;
}

void TstFakeServiceHttp::protectedRoute() {
    QFETCH(QString, authorization);
    QFETCH(int, status);

    const qint64 userId = addUser(QStringLiteral("bob"));
    const QString valid = m_service->issueToken(userId);
    // Both tokens belong to the same user, and one is expired before the request in every row. The
    // rows that answer 200 thus also show that expiring one token leaves the other valid.
    const QString expired = m_service->issueToken(userId);
    m_service->expireToken(expired);
    m_service->registerRoute(
        "GET", QStringLiteral("/api/v1/me"), zuvaro::testing::requireAuth([](const FakeRequest& request) {
            // Reading userId without a check relies on requireAuth, which answers 401 and does not
            // run this handler when the request has no valid token.
            return FakeReply::ok(QJsonObject{{QStringLiteral("user_id"), *request.userId}});
        }));

    HeaderList headers;
    if (!authorization.isNull()) {
        authorization.replace(QStringLiteral("%valid"), valid).replace(QStringLiteral("%expired"), expired);
        headers.append({"Authorization", authorization.toLatin1()});
    }
    const HttpResult result = send("GET", QStringLiteral("/me"), {}, headers);
    QVERIFY(result.finished);
    QCOMPARE(result.status.toInt(), status);
    if (status == 401) {
        QCOMPARE(result.error, QNetworkReply::AuthenticationRequiredError);
        // The whole envelope has to equal the one FakeReply builds. The two literal checks after
        // it would still notice if that shared envelope itself changed.
        QCOMPARE(result.json, FakeReply::unauthorized().envelope());
        QCOMPARE(result.json.value(QStringLiteral("code")), QJsonValue(401));
        QCOMPARE(result.json.value(QStringLiteral("message")).toString(), QStringLiteral("unauthorized"));
    } else {
        QCOMPARE(result.json.value(QStringLiteral("code")), QJsonValue(0));
        // User ids are 64-bit, so toInteger is used; toInt would not hold a large one.
        QCOMPARE(
            result.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("user_id")).toInteger(),
            userId);
    }
}

// --- Scripts ------------------------------------------------------------------------------

void TstFakeServiceHttp::scriptedReply_data() {
    // A column type has to be known to Qt's meta-type system, which is why the file includes
    // fake_reply_metatype.h.
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // The expected bodies are compared byte for byte. QJsonObject writes its keys sorted, hence
    // code, data, message. The envelope code is separate from the HTTP status, which stays 200
    // when only a code is given.
    QTest::newRow("envelope code on 200")
        << FakeReply::failure(40001, QStringLiteral("too busy")) << 200 << QByteArray("application/json")
        << QByteArray(R"({"code":40001,"data":null,"message":"too busy"})");
    QTest::newRow("http status with envelope")
        << FakeReply::failure(503, QStringLiteral("Service Unavailable"), 503) << 503
        << QByteArray("application/json")
        << QByteArray(R"({"code":503,"data":null,"message":"Service Unavailable"})");
    QTest::newRow("raw body without envelope")
        << FakeReply::raw(502, "<html>bad gateway</html>", "text/html") << 502 << QByteArray("text/html")
        << QByteArray("<html>bad gateway</html>");
    // The reply names no content type, and the row expects text/plain in its place.
    QTest::newRow("status outside the standard table")
        << FakeReply::raw(520, "origin error") << 520 << QByteArray("text/plain")
        << QByteArray("origin error");
    QTest::newRow("empty body on 200") << FakeReply::raw(200, QByteArray(), "application/json") << 200
                                       << QByteArray("application/json") << QByteArray();
    QTest::newRow("data of any kind")
        << FakeReply::ok(QJsonArray{1, QStringLiteral("two")}) << 200 << QByteArray("application/json")
        << QByteArray(R"({"code":0,"data":[1,"two"],"message":"ok"})");
}

void TstFakeServiceHttp::scriptedReply() {
    QFETCH(FakeReply, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // The path has a working route that would answer with code 0, so each row also shows that a
    // script is consulted before the route.
    Script script;
    script.path = QStringLiteral("/api/v1/ping");
    script.reply = reply;
    m_service->addScript(script);

    const HttpResult result = send("GET", QStringLiteral("/ping"));
    QVERIFY(result.finished);
    QCOMPARE(result.status.toInt(), status);
    QCOMPARE(result.contentType, contentType);
    QCOMPARE(result.body, body);
}

void TstFakeServiceHttp::scriptTimes_data() {
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<int>>("codes");  // the envelope code of four requests in a row

    QTest::newRow("one-shot") << 1 << QList<int>{7, 0, 0, 0};
    QTest::newRow("twice") << 2 << QList<int>{7, 7, 0, 0};
    // A value streamed into a row must have exactly the type of its column, which the cast to int
    // ensures.
    QTest::newRow("persistent") << int(Script::kPersistent) << QList<int>{7, 7, 7, 7};
}

void TstFakeServiceHttp::scriptTimes() {
    QFETCH(int, times);
    QFETCH(QList<int>, codes);

    const int id =
        m_service->scriptCode(QStringLiteral("/api/v1/ping"), 7, QStringLiteral("scripted"), times);
    // Nothing is used up yet, so the count equals times; for the persistent row this is
    // kPersistent itself.
    QCOMPARE(m_service->scriptRemaining(id), times);
    QList<int> seen;
    for (int i = 0; i < codes.size(); ++i) {
        const HttpResult result = send("GET", QStringLiteral("/ping"));
        QCOMPARE(result.status.toInt(), 200);
        seen.append(result.json.value(QStringLiteral("code")).toInt(-1));
    }
    QCOMPARE(seen, codes);

    m_service->removeScript(id);
    // A removed script counts as having no uses left, the persistent one included. Without the
    // removal, the persistent row would still answer 7 to the next request.
    QCOMPARE(m_service->scriptRemaining(id), 0);
    QCOMPARE(send("GET", QStringLiteral("/ping")).json.value(QStringLiteral("code")), QJsonValue(0));
    // Four requests in the loop and one after the removal make 5: requests answered by a script
    // are logged like the others.
    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/ping")).size(), codes.size() + 1);
}

void TstFakeServiceHttp::scriptMatchesMethodAndPattern() {
    m_service->registerRoute("GET", QStringLiteral("/api/v1/items/{id}"),
                             [](const FakeRequest&) { return FakeReply::ok(); });
    m_service->registerRoute("POST", QStringLiteral("/api/v1/items/{id}"),
                             [](const FakeRequest&) { return FakeReply::ok(); });

    Script first;
    // The lower-case method has to match requests sent as "POST".
    first.method = "post";
    first.path = QStringLiteral("/api/v1/items/{id}");
    first.reply = FakeReply::failure(11, QStringLiteral("first"));
    first.times = Script::kPersistent;
    m_service->addScript(first);
    // This script names no method and one literal path, so it covers each method for id 5 and
    // nothing for other ids.
    m_service->scriptCode(QStringLiteral("/api/v1/items/5"), 22, QStringLiteral("second"),
                          Script::kPersistent);

    // The GET passes the POST-only script and meets the one for any method.
    QCOMPARE(send("GET", QStringLiteral("/items/5")).json.value(QStringLiteral("code")), QJsonValue(22));
    // Neither script fits: the first wants a POST and the second wants id 5, so the route answers
    // with 0.
    QCOMPARE(send("GET", QStringLiteral("/items/6")).json.value(QStringLiteral("code")), QJsonValue(0));
    // Both match the POST; the one added first wins.
    QCOMPARE(send("POST", QStringLiteral("/items/5")).json.value(QStringLiteral("code")), QJsonValue(11));
    // Only the script with the {id} pattern covers id 6.
    QCOMPARE(send("POST", QStringLiteral("/items/6")).json.value(QStringLiteral("code")), QJsonValue(11));

    m_service->clearScripts();
    // Clearing removes persistent scripts too but leaves the routes, so the POST handler answers
    // again.
    QCOMPARE(send("POST", QStringLiteral("/items/5")).json.value(QStringLiteral("code")), QJsonValue(0));
}

void TstFakeServiceHttp::scriptMatchesTheBodyItAccepts() {
    m_service->registerRoute("POST", QStringLiteral("/api/v1/items"),
                             [](const FakeRequest&) { return FakeReply::ok(); });
    Script script;
    script.path = QStringLiteral("/api/v1/items");
    script.reply = FakeReply::failure(33, QStringLiteral("for bob"));
    // The predicate is a further condition on top of the path, so the script is used only when
    // both fit.
    script.when = [](const FakeRequest& request) {
        return request.jsonObject().value(QStringLiteral("name")).toString() == QStringLiteral("bob");
    };
    const int id = m_service->addScript(script);
    const QByteArray ann =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("ann")}}).toJson();
    const QByteArray bob =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("bob")}}).toJson();
    // Another body passes the script by and leaves it unused.
    QCOMPARE(send("POST", QStringLiteral("/items"), ann).json.value(QStringLiteral("code")), QJsonValue(0));
    // The script sets no times, so this also shows that the default is a single use.
    QCOMPARE(m_service->scriptRemaining(id), 1);
    QCOMPARE(send("POST", QStringLiteral("/items"), bob).json.value(QStringLiteral("code")), QJsonValue(33));
    // The matching request has spent that single use, and a spent script reports 0.
    QCOMPARE(m_service->scriptRemaining(id), 0);
}

void TstFakeServiceHttp::delayedAnswer_data() {
    QTest::addColumn<bool>("scriptedReply");
    QTest::addColumn<int>("status");

    QTest::newRow("route answers late") << false << 200;
    QTest::newRow("scripted reply late") << true << 503;
}

void TstFakeServiceHttp::delayedAnswer() {
    QFETCH(bool, scriptedReply);
    QFETCH(int, status);
    // The delay has to be long enough for a second request to finish while the first is still held
    // back; a shorter one could make the test fail on a slow machine.
    constexpr int kDelayMs = 800;

    Script script;
    script.path = QStringLiteral("/api/v1/ping");
    script.delayMs = kDelayMs;
    // Without a reply of its own the script only holds back the answer of the route, so the late
    // answer is the usual 200 with code 0.
    if (scriptedReply) {
        script.reply = FakeReply::failure(503, QStringLiteral("later"), 503);
    }
    m_service->addScript(script);

    QElapsedTimer elapsed;
    elapsed.start();
    QNetworkReply* slow = start("GET", QStringLiteral("/ping"));
    // The script serves one request, so the slow one must have reached the double before the fast
    // one starts. Sent together on separate connections, the fast request could take the delay.
    QTRY_COMPARE(m_service->requests().size(), 1);
    // The double keeps serving while it holds the first answer back.
    QNetworkReply* fast = start("GET", QStringLiteral("/ping"));
    QTRY_VERIFY(fast->isFinished());
    // This has to be checked before finish is called on either reply, because finish runs the
    // event loop and would give the slow one time to complete.
    QVERIFY(!slow->isFinished());
    QCOMPARE(finish(fast).json.value(QStringLiteral("code")), QJsonValue(0));

    const HttpResult late = finish(slow);
    QVERIFY(late.finished);
    // The timer was started before the request, so it covers the whole delay. There is no upper
    // limit, as a busy machine may take longer.
    QVERIFY(elapsed.elapsed() >= kDelayMs);
    QCOMPARE(late.status.toInt(), status);
    QCOMPARE(late.json.value(QStringLiteral("code")).toInt(), scriptedReply ? 503 : 0);
}

void TstFakeServiceHttp::droppedConnection_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("delayMs");

    // Two drops are needed for the client to see an error, because Qt answers the first one with a
    // resend. See oneDropIsHiddenByTheResend.
    QTest::newRow("POST, twice") << QByteArray("POST") << 2 << 0;
    QTest::newRow("GET, persistent") << QByteArray("GET") << int(Script::kPersistent) << 0;
    QTest::newRow("POST, after a delay") << QByteArray("POST") << 2 << 200;
}

void TstFakeServiceHttp::droppedConnection() {
    QFETCH(QByteArray, method);
    QFETCH(int, times);
    QFETCH(int, delayMs);

    // The double has no POST route for /ping by default and would answer 405. The request after
    // the drops needs one to get code 0.
    m_service->registerRoute("POST", QStringLiteral("/api/v1/ping"),
                             [](const FakeRequest&) { return FakeReply::ok(); });
    Script script;
    script.path = QStringLiteral("/api/v1/ping");
    script.drop = true;
    script.delayMs = delayMs;
    script.times = times;
    const int id = m_service->addScript(script);

    const HttpResult result =
        send(method, QStringLiteral("/ping"), method == "POST" ? QByteArray("{}") : QByteArray());
    QVERIFY(result.finished);
    QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
    QVERIFY(!result.status.isValid());
    QVERIFY(result.body.isEmpty());
    // The first try and the single resend make 2, also for the persistent script, since Qt gives
    // up after the second drop.
    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/ping"), method).size(), 2);

    // The double goes on serving on new connections.
    m_service->removeScript(id);
    // In the rows with two drops the script was already spent; only the persistent one had to be
    // removed for this request to get through.
    const HttpResult after = send(method, QStringLiteral("/ping"));
    QCOMPARE(after.error, QNetworkReply::NoError);
    QCOMPARE(after.json.value(QStringLiteral("code")), QJsonValue(0));
}

void TstFakeServiceHttp::oneDropIsHiddenByTheResend() {
    // Qt's network stack sends a request once more when the connection closes before any
    // answer, whatever the method; so a single drop never reaches the client.
    m_service->scriptDrop(QStringLiteral("/api/v1/ping"), 1);
    const HttpResult result = send("GET", QStringLiteral("/ping"));
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.json.value(QStringLiteral("code")), QJsonValue(0));
    // The dropped try is logged as well as the resend, so tests that count requests have to expect
    // both.
    QCOMPARE(m_service->requestsTo(QStringLiteral("/api/v1/ping")).size(), 2);
}

// --- Store --------------------------------------------------------------------------------

void TstFakeServiceHttp::storeKeepsRecords() {
    // This test calls the store directly, without HTTP. Its add methods return the new id, or 0
    // when the record is refused, so ids have to be positive.
    auto& store = m_service->store();
    const qint64 ivy =
        store.addUser({{QStringLiteral("username"), QStringLiteral("ivy")}}, QStringLiteral("pw-1"));
    QVERIFY(ivy > 0);
    QCOMPARE(store.user(ivy).value(QStringLiteral("id")).toInteger(), ivy);
    QCOMPARE(store.addUser({{QStringLiteral("username"), QStringLiteral("ivy")}}, QStringLiteral("x")), 0);
    // The username is new here, so the refusal comes from the id, which ivy already has.
    QCOMPARE(
        store.addUser({{QStringLiteral("id"), ivy}, {QStringLiteral("username"), QStringLiteral("jo")}}, {}),
        0);
    const qint64 chosen =
        store.addUser({{QStringLiteral("id"), 777}, {QStringLiteral("username"), QStringLiteral("kim")}}, {});
    QCOMPARE(chosen, 777);
    // Generated ids continue above a chosen one, so a later user cannot run into 777.
    QVERIFY(store.addUser({{QStringLiteral("username"), QStringLiteral("lee")}}, {}) > 777);
    QCOMPARE(store.findUser(QStringLiteral("username"), QStringLiteral("ivy")), std::optional<qint64>(ivy));
    QVERIFY(store.checkPassword(ivy, QStringLiteral("pw-1")));
    QVERIFY(!store.checkPassword(ivy, QStringLiteral("pw-2")));
    QVERIFY(store.issueToken(123456).isEmpty());
    QVERIFY(!store.addToken(ivy, QStringLiteral("same"), QStringLiteral("same")));

    const qint64 chat = store.addChat({{QStringLiteral("type"), QStringLiteral("private")}});
    QVERIFY(chat > 0);
    // No chat has this id, so the message is refused and not kept under an unknown chat.
    QCOMPARE(store.addMessage(chat + 1000, {{QStringLiteral("content"), QStringLiteral("lost")}}), 0);
    // The higher seq is added first so that the order of adding differs from the order of seq,
    // which the listing below depends on.
    const qint64 five = store.addMessage(
        chat, {{QStringLiteral("seq"), 5}, {QStringLiteral("content"), QStringLiteral("five")}});
    const qint64 two = store.addMessage(
        chat, {{QStringLiteral("seq"), 2}, {QStringLiteral("content"), QStringLiteral("two")}});
    const qint64 next = store.addMessage(chat, {{QStringLiteral("content"), QStringLiteral("next")}});
    const qint64 twoAgain = store.addMessage(
        chat, {{QStringLiteral("seq"), 2}, {QStringLiteral("content"), QStringLiteral("two again")}});
    QVERIFY(five > 0 && two > 0 && next > 0 && twoAgain > 0);
    // A message without a seq follows the highest one in the chat, so 5 gives 6. Counting on from
    // the message added last, with seq 2, would give 3.
    QCOMPARE(store.message(next).value(QStringLiteral("seq")).toInteger(), 6);
    QCOMPARE(store.message(next).value(QStringLiteral("chat_id")).toInteger(), chat);

    QStringList order;
    for (const QJsonObject& message : store.messages(chat)) {
        order.append(message.value(QStringLiteral("content")).toString());
    }
    // Messages are listed by seq, and those with the same seq in the order they were added: 2, 2,
    // 5, 6. A repeated seq is kept as a message of its own and replaces nothing.
    QCOMPARE(order, (QStringList{QStringLiteral("two"), QStringLiteral("two again"), QStringLiteral("five"),
                                 QStringLiteral("next")}));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// to supply its meta-object.
ZUVARO_TEST_MAIN(TstFakeServiceHttp)
#include "tst_fake_service_http.moc"
