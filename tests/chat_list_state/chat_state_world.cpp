/*
 * Runs the app's session against a service double, with a real database that tests can read
 * directly. start() must succeed first; accounts are then made on the double and signed in through
 * the app's own login, while chats are written straight into the double's store. Stored rows are
 * read back through the process-wide IsarService, so only one world should live at a time.
 */
#include "tests/chat_list_state/chat_state_world.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

ChatStateWorld::ChatStateWorld() = default;

// The session is shut down while its database is still held; only then is the shared service
// emptied for the next world.
ChatStateWorld::~ChatStateWorld() {
    auth.shutdown();
    storage::IsarService::instance().resetForTesting();
}

bool ChatStateWorld::start() {
    storage::IsarService::instance().resetForTesting();
    if (!auth.start()) {
        return false;
    }
    // The database must be in place before boot(), so that the restored session finds it.
    auto opened = storage::IsarDatabase::open(auth.env.dir.filePath(u"default.isar"_s));
    if (!opened || !storage::IsarService::instance().setIsar(std::move(opened).value())) {
        return false;
    }
    auth.boot();
    return auth.waitRestored();
}

// A known name returns its first id without a second account. The password must match the one in
// signIn().
qint64 ChatStateWorld::addAccount(const QString& name) {
    if (!m_accounts.contains(name)) {
        m_accounts.insert(name, auth.addAccount(name, u"secret1"_s));
    }
    return m_accounts.value(name);
}

bool ChatStateWorld::signIn(const QString& name) {
    addAccount(name);
    passThrottle();
    const auto reply = auth.await(auth.auth().login(name, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    // The account is compared as well, so a session left over from another user does not pass.
    return reply.isSuccess() && auth.auth().state().status == app::AuthStatus::authenticated &&
           auth.auth().state().accountId() == uuidOf(name);
}

void ChatStateWorld::signOut() {
    auth.await(auth.auth().logout());
    passThrottle();
}

// Entries of `extra` go in last and override the defaults set here.
QString ChatStateWorld::addChat(int type, const QList<QPair<qint64, int>>& members,
                                const QJsonObject& extra) {
    QJsonArray records;
    for (const auto& [userId, role] : members) {
        const QJsonObject user = service().store().user(userId);
        records.append(QJsonObject{
            {u"user_id"_s, QString::number(userId)},
            {u"username"_s, user.value(u"username")},
            {u"nickname"_s, user.value(u"nickname")},
            {u"role"_s, role},
            {u"is_online"_s, false},
            {u"is_muted"_s, false},
        });
    }
    QJsonObject chat{
        {u"type"_s, type},
        {u"uuid"_s, QString(u"chat-uuid-"_s + QString::number(service().store().chats().size() + 1))},
        {u"members"_s, records},
        {u"created_at"_s, u"2024-01-01T00:00:00Z"_s},
    };
    if (type != 1) {
        chat.insert(u"name"_s, QString(u"Chat "_s + QString::number(service().store().chats().size() + 1)));
    }
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return QString::number(service().addChat(chat));
}

// A missing database or failed query also gives an empty list; storedChatCount() tells these apart
// with -1.
QList<storage::ChatModel> ChatStateWorld::storedChats(const QString& accountId) {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database) {
        return {};
    }
    auto rows = database->chatModels().filter().accountIdEqualTo(accountId).findAll();
    if (!rows) {
        return {};
    }
    QList<storage::ChatModel> list = std::move(rows).value();
    // Ids are text, so "10" sorts before "9".
    std::sort(list.begin(), list.end(),
              [](const storage::ChatModel& a, const storage::ChatModel& b) { return a.id < b.id; });
    return list;
}

void ChatStateWorld::runQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Paths must match exactly: a request for a chat's members does not count for the chat. `from` is
// an earlier requestMark().
int ChatStateWorld::requestsTo(const QByteArray& method, const QString& path, qsizetype from) const {
    const QList<testing::RecordedRequest> all = auth.env.service.requests();
    int count = 0;
    for (qsizetype i = from; i < all.size(); ++i) {
        count += all[i].method == method && all[i].path == path ? 1 : 0;
    }
    return count;
}

void ChatStateWorld::passThrottle() {
    auth.env.clock.advance(1s);
}

qint64 ChatStateWorld::storedChatCount() {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database) {
        return -1;
    }
    const auto count = database->chatModels().count();
    return count ? count.value() : -1;
}
