// Two clients signed in to the service double exchange messages in strict mode, each with its
// own preferences, session, secure-store contents and service stack: the double holds no
// plaintext, the receiver decrypts from the message list and from the realtime frame, and the
// devices the double changes or adds are reported.
#include "tests/chat_send/chat_send_fixture.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/e2ee/e2ee_texts.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "tests/support/fake_e2ee_routes.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <QCoroTask>

#include <list>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::E2eeState;

namespace {

MessageContent textContent(const QString& text) {
    MessageContent content;
    content.text = text;
    return content;
}

}  // namespace

// One installation of the client, signed in as one user: its own preferences (and so its own
// installation id), session, REST client, share of the secure store and services.
struct Client {
    qint64 userId = 0;
    QString user;
    QString token;
    QString deviceId;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<api::TokenStorage> tokens;
    std::unique_ptr<DeviceService> devices;
    std::unique_ptr<api::ApiClient> client;
    std::unique_ptr<E2EEService> e2ee;
    std::unique_ptr<ApiClientSettingsApi> settingsApi;
    std::unique_ptr<SystemSettingsService> settings;
    std::unique_ptr<ChatService> chat;
    QHash<QString, QString> secrets;
    QString ref() const { return user + u'/' + deviceId; }
};

class TstChatSendE2ee : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void strictExchange();

private:
    Client& install(qint64 userId);
    // Runs `start()` with `client`'s secure-store contents in place and waits for its result.
    template <typename F>
    auto on(Client& client, F&& start) {
        std::swap(m_env->secureStore.values, client.secrets);
        const auto restore = qScopeGuard([&] { std::swap(m_env->secureStore.values, client.secrets); });
        return QCoro::waitFor(start());
    }
    api::ApiResponse<Message> send(Client& client, const QString& text,
                                   ChatService::SendOptions options = {}) {
        m_env->clock.advance(1s);
        return on(client, [&] {
            return client.chat->sendMessage(m_chatId, textContent(text), 1, std::move(options));
        });
    }
    QList<Message> page(Client& client) {
        m_env->clock.advance(1s);
        const api::ApiResponse<QList<Message>> reply =
            on(client, [&] { return client.chat->getMessages(m_chatId, 30); });
        return reply.data().value_or(QList<Message>());
    }

    std::unique_ptr<ApiEnvironment> m_env;
    NoKeepAliveStore m_keepAlive;
    std::list<Client> m_clients;
    int m_installs = 0;
    QString m_chatId;
};

void TstChatSendE2ee::initTestCase() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->client();  // waits for the endpoint bootstrap
    testing::setMessageCryptoMode(m_env->service, u"strict"_s);
}

