/*
 * Builds a test world of two signed-in clients, Alice and Bob, sharing one private chat on a
 * service double. Each client has its own provider container, preferences file and database file,
 * while only Alice's message queue is started and bound. A successful start() has to come first:
 * it seeds the users and the chat, sets the databases, signs both clients in and then binds the
 * queue. Tests drive the world through the virtual clock or real I/O, and read results from the
 * live lists or the stored rows. Restarting Alice replaces her container but reuses her files, so
 * whatever was persisted is found again.
 */
#include "tests/support/message_live_world.h"
#include "tests/support/message_store_flush.h"

#include "app/core/services/api_providers.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"

#include "app/bootstrap/offline_queue_binding.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "engine/method_channel.h"
#include "tests/support/fake_routes.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/wait_until.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

QCoro::Task<QStringList> ScriptedConnectivity::checkConnectivity() {
    const QStringList results = m_results;
    co_return results;
}

// The new state is stored before the signal goes out, so a slot that calls checkConnectivity()
// already gets it. The signal is emitted even when the state did not change.
void ScriptedConnectivity::setOnline(bool online) {
    m_results = QStringList{online ? u"wifi"_s : u"none"_s};
    Q_EMIT connectivityChanged(m_results);
}

app::ChatService& LiveClient::chat() {
    return container->read(app::chatServiceProvider);
}

LiveWorld::LiveWorld() = default;

// The clients go first, while the connectivity monitor that Alice's queue was given still exists.
// The channel handler and the memory window are reached without any client, so they are cleared by
// hand to leave nothing for the next world.
LiveWorld::~LiveWorld() {
    m_clients.clear();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    app::MessageMemoryWindowCache::clear();
}

// Needs a client in the list: before start() has installed Alice there is no front element to read
// from.
app::OfflineMessageQueue& LiveWorld::queue() {
    return alice().container->read(app::offlineMessageQueueProvider);
}

// The file name is fixed, so a restart opens the same database. It is handed to the container
// before the queue is initialized, and the scripted network is in place by then too. waitFor()
// runs an event loop until the initialization ends.
bool LiveWorld::startAliceInstallation() {
    auto opened = storage::IsarDatabase::open(env.dir.filePath(u"default.isar"_s));
    if (!opened || !alice().container->read(app::isarServiceProvider).setIsar(std::move(opened).value()))
        return false;
    app::OfflineMessageQueue& offline = queue();
    offline.setConnectivityMonitor(&m_connectivity);
    QCoro::waitFor(offline.initialize());
    return true;
}

bool LiveWorld::start() {
    if (!env.start())
        return false;
    // The callback reads the virtual clock at each call, so message times follow the clock as a
    // test advances it.
    testing::setMessageClock(env.service, [this] { return env.clock.now().toUtcDateTime(); });
    // This channel answers wifi whatever setOnline() says: a scripted outage reaches Alice's queue
    // through its monitor and not through here. The lambda captures nothing, so its coroutine does
    // not depend on the lambda staying alive.
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    const qint64 aliceId = 20001;
    const qint64 bobId = 20002;
    // The uuid is the id as text, 20001 giving "20001". install() derives LiveClient::uuid the
    // same way, and the two must agree for the queue's account and the stored rows to match.
    for (const auto& [id, name] : {std::pair{aliceId, u"alice"_s}, std::pair{bobId, u"bob"_s}}) {
        env.service.addUser(QJsonObject{{u"id"_s, id},
                                        {u"uuid"_s, QString::number(id)},
                                        {u"username"_s, name},
                                        {u"nickname"_s, QString(u"Nick "_s + name)},
                                        {u"status"_s, 1},
                                        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                            u"pw"_s);
    }
    // The chat must exist before anyone signs in, because signIn() watches the message list under
    // this id.
    m_chatId = QString::number(env.service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(aliceId)}, {u"role"_s, 1}},
                                  QJsonObject{{u"user_id"_s, QString::number(bobId)}, {u"role"_s, 1}}}},
    }));

    m_connectivity.setOnline(true);
    // The order matters: alice() is the front of the list and bob() the back.
    m_clients.push_back(install(aliceId, u"alice"_s, 1));
    m_clients.push_back(install(bobId, u"bob"_s, 2));
    if (!m_clients.front() || !m_clients.back() || !startAliceInstallation())
        return false;
    // Bob runs another installation of the client: a database of his own.
    auto bobDatabase = storage::IsarDatabase::open(env.dir.filePath(u"bob.isar"_s));
    if (!bobDatabase ||
        !m_clients.back()->container->read(app::isarServiceProvider).setIsar(std::move(bobDatabase).value()))
        return false;
    // Both databases are set by now, ahead of the message lists that sign-in creates.
    for (auto& client : m_clients) {
        if (!signIn(*client))
            return false;
    }
    app::OfflineMessageQueue& offline = queue();
    offline.setAccountId(alice().uuid);
    app::bindOfflineMessageQueue(*alice().container);
    // Drops the requests recorded during the setup, so a test sees only those it causes itself.
    env.service.clearRequests();
    return true;
}

