// The user's operations on chats: create, join, leave, hide and delete; pin, mute and mark
// unread with the old row put back on refusal; mark read; the preview of an own message; and
// renaming private rows. Failures come back as values, never as exceptions.
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/message_anonymous_sends.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Wraps the server's message together with the three fallback texts, so that the operations below
// build their error texts in one way.
QString refusalText(const std::optional<QString>& message, const QString& en, const QString& zhCN,
                    const QString& zhTW) {
    return localizeServerMessage(
        message, ServerMessageFallbacks{.fallbackEn = en, .fallbackZhCN = zhCN, .fallbackZhTW = zhTW});
}

// Gives -1 when the chat is not in the list. deleteChat relies on that to tell which of the two
// lists a row came from.
qsizetype indexOf(const QList<ChatItem>& rows, const QString& chatId) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == chatId)
            return i;
    }
    return -1;
}

// The channel case leaves the switch and shares the final return, which also covers a value
// outside the enumerators.
ChatItemType itemTypeOf(ChatType type) {
    switch (type) {
        case ChatType::private_:
            return ChatItemType::private_;
        case ChatType::group:
            return ChatItemType::group;
        case ChatType::channel:
            break;
    }
    return ChatItemType::channel;
}

}  // namespace

// ---- create ----------------------------------------------------------------------------------

QCoro::Task<ChatListNotifier::CreateChatResult> ChatListNotifier::createGroupFromServer(
    QString name, QStringList memberIds, std::optional<QString> avatar, bool isPublic) {
    // No description is passed: createGroupOrChannel does not use one for a group.
    CreateChatResult result =
        co_await createGroupOrChannel(ChatItemType::group, name, memberIds, std::nullopt, avatar, isPublic);
    co_return result;
}

QCoro::Task<ChatListNotifier::CreateChatResult> ChatListNotifier::createChannelFromServer(
    QString name, std::optional<QString> description, std::optional<QString> avatar, bool isPublic) {
    // The creator is the channel's one known member.
    const QStringList members{u"me"_s};
    CreateChatResult result =
        co_await createGroupOrChannel(ChatItemType::channel, name, members, description, avatar, isPublic);
    co_return result;
}

// Shared path of both create methods. It sends the request, lists the new chat at the head of the
// regular rows unless it is already there, and subscribes to its realtime events. The caller gets
// either a chat or an error, or neither when the server reports success without data.
QCoro::Task<ChatListNotifier::CreateChatResult> ChatListNotifier::createGroupOrChannel(
    ChatItemType type, QString name, QStringList memberIds, std::optional<QString> description,
    std::optional<QString> avatar, bool isPublic) {
    const bool group = type == ChatItemType::group;
    // Guarded pointers, because the notifier and both services may be destroyed while the request
    // is under way. They are copied before the await so that no member is read through a dead
    // this.
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    const QPointer<WebSocketService> realtime = _wsService;
    CreateChatResult result;
    if (!service) {
        result.error = group ? refusalText(std::nullopt, u"Failed to create group"_s, u"创建群组失败"_s,
                                           u"建立群組失敗"_s)
                             : refusalText(std::nullopt, u"Failed to create channel"_s, u"创建频道失败"_s,
                                           u"建立頻道失敗"_s);
        co_return result;
    }
    NewChatOptions options;
    options.name = name;
    // The request carries members for a group and a description for a channel. The placeholder
    // member of a channel stays on this side and goes only into the local row.
    if (group)
        options.memberIds = memberIds;
    else
        options.description = description;
    options.avatar = avatar;
    options.isPublic = isPublic;
    const api::ApiResponse<Chat> reply =
        co_await service->createChat(group ? ChatType::group : ChatType::channel, options);
    if (!reply.isSuccess()) {
        result.error = group ? refusalText(reply.message(), u"Failed to create group"_s, u"创建群组失败"_s,
                                           u"建立群組失敗"_s)
                             : refusalText(reply.message(), u"Failed to create channel"_s, u"创建频道失败"_s,
                                           u"建立頻道失敗"_s);
        co_return result;
    }
    if (!reply.data())
        co_return result;
    // Refers into reply, which lives in the coroutine frame until the end, so the reference stays
    // valid.
    const Chat& chat = *reply.data();
    const QString chatId = chat.uuid;
    // The chat may have entered the list while the reply was awaited. That row is then returned as
    // it is, and no duplicate is added.
    const std::optional<ChatItem> listed = self ? self->_findChatById(chatId) : std::nullopt;
    if (listed) {
        result.chat = listed;
    } else {
        ChatItem row;
        row.id = chatId;
        // An absent or empty name in the reply falls back to the name that was requested.
        row.name = chat.name && !chat.name->isEmpty() ? *chat.name : name;
        row.avatar = chat.avatar;
        row.username = chat.username;
        row.type = type;
        row.lastMessage = group ? pickText(u"Group created"_s, u"群组已创建"_s, u"群組已建立"_s)
                                : pickText(u"Channel created"_s, u"频道已创建"_s, u"頻道已建立"_s);
        row.lastMessageTime = Clock::current().now();
        row.memberIds = memberIds;
        if (!group)
            row.description = description;
        row.createdAt = chat.createdAt;
        // Without a live notifier there is no list to publish to, but the chat exists on the
        // server, so the row is still returned to the caller.
        if (self && !self->_disposed) {
            QList<ChatItem> regular = self->state().regularChats;
            regular.prepend(row);
            self->publish(self->state().copyWith({.regularChats = regular}));
        }
        result.chat = row;
    }
    if (realtime)
        realtime->subscribeChats(QStringList{chatId});
    co_return result;
}

