/*
 * Builds the chats and list rows that the event tests work on, and carries realtime frames to the
 * client in step with the test. A test adds a chat, puts its row in the notifier and pushes a
 * frame inside deliver, which returns once the frame has been handled. Where a test must show that
 * no request was made, it calls settle first.
 */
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

qint64 EventsWorld::addChat(int type, const QJsonObject& extra) {
    return addChatWith(type, {{ann(), 3}, {bob(), 1}}, extra, u"2023-12-01T00:00:00Z"_s);
}

// The tests lean on these fixed values: last seq 7, two unread, and a last message at 2024-01-01
// 08:00 UTC.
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

// Registered last, the probe hears the frame after the earlier handlers. Without a frame the wait
// ends after ten seconds.
bool EventsWorld::deliver(const QString& type, const std::function<void()>& push) {
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    int seen = 0;
    app::HandlerRegistration probe = ws.registerHandler(type, [&seen](const QJsonObject&) { ++seen; });
    push();
    QElapsedTimer timer;
    timer.start();
    while (seen == 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    probe.reset();
    runQueued();
    return seen > 0;
}

// The throttle is passed first so that requests it holds back go out before the ping.
void EventsWorld::settle() {
    runQueued();
    passThrottle();
    (void)auth.await(auth.client().get(u"/ping"_s));
    runQueued();
}

QString apiPath(const QString& path) {
    return u"/api/v1"_s + path;
}
