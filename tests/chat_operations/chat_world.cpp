/*
 * Implements the world the chat tests run in: a service double, a REST client signed in to it, and
 * the chain of services a ChatService is built on. start() must succeed before chat() is used, as
 * it creates those services. The seeding helpers write records straight into the double, without a
 * request. Each added user gets a token kept in m_tokens, and actAs() swaps the client to one of
 * them, so a single client can play several people. The stored record lookups read the double
 * back, which lets a test check what an operation really changed.
 */
#include "tests/chat_operations/chat_world.h"

#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"

#include <QDateTime>
#include <QJsonArray>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace std::chrono_literals;

namespace {

// Drops the mode and completes at once: SystemSettingsService needs a store, and these tests have
// nothing to keep.
class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

}  // namespace

QString isoMinutesAgo(int minutes) {
    // The fixed epoch gives the same times on every run: 10 minutes ago is
    // 2023-12-31T23:50:00.000Z.
    return QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate)
        .addSecs(-60 * minutes)
        .toString(Qt::ISODateWithMs);
}

QStringList queryOf(const zuvaro::testing::RecordedRequest& request) {
    QStringList items;
    // A repeated key gives one item per occurrence, and the order is that of the URL, so comparing
    // the list is order-sensitive.
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        items.append(key + u'=' + value);
    }
    return items;
}

ChatWorld::ChatWorld() : env(std::make_unique<ApiEnvironment>()) {}

ChatWorld::~ChatWorld() {
    // Services go before those they were built on, and env goes last. m_keepAlive is not in the
    // list: it is released with the members after this body, so it still outlives m_settings.
    m_chat.reset();
    m_settings.reset();
    m_settingsApi.reset();
    m_e2ee.reset();
    m_device.reset();
    env.reset();
}

bool ChatWorld::start() {
    if (!env->start()) {
        return false;
    }
    me = addUser(QStringLiteral("me"), QStringLiteral("Me"));
    api::ApiClient& client = env->client();
    // Needs the token that addUser() has just put into m_tokens.
    actAs(me);
    await(env->tokenStorage->saveToken(m_tokens.value(me)));
    await(env->tokenStorage->saveUserId(QString::number(me)));
    m_device = std::make_unique<DeviceService>(*env->preferences);
    m_e2ee = std::make_unique<E2EEService>(client, *env->tokenStorage, *m_device);
    m_settingsApi = std::make_unique<ApiClientSettingsApi>(client);
    m_keepAlive = std::make_unique<NoKeepAliveStore>();
    m_settings = std::make_unique<SystemSettingsService>(*m_settingsApi, *env->preferences, *m_keepAlive);
    m_chat = std::make_unique<ChatService>(client, *m_e2ee, *m_settings);
    // Drops whatever the setup sent, so that a test counts only its own requests.
    env->service.clearRequests();
    return true;
}

qint64 ChatWorld::addUser(const QString& username, const QString& nickname) {
    const qint64 id = env->service.addUser(
        QJsonObject{{QStringLiteral("username"), username},
                    {QStringLiteral("nickname"), nickname},
                    {QStringLiteral("uuid"), QString(QStringLiteral("uuid-") + username)}},
        QStringLiteral("pw"));
    m_tokens.insert(id, env->service.issueToken(id));
    return id;
}

QJsonObject ChatWorld::memberRecord(qint64 userId, int role) const {
    const QJsonObject user = env->service.store().user(userId);
    return QJsonObject{
        {QStringLiteral("user_id"), QString::number(userId)},
        {QStringLiteral("username"), user.value(QStringLiteral("username"))},
        {QStringLiteral("nickname"), user.value(QStringLiteral("nickname"))},
        {QStringLiteral("avatar"), QStringLiteral("/uploads/avatars/%1.png").arg(userId)},
        {QStringLiteral("role"), role},
        {QStringLiteral("is_online"), false},
        {QStringLiteral("is_muted"), false},
    };
}

qint64 ChatWorld::addChat(int type, const QString& name, const QList<QPair<qint64, int>>& members,
                          const QJsonObject& extra) {
    QJsonArray records;
    for (const auto& [userId, role] : members) {
        records.append(memberRecord(userId, role));
    }
    QJsonObject chat{
        {QStringLiteral("type"), type},
        {QStringLiteral("uuid"), QStringLiteral("chat-uuid-%1").arg(env->service.store().chats().size() + 1)},
        {QStringLiteral("members"), records},
        {QStringLiteral("created_at"), isoMinutesAgo(600)},
    };
    // The name argument is ignored for a private chat (type 1), though `extra` may still bring the
    // key.
    if (type != 1) {
        chat.insert(QStringLiteral("name"), name);
    }
    // Merged last, so an extra key replaces a default set above, such as "created_at".
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return env->service.addChat(chat);
}

QString ChatWorld::addMessage(qint64 chatId, qint64 senderId, int type, const QJsonObject& content,
                              int minutesAgo, const QJsonObject& extra) {
    // The counter runs over all chats of this world: m-5-1 in chat 5 may be followed by m-7-2 in
    // chat 7, so two chats do not share a generated id.
    const QString msgId = QStringLiteral("m-%1-%2").arg(chatId).arg(++m_messages);
    QJsonObject message{
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("sender_id"), QString::number(senderId)},
        {QStringLiteral("sender_name"),
         env->service.store().user(senderId).value(QStringLiteral("nickname"))},
        {QStringLiteral("type"), type},
        {QStringLiteral("content"), content},
        {QStringLiteral("status"), 1},
        {QStringLiteral("created_at"), isoMinutesAgo(minutesAgo)},
    };
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        message.insert(it.key(), it.value());
    }
    env->service.addMessage(chatId, message);
    return msgId;
}

QString ChatWorld::addText(qint64 chatId, qint64 senderId, const QString& text, int minutesAgo) {
    return addMessage(chatId, senderId, 1, QJsonObject{{QStringLiteral("text"), text}}, minutesAgo);
}

QJsonObject ChatWorld::storedMessage(qint64 chatId, const QString& msgId) const {
    for (const QJsonObject& message : env->service.store().messages(chatId)) {
        if (message.value(QStringLiteral("msg_id")).toString() == msgId) {
            return message;
        }
    }
    return {};
}

QJsonObject ChatWorld::storedMember(qint64 chatId, qint64 userId) const {
    const QJsonArray members = env->service.store().chat(chatId).value(QStringLiteral("members")).toArray();
    for (const QJsonValue& member : members) {
        // Member entries hold the user id as text, hence the conversion before comparing.
        if (member.toObject().value(QStringLiteral("user_id")).toString() == QString::number(userId)) {
            return member.toObject();
        }
    }
    return {};
}

void ChatWorld::actAs(qint64 userId) {
    // A user that addUser() did not create here has no token, and the client then gets an empty
    // one.
    env->client().setToken(m_tokens.value(userId));
}

void ChatWorld::nextRequest() {
    // The clock is moved by hand, so the test itself does not wait.
    env->clock.advance(1s);
}
