// The service double's WebSocket side, driven by a real QWebSocket.

#include "tests/support/test_class_runner.h"
#include "tests/support_tests/service_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using zuvaro::testing::FakeRealtime;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::HeaderList;

class TstFakeServiceRealtime : public QObject, public ServiceFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(setUp()); }
    void cleanup() { tearDown(); }

    void socketAcceptsKnownToken();
    void socketRefused_data();
    void socketRefused();
    void pingIsAnsweredWithPong();
    void subscribeIsRemembered();
    void pushFrameReachesChosenClients();
    void closeSocketSendsCode();
    void expiredTokenIsRefusedByRestAndSocket();
};

void TstFakeServiceRealtime::socketAcceptsKnownToken() {
    const qint64 userId = addUser(QStringLiteral("cat"));
    const QString token = m_service->issueToken(userId);
    QSignalSpy accepted(&m_service->realtime(), &FakeRealtime::connected);

    auto socket = openSocket(token);
    QSignalSpy clientConnected(socket.get(), &QWebSocket::connected);
    QVERIFY(accepted.wait());
    QCOMPARE(accepted.at(0).at(1).toLongLong(), userId);
    QTRY_COMPARE(clientConnected.size(), 1);

    const QList<FakeRealtime::Connection> connections = m_service->realtime().connections();
    QCOMPARE(connections.size(), 1);
    QCOMPARE(connections.at(0).id, accepted.at(0).at(0).toInt());
    QCOMPARE(connections.at(0).userId, userId);
    QCOMPARE(connections.at(0).deviceType, QStringLiteral("windows"));
    QCOMPARE(m_service->realtime().connectionIdsOf(userId), QList<int>{connections.at(0).id});

    const QList<FakeRealtime::Attempt> attempts = m_service->realtime().attempts();
    QCOMPARE(attempts.size(), 1);
    QVERIFY(attempts.at(0).accepted);
    QCOMPARE(attempts.at(0).token, token);
    QCOMPARE(attempts.at(0).deviceType, QStringLiteral("windows"));

    // A seeded token works like an issued one.
    QVERIFY(m_service->store().addToken(userId, QStringLiteral("seeded-token"),
                                        QStringLiteral("seeded-refresh")));
    auto second = openSocket(QStringLiteral("seeded-token"));
    QTRY_COMPARE(accepted.size(), 2);
    QTRY_COMPARE(second->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_service->realtime().connectionIdsOf(userId).size(), 2);
}

void TstFakeServiceRealtime::socketRefused_data() {
    QTest::addColumn<QString>("token");  // "%valid" / "%expired" stand for issued tokens
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<QString>("reason");

    const QString wsPath = QStringLiteral("/api/v1/ws");
    QTest::newRow("no token") << QString() << wsPath << 4001 << QStringLiteral("unauthorized");
    QTest::newRow("empty token") << QStringLiteral("") << wsPath << 4001 << QStringLiteral("unauthorized");
    QTest::newRow("unknown token") << QStringLiteral("nope") << wsPath << 4001
                                   << QStringLiteral("unauthorized");
    QTest::newRow("expired token") << QStringLiteral("%expired") << wsPath << 4001
                                   << QStringLiteral("unauthorized");
    QTest::newRow("wrong path") << QStringLiteral("%valid") << QStringLiteral("/ws") << 1008
                                << QStringLiteral("not found");
}

void TstFakeServiceRealtime::socketRefused() {
    QFETCH(QString, token);
    QFETCH(QString, path);
    QFETCH(int, closeCode);
    QFETCH(QString, reason);

    const qint64 userId = addUser(QStringLiteral("dan"));
    if (token == QLatin1String("%expired")) {
        token = m_service->issueToken(userId);
        m_service->expireToken(token);
    } else if (token == QLatin1String("%valid")) {
        token = m_service->issueToken(userId);
    }
    QSignalSpy accepted(&m_service->realtime(), &FakeRealtime::connected);
    QSignalSpy refused(&m_service->realtime(), &FakeRealtime::refused);

    auto socket = openSocket(token, path);
    QSignalSpy closed(socket.get(), &QWebSocket::disconnected);
    QVERIFY(closed.wait());
    QCOMPARE(int(socket->closeCode()), closeCode);
    QCOMPARE(socket->closeReason(), reason);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(accepted.size(), 0);
    QVERIFY(m_service->realtime().connections().isEmpty());

    const QList<FakeRealtime::Attempt> attempts = m_service->realtime().attempts();
    QCOMPARE(attempts.size(), 1);
    QVERIFY(!attempts.at(0).accepted);
    QCOMPARE(attempts.at(0).userId, 0);
    QCOMPARE(attempts.at(0).url.path(), path);
    QCOMPARE(attempts.at(0).deviceType, QStringLiteral("windows"));
}