// ---- join, leave, hide, delete -------------------------------------------------------------

QCoro::Task<ChatListNotifier::JoinChatResult> ChatListNotifier::joinChatFromServer(QString chatId) {
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    JoinChatResult result;
    if (!service)
        co_return result;
    const api::ApiResponse<QJsonValue> reply = co_await service->joinChat(chatId);
    // The list can no longer be changed once the notifier is gone, so the result goes back as it
    // was first built, whatever the server answered.
    if (!self || self->_disposed)
        co_return result;
    if (!reply.isSuccess()) {
        result.error =
            refusalText(reply.message(), u"Failed to join chat"_s, u"加入聊天失败"_s, u"加入聊天失敗"_s);
        co_return result;
    }
    // A reply whose data is missing or not an object becomes an empty object, so requires_approval
    // reads as false and no message is set.
    const QJsonObject data =
        reply.data() && reply.data()->isObject() ? reply.data()->toObject() : QJsonObject();
    result.success = true;
    result.requiresApproval = data.value(u"requires_approval"_s).toBool(false);
    const QJsonValue message = data.value(u"message"_s);
    // serverMessage keeps the server's raw text, while message holds the localized form and is set
    // only for a non-empty text.
    if (message.isString())
        result.serverMessage = message.toString();
    if (message.isString() && !message.toString().isEmpty())
        result.message = localizeServerMessage(message.toString());
    // With requires_approval true, success is reported as well, but the user is not a member yet:
    // no row is added and no refresh is started.
    if (result.requiresApproval)
        co_return result;

    const api::ApiResponse<Chat> detail = co_await service->getChat(chatId);
    // Membership in the list is tested again after the second await, because the chat may have
    // appeared meanwhile. If the details could not be fetched, the row is left to the refresh
    // below.
    if (self && !self->_disposed && detail.isSuccess() && detail.data() && !self->_findChatById(chatId)) {
        const Chat& chat = *detail.data();
        ChatItem row;
        row.id = chat.id;
        row.name =
            chat.name && !chat.name->isEmpty() ? *chat.name : pickText(u"Unknown"_s, u"未知"_s, u"未知"_s);
        row.avatar = chat.avatar;
        row.username = chat.username;
        row.type = itemTypeOf(chat.type);
        row.lastMessageTime = Clock::current().now();
        row.createdAt = chat.createdAt;
        QList<ChatItem> regular = self->state().regularChats;
        regular.prepend(row);
        self->publish(self->state().copyWith({.regularChats = regular}));
    }
    // Not awaited: the caller gets the result without waiting for the whole list to reload.
    if (self && !self->_disposed)
        fireAndForget(self->refresh());
    co_return result;
}

