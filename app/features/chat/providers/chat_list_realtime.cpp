// The chat list's main realtime road: message arrival with its alerts and the hand-over to the
// open chat, new chats, typing, chat state changes from other devices, removals, history
// clearing and read synchronisation.
#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QJsonValue>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString kindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return u"null"_s;
        case QJsonValue::Bool:
            return u"bool"_s;
        case QJsonValue::Double:
            return u"number"_s;
        case QJsonValue::String:
            return u"string"_s;
        case QJsonValue::Array:
            return u"list"_s;
        case QJsonValue::Object:
            return u"map"_s;
        case QJsonValue::Undefined:
            break;
    }
    return u"absent"_s;
}

// A key "taken as text": absent and null give "".
QString textOf(const QJsonValue& value) {
    return value.isUndefined() || value.isNull() ? QString() : json::asText(value);
}

NotificationType notificationTypeFor(ChatItemType type) {
    switch (type) {
        case ChatItemType::group:
            return NotificationType::groupMessage;
        case ChatItemType::channel:
            return NotificationType::channelMessage;
        case ChatItemType::private_:
            break;
    }
    return NotificationType::privateMessage;
}

QCoro::Task<void> playSoundLogged(NotificationSoundService* service, NotificationType type) {
    try {
        co_await service->playNotification(type);
    } catch (...) {
        debugPrint(u"[Chat] Play notification sound async error: "_s +
                   exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> showToastLogged(QPointer<DesktopNotificationService> toasts, QString title, QString body,
                                  QString payload) {
    try {
        if (toasts)
            co_await toasts->showMessageNotification(title, body, payload);
    } catch (...) {
        debugPrint(u"[ChatProvider] Desktop notification error: "_s +
                   exceptionText(std::current_exception()));
    }
}

}  // namespace

// ---- Message arrival ------------------------------------------------------------------------

QCoro::Task<void> ChatListNotifier::_onNewMessageFrame(QJsonObject frame) {
    const QJsonValue value = frame.value(u"message"_s);
    if (value.isUndefined()) {
        co_return;
    }
    if (!value.isObject()) {
        debugPrint(u"[Chat] WS new_message: expected message object, got "_s + kindName(value));
        co_return;
    }
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    if (!service) {
        co_return;
    }
    std::optional<Message> message;
    try {
        message = co_await service->parseIncomingMessage(value.toObject());
    } catch (...) {
        debugPrint(u"[Chat] WS new_message fromJson failed: "_s + exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || _disposed) {
        co_return;
    }
    if (!message) {
        debugPrint(u"[Chat] WS new_message fromJson failed: not a message"_s);
        co_return;
    }
    _handleNewMessage(*message);
}

bool ChatListNotifier::_rememberMessageId(const QString& messageId) {
    if (messageId.isEmpty()) {
        return true;
    }
    if (_recentMessageIds.contains(messageId)) {
        return false;
    }
    _recentMessageIds.insert(messageId);
    _recentMessageIdOrder.append(messageId);
    while (_recentMessageIdOrder.size() > kRecentMessageIdLimit) {
        _recentMessageIds.remove(_recentMessageIdOrder.takeFirst());
    }
    return true;
}

void ChatListNotifier::_handleNewMessage(const Message& message) {
    if (_disposed) {
        return;
    }
    if (!_rememberMessageId(message.id)) {
        debugPrint(u"[Chat] Skip duplicate new_message: "_s + message.id);
        return;
    }
    if (message.burnAfterRead && message.seq > 0) {
        _burnMessageSeqs[message.chatId].insert(message.seq);
    }
    const std::optional<QString> me = _getCurrentUserId();
    const bool isOwn = me && message.senderId == *me;
    const bool isActive = _activeChatId && *_activeChatId == message.chatId;
    if (isActive) {
        _deliverToActiveMessageList(message);
        if (_disposed) {
            return;
        }
    }

    const std::optional<ChatItem> row = _findChatById(message.chatId);
    if (!row) {
        fireAndForget(loadFromServer());
        return;
    }
    _clearTypingForChat(message.chatId);
    const ChatPreview preview = _previewForMessage(message);
    const std::optional<QString> mediaUrl = _previewMediaUrlForMessage(message);
    const QString senderName = normalizePreviewSenderName(message.senderName).value_or(QString());

    const bool countsUnread = !isOwn && !isActive && message.type != MessageWireType::system;
    const bool mentioned =
        !isOwn && !isActive && me && !me->isEmpty() && message.mentions && message.mentions->contains(*me);
    const ChatItem updated = row->copyWith({
        .hasMention = mentioned ? true : row->hasMention,
        .lastMessage = preview.text,
        .lastMessageMediaUrl = mediaUrl,
        .lastMessageSender = senderName,
        .lastMessageSeq = message.seq,
        .lastMessageTime = message.createdAt,
        .lastMessageType = preview.type,
        .unreadCount = countsUnread ? row->unreadCount + 1 : row->unreadCount,
    });
    _moveToTop(updated);

    // Decided on the row as it was: the open chat does not silence the alerts.
    if (!row->isMuted && !isOwn) {
        _playNotificationSound(row->type);
        _showDesktopNotification(*row, preview.text, senderName);
    }
}

void ChatListNotifier::_deliverToActiveMessageList(const Message& message) {
    try {
        if (!_ref) {
            return;
        }
        _ref->read(messageListProvider(message.chatId)).handleRealtimeMessage(message, u"chat_list_bridge"_s);
    } catch (...) {
        debugPrint(u"[Chat] Active message bridge failed: "_s + exceptionText(std::current_exception()));
    }
}

void ChatListNotifier::_moveToTop(const ChatItem& item) {
    if (_disposed) {
        return;
    }
    QList<ChatItem> pinned = chatRowsWithout(state().pinnedChats, item.id);
    QList<ChatItem> regular = state().regularChats;
    if (item.isPinned) {
        pinned.prepend(item);
    } else {
        regular = chatRowsWithout(regular, item.id);
        regular.prepend(item);
    }
    publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular}));
    _updateChatInCache(item);
}

