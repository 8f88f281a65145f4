// The REST client's session: token refresh and its outcomes, unauthorized answers, the phone
// binding signal, and disposal while requests and retry pauses are under way.
#include "tests/api/tst_api_client.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/pool_hold.h"

// Ten calls leave with the same expired token and are refused together. They must share a single
// refresh, after which each is resent once with the token it brought.
void TstApiClient::refreshStorm() {
    const QString oldToken = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(oldToken);
    m_env->service.expireToken(oldToken);
    // The refresh stays under way while the refusals come in.
    m_env->service.scriptDelay(QStringLiteral("/api/v1/auth/refresh"), 150);
    // Both spies are attached before the first call, so a signal sent early is counted too.
    QSignalSpy refreshed(&client, &ApiClient::accessTokenRefreshed);
    QSignalSpy expired(&client, &ApiClient::sessionExpired);

    std::vector<std::shared_ptr<Pending<ApiResponse<>>>> calls;
    for (int i = 0; i < 10; ++i) {
        // The paths differ on purpose: identical GETs share one request, which would leave a
        // single refusal instead of ten.
        calls.push_back(startTask(client.get(QStringLiteral("/test/echo/%1").arg(i))));
    }
    // The limit is raised to 10 s, as the calls need two round trips each plus the delayed
    // refresh.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(calls.cbegin(), calls.cend(), [](const auto& c) { return c->done(); }), 10000);

    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 1);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(expired.size(), 0);
    const QString newToken = client.token().value_or(QString());
    QVERIFY(!newToken.isEmpty());
    QVERIFY(newToken != oldToken);
    // The signal carries the new token as its first argument, so listeners need not ask the client
    // for it.
    QCOMPARE(refreshed.at(0).at(0).toString(), newToken);
    QCOMPARE(m_env->secureStore.values.value(QStringLiteral("auth_token")), newToken);
    for (int i = 0; i < 10; ++i) {
        const auto sent = m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/%1").arg(i));
        // Two requests per path: for i = 3, /test/echo/3 goes out first with the old token and
        // again with the new one. A third would mean that a resend was refused and repeated.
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
    // A second sign-in supplies a token the service still accepts once the first has been expired.
    const QString current = m_env->signedInToken();
    ApiClient& client = m_env->client();
    client.setToken(oldToken);
    m_env->service.expireToken(oldToken);
    // The delay holds the refusal back long enough for the token to be swapped while the request
    // is under way.
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/echo/1"), 100);
    auto pending = startTask(client.get(QStringLiteral("/test/echo/1")));
    // The request must have reached the service before setToken() runs. Sent later, it would carry
    // the current token and never be refused, and the test would prove nothing.
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/1")).size(), 1);
    client.setToken(current);
    QTRY_VERIFY(pending->done());
    QCOMPARE(pending->value->code(), 0);
    QCOMPARE(pending->value->data()->toObject().value(QStringLiteral("token")).toString(), current);
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 0);
}

// Separates a refresh that was answered without a new token, which ends the session, from one that
// failed on the way, which must not sign the user out.
void TstApiClient::refreshOutcomes_data() {
    QTest::addColumn<QString>("refresh");  // how the refresh ends
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << QStringLiteral("refused") << true << qint64(401)
                             << QStringLiteral("unauthorized");
    QTest::newRow("200 without token")
        << QStringLiteral("no token") << true << qint64(401) << QStringLiteral("unauthorized");
    // A busy service says nothing about the token, so the calls end with -1 and the connection
    // text, not with their own 401.
    QTest::newRow("service busy") << QStringLiteral("503") << false << qint64(-1) << kConnectionFailed;
    QTest::newRow("connection dropped") << QStringLiteral("drop") << false << qint64(-1) << kConnectionFailed;
}