// The row is removed only after the server has agreed, so a refusal needs no rollback. Stored
// messages are not touched here.
QCoro::Task<ChatListNotifier::LeaveChatResult> ChatListNotifier::leaveChatFromServer(QString chatId) {
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    LeaveChatResult result;
    if (!service)
        co_return result;
    const api::ApiResponse<QJsonValue> reply = co_await service->leaveChat(chatId);
    if (!self || self->_disposed)
        co_return result;
    if (!reply.isSuccess()) {
        result.error =
            refusalText(reply.message(), u"Failed to leave chat"_s, u"退出聊天失败"_s, u"退出聊天失敗"_s);
        co_return result;
    }
    // The chat is taken out of both lists, which saves finding out where it is; a list without it
    // comes through unchanged. The lists are read after the await, so changes made meanwhile are
    // kept.
    self->publish(
        self->state().copyWith({.pinnedChats = chatRowsWithout(self->state().pinnedChats, chatId),
                                .regularChats = chatRowsWithout(self->state().regularChats, chatId)}));
    result.success = true;
    co_return result;
}

// Makes the same server call as deleteChat, but waits for the answer before removing the row and
// keeps the local history. A missing service, a refusal and a notifier gone meanwhile all give
// false, without an error text.
QCoro::Task<bool> ChatListNotifier::hideChatFromServer(QString chatId) {
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    if (!service)
        co_return false;
    const api::ApiResponse<QJsonValue> reply = co_await service->hideChat(chatId);
    if (!self || self->_disposed || !reply.isSuccess())
        co_return false;
    self->publish(
        self->state().copyWith({.pinnedChats = chatRowsWithout(self->state().pinnedChats, chatId),
                                .regularChats = chatRowsWithout(self->state().regularChats, chatId)}));
    co_return true;
}

// Removes the row at once and asks the server afterwards. On success the local history is deleted;
// on refusal the row goes back and the outcome carries an error text.
QCoro::Task<ChatListNotifier::DeleteChatOutcome> ChatListNotifier::deleteChat(QString chatId) {
    DeleteChatOutcome outcome;
    if (_disposed)
        co_return outcome;
    _clearTypingForChat(chatId);
    // Where the row was, so that a refusal puts it back in its place.
    const qsizetype pinnedIndex = indexOf(state().pinnedChats, chatId);
    const qsizetype regularIndex = indexOf(state().regularChats, chatId);
    // A copy, taken before the lists are published without the row, since a refusal needs it after
    // the await.
    const std::optional<ChatItem> removed = _findChatById(chatId);
    publish(state().copyWith({.pinnedChats = chatRowsWithout(state().pinnedChats, chatId),
                              .regularChats = chatRowsWithout(state().regularChats, chatId)}));
    // Without a current user there is no account to hide the chat for, so removing the row from
    // the state completes the operation and no request is made.
    if (!_getCurrentUserId()) {
        outcome.done = true;
        co_return outcome;
    }
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    // Starts as a failure, so a missing service and a call that throws both end in the refusal
    // path below and put the row back.
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        if (service)
            reply = co_await service->hideChat(chatId);
    } catch (...) {
        debugPrint(u"[ChatProvider] 通知后端隐藏聊天失败: unexpected error"_s);
    }
    if (reply.isSuccess()) {
        // Only now is the chat gone for this account: its local history goes with it.
        if (self)
            self->deleteStoredChat(chatId);
        outcome.done = true;
        co_return outcome;
    }
    debugPrint(QString(u"[ChatProvider] 通知后端隐藏聊天失败: "_s + reply.message()));
    outcome.error =
        refusalText(reply.message(), u"Failed to delete chat"_s, u"删除会话失败"_s, u"刪除會話失敗"_s);
    // Nothing is restored if the chat was not listed in the first place, or if something else,
    // such as a refresh, has listed it again during the await. A second insert would show it
    // twice.
    if (self && !self->_disposed && removed && !self->_findChatById(chatId)) {
        QList<ChatItem> pinned = self->state().pinnedChats;
        QList<ChatItem> regular = self->state().regularChats;
        // The old index is capped at the present size, because the list may have shrunk. A row
        // from index 3 whose list now has 2 rows goes to min(3, 2) = 2, the end.
        if (pinnedIndex >= 0)
            pinned.insert(std::min(pinnedIndex, pinned.size()), *removed);
        else
            regular.insert(std::min(regularIndex < 0 ? 0 : regularIndex, regular.size()), *removed);
        self->publish(self->state().copyWith({.pinnedChats = pinned, .regularChats = regular}));
    }
    co_return outcome;
}