void TstFakeServiceRealtime::pingIsAnsweredWithPong() {
    int connectionId = 0;
    auto socket = connectedSocket(addUser(QStringLiteral("eve")), &connectionId);
    QVERIFY(socket);
    QSignalSpy messages(socket.get(), &QWebSocket::textMessageReceived);
    QSignalSpy frames(&m_service->realtime(), &FakeRealtime::frameReceived);

    socket->sendTextMessage(
        frameText({{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("seq"), 7}}));
    QVERIFY(messages.wait());
    QCOMPARE(parseObject(messages.at(0).at(0).toString()),
             (QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}, {QStringLiteral("seq"), 7}}));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).at(0).toInt(), connectionId);
    QCOMPARE(frames.at(0).at(1).toJsonObject().value(QStringLiteral("seq")), QJsonValue(7));

    // With pongs off the ping is recorded and left unanswered; the next answer is for seq 10.
    m_service->realtime().setPongEnabled(false);
    socket->sendTextMessage(
        frameText({{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("seq"), 9}}));
    QTRY_COMPARE(frames.size(), 2);
    m_service->realtime().setPongEnabled(true);
    socket->sendTextMessage(
        frameText({{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("seq"), 10}}));
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(parseObject(messages.at(1).at(0).toString()).value(QStringLiteral("seq")), QJsonValue(10));

    // Every frame is recorded, a non-JSON one too.
    socket->sendTextMessage(QStringLiteral("not json"));
    QTRY_COMPARE(frames.size(), 4);
    const QList<FakeRealtime::ReceivedFrame> received = m_service->realtime().receivedFrames();
    QCOMPARE(received.size(), 4);
    QCOMPARE(m_service->realtime().receivedFrames(QStringLiteral("ping")).size(), 3);
    QCOMPARE(received.at(3).text, QStringLiteral("not json"));
    QVERIFY(received.at(3).frame.isEmpty());
    QVERIFY(socket->isValid());
}

void TstFakeServiceRealtime::subscribeIsRemembered() {
    int connectionId = 0;
    auto socket = connectedSocket(addUser(QStringLiteral("fay")), &connectionId);
    QVERIFY(socket);
    QSignalSpy frames(&m_service->realtime(), &FakeRealtime::frameReceived);

    auto subscribe = [](const QJsonArray& chatIds) {
        return frameText({{QStringLiteral("type"), QStringLiteral("subscribe")},
                          {QStringLiteral("seq"), 1},
                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("chat_ids"), chatIds}}}});
    };
    socket->sendTextMessage(subscribe({3, 4}));
    socket->sendTextMessage(subscribe({5, QStringLiteral("6")}));
    QTRY_COMPARE(frames.size(), 2);
    const auto connection = m_service->realtime().connection(connectionId);
    QVERIFY(connection);
    QCOMPARE(connection->subscribedChats, (QSet<qint64>{3, 4, 5, 6}));
}