std::optional<QString> ChatListNotifier::_previewMediaUrlForMessage(const Message& message) const {
    if (message.burnAfterRead) {
        return std::nullopt;
    }
    if (message.type == MessageWireType::image || message.type == MessageWireType::video) {
        const std::optional<MediaInfo>& media = message.content.media;
        if (!media) {
            return std::nullopt;
        }
        const QString source =
            media->thumbnail && !media->thumbnail->isEmpty() ? *media->thumbnail : media->url;
        const QString url = api::ApiConfig::getMediaUrl(source);
        return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    }
    if (message.type == MessageWireType::sticker && message.content.sticker) {
        const QString path = EmojiStoreService::resolveStickerDisplayPath(message.content.sticker->url);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    return std::nullopt;
}

void ChatListNotifier::_playNotificationSound(ChatItemType chatType) {
    try {
        if (!_ref) {
            return;
        }
        NotificationSoundService& service = _ref->read(notificationSoundServiceProvider);
        fireAndForget(playSoundLogged(&service, notificationTypeFor(chatType)));
    } catch (...) {
        debugPrint(u"[Chat] Play notification sound failed: "_s + exceptionText(std::current_exception()));
    }
}

void ChatListNotifier::_showDesktopNotification(const ChatItem& chat, const QString& preview,
                                                const QString& senderName) {
    try {
        const bool showPreview = _ref && _ref->read(notificationSoundServiceProvider).shouldShowPreview();
        QString body;
        switch (chat.type) {
            case ChatItemType::private_:
                body = showPreview ? preview
                                   : pickText(u"You received a new message"_s, u"您收到一条新消息"_s,
                                              u"您收到一則新訊息"_s);
                break;
            case ChatItemType::group:
                body = showPreview ? senderName + u": "_s + preview
                                   : pickText(u"You received a new group message"_s, u"您收到一条群消息"_s,
                                              u"您收到一則群組訊息"_s);
                break;
            case ChatItemType::channel:
                body = showPreview ? preview
                                   : pickText(u"There is a new channel message"_s, u"频道有新消息"_s,
                                              u"頻道有新訊息"_s);
                break;
        }
        fireAndForget(
            showToastLogged(&_ref->read(desktopNotificationServiceProvider), chat.name, body, chat.id));
    } catch (...) {
        debugPrint(u"[ChatProvider] Desktop notification error: "_s +
                   exceptionText(std::current_exception()));
    }
}

// ---- New chat -------------------------------------------------------------------------------

void ChatListNotifier::_handleNewChat(const QJsonObject& frame) {
    const QJsonValue value = frame.value(u"message"_s);
    if (!value.isObject()) {
        return;
    }
    const QJsonObject chat = value.toObject();
    const QJsonValue id = chat.value(u"id"_s);
    const QJsonValue type = chat.value(u"type"_s);
    const QJsonValue name = chat.value(u"name"_s);
    const QJsonValue avatar = chat.value(u"avatar"_s);
    // A key of another kind than the chat's shape fails the frame, as a wrong kind does elsewhere.
    if (!id.isString() || id.toString().isEmpty() || (!type.isUndefined() && !json::isInteger(type)) ||
        (!name.isUndefined() && !name.isString()) || (!avatar.isUndefined() && !avatar.isString())) {
        debugPrint(u"[Chat] WS new_chat: unexpected chat "_s + json::asText(chat));
        return;
    }
    if (_findChatById(id.toString())) {
        return;
    }
    const qint64 wireType = type.isUndefined() ? 1 : type.toInteger();
    ChatItem row;
    row.id = id.toString();
    row.name = name.isString() ? name.toString() : pickText(u"Unknown"_s, u"未知"_s, u"未知"_s);
    if (avatar.isString()) {
        row.avatar =
            avatar.toString().isEmpty() ? avatar.toString() : api::ApiConfig::getMediaUrl(avatar.toString());
    }
    if (chat.contains(u"username"_s)) {
        row.username = json::asText(chat.value(u"username"_s));
    }
    row.type = wireType == 1   ? ChatItemType::private_
               : wireType == 2 ? ChatItemType::group
                               : ChatItemType::channel;
    row.createdAt = Clock::current().now();
    if (_disposed) {
        return;
    }
    QList<ChatItem> regular = state().regularChats;
    regular.prepend(row);
    publish(state().copyWith({.regularChats = regular}));
}

// ---- Typing ---------------------------------------------------------------------------------

void ChatListNotifier::_handleTypingEvent(const QJsonObject& frame) {
    if (_disposed) {
        return;
    }
    const QString chatId = textOf(frame.value(u"chat_id"_s));
    const QString userId = textOf(frame.value(u"user_id"_s));
    const QString action = textOf(frame.value(u"action"_s));
    if (chatId.isEmpty() || userId.isEmpty()) {
        return;
    }
    if (const std::optional<QString> me = _getCurrentUserId(); me && userId == *me) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row) {
        return;
    }
    if (action == u"stop"_s) {
        _removeTypingUser(chatId, userId);
        return;
    }
    QString name = textOf(frame.value(u"user_name"_s)).trimmed();
    if (name.isEmpty()) {
        name = row->type == ChatItemType::private_ ? pickText(u"Other party"_s, u"对方"_s, u"對方"_s)
                                                   : pickText(u"Someone"_s, u"有人"_s, u"有人"_s);
    }
    QList<std::pair<QString, QString>>& users = _typingUsers[chatId];
    users.removeIf([&userId](const std::pair<QString, QString>& entry) { return entry.first == userId; });
    users.append({userId, name});

    const QString key = chatId + u':' + userId;
    if (const std::shared_ptr<ClockTimer> old = _typingTimers.take(key)) {
        old->stop();
    }
    // Released later: a timer may be dropped from inside its own timeout.
    std::shared_ptr<ClockTimer> timer(new ClockTimer(), [](ClockTimer* t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    timer->setInterval(kTypingTimeoutMs);
    const QPointer<ChatListNotifier> self(this);
    connect(timer.get(), &ClockTimer::timeout, this, [self, chatId, userId] {
        if (self) {
            self->_removeTypingUser(chatId, userId);
        }
    });
    timer->start();
    _typingTimers.insert(key, timer);
    _syncTypingDisplay(chatId);
}

void ChatListNotifier::_removeTypingUser(const QString& chatId, const QString& userId) {
    const auto it = _typingUsers.find(chatId);
    if (it == _typingUsers.end()) {
        return;
    }
    it->removeIf([&userId](const std::pair<QString, QString>& entry) { return entry.first == userId; });
    if (const std::shared_ptr<ClockTimer> timer = _typingTimers.take(chatId + u':' + userId)) {
        timer->stop();
    }
    if (it->isEmpty()) {
        _typingUsers.erase(it);
    }
    _syncTypingDisplay(chatId);
}

void ChatListNotifier::_syncTypingDisplay(const QString& chatId) {
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row) {
        return;
    }
    QHash<QString, QString> typing = state().typingByChat;
    const QList<std::pair<QString, QString>> users = _typingUsers.value(chatId);
    if (users.isEmpty()) {
        typing.remove(chatId);
    } else if (row->type == ChatItemType::private_) {
        typing.insert(chatId, pickText(u"Typing..."_s, u"正在输入..."_s, u"正在輸入..."_s));
    } else {
        typing.insert(chatId, users.constLast().second +
                                  pickText(u" is typing..."_s, u" 正在输入..."_s, u" 正在輸入..."_s));
    }
    _safeSetState(state().copyWith({.typingByChat = typing}));
}

void ChatListNotifier::_clearTypingForChat(const QString& chatId) {
    _typingUsers.remove(chatId);
    const QString prefix = chatId + u':';
    for (auto it = _typingTimers.begin(); it != _typingTimers.end();) {
        if (it.key().startsWith(prefix)) {
            it.value()->stop();
            it = _typingTimers.erase(it);
        } else {
            ++it;
        }
    }
    if (state().typingByChat.contains(chatId)) {
        QHash<QString, QString> typing = state().typingByChat;
        typing.remove(chatId);
        _safeSetState(state().copyWith({.typingByChat = typing}));
    }
}

void ChatListNotifier::_clearAllTyping() {
    for (const std::shared_ptr<ClockTimer>& timer : std::as_const(_typingTimers)) {
        timer->stop();
    }
    _typingTimers.clear();
    _typingUsers.clear();
    _safeSetState(state().copyWith({.typingByChat = QHash<QString, QString>()}));
}

void ChatListNotifier::_safeSetState(ChatListState next) {
    if (_disposed) {
        return;
    }
    publish(std::move(next));
}

// ---- Chat state from other devices, removals, clearing, read sync ---------------------------

void ChatListNotifier::_applyChatStateChanged(const QJsonObject& frame) {
    if (_disposed) {
        return;
    }
    const QString chatId = textOf(frame.value(u"chat_id"_s));
    if (chatId.isEmpty()) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row) {
        fireAndForget(silentRefresh());
        return;
    }
    int unread = row->unreadCount;
    if (const QJsonValue value = frame.value(u"unread_count"_s); value.isDouble()) {
        unread = int(std::trunc(value.toDouble()));
    }
    bool pinned = row->isPinned;
    if (const QJsonValue value = frame.value(u"is_pinned"_s); value.isBool()) {
        pinned = value.toBool();
    }
    bool muted = row->isMuted;
    if (const QJsonValue value = frame.value(u"is_muted"_s); value.isBool()) {
        muted = value.toBool();
    }
    const ChatItem updated = row->copyWith({
        .isMuted = muted,
        .isPinned = pinned,
        .isRead = unread == 0 ? true : row->isRead,
        .unreadCount = unread,
    });
    if (pinned == row->isPinned) {
        updateChat(updated);
        return;
    }
    QList<ChatItem> pinnedRows = chatRowsWithout(state().pinnedChats, chatId);
    QList<ChatItem> regularRows = chatRowsWithout(state().regularChats, chatId);
    (pinned ? pinnedRows : regularRows).prepend(updated);
    publish(state().copyWith({.pinnedChats = pinnedRows, .regularChats = regularRows}));
    _updateChatInCache(updated);
}