void TstApiClient::refreshOutcomes() {
    QFETCH(QString, refresh);
    QFETCH(bool, signedOut);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    const QString token = m_env->signedInToken();
    // Fills the stores so that a sign-out has something to remove. The id u1 is also the suffix of
    // recent_emojis_u1, which is how that preference is tied to the account.
    m_env->secureStore.values.insert(QStringLiteral("auth_token"), token);
    m_env->secureStore.values.insert(QStringLiteral("user_id"), QStringLiteral("u1"));
    m_env->preferences->setString(QStringLiteral("recent_emojis_u1"), QStringLiteral("x"));
    ApiClient& client = m_env->client();
    client.setToken(token);
    m_env->service.expireToken(token);
    const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    if (refresh == u"refused") {
        // Here the service itself does the refusing: the refresh token that belongs to the access
        // token is expired as well.
        m_env->service.expireToken(m_env->service.store().refreshTokenFor(token));
    } else if (refresh == u"no token") {
        // The envelope reports success but its data holds no token, so HTTP 200 with code 0 is not
        // enough to count as a refresh.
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
    // Three calls fail, yet the session's end is announced once. A signal per call would send the
    // user through the sign-out three times.
    QCOMPARE(expired.size(), signedOut ? 1 : 0);
    if (signedOut) {
        QCOMPARE(expired.at(0).at(0).toString(), kSessionExpired);
        // The client's own token is gone by the time the calls end, while the stores are emptied
        // asynchronously; hence a plain check here and waiting checks below.
        QVERIFY(!client.token());
        QTRY_VERIFY(!m_env->secureStore.values.contains(QStringLiteral("auth_token")));
        QTRY_VERIFY(!m_env->secureStore.values.contains(QStringLiteral("user_id")));
        // The sign-out removes the account's own preferences after its last secure-store removal.
        QTRY_VERIFY(!m_env->preferences->contains(QStringLiteral("recent_emojis_u1")));
    } else {
        // After an outage the old token stays in the client and in the secure store, so a later
        // call can try the refresh again.
        QCOMPARE(client.token(), std::optional<QString>(token));
        QCOMPARE(m_env->secureStore.values.value(QStringLiteral("auth_token")), token);
    }
    // No request went back for a second refresh, and none was resent.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/echo/%1").arg(i)).size(), 1);
    }
}

// The refresh succeeds but the path keeps answering 401, so the sequence is request, refusal,
// refresh, resend, refusal. That second 401 goes to the caller; another refresh at this point
// could loop without end.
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
    // The new token is valid and only this path is denied, so the session goes on and the client
    // keeps the refreshed token.
    QCOMPARE(expired.size(), 0);
    QVERIFY(client.token() && *client.token() != token);
}

// With no token there is nothing to refresh and no session to end: the service's 401 and its
// message reach the caller unchanged.
void TstApiClient::unauthorizedWithoutToken() {
    ApiClient& client = m_env->client();
    QSignalSpy expired(&client, &ApiClient::sessionExpired);
    const ApiResponse<> response = await(client.get(QStringLiteral("/test/echo/1")));
    QCOMPARE(response.code(), 401);
    QCOMPARE(response.message(), QStringLiteral("unauthorized"));
    QCOMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/auth/refresh")).size(), 0);
    QCOMPARE(expired.size(), 0);
    // Asked for directly, a refresh without a token also ends quietly with nullopt.
    QCOMPARE(await(client.refreshTokenSilently()), std::nullopt);
}

