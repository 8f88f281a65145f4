#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

namespace zuvaro::testing {

class FakeService;

// How GET /api/v1/chat/list answers beyond what the store holds (fake_chat_routes.cpp).
struct ChatListServing {
    // Page requests are answered with "next_cursor" too, so a client goes on by cursor.
    bool cursorFromFirstPage = false;
    // From this page on (1 for the first; cursor pages count alike) the list answers code 500
    // "chat list unavailable"; 0: never.
    int failFromPage = 0;
    // Keys laid over the row of a chat for every viewer ("is_pinned", "pending_request", ...).
    QHash<qint64, QJsonObject> rowExtras;
    // Rows sent as given after the caller's own chats (repeated or empty "chat_id").
    QList<QJsonObject> extraRows;
    // A burn-after-reading last message goes out as "last_msg_burn_after_read" without its
    // text; false: as a service that gives the text as it is.
    bool marksBurnAfterRead = true;
};

ChatListServing& chatListServing(FakeService& service);

}  // namespace zuvaro::testing
