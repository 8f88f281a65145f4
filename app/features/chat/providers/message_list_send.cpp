// Optimistic text sending: the row shows at once as sending, then becomes the server's message,
// fails with a text for the user, or fails and waits in the offline queue.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QUuid>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString anonymousNeedsNetworkText() {
    return pickText(u"Anonymous messages require a network connection. Please reconnect and try again."_s,
                    u"匿名消息需要联网发送，请连接网络后重试"_s, u"匿名訊息需要連線發送，請連接網路後重試"_s);
}

}  // namespace

QString MessageListNotifier::_messageProviderSelfName() {
    return pickText(u"Me"_s, u"我"_s, u"我"_s);
}

QString MessageListNotifier::_messageServerMessage(const std::optional<QString>& message) {
    return localizeServerMessage(message, ServerMessageFallbacks{
                                              .fallbackEn = u"Send failed, please try again later"_s,
                                              .fallbackZhCN = u"发送失败，请稍后重试"_s,
                                              .fallbackZhTW = u"發送失敗，請稍後重試"_s,
                                          });
}

MessageItem MessageListNotifier::optimisticTextRow(
    const QString& text, bool burnAfterRead, const std::optional<MessageItem::ReplyInfo>& replyTo) const {
    MessageItem row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.chatId = chatId;
    row.senderId = _currentUserId;
    row.senderName = _messageProviderSelfName();
    row.type = MessageItemType::text;
    row.content = text;
    row.isOutgoing = true;
    row.status = MessageStatus::sending;
    row.isRead = false;
    row.replyTo = replyTo;
    row.createdAt = Clock::current().now();
    row.burnAfterRead = burnAfterRead;
    row.burnAfterSeconds = 0;
    row.seq = 0;
    return row;
}

void MessageListNotifier::enqueueText(const MessageItem& row, bool anonymous) {
    // The flags travel with the text: a queued anonymous or burn-after-reading text is sent
    // later as such, never under the user's name or as a lasting message. Reply and mentions
    // stay behind.
    OfflineMessage queued;
    queued.id = row.id;
    queued.chatId = chatId;
    queued.type = OfflineMessageType::text;
    queued.content = row.content;
    queued.createdAt = Clock::current().now();
    queued.retryCount = 0;
    queued.accountId = _currentUserId;
    queued.burnAfterRead = row.burnAfterRead;
    queued.burnAfterSeconds = row.burnAfterSeconds;
    queued.anonymous = anonymous;
    OfflineMessageQueue::instance().enqueue(std::move(queued));
}

QCoro::Task<std::optional<QString>> MessageListNotifier::sendTextMessage(QString text, bool anonymous,
                                                                         bool burnAfterRead,
                                                                         TextSendOptions options) {
    if (!m_mounted)
        co_return std::nullopt;
    const bool online = OfflineMessageQueue::instance().isOnline();
    if (anonymous && !online) {
        const std::optional<QString> refusal = anonymousNeedsNetworkText();
        co_return refusal;
    }
    const MessageItem row = optimisticTextRow(text, burnAfterRead, options.replyTo);
    QList<MessageItem> rows = messages();
    rows.prepend(row);
    publishMessages(std::move(rows));
    _saveMessagesToLocal({row});
    if (anonymous)
        _recordAnonymousSend(row.id);
    if (!online) {
        enqueueText(row, anonymous);
        live_rules::logMessage(u"Offline, queued text message: "_s + row.id);
        co_return std::nullopt;
    }
    std::optional<QString> result = co_await sendOnline(row, anonymous, std::move(options));
    co_return result;
}

QCoro::Task<std::optional<QString>> MessageListNotifier::sendOnline(MessageItem row, bool anonymous,
                                                                    TextSendOptions options) {
    const QPointer<MessageListNotifier> self = guard();
    try {
        ChatService::SendOptions send;
        send.msgId = row.id;
        if (options.replyTo) {
            // The quoted sender's id is not ours to vouch for; the service fills it in.
            send.replyTo = ReplyInfo{options.replyTo->msgId, QString(), options.replyTo->senderName,
                                     options.replyTo->content};
        }
        if (options.mentions && !options.mentions->isEmpty())
            send.mentions = options.mentions;
        send.burnAfterRead = row.burnAfterRead;
        send.burnAfterSeconds = 0;
        send.anonymous = anonymous;
        MessageContent content;
        content.text = row.content;
        ChatService& chatService = _chatService;
        const QString chat = chatId;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, content, MessageWireType::text, send);
        if (!self) {
            co_return std::nullopt;
        }
        if (reply.code() == 0 && reply.data()) {
            self->_updateLocalMessage(row.id, reply.data()->msgId, reply.data()->seq);
            co_return std::nullopt;
        }
        // The echo came first (the service has the message, only its answer was lost): the
        // row is the server's copy already, and nothing is failed or queued.
        if (self->isServerCopy(row.id))
            co_return std::nullopt;
        live_rules::logMessage(u"sendMessage failed: code="_s + QString::number(reply.code()) +
                               u" message="_s + reply.message() + u" dataNull="_s +
                               (reply.data() ? u"false"_s : u"true"_s));
        self->_updateMessageStatus(row.id, MessageStatus::failed);
        if (reply.code() > 0) {
            const std::optional<QString> refusal = _messageServerMessage(reply.message());
            co_return refusal;
        }
        self->enqueueText(row, anonymous);
        co_return std::nullopt;
    } catch (...) {
        live_rules::logMessage(u"sendMessage exception: "_s +
                               redactSecrets(exceptionText(std::current_exception())));
    }
    if (self && !self->isServerCopy(row.id)) {
        self->_updateMessageStatus(row.id, MessageStatus::failed);
        self->enqueueText(row, anonymous);
    }
    co_return std::nullopt;
}

bool MessageListNotifier::isServerCopy(const QString& id) const {
    for (const MessageItem& row : messages()) {
        if (row.id == id)
            return row.seq > 0 && row.status != MessageStatus::sending && row.status != MessageStatus::failed;
    }
    return false;
}

void MessageListNotifier::_updateLocalMessage(const QString& localId, const QString& serverId,
                                              qint64 serverSeq) {
    if (!m_mounted)
        return;
    QList<MessageItem> rows = messages();
    for (MessageItem& row : rows) {
        if (row.id != localId)
            continue;
        // An echo that came first already made the row the server's copy (it keeps the
        // client's id); the answer then changes nothing.
        if (row.seq > 0 && row.status != MessageStatus::sending && row.status != MessageStatus::failed)
            return;
        row = row.copyWith({.id = serverId, .seq = serverSeq, .status = MessageStatus::sent});
        const MessageItem sent = row;
        publishMessages(std::move(rows));
        _persistMessageUpdate(localId, sent);
        // Sent: nothing left to resend under the local id.
        _forgetAnonymousSend(localId);
        return;
    }
}

void MessageListNotifier::markQueuedMessageSent(const Message& message) {
    if (!m_mounted || message.chatId != chatId)
        return;
    _addNewMessage(message);
    if (m_mounted)
        _saveMessagesToLocal({MessageItem::fromApiMessage(message, _currentUserId)});
}

}  // namespace zuvaro::app