// Checks which answers raise the phone binding signal and that repeats close together raise it
// only once. The steps share one spy, so the expected counts add up through the test.
void TstApiClient::phoneBindSignal() {
    ApiClient& client = m_env->client();
    QSignalSpy bind(&client, &ApiClient::phoneBindRequired);
    // Persistent, because the same answer has to serve the three posts that follow.
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind"), 403,
                             R"({"code":403,"message":"请先绑定手机号"})", "application/json",
                             Script::kPersistent);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 1);
    // Only 300 ms after the first signal: the caller still gets its 403, but the count stays at 1.
    m_env->clock.advance(300ms);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 1);
    // 300 ms and 900 ms put this post 1200 ms after the first signal, late enough for a second
    // one.
    m_env->clock.advance(900ms);
    QCOMPARE(await(client.post(QStringLiteral("/bind"))).code(), 403);
    QCOMPARE(bind.size(), 2);

    // The clock moves on before each further case, so a missing signal there cannot be put down to
    // the pause between signals.
    m_env->clock.advance(2s);
    // Code 1002 is enough by itself, even with HTTP 200 and no message text.
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind2"), 200, R"({"code":1002,"message":""})",
                             "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind2"))).code(), 1002);
    QCOMPARE(bind.size(), 3);

    m_env->clock.advance(2s);
    // The English wording is recognised inside a longer message and with capitals.
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind3"), 403,
                             R"({"code":403,"message":"Please Bind Phone first"})", "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind3"))).code(), 403);
    QCOMPARE(bind.size(), 4);

    m_env->clock.advance(2s);
    // A 403 whose text does not mention binding must leave the count at 4.
    m_env->service.scriptRaw(QStringLiteral("/api/v1/bind4"), 403, R"({"code":403,"message":"forbidden"})",
                             "application/json");
    QCOMPARE(await(client.post(QStringLiteral("/bind4"))).code(), 403);
    QCOMPARE(bind.size(), 4);
}