void TstFakeServiceRealtime::pushFrameReachesChosenClients() {
    const qint64 alice = addUser(QStringLiteral("alice"));
    const qint64 bruno = addUser(QStringLiteral("bruno"));
    int aliceId = 0;
    int brunoId = 0;
    auto aliceSocket = connectedSocket(alice, &aliceId);
    auto brunoSocket = connectedSocket(bruno, &brunoId);
    QVERIFY(aliceSocket && brunoSocket);
    QSignalSpy toAlice(aliceSocket.get(), &QWebSocket::textMessageReceived);
    QSignalSpy toBruno(brunoSocket.get(), &QWebSocket::textMessageReceived);

    const QJsonObject personal{{QStringLiteral("type"), QStringLiteral("message")},
                               {QStringLiteral("seq"), 1},
                               {QStringLiteral("message_id"), 99}};
    QCOMPARE(m_service->realtime().pushFrameToUser(alice, personal), 1);
    QVERIFY(toAlice.wait());
    QCOMPARE(parseObject(toAlice.at(0).at(0).toString()), personal);

    const QJsonObject broadcast{{QStringLiteral("type"), QStringLiteral("notice")},
                                {QStringLiteral("seq"), 2}};
    QCOMPARE(m_service->realtime().pushFrame(broadcast), 2);
    QTRY_COMPARE(toBruno.size(), 1);  // the personal frame never reached Bruno
    QCOMPARE(parseObject(toBruno.at(0).at(0).toString()), broadcast);
    QTRY_COMPARE(toAlice.size(), 2);

    QVERIFY(m_service->realtime().pushFrameTo(brunoId, personal));
    QTRY_COMPARE(toBruno.size(), 2);
    QCOMPARE(m_service->realtime().pushFrameToUser(addUser(QStringLiteral("nobody")), personal), 0);
}

void TstFakeServiceRealtime::closeSocketSendsCode() {
    const qint64 userId = addUser(QStringLiteral("gus"));
    int first = 0;
    int second = 0;
    auto socketA = connectedSocket(userId, &first);
    auto socketB = connectedSocket(userId, &second);
    QVERIFY(socketA && socketB);
    QSignalSpy serverSide(&m_service->realtime(), &FakeRealtime::disconnected);
    QSignalSpy closedA(socketA.get(), &QWebSocket::disconnected);

    QVERIFY(m_service->realtime().closeSocket(first, 4003, QStringLiteral("kicked")));
    QVERIFY(closedA.wait());
    QCOMPARE(int(socketA->closeCode()), 4003);
    QCOMPARE(socketA->closeReason(), QStringLiteral("kicked"));
    QTRY_COMPARE(serverSide.size(), 1);
    QCOMPARE(serverSide.at(0).at(0).toInt(), first);
    QCOMPARE(socketB->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_service->realtime().connectionIdsOf(userId), QList<int>{second});

    // A client that goes away is noticed too.
    socketB->close();
    QTRY_COMPARE(serverSide.size(), 2);
    QCOMPARE(serverSide.at(1).at(0).toInt(), second);
    QVERIFY(m_service->realtime().connections().isEmpty());
    QVERIFY(!m_service->realtime().closeSocket(second));
}

void TstFakeServiceRealtime::expiredTokenIsRefusedByRestAndSocket() {
    const qint64 userId = addUser(QStringLiteral("hal"));
    const QString token = m_service->issueToken(userId);
    m_service->registerRoute(
        "GET", QStringLiteral("/api/v1/me"),
        zuvaro::testing::requireAuth([](const FakeRequest&) { return FakeReply::ok(); }));
    const HeaderList auth{{"Authorization", "Bearer " + token.toLatin1()}};
    QCOMPARE(send("GET", QStringLiteral("/me"), {}, auth).status.toInt(), 200);
    auto open = openSocket(token);
    QTRY_COMPARE(open->state(), QAbstractSocket::ConnectedState);

    m_service->expireToken(token);
    QCOMPARE(send("GET", QStringLiteral("/me"), {}, auth).status.toInt(), 401);
    auto refused = openSocket(token);
    QSignalSpy closed(refused.get(), &QWebSocket::disconnected);
    QVERIFY(closed.wait());
    QCOMPARE(int(refused->closeCode()), FakeRealtime::kUnauthorizedCloseCode);
    // A socket opened before stays until a test closes it.
    QCOMPARE(open->state(), QAbstractSocket::ConnectedState);

    // The refresh token goes with its own expiry.
    const QString refresh = m_service->store().refreshTokenFor(token);
    QVERIFY(!refresh.isEmpty());
    QCOMPARE(m_service->store().userForRefreshToken(refresh), std::optional<qint64>(userId));
    m_service->expireToken(refresh);
    QCOMPARE(m_service->store().userForRefreshToken(refresh), std::nullopt);
}

ZUVARO_TEST_MAIN(TstFakeServiceRealtime)
#include "tst_fake_service_realtime.moc"