// Deletes the chat's messages and then its chat row, both limited to the current account so that
// another account's copy on this device stays. Failures are only logged, so deleteChat reports the
// chat as done even when the local part did not succeed.
void ChatListNotifier::deleteStoredChat(const QString& chatId) {
    const std::optional<QString> accountId = _getCurrentUserId();
    if (!accountId || accountId->isEmpty())
        return;
    storage::IsarDatabase* database = _isar.isarOrNull();
    if (!database) {
        debugPrint(u"[ChatProvider] 删除本地消息失败: the local database is not open"_s);
        return;
    }
    try {
        // Both deletions run in one write transaction. The first error is returned at once, so the
        // chat row is not deleted after its messages could not be.
        const storage::StorageResult<void> deleted = database->writeTxn([&]()
                                                                            -> storage::StorageResult<void> {
            const storage::StorageResult<qint64> messages = database->messageModels()
                                                                .filter()
                                                                .accountIdEqualTo(*accountId)
                                                                .chatIdEqualTo(chatId)
                                                                .deleteAll();
            if (!messages)
                return storage::StorageResult<void>::failure(messages.error());
            const storage::StorageResult<qint64> chats =
                database->chatModels().filter().accountIdEqualTo(*accountId).idEqualTo(chatId).deleteAll();
            if (!chats)
                return storage::StorageResult<void>::failure(chats.error());
            return storage::StorageResult<void>::success();
        });
        // The anonymous-send records are cleared only when both deletions succeeded, because rows
        // that are still stored may need them.
        if (!deleted)
            debugPrint(QString(u"[ChatProvider] 删除本地消息失败: "_s + deleted.error()));
        else
            // With its history gone, no row of the chat is left to resend anonymously.
            AnonymousSendStore::clear(_ref ? &_ref->read(preferencesProvider) : nullptr, *accountId, chatId);
    } catch (const std::exception& error) {
        debugPrint(QString(u"[ChatProvider] 删除本地消息失败: "_s + QString::fromUtf8(error.what())));
    }
}

// ---- toggles ---------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ChatListNotifier::togglePin(QString chatId) {
    if (_disposed)
        co_return std::nullopt;
    const std::optional<ChatItem> before = _findChatById(chatId);
    if (!before)
        co_return std::nullopt;
    const ChatItem toggled = before->copyWith({.isPinned = !before->isPinned});
    // The row is taken out of both lists before it is added to one, so it cannot stand in both.
    // With pinned [A, B] and regular [C, D], toggling D gives [D, A, B] and [C].
    QList<ChatItem> pinned = chatRowsWithout(state().pinnedChats, chatId);
    QList<ChatItem> regular = chatRowsWithout(state().regularChats, chatId);
    if (toggled.isPinned)
        pinned.prepend(toggled);
    else
        regular.prepend(toggled);
    publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular}));

    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    // A missing service leaves this failure in place, so the move is undone just as for a refusal
    // by the server.
    api::ApiResponse<bool> reply = api::ApiResponse<bool>::failure(-1, QString());
    if (service)
        reply = co_await service->togglePin(chatId);
    if (reply.isSuccess() || !self || self->_disposed)
        co_return std::nullopt;
    // The row as it was, at the head of the list it came from.
    QList<ChatItem> backPinned = chatRowsWithout(self->state().pinnedChats, chatId);
    QList<ChatItem> backRegular = chatRowsWithout(self->state().regularChats, chatId);
    if (before->isPinned)
        backPinned.prepend(*before);
    else
        backRegular.prepend(*before);
    self->publish(self->state().copyWith({.pinnedChats = backPinned, .regularChats = backRegular}));
    const std::optional<QString> error =
        refusalText(reply.message(), u"Pin action failed"_s, u"置顶操作失败"_s, u"置頂操作失敗"_s);
    co_return error;
}

// Shows the new mute state at once. When the service is missing or refuses, the earlier row is put
// back and the failure is not reported to the caller.
QCoro::Task<void> ChatListNotifier::toggleMute(QString chatId) {
    if (_disposed)
        co_return;
    const std::optional<ChatItem> before = _findChatById(chatId);
    if (!before)
        co_return;
    updateChat(before->copyWith({.isMuted = !before->isMuted}));
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    api::ApiResponse<bool> reply = api::ApiResponse<bool>::failure(-1, QString());
    if (service)
        reply = co_await service->toggleMuteChat(chatId);
    if (!reply.isSuccess() && self && !self->_disposed)
        self->updateChat(*before);
}

