#include "tests/chat_list_events/events_world.h"

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/message_memory_window_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

EventsWorld::EventsWorld() = default;

EventsWorld::~EventsWorld() {
    auth.shutdown();
    storage::IsarService::instance().resetForTesting();
    app::MessageMemoryWindowCache::clear();
}

bool EventsWorld::start() {
    storage::IsarService::instance().resetForTesting();
    app::MessageMemoryWindowCache::clear();
    if (!auth.start()) {
        return false;
    }
    auto opened = storage::IsarDatabase::open(auth.env.dir.filePath(u"default.isar"_s));
    if (!opened || !storage::IsarService::instance().setIsar(std::move(opened).value())) {
        return false;
    }
    auth.boot();
    if (!auth.waitRestored()) {
        return false;
    }
    addAccount(u"ann"_s);
    addAccount(u"bob"_s);
    return true;
}

qint64 EventsWorld::addAccount(const QString& name) {
    if (!m_accounts.contains(name)) {
        m_accounts.insert(name, auth.addAccount(name, u"secret1"_s));
    }
    return m_accounts.value(name);
}

bool EventsWorld::signIn(const QString& name) {
    addAccount(name);
    passThrottle();
    const auto reply = auth.await(auth.auth().login(name, u"secret1"_s, u"device-1"_s, u"host-1"_s));
    passThrottle();
    if (!reply.isSuccess() || auth.auth().state().accountId() != uuidOf(name)) {
        return false;
    }
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    const qint64 id = userId(name);
    return auth.advanceUntil(
        [&] {
            return ws.state() == app::WSConnectionState::connected &&
                   !service().realtime().connectionIdsOf(id).isEmpty();
        },
        10s);
}

qint64 EventsWorld::addChat(int type, const QJsonObject& extra) {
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
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        chat.insert(it.key(), it.value());
    }
    return service().addChat(chat);
}

app::ChatItem EventsWorld::row(qint64 chatId, app::ChatItemType type) const {
    app::ChatItem item;
    item.id = QString::number(chatId);
    item.type = type;
    item.name = type == app::ChatItemType::private_ ? u"bob"_s : u"Chat "_s + item.id;
    item.avatar = u"http://media.example/old.png"_s;
    item.lastMessage = u"last words"_s;
    item.lastMessageType = app::MessageContentType::text;
    item.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000);
    item.lastMessageSeq = 7;
    item.lastMessageSender = u"bob"_s;
    item.unreadCount = 2;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    if (type == app::ChatItemType::private_) {
        item.targetUserId = QString::number(userId(u"bob"_s));
        item.targetUserUuid = uuidOf(u"bob"_s);
    }
    return item;
}

EventsProbe& EventsWorld::notifier() {
    ProviderContainer& c = container();
    if (!m_overridden) {
        m_overridden = true;
        c.overrideProvider(
            app::chatListProvider, [](ProviderContainer& inner) -> std::unique_ptr<app::ChatListNotifier> {
                inner.read(app::signedInUuidProvider);
                return std::make_unique<EventsProbe>(inner.read(app::chatServiceProvider),
                                                     inner.read(app::webSocketServiceProvider), inner);
            });
    }
    return static_cast<EventsProbe&>(c.read(app::chatListProvider));
}

bool EventsWorld::deliver(const QString& type, const std::function<void()>& push) {
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    int seen = 0;
    const QString id = ws.registerHandler(type, [&seen](const QJsonObject&) { ++seen; });
    push();
    QElapsedTimer timer;
    timer.start();
    while (seen == 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ws.unregisterHandler(id);
    runQueued();
    return seen > 0;
}

void EventsWorld::runQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void EventsWorld::settle() {
    runQueued();
    passThrottle();
    (void)auth.await(auth.client().get(u"/ping"_s));
    runQueued();
}

void EventsWorld::passThrottle() {
    auth.env.clock.advance(1s);
}

QList<storage::ChatModel> EventsWorld::storedChats() const {
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database) {
        return {};
    }
    auto rows = database->chatModels().filter().accountIdEqualTo(uuidOf(u"ann"_s)).findAll();
    if (!rows) {
        return {};
    }
    QList<storage::ChatModel> list = std::move(rows).value();
    std::sort(list.begin(), list.end(),
              [](const storage::ChatModel& a, const storage::ChatModel& b) { return a.id < b.id; });
    return list;
}

int EventsWorld::requestsTo(const QByteArray& method, const QString& path, qsizetype from) const {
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

QString apiPath(const QString& path) {
    return u"/api/v1"_s + path;
}
