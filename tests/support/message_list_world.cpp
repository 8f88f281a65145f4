/*
 * Builds a signed-in chat client over the service double and gives tests handles on it. start()
 * has to succeed first: it sets up the double's users and chat, the local database and the
 * provider container, and the other methods reach the client through that container. Waiting comes
 * in two kinds: advanceUntil() moves the virtual clock, while settle(), await() and drain() run
 * real events with it standing still.
 */
#include "tests/support/message_list_world.h"
#include "tests/support/message_store_flush.h"
#include "tests/support/signed_in_client.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/preferences.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_store.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header are what let tests link to these.
const QString kListPath = u"/api/v1/message/list"_s;
const QString kSyncPath = u"/api/v1/message/sync"_s;
const QString kReadPath = u"/api/v1/message/read"_s;

MessageListWorld::MessageListWorld() = default;

MessageListWorld::~MessageListWorld() {
    // The container goes first, while the service, clock and folder in `env` still exist. The
    // static cache is cleared after it, so nothing the client does while ending stays behind for
    // the next test.
    container.reset();
    app::MessageMemoryWindowCache::clear();
}

bool MessageListWorld::start() {
    // The cache is shared by the whole process, so windows left by an earlier world would
    // otherwise show up here.
    app::MessageMemoryWindowCache::clear();
    if (!env.start())
        return false;
    // Message times on the double follow the virtual clock. The lambda holds `this`, so the world
    // must stay at its address.
    testing::setMessageClock(env.service, [this] { return env.clock.now().toUtcDateTime(); });
    auto opened = storage::IsarDatabase::open(env.dir.filePath(u"default.isar"_s));
    if (!opened)
        return false;
    for (const qint64 id : {kMe, kPeer, kOther}) {
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, QString::number(id)},
                                        {u"username"_s, QString(u"user"_s + QString::number(id))},
                                        {u"nickname"_s, QString(u"User "_s + QString::number(id))},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
    }
    chatId = addChat();
    chatNumber = chatId.toLongLong();

    container = testing::clientContainer(env.service, env.dir.filePath(u"client.ini"_s));
    // The container takes the database, as the app's start-up hands it over.
    if (!container->read(app::isarServiceProvider).setIsar(std::move(opened).value()))
        return false;
    // Sign-in waits until the auth service has left its initial state, so that its own start-up
    // does not run across the token login.
    app::AuthService& auth = container->read(app::authServiceProvider);
    if (!settle([&auth] { return auth.state().status != app::AuthStatus::initial; }))
        return false;
    api::EndpointManager& manager = container->read(app::endpointManagerProvider);
    if (!settle([&manager] { return manager.isInitialized(); }))
        return false;
    if (!signIn(kMe))
        return false;
    // Requests made by start-up and sign-in are dropped, so requestCount() starts from zero for
    // the test.
    env.service.clearRequests();
    return true;
}

bool MessageListWorld::signIn(qint64 userId) {
    app::AuthService& auth = container->read(app::authServiceProvider);
    const bool ok = await(auth.loginWithToken(env.service.issueToken(userId)));
    // A login that reports success is not enough: the account must also be the one asked for,
    // compared as text such as "30001". meUuid stays kMe's whoever signs in.
    return ok && auth.state().accountId() == QString::number(userId);
}

// All three users are members, kOther included. The double's numeric id is returned as text, the
// form the providers take.
QString MessageListWorld::addChat() {
    return QString::number(env.service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(kMe)}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, QString::number(kPeer)}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, QString::number(kOther)}, {u"role"_s, 1}}}},
    }));
}

app::MessageListNotifier& MessageListWorld::notifier(const QString& chat) {
    return container->read(app::messageListProvider(chat.isEmpty() ? chatId : chat));
}

Subscription<app::MessageListNotifier> MessageListWorld::watch(const QString& chat) {
    return container->watch(app::messageListProvider(chat.isEmpty() ? chatId : chat));
}

// `seed` is taken by value so the default senders can be filled in without changing the caller's
// copy. `chat` must be numeric text, as toLongLong() gives 0 for anything else.
QList<qint64> MessageListWorld::seed(testing::HistorySeed seed, const QString& chat) {
    if (seed.senders.isEmpty())
        seed.senders = {kPeer, kMe};
    const qint64 number = chat.isEmpty() ? chatNumber : chat.toLongLong();
    return testing::seedMessageHistory(env.service.store(), number, seed);
}