void TstApiClient::disposeEndsEverything() {
    ApiClient& client = m_env->client();
    client.setToken(m_env->signedInToken());
    // An answer due after ten minutes cannot arrive during the test, so only dispose() can end
    // these calls.
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/ok"), 600'000, Script::kPersistent);
    auto first = startTask(client.get(QStringLiteral("/test/ok")));
    // Identical to the first GET, so it waits on the same request; the service sees one request
    // for the two calls.
    auto waiting = startTask(client.get(QStringLiteral("/test/ok")));
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 1);
    client.dispose();
    // The call that merely waits on another's request must be ended too, or its caller would hang.
    QTRY_VERIFY(first->done() && waiting->done());
    QCOMPARE(first->value->code(), -1);
    QCOMPARE(first->value->message(), kCancelled);
    QCOMPARE(waiting->value->code(), -1);
    QCOMPARE(waiting->value->message(), kCancelled);

    // Emptied so that the final count covers only what is sent after disposal.
    m_env->service.clearRequests();
    const QString unavailable = QStringLiteral("Client unavailable.");
    // A disposed client answers at once with a fixed failure, its text distinct from that of a
    // call cancelled midway.
    QCOMPARE(await(client.get(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.post(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.del(QStringLiteral("/test/ok"))), ApiResponse<>(-1, unavailable));
    QCOMPARE(await(client.upload(
                 QStringLiteral("/upload/image"),
                 MultipartForm::fromBytes("x", QStringLiteral("a.png"), QStringLiteral("image/png")))),
             ApiResponse<>(-1, unavailable));
    // A refresh gives nullopt as well, and none of these calls may reach the service.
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
    // Delays one request only. A resend would be answered promptly and show up as a second
    // request.
    m_env->service.scriptDelay(path, 600'000, 1);
    auto pending = startTask(client.get(QStringLiteral("/test/ok")));
    QTRY_COMPARE(m_env->service.requestsTo(path).size(), 1);
    QCoreApplication::processEvents();
    // Moves the test clock just past 30 s, so the attempt times out without any real waiting.
    m_env->clock.advance(30'001ms);
    // The log line shows that the pause has begun. Disposing earlier would hit a live request and
    // test cancellation instead.
    QTRY_COMPARE(countLines(capture, QStringLiteral("Retrying request (attempt 1/3)")), 1);
    QVERIFY(!pending->done());

    if (destroy) {
        m_env->resetClient();
    } else {
        client.dispose();
    }
    // Checked without waiting: the call has to be finished by the time dispose() or the client's
    // destruction returns.
    QVERIFY(pending->done());
    QCOMPARE(pending->value->code(), -1);
    // The time-out that led to the pause is reported, not the cancellation text, since no request
    // was under way to cancel.
    QCOMPARE(pending->value->message(), QStringLiteral("Server response timed out."));
    // Would set off a retry timer of up to 2 s, had one outlived the client.
    m_env->clock.advance(2s);
    QCOMPARE(m_env->service.requestsTo(path).size(), 1);
}

void TstApiClient::disposalWhileALargeAnswerIsDecoded_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("disposed") << false;
    QTest::newRow("destroyed") << true;
}

// A large answer is decoded on a worker after its reply has finished, so ending the client
// cannot abort it. A disposed client's call still ends as cancelled; a destroyed client's call
// never resumes, as a call whose reply went with its instance does, and nothing of the client
// runs once it is gone.
void TstApiClient::disposalWhileALargeAnswerIsDecoded() {
    QFETCH(bool, destroy);
    // 4000 rows make the answer large enough to be decoded on a worker instead of in place.
    const QJsonArray rows = zuvaro::testing::numberedChatRows(4000);
    m_env->service.registerRoute("GET", QStringLiteral("/api/v1/test/chats"),
                                 [rows](const FakeRequest&) { return FakeReply::ok(rows); });
    ApiClient& client = m_env->client();

    // The worker pool is held, so the decode waits in its queue until the client has ended.
    zuvaro::testing::GlobalPoolHold pool;
    // Without a held pool the decode could finish before the client ends, and the test would pass
    // or fail by chance.
    QVERIFY(pool.holding());

    DiagnosticCapture capture;
    auto pending = startTask(client.get<QJsonArray>(QStringLiteral("/test/chats")));
    // The reply is in and gone (it leaves the count when it is deleted); the decode is queued.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_env->service.requestsTo(QStringLiteral("/api/v1/test/chats")).size() == 1 &&
                   HttpInstance::requestsInFlight() == 0;
        },
        10000));
    // The reply has been received but not decoded, so the call must still be open here.
    QVERIFY(!pending->done());

    if (destroy) {
        m_env->resetClient();
    } else {
        client.dispose();
    }
    // The queued decode runs only now, when the client has already been disposed or destroyed.
    QVERIFY(pool.release());
    if (destroy) {
        // The decode's end is delivered on the event loop; give it every chance to resume.
        QTest::qWait(200);
        QVERIFY(!pending->done());
        // This line is logged when a response is handled, so its absence shows that no client code
        // ran after the destruction.
        QCOMPARE(countLines(capture, QStringLiteral("[API] Response: 200 /test/chats")), 0);
    } else {
        // The decode delivers a good result, but the disposed client replaces it with the
        // cancellation.
        QTRY_VERIFY(pending->done());
        QCOMPARE(pending->value->code(), -1);
        QCOMPARE(pending->value->message(), kCancelled);
    }
}

// The count of requests in flight is what the test pumps wait on: a request whose instance
// ended before its answer must leave it, or every later wait runs to its limit.
void TstApiClient::instanceEndedMidFlightCountsNoRequest() {
    // Compared against a starting value, since requests of other instances may still be in the
    // count.
    const int before = HttpInstance::requestsInFlight();
    m_env->service.scriptDelay(QStringLiteral("/api/v1/test/ok"), 600'000, Script::kPersistent);
    // Uses an instance of its own, so it can be destroyed alone while the environment and its
    // client live on.
    auto instance = std::make_unique<HttpInstance>(
        m_env->service.baseUrl().toString() + QStringLiteral("/api/v1"), HttpInstance::Timeouts{});
    HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/test/ok");
    auto pending = startTask(instance->send(request));
    // Once the service holds the request it is certainly under way, so the count below must be
    // exactly one higher.
    QTRY_COMPARE(m_env->service.requestsTo(QStringLiteral("/api/v1/test/ok")).size(), 1);
    QCOMPARE(HttpInstance::requestsInFlight(), before + 1);
    instance.reset();
    // Waits, because the request may leave the count only when the event loop gets to delete its
    // reply.
    QTRY_COMPARE(HttpInstance::requestsInFlight(), before);
}
