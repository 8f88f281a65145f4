// Optimistic text sending as the list shows it: the row shows at once as sending, then becomes
// the server's message, fails with a text for the user, or fails and waits in the offline queue
// (the sending itself is MessageTextSender's).
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString anonymousNeedsNetworkText() {
    return pickText(u"Anonymous messages require a network connection. Please reconnect and try again."_s,
                    u"匿名消息需要联网发送，请连接网络后重试"_s, u"匿名訊息需要連線發送，請連接網路後重試"_s);
}

}  // namespace

QString MessageListNotifier::_messageProviderSelfName() {
    return MessageTextSender::selfName();
}

QCoro::Task<std::optional<QString>> MessageListNotifier::sendTextMessage(QString text, bool anonymous,
                                                                         bool burnAfterRead,
                                                                         TextSendOptions options) {
    if (!m_mounted)
        co_return std::nullopt;
    const bool online = m_textSender->isOnline();
    if (anonymous && !online) {
        const std::optional<QString> refusal = anonymousNeedsNetworkText();
        co_return refusal;
    }
    const MessageItem row = m_textSender->optimisticRow(text, burnAfterRead, options.replyTo);
    QList<MessageItem> rows = messages();
    rows.prepend(row);
    publishMessages(std::move(rows));
    _saveMessagesToLocal({row});
    if (anonymous)
        _recordAnonymousSend(row.id);
    if (!online) {
        m_textSender->enqueue(row, anonymous);
        live_rules::logMessage(u"Offline, queued text message: "_s + row.id);
        co_return std::nullopt;
    }
    std::optional<QString> result = co_await sendOnline(row, anonymous, std::move(options));
    co_return result;
}

QCoro::Task<std::optional<QString>> MessageListNotifier::sendOnline(MessageItem row, bool anonymous,
                                                                    TextSendOptions options) {
    const QPointer<MessageListNotifier> self = guard();
    MessageTextSender* sender = m_textSender;
    const QString localId = row.id;
    std::optional<QString> refusal = co_await sender->send(std::move(row), anonymous, std::move(options));
    // The answer came after the echo: the row is the server's copy, and the refusal is moot.
    if (!self || !refusal || self->isServerCopy(localId))
        co_return std::nullopt;
    co_return refusal;
}

void MessageListNotifier::onTextRefused(const QString& localId) {
    if (!isServerCopy(localId))
        _updateMessageStatus(localId, MessageStatus::failed);
}

void MessageListNotifier::onTextUndelivered(const MessageItem& row, bool anonymous) {
    if (isServerCopy(row.id))
        return;
    _updateMessageStatus(row.id, MessageStatus::failed);
    m_textSender->enqueue(row, anonymous);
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
        _saveMessagesToLocal({MessageItem::fromApiMessage(message, m_currentUserId)});
}

}  // namespace zuvaro::app