QList<app::MessageItem> MessageListWorld::storedRows(const QString& accountId, const QString& chat) {
    QList<app::MessageItem> rows;
    // The query below goes straight to the database, so the message store is flushed before it.
    testing::flushMessageStore(*container);
    // A missing database and a failed query both give an empty list, the same as a chat without
    // rows.
    storage::IsarDatabase* database = container->read(app::isarServiceProvider).isarOrNull();
    if (!database)
        return rows;
    // Several accounts can share this database, so rows are matched on account and chat together.
    // After signIn(kOther) the account has to be passed, since the default remains meUuid.
    auto found = database->messageModels()
                     .filter()
                     .accountIdEqualTo(accountId.isEmpty() ? meUuid : accountId)
                     .chatIdEqualTo(chat.isEmpty() ? chatId : chat)
                     .sortByCreatedAtDesc()
                     .findAll();
    if (!found)
        return rows;
    for (const storage::MessageModel& row : found.value())
        rows.append(app::MessageItem::fromMessageModel(row));
    return rows;
}

void MessageListWorld::storeRows(const QList<app::MessageItem>& items, const QString& accountId) {
    app::MessageListNotifier::persistMessageItemsToIsarCache(container->read(app::messageStoreProvider),
                                                             items, accountId.isEmpty() ? meUuid : accountId);
}

int MessageListWorld::requestCount(const QString& apiPath) const {
    return int(env.service.requestsTo(apiPath).size());
}

QList<testing::RecordedRequest> MessageListWorld::requests(const QString& apiPath) const {
    return env.service.requestsTo(apiPath);
}

bool MessageListWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                    std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}

// Work that waits on the virtual clock does not come due here; such a wait runs until timeoutMs
// and needs advanceUntil() instead.
bool MessageListWorld::settle(const std::function<bool()>& done, int timeoutMs) {
    return zuvaro::testing::waitUntil(done, timeoutMs);
}

namespace {
// Both parameters are by value, so the coroutine's frame keeps the task and the shared flag alive
// after begin() returns. The flag is set only when the task ends normally; one that throws leaves
// it false.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::shared_ptr<VoidPending> pending) {
    co_await std::move(task);
    pending->finished = true;
}
}  // namespace

std::shared_ptr<VoidPending> begin(QCoro::Task<void>&& task) {
    auto pending = std::make_shared<VoidPending>();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. One that never suspends is already finished when begin() returns.
    runToEnd(std::move(task), pending);
    return pending;
}

// Chosen over the template for void tasks, whose result could not be held in a value or defaulted
// with T().
bool MessageListWorld::await(QCoro::Task<void>&& task) {
    return startTask(std::move(task), 20000);
}

void MessageListWorld::drain(int ms) {
    QElapsedTimer timer;
    timer.start();
    // There is no early exit: the full time has to pass before a test may conclude that nothing
    // arrived. processEvents() returns when no events are pending, so the loop keeps polling;
    // drain(100) polls for at least 100 ms.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Preferences& MessageListWorld::preferences() {
    return container->read(app::preferencesProvider);
}

// Name and text are derived from the ids: id "7" from sender "30002" gives "User 30002", the
// nickname start() registers, and "text 7". `outgoing` is not checked against `senderId`, so the
// caller must keep the two in agreement.
app::MessageItem itemFor(const QString& chatId, const QString& id, qint64 seq, const QString& senderId,
                         bool outgoing, Timestamp createdAt) {
    app::MessageItem item;
    item.id = id;
    item.chatId = chatId;
    item.senderId = senderId;
    item.senderName = u"User "_s + senderId;
    item.content = u"text "_s + id;
    item.isOutgoing = outgoing;
    item.status = app::MessageStatus::sent;
    item.createdAt = createdAt;
    item.seq = seq;
    return item;
}

// Order and duplicates are kept, so comparing with an expected list also catches a message listed
// twice.
QStringList idsOf(const QList<app::MessageItem>& items) {
    QStringList ids;
    for (const app::MessageItem& item : items)
        ids.append(item.id);
    return ids;
}
