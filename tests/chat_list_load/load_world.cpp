/*
 * Runs an app session against a service double for the chat list tests. A test calls start, then
 * signIn, fills the double with addChat and addText, and triggers a load through notifier. The
 * database and the message window cache are process-wide, so both are cleared at start and again
 * at destruction. Time is moved by hand on the fixture's clock, so throttles are passed without
 * real waiting. What the app did is read back from stored rows, recorded requests and received
 * subscribe frames.
 */
#include "tests/chat_list_load/load_world.h"

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "tests/support/fake_message_history.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

// Nothing here puts the pointer back, so a test that needs a working service afterwards needs
// another notifier.
void LoadProbe::loseChatService() {
    _chatService = nullptr;
}

LoadWorld::LoadWorld() = default;

// The session goes down before the database it uses is reset; in the other order, work still in
// the container could reach for storage that is gone.
LoadWorld::~LoadWorld() {
    auth.shutdown();
    storage::IsarService::instance().resetForTesting();
    app::MessageMemoryWindowCache::clear();
}

// Stops at the first step that fails and returns false, so a caller must check the result before
// using the session.
bool LoadWorld::start(bool database) {
    m_database = database;
    storage::IsarService::instance().resetForTesting();
    app::MessageMemoryWindowCache::clear();
    if (!auth.start()) {
        return false;
    }
    if (database) {
        auto opened = storage::IsarDatabase::open(auth.env.dir.filePath(u"default.isar"_s));
        // Ownership of the opened database moves into the singleton, where storedChats and
        // storeChat look it up again.
        if (!opened || !storage::IsarService::instance().setIsar(std::move(opened).value())) {
            return false;
        }
    }
    // Booting comes after the database is in place, so the restored session already finds its
    // storage.
    auth.boot();
    if (!auth.waitRestored()) {
        return false;
    }
    addAccount(u"ann"_s);
    addAccount(u"bob"_s);
    return true;
}

bool LoadWorld::restart() {
    // The override was registered on the old container. Clearing the flag makes notifier()
    // register it again on the new one; references taken earlier must be fetched anew.
    m_overridden = false;
    auth.restart();
    if (!auth.waitRestored()) {
        return false;
    }
    passThrottle();
    return auth.auth().state().status == app::AuthStatus::authenticated;
}

qint64 LoadWorld::addAccount(const QString& name) {
    // Safe to repeat: a known name keeps its first id, and the double gets no second account.
    if (!m_accounts.contains(name)) {
        m_accounts.insert(name, auth.addAccount(name, u"secret1"_s));
    }
    return m_accounts.value(name);
}