void ChatListNotifier::removeChat(const QString& chatId) {
    if (_disposed) {
        return;
    }
    _clearTypingForChat(chatId);
    publish(state().copyWith({
        .pinnedChats = chatRowsWithout(state().pinnedChats, chatId),
        .regularChats = chatRowsWithout(state().regularChats, chatId),
    }));
}

void ChatListNotifier::_handleChatRemoved(const QJsonObject& frame) {
    if (const QJsonValue chatId = frame.value(u"chat_id"_s); chatId.isString()) {
        removeChat(chatId.toString());
        // A dissolved or left chat closes where the shell shows it, as on the device that did it.
        if (_ref && !_disposed) {
            clearDesktopSelectionOf(*_ref, chatId.toString());
        }
    }
}

void ChatListNotifier::_handleChatHidden(const QJsonObject& frame) {
    if (const QJsonValue chatId = frame.value(u"chat_id"_s); chatId.isString()) {
        removeChat(chatId.toString());
    }
}

void ChatListNotifier::_handleChatHistoryCleared(const QJsonObject& frame) {
    const QString chatId = textOf(frame.value(u"chat_id"_s));
    if (chatId.isEmpty()) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(chatId);
    if (!row) {
        return;
    }
    Timestamp clearedAt = Clock::current().now();
    if (const QJsonValue value = frame.value(u"cleared_at"_s);
        value.isString() && !value.toString().isEmpty()) {
        if (const std::optional<Timestamp> parsed = Timestamp::parseIso8601(value.toString())) {
            clearedAt = *parsed;
        }
    }
    _clearTypingForChat(chatId);
    updateChat(row->copyWith({
        .hasMention = false,
        .isRead = true,
        .lastMessage = QString(),
        .lastMessageMediaUrl = std::optional<QString>(),
        .lastMessageTime = clearedAt,
        .lastMessageType = MessageContentType::text,
        .unreadCount = 0,
    }));
}

void ChatListNotifier::_handleReadSync(const QJsonObject& frame) {
    const QJsonValue chatId = frame.value(u"chat_id"_s);
    if (!chatId.isString()) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(chatId.toString());
    if (row && row->unreadCount > 0) {
        updateChat(row->copyWith({.hasMention = false, .unreadCount = 0}));
    }
}

}  // namespace zuvaro::app