// The client comes back with its container but not signed in, and its list is still empty. The
// same index gives the same preferences file, index 1 being client1.ini, which is how a restarted
// Alice finds her settings.
std::unique_ptr<LiveClient> LiveWorld::install(qint64 userId, const QString& username, int index) {
    auto client = std::make_unique<LiveClient>();
    client->userId = userId;
    client->uuid = QString::number(userId);
    client->username = username;
    client->preferencesFile = env.dir.filePath(u"client%1.ini"_s.arg(index));
    client->container = testing::clientContainer(env.service, client->preferencesFile);
    return client;
}

bool LiveWorld::signIn(LiveClient& client) {
    ProviderContainer& container = *client.container;
    // The chat's list is watched from the sign-in on, before the realtime connection opens.
    return testing::signInClient(env, container, client.userId, client.username,
                                 [&] { client.list = container.watch(app::messageListProvider(m_chatId)); });
}

// References to the old Alice, her container, list or queue dangle after this call, while Bob's
// client is not touched. The new client goes in at the front again, so alice() keeps its meaning.
// On failure the half-built client stays there.
bool LiveWorld::restartAlice() {
    LiveClient& old = alice();
    // Copied out because the old client is destroyed before the new one is installed.
    const qint64 userId = old.userId;
    // The subscription is released before the container it came from, and the container goes
    // before the same database file is opened again.
    old.list = {};
    old.container.reset();
    app::MessageMemoryWindowCache::clear();
    m_clients.pop_front();
    m_clients.push_front(install(userId, u"alice"_s, 1));
    // The database opens again and the new queue reads its store, as a new process would.
    if (!m_clients.front() || !startAliceInstallation() || !signIn(alice()))
        return false;
    // The queue belongs to the new container, so the account and the binding that start() gave the
    // old one have to be set again.
    queue().setAccountId(alice().uuid);
    app::bindOfflineMessageQueue(*alice().container);
    return true;
}

bool LiveWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                             std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}

bool LiveWorld::settle(const std::function<bool()>& done, int timeoutMs) {
    return testing::waitUntil(done, timeoutMs);
}

// JSON that cannot be parsed gives a warning and a default-constructed message, so a test with a
// bad fixture goes on with empty fields instead of stopping here.
app::Message LiveWorld::message(const QJsonObject& json) {
    QString error;
    const std::optional<app::Message> parsed = app::Message::fromJson(json, &error);
    if (!parsed)
        qWarning("unreadable message: %s", qPrintable(error));
    return parsed.value_or(app::Message());
}

// Apart from the null preferences, the services come from this client's container, so a list built
// by hand works on the same store, queue and connection as the one the provider made.
app::MessageListServices LiveClient::listServices() {
    return app::MessageListServices{
        .chatService = chat(),
        .webSocketService = container->read(app::webSocketServiceProvider),
        .apiClient = container->read(app::apiClientProvider),
        .store = container->read(app::messageStoreProvider),
        .offlineQueue = container->read(app::offlineMessageQueueProvider),
        .mediaCache = container->read(app::chatMediaCacheProvider),
        .walletRefresh = container->read(app::walletBubbleRefreshNotifierProvider),
        .preferences = nullptr,
    };
}

// Flushing first lets writes the lists have queued reach the database before it is queried. An
// empty result can mean no rows, no open database or a failed query.
QList<app::MessageItem> LiveWorld::storedRows(LiveClient& client) {
    QList<app::MessageItem> rows;
    testing::flushMessageStore(*client.container);
    storage::IsarDatabase* database = client.container->read(app::isarServiceProvider).isarOrNull();
    if (!database)
        return rows;
    // The account filter keeps to rows saved for this user: for Alice it is "20001", together with
    // the id of the world's chat.
    const auto found = database->messageModels()
                           .filter()
                           .accountIdEqualTo(client.uuid)
                           .chatIdEqualTo(m_chatId)
                           .sortByCreatedAtDesc()
                           .findAll();
    if (!found)
        return rows;
    for (const storage::MessageModel& row : found.value())
        rows.append(app::MessageItem::fromMessageModel(row));
    return rows;
}

#include "moc_message_live_world.cpp"