bool LoadWorld::signIn(const QString& name) {
    addAccount(name);
    passThrottle();
    const auto reply = auth.await(auth.auth().login(name, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    // A successful reply is not enough: the state must also have switched to this user, which
    // matters when another account was signed in before.
    if (!reply.isSuccess() || auth.auth().state().accountId() != uuidOf(name)) {
        return false;
    }
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    const qint64 id = userId(name);
    // Waits for both ends, because the client may report itself connected before the double lists
    // the connection under this user.
    return auth.advanceUntil(
        [&] {
            return ws.state() == app::WSConnectionState::connected &&
                   !service().realtime().connectionIdsOf(id).isEmpty();
        },
        10s);
}

qint64 LoadWorld::addChat(int type, const QJsonObject& extra) {
    QJsonArray members;
    for (const QString& name : {u"ann"_s, u"bob"_s}) {
        const QJsonObject user = service().store().user(userId(name));
        members.append(QJsonObject{
            {u"user_id"_s, QString::number(userId(name))},
            {u"username"_s, user.value(u"username")},
            {u"nickname"_s, user.value(u"nickname")},
            {u"role"_s, name == u"ann"_s ? 3 : 1},
            {u"is_online"_s, false},
            {u"is_muted"_s, false},
        });
    }
    // Counts from one: the first chat in an empty store gets "chat-uuid-1" and, if it is not of
    // type 1, the name "Chat 1".
    const qsizetype number = service().store().chats().size() + 1;
    QJsonObject chat{
        {u"type"_s, type},
        {u"uuid"_s, QString(u"chat-uuid-"_s + QString::number(number))},
        {u"members"_s, members},
        {u"created_at"_s, u"2023-12-01T00:00:00Z"_s},
    };
    if (type != 1) {
        chat.insert(u"name"_s, QString(u"Chat "_s + QString::number(number)));
    }
    // Runs last, so a key in `extra` replaces the default of the same name, even "members" or
    // "uuid".
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return service().addChat(chat);
}

void LoadWorld::addText(qint64 chatId, const QString& sender, int minute, const QString& text) {
    const QDateTime at = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    // The sequence follows the order of calls, not `minute`: the third text in chat 5 is "msg-5-3"
    // whatever its time.
    const qsizetype seq = service().store().messages(chatId).size() + 1;
    service().addMessage(
        chatId, testing::textMessage(u"msg-"_s + QString::number(chatId) + u"-"_s + QString::number(seq),
                                     userId(sender), text, at));
}

QList<qint64> LoadWorld::addChats(int count) {
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        const qint64 id = addChat(2);
        // Each call starts again at minute 1, so chats from two calls share times and are not
        // ordered by them.
        addText(id, u"ann"_s, i + 1);
        ids.append(id);
    }
    return ids;
}

LoadProbe& LoadWorld::notifier() {
    ProviderContainer& c = container();
    if (!m_overridden) {
        // Done once per container and before the first read below, because the static_cast is
        // unchecked and relies on the provider having built a LoadProbe.
        m_overridden = true;
        c.overrideProvider(
            app::chatListProvider, [](ProviderContainer& inner) -> std::unique_ptr<app::ChatListNotifier> {
                inner.read(app::signedInUuidProvider);
                return std::make_unique<LoadProbe>(inner.read(app::chatServiceProvider),
                                                   inner.read(app::webSocketServiceProvider), inner);
            });
    }
    return static_cast<LoadProbe&>(c.read(app::chatListProvider));
}

void LoadWorld::run(QCoro::Task<void> task) {
    auth.await(std::move(task));
}

void LoadWorld::runQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void LoadWorld::passThrottle() {
    auth.env.clock.advance(1s);
}

void LoadWorld::advance(std::chrono::milliseconds step) {
    auth.env.clock.advance(step);
}

QList<storage::ChatModel> LoadWorld::storedChats(const QString& accountId) const {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    // No database and a failed query both give an empty list, the same as an account without rows.
    if (!database) {
        return {};
    }
    auto rows = database->chatModels().filter().accountIdEqualTo(accountId).findAll();
    if (!rows) {
        return {};
    }
    QList<storage::ChatModel> list = std::move(rows).value();
    // Ids are compared as text, so "10" comes before "2".
    std::sort(list.begin(), list.end(),
              [](const storage::ChatModel& a, const storage::ChatModel& b) { return a.id < b.id; });
    return list;
}

void LoadWorld::storeChat(const QString& accountId, const QString& chatId, const QString& name) {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database) {
        return;
    }
    storage::ChatModel row;
    row.accountId = accountId;
    row.id = chatId;
    row.name = name;
    row.lastMessage = u"stored"_s;
    // This is 2023-12-31 05:20 UTC, earlier than a text from addText at minute 0 or later, so
    // server data counts as newer.
    row.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    (void)database->chatModels().put(row);
}

QStringList LoadWorld::subscribedIds() const {
    QStringList ids;
    for (const auto& frame : auth.env.service.realtime().receivedFrames(u"subscribe"_s)) {
        // Ids are flattened over the frames and repeats are kept, so a chat subscribed twice shows
        // up twice.
        for (const QJsonValue& id : frame.frame.value(u"data").toObject().value(u"chat_ids").toArray()) {
            ids.append(id.toString());
        }
    }
    return ids;
}

int LoadWorld::subscribeFrames() const {
    return int(auth.env.service.realtime().receivedFrames(u"subscribe"_s).size());
}

QList<testing::RecordedRequest> LoadWorld::requestsTo(const QString& path, qsizetype from) const {
    QList<testing::RecordedRequest> found;
    const QList<testing::RecordedRequest> all = auth.env.service.requests();
    // `from` is an index into the whole request log, not into the matches; take it from
    // requestMark() before the action under test.
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].path == path) {
            found.append(all[i]);
        }
    }
    return found;
}

QStringList idsOf(const QList<app::ChatItem>& rows) {
    QStringList ids;
    for (const app::ChatItem& row : rows) {
        ids.append(row.id);
    }
    return ids;
}

QString chatKey(qint64 chatId) {
    return QString::number(chatId);
}
