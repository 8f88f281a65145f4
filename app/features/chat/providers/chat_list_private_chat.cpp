// Opening a private chat with a user from outside the list (contacts, profiles, search).
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QCoro::Task<std::optional<ChatItem>> ChatListNotifier::createPrivateChatFromServer(
    std::optional<QString> avatar, QString userId, QString name) {
    // The peer is known either by numeric id or by uuid; pinned rows first.
    for (const QList<ChatItem>* rows : {&state().pinnedChats, &state().regularChats}) {
        for (const ChatItem& row : *rows) {
            if (row.type == ChatItemType::private_ &&
                (row.targetUserId == userId || row.targetUserUuid == userId)) {
                // Copied out of the published state, so the result does not depend on a list that
                // a later publication replaces.
                const ChatItem found = row;
                co_return found;
            }
        }
    }

    // Guards are taken before the request because any of these objects may be gone when the answer
    // arrives. After the wait the code goes through them and never through this directly.
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    const QPointer<WebSocketService> realtime = _wsService;
    if (!service) {
        co_return std::nullopt;
    }
    NewChatOptions options;
    options.memberIds = QStringList{userId};
    const api::ApiResponse<Chat> reply = co_await service->createChat(ChatType::private_, options);
    // A successful answer without a chat is treated like a refusal, since there would be no id to
    // list or subscribe.
    if (!reply.isSuccess() || !reply.data()) {
        co_return std::nullopt;
    }
    const Chat& chat = *reply.data();
    const QString chatId = chat.uuid;

    // Looked up again by the server's id: the row may have been added during the request, or the
    // server may answer with a chat already listed. Without this the same chat could appear twice.
    std::optional<ChatItem> listed = self ? self->_findChatById(chatId) : std::nullopt;
    ChatItem result;
    if (listed) {
        result = *listed;
    } else {
        result.id = chatId;
        result.name = name;
        result.avatar = avatar;
        result.type = ChatItemType::private_;
        result.createdAt = chat.createdAt;
        // A hyphen marks a uuid. "4821" is stored as the numeric id and "ab12-cd34" as the uuid,
        // which lets the search at the top find this row the next time.
        if (userId.contains(u'-')) {
            result.targetUserUuid = userId;
        } else {
            result.targetUserId = userId;
        }
        // With the notifier gone or disposed nothing is published, but the caller still gets the
        // row and can open the chat.
        if (self && !self->_disposed) {
            QList<ChatItem> regular = self->state().regularChats;
            regular.prepend(result);
            self->publish(self->state().copyWith({.regularChats = regular}));
        }
    }
    if (realtime) {
        realtime->subscribeChats(QStringList{chatId});
    }
    co_return result;
}

}  // namespace zuvaro::app