void TstChatSendE2ee::cleanupTestCase() {
    m_clients.clear();
    m_env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

Client& TstChatSendE2ee::install(qint64 userId) {
    Client& c = m_clients.emplace_back();
    c.userId = userId;
    c.user = QString::number(userId);
    c.preferences = std::make_unique<Preferences>(m_env->dir.filePath(u"client%1.ini"_s.arg(++m_installs)));
    c.tokens = std::make_unique<api::TokenStorage>(*c.preferences);
    c.devices = std::make_unique<DeviceService>(*c.preferences);
    c.token = m_env->service.issueToken(userId);
    c.client = std::make_unique<api::ApiClient>(*m_env->endpoints, *c.tokens);
    c.client->setToken(c.token);
    c.e2ee = std::make_unique<E2EEService>(*c.client, *c.tokens, *c.devices);
    c.settingsApi = std::make_unique<ApiClientSettingsApi>(*c.client);
    c.settings = std::make_unique<SystemSettingsService>(*c.settingsApi, *c.preferences, m_keepAlive);
    c.chat = std::make_unique<ChatService>(*c.client, *c.e2ee, *c.settings);
    on(c, [&] { return c.tokens->saveUserId(c.user); });
    c.deviceId = QCoro::waitFor(c.devices->getDeviceId());
    // Signed in from this installation: its key is published as a sign-in would.
    m_env->service.familyState<E2eeState>().bindSession(c.token, c.deviceId);
    const std::optional<QString> failed = on(c, [&] { return c.e2ee->ensureDeviceKeyRegistered(); });
    if (failed) {
        qWarning("registration failed: %s", qPrintable(*failed));
    }
    return c;
}

void TstChatSendE2ee::strictExchange() {
    const qint64 aliceId = m_env->service.addUser(
        QJsonObject{{u"username"_s, u"alice"_s}, {u"nickname"_s, u"Alice"_s}}, u"pw"_s);
    const qint64 bobId =
        m_env->service.addUser(QJsonObject{{u"username"_s, u"bob"_s}, {u"nickname"_s, u"Bob"_s}}, u"pw"_s);
    Client& alice = install(aliceId);
    Client& bob = install(bobId);
    m_chatId = QString::number(m_env->service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, alice.user}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, bob.user}, {u"role"_s, 1}}}},
    }));
    QSignalSpy reports(alice.chat.get(), &ChatService::deviceKeysReported);

    // Bob listens on the realtime connection.
    QWebSocket socket;
    QList<QJsonObject> frames;
    connect(&socket, &QWebSocket::textMessageReceived,
            [&](const QString& text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QUrl url = m_env->service.wsUrl();
    url.setQuery(u"token="_s + bob.token + u"&device_type=windows"_s);
    socket.open(url);
    QTRY_COMPARE(m_env->service.realtime().connectionIdsOf(bobId).size(), 1);

    // Alice writes, quoting and mentioning Bob.
    const QString secret = u"meet at 7 by the fountain ☕"_s;
    const ReplyInfo quoted{u"m-old"_s, bob.user, u"Bob"_s, u"the hidden quote"_s};
    ChatService::SendOptions options;
    options.msgId = u"c-1"_s;
    options.replyTo = quoted;
    options.mentions = QStringList{bob.user};
    const api::ApiResponse<Message> sent = send(alice, secret, options);
    QCOMPARE(sent.code(), qint64(0));
    QCOMPARE(sent.data()->content.text, std::optional<QString>(secret));  // her echo, decrypted
    QCOMPARE(refs(reports.at(0).at(1).value<QList<E2EEDeviceRef>>()), QStringList{bob.ref()});

    // The double never saw the text, the quote or the mentions in the clear.
    const QByteArray wire = m_env->service.requestsTo(kSendPath).constLast().body;
    for (const QString& clear : {secret, u"meet at 7"_s, u"the hidden quote"_s}) {
        QVERIFY2(!wire.contains(clear.toUtf8()), qPrintable(clear));
    }
    const QJsonObject body = QJsonDocument::fromJson(wire).object();
    QVERIFY(!body.contains(u"content") && !body.contains(u"reply_to") && !body.contains(u"mentions"));
    QCOMPARE(envelopeRefs(body.value(u"e2ee").toObject()), (QStringList{alice.ref(), bob.ref()}));
    const QList<QJsonObject> stored = m_env->service.store().messages(m_chatId.toLongLong());
    QCOMPARE(stored.size(), 1);
    QVERIFY(!stored.first().contains(u"content"));
    QCOMPARE(stored.first().value(u"e2ee"), body.value(u"e2ee"));  // relayed untouched

    // Bob reads it from the list...
    const QList<Message> bobsPage = page(bob);
    QCOMPARE(bobsPage.size(), 1);
    const Message& received = bobsPage.first();
    QVERIFY(!received.isUndecrypted());
    QCOMPARE(received.msgId, u"c-1"_s);
    QCOMPARE(received.senderId, alice.user);
    QCOMPARE(received.content.text, std::optional<QString>(secret));
    QCOMPARE(received.replyTo, std::optional<ReplyInfo>(quoted));
    QCOMPARE(received.mentions, std::optional<QStringList>(QStringList{bob.user}));
    // ... and from the frame that announced it.
    QTRY_COMPARE(frames.size(), 1);
    QCOMPARE(frames.first().value(u"type"), QJsonValue(u"new_message"_s));
    QCOMPARE(frames.first().value(u"chat_id"), QJsonValue(m_chatId));
    const std::optional<Message> live =
        on(bob, [&] { return bob.chat->parseIncomingMessage(frames.first().value(u"message").toObject()); });
    QVERIFY(live);
    QCOMPARE(live->content.text, std::optional<QString>(secret));
    QCOMPARE(live->replyTo, std::optional<ReplyInfo>(quoted));

    // The double now lists another key for Bob's device: Alice leaves it out and, with no
    // other device of Bob's, sends nothing.
    const QString bobsRealKey =
        m_env->service.familyState<E2eeState>().deviceKey(bobId, bob.deviceId)->publicKey;
    m_env->service.familyState<E2eeState>().setDeviceKey(
        bobId, bob.deviceId,
        E2eeState::DeviceKey{e2ee::publicKeyToJwk(e2ee::generateRsaKeyPair().get()), {}});
    reports.clear();
    const api::ApiResponse<Message> blocked = send(alice, u"second"_s);
    QCOMPARE(blocked.code(), ChatService::kCryptoRefusalCode);
    QCOMPARE(blocked.message(), e2eeText(E2eeText::NotUpgraded));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(refs(reports.at(0).at(2).value<QList<E2EEDeviceRef>>()), QStringList{bob.ref()});
    QCOMPARE(m_env->service.store().messages(m_chatId.toLongLong()).size(), 1);

    // A third device of Bob's signs in: it is used and reported as new; the changed one stays out.
    Client& bobTablet = install(bobId);
    reports.clear();
    const api::ApiResponse<Message> third = send(alice, u"third"_s);
    QCOMPARE(third.code(), qint64(0));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(refs(reports.at(0).at(1).value<QList<E2EEDeviceRef>>()), QStringList{bobTablet.ref()});
    QCOMPARE(refs(reports.at(0).at(2).value<QList<E2EEDeviceRef>>()), QStringList{bob.ref()});
    const QJsonObject lastE2ee =
        m_env->service.store().messages(m_chatId.toLongLong()).constLast().value(u"e2ee").toObject();
    QVERIFY(envelopeRefs(lastE2ee).contains(bobTablet.ref()));
    QVERIFY(!envelopeRefs(lastE2ee).contains(bob.ref()));

    const QList<Message> tabletPage = page(bobTablet);
    QCOMPARE(tabletPage.size(), 2);
    QCOMPARE(tabletPage.at(0).content.text, std::optional<QString>(u"third"_s));
    QVERIFY(tabletPage.at(1).isUndecrypted());  // sent before this device existed
    // Bob's first device, with its real key, cannot read what was not sealed for it.
    m_env->service.familyState<E2eeState>().setDeviceKey(bobId, bob.deviceId,
                                                         E2eeState::DeviceKey{bobsRealKey, {}});
    const QList<Message> phonePage = page(bob);
    QCOMPARE(phonePage.size(), 2);
    QVERIFY(phonePage.at(0).isUndecrypted());
    QCOMPARE(phonePage.at(0).content.text, std::optional<QString>(encryptedPlaceholder(1)));
    QCOMPARE(phonePage.at(1).content.text, std::optional<QString>(secret));
    socket.close();
}

ZUVARO_TEST_MAIN(TstChatSendE2ee)
#include "tst_chat_send_e2ee.moc"
