/*
 * Boots the app's container against the service double and gives tests the steps of a session:
 * accounts, sign-in, chats and stored rows. `startSession` must succeed before anything else is
 * used, since it starts the double, creates the container and hands it the database. Accounts and
 * chats are written into the double, while the storage helpers read the database the container
 * holds. The virtual clock is shared by all of it, so repeated requests need `passThrottle`
 * between them.
 */
#include "tests/support/chat_session_world.h"

#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

ChatSessionWorld::ChatSessionWorld() = default;

// The message cache is static and outlives the container, so it is emptied after shutdown, and
// again in `startSession`, to keep one test's messages out of the next.
ChatSessionWorld::~ChatSessionWorld() {
    auth.shutdown();
    app::MessageMemoryWindowCache::clear();
}

bool ChatSessionWorld::startSession(bool database, const QStringList& accounts) {
    app::MessageMemoryWindowCache::clear();
    if (!auth.start()) {
        return false;
    }
    std::unique_ptr<storage::IsarDatabase> opened;
    if (database) {
        // The database is opened before the boot, so a failure to open ends the start without a
        // container having been made.
        auto result = storage::IsarDatabase::open(auth.env.dir.filePath(u"default.isar"_s));
        if (!result) {
            return false;
        }
        opened = std::move(result).value();
    }
    // The handover comes straight after the boot and before the wait for the restored session, so
    // the database is in place before the tests go on.
    auth.boot();
    // The container's database service takes the database, as the app's start-up hands it over.
    if (opened && !container().read(app::isarServiceProvider).setIsar(std::move(opened))) {
        return false;
    }
    if (!auth.waitRestored()) {
        return false;
    }
    for (const QString& name : accounts) {
        addAccount(name);
    }
    return true;
}

// Repeated calls with one name return the id of the first, so `signInAs` can call this for known
// and new users alike.
qint64 ChatSessionWorld::addAccount(const QString& name) {
    if (!m_accounts.contains(name)) {
        m_accounts.insert(name, auth.addAccount(name, u"secret1"_s));
    }
    return m_accounts.value(name);
}

bool ChatSessionWorld::signInAs(const QString& name, bool waitForRealtime) {
    addAccount(name);
    // Time passes on both sides of the login, so neither earlier reads nor those made by the login
    // are shared with the requests that follow.
    passThrottle();
    const auto reply = auth.await(auth.auth().login(name, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    // A successful reply is not enough: the state must be authenticated and carry this user's
    // uuid, which rules out a session left from someone else.
    if (!reply.isSuccess() || auth.auth().state().status != app::AuthStatus::authenticated ||
        auth.auth().state().accountId() != uuidOf(name)) {
        return false;
    }
    if (!waitForRealtime) {
        return true;
    }
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    const qint64 id = userId(name);
    // Both ends have to agree: the client reports connected and the double has a connection under
    // this user's id. Waiting for the client alone could let a test push a frame before the double
    // can route it. Gives up after 10 s and returns false.
    return auth.advanceUntil(
        [&] {
            return ws.state() == app::WSConnectionState::connected &&
                   !service().realtime().connectionIdsOf(id).isEmpty();
        },
        10s);
}

void ChatSessionWorld::signOut() {
    auth.await(auth.auth().logout());
    passThrottle();
}

qint64 ChatSessionWorld::addChatWith(int type, const QList<QPair<qint64, int>>& members,
                                     const QJsonObject& extra, const QString& createdAt) {
    QJsonArray records;
    for (const auto& [id, role] : members) {
        // Names are copied from the double's user records now, so members must be added before the
        // chat.
        const QJsonObject user = service().store().user(id);
        records.append(QJsonObject{
            {u"user_id"_s, QString::number(id)},
            {u"username"_s, user.value(u"username")},
            {u"nickname"_s, user.value(u"nickname")},
            {u"role"_s, role},
            {u"is_online"_s, false},
            {u"is_muted"_s, false},
        });
    }
    // The number is one more than the chats already in the double: the first chat in an empty
    // store gets "chat-uuid-1" and, unless it is private, the name "Chat 1".
    const qsizetype number = service().store().chats().size() + 1;
    QJsonObject chat{
        {u"type"_s, type},
        {u"uuid"_s, QString(u"chat-uuid-"_s + QString::number(number))},
        {u"members"_s, records},
        {u"created_at"_s, createdAt},
    };
    if (type != 1) {
        chat.insert(u"name"_s, QString(u"Chat "_s + QString::number(number)));
    }
    // Extra fields go in last, so they replace the defaults above, `members` included.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return service().addChat(chat);
}

QList<storage::ChatModel> ChatSessionWorld::storedChats(const QString& accountId) {
    storage::IsarDatabase* database = container().read(app::isarServiceProvider).isarOrNull();
    if (!database) {
        return {};
    }
    // A failed query and a missing database both give an empty list, the same as an account
    // without chats.
    auto rows = database->chatModels().filter().accountIdEqualTo(accountId).findAll();
    if (!rows) {
        return {};
    }
    QList<storage::ChatModel> list = std::move(rows).value();
    // Ids are text, so the order is by character: "10" comes before "9".
    std::sort(list.begin(), list.end(),
              [](const storage::ChatModel& a, const storage::ChatModel& b) { return a.id < b.id; });
    return list;
}

void ChatSessionWorld::runQueued() {
    // Delivers what is already posted, then makes one pass over the event loop for timers and
    // sockets that are ready. It does not wait for work that is still to come.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void ChatSessionWorld::passThrottle() {
    auth.env.clock.advance(1s);
}

// Both method and path must match exactly. With `from` taken from `requestMark()`, requests made
// before the mark are left out.
int ChatSessionWorld::requestsTo(const QByteArray& method, const QString& path, qsizetype from) const {
    const QList<testing::RecordedRequest> all = auth.env.service.requests();
    int count = 0;
    for (qsizetype i = from; i < all.size(); ++i) {
        count += all[i].method == method && all[i].path == path ? 1 : 0;
    }
    return count;
}

QStringList idsOf(const QList<app::ChatItem>& rows) {
    QStringList ids;
    for (const app::ChatItem& row : rows) {
        ids.append(row.id);
    }
    return ids;
}

void storeHistory(ProviderContainer& container, const QString& account, const QString& chatId) {
    storage::IsarDatabase* database = container.read(app::isarServiceProvider).isarOrNull();
    // A failed check marks the test as failed but returns only from this helper; the caller
    // carries on.
    QVERIFY(database);
    storage::MessageModel message;
    message.accountId = account;
    message.chatId = chatId;
    message.id = u"kept-"_s + chatId;
    message.content = u"history"_s;
    // Stamped from the current clock, so the message is as old as the time the test moves on
    // afterwards.
    message.createdAt = Clock::current().now();
    QVERIFY(database->writeTxn([&] { return database->messageModels().put(message); }));
}

// Call this only in a session started with a database, since the pointer is used directly.
qint64 storedMessages(ProviderContainer& container, const QString& account, const QString& chatId) {
    storage::IsarDatabase* database = container.read(app::isarServiceProvider).isarOrNull();
    return database->messageModels().filter().accountIdEqualTo(account).chatIdEqualTo(chatId).count().value();
}