// Switches between read and unread ahead of the server's answer, and puts the earlier row back on
// a refusal or when there is no service.
QCoro::Task<void> ChatListNotifier::toggleUnread(QString chatId) {
    if (_disposed)
        co_return;
    const std::optional<ChatItem> before = _findChatById(chatId);
    if (!before)
        co_return;
    const bool wasUnread = before->unreadCount != 0;
    // A row with 5 unread goes to 0 and loses its mention mark, as a read chat has none to show. A
    // row with 0 goes to 1, just enough to show as unread, and keeps its mention value.
    updateChat(before->copyWith(
        {.hasMention = wasUnread ? false : before->hasMention, .unreadCount = wasUnread ? 0 : 1}));
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    api::ApiResponse<qint64> reply = api::ApiResponse<qint64>::failure(-1, QString());
    if (service)
        reply = co_await service->toggleUnread(chatId);
    if (!reply.isSuccess() && self && !self->_disposed)
        self->updateChat(*before);
}

// ---- read state and previews -----------------------------------------------------------------

void ChatListNotifier::markAsRead(const QString& chatId) {
    if (const std::optional<ChatItem> row = _findChatById(chatId); row && !_disposed)
        updateChat(row->copyWith({.hasMention = false, .unreadCount = 0}));
    fireAndForget(_persistReadState(chatId));
}

// Takes chatId by value, because markAsRead does not wait for it and its reference could be gone
// by the time this resumes. After the await it uses only its own locals, so no guard for the
// notifier is needed.
QCoro::Task<void> ChatListNotifier::_persistReadState(QString chatId) {
    const QPointer<ChatService> service = _chatService;
    if (!service)
        co_return;
    try {
        const api::ApiResponse<QJsonValue> reply = co_await service->markAsRead(chatId);
        if (!reply.isSuccess())
            debugPrint(QString(u"[ChatProvider] Failed to persist read state for "_s + chatId + u": "_s +
                               reply.message()));
    } catch (const std::exception& error) {
        debugPrint(QString(u"[ChatProvider] Failed to persist read state for "_s + chatId + u": "_s +
                           QString::fromUtf8(error.what())));
    }
}

// Shows the user's own message as the chat's preview and moves the row to the top, without waiting
// for the server. An unlisted chat is ignored.
void ChatListNotifier::updateLastMessage(const QString& chatId, const QString& text, bool burnAfterRead,
                                         const std::optional<QString>& mediaUrl, MessageContentType type) {
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row || _disposed)
        return;
    // Only photo, video and sticker previews take the media URL; for other types a URL passed in
    // is not used.
    const bool keepsMedia = type == MessageContentType::photo || type == MessageContentType::video ||
                            type == MessageContentType::sticker;
    ChatItem updated = row->copyWith({
        .isSentByMe = true,
        .lastMessage = _previewText(text, burnAfterRead),
        .lastMessageMediaUrl = keepsMedia ? mediaUrl : std::optional<QString>(),
        .lastMessageTime = Clock::current().now(),
        .lastMessageType = type,
    });
    // The sender of the message before would prefix the user's own text; the echo, if it
    // comes, names the user.
    updated.lastMessageSender.reset();
    _moveToTop(updated);
}

// Applies a new display name to the private rows of one user, publishes the lists once, and then
// writes the changed rows to the cache. A name that is empty after trimming is ignored, so a row
// cannot lose its name this way.
void ChatListNotifier::updatePrivateChatDisplayName(const QString& displayName, const QString& userId) {
    const QString name = displayName.trimmed();
    if (_disposed || userId.isEmpty() || name.isEmpty())
        return;
    QList<ChatItem> renamed;
    // Works on its own copy of the list and returns it, while collecting the changed rows in
    // renamed. The user is matched by either of the two target ids, and a row that already has the
    // name is passed over.
    const auto rename = [&](QList<ChatItem> rows) {
        for (ChatItem& row : rows) {
            if (row.type == ChatItemType::private_ &&
                (row.targetUserUuid == userId || row.targetUserId == userId) && row.name != name) {
                row = row.copyWith({.name = name});
                renamed.append(row);
            }
        }
        return rows;
    };
    const QList<ChatItem> pinned = rename(state().pinnedChats);
    const QList<ChatItem> regular = rename(state().regularChats);
    // When no row changed, neither a publish nor a cache write takes place, so repeating the same
    // name costs no update.
    if (renamed.isEmpty())
        return;
    publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular}));
    for (const ChatItem& row : std::as_const(renamed))
        _updateChatInCache(row);
}

}  // namespace zuvaro::app
