/*
 * Builds the row of a new text, sends it through the chat service or hands it to the offline
 * queue, and sorts the service's answer into signals. The id made in optimisticRow ties these
 * together: it is the id of the row, of the request and of the queued copy, and the signals carry
 * it back so that the list can find the row. The notifier asks isOnline first, then takes a row,
 * then calls enqueue or send. send does not queue by itself: it emits undelivered, and the
 * notifier's onTextUndelivered calls enqueue.
 */
#include "app/features/chat/providers/message_list_text_sender.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QPointer>
#include <QUuid>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString refusalText(const std::optional<QString>& message) {
    return localizeServerMessage(message, ServerMessageFallbacks{
                                              .fallbackEn = u"Send failed, please try again later"_s,
                                              .fallbackZhCN = u"发送失败，请稍后重试"_s,
                                              .fallbackZhTW = u"發送失敗，請稍後重試"_s,
                                          });
}

}  // namespace

// The service and the queue are held by reference, so both must outlive this object.
MessageTextSender::MessageTextSender(QString chatId, QString accountId, ChatService& chatService,
                                     OfflineMessageQueue& queue, QObject* parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_accountId(std::move(accountId))
    , m_chatService(chatService)
    , m_queue(queue) {}

MessageTextSender::~MessageTextSender() = default;

QString MessageTextSender::selfName() {
    return pickText(u"Me"_s, u"我"_s, u"我"_s);
}

bool MessageTextSender::isOnline() const {
    return m_queue.isOnline();
}

MessageItem MessageTextSender::optimisticRow(const QString& text, bool burnAfterRead,
                                             const std::optional<MessageItem::ReplyInfo>& replyTo) const {
    MessageItem row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.chatId = m_chatId;
    row.senderId = m_accountId;
    row.senderName = selfName();
    row.type = MessageItemType::text;
    row.content = text;
    row.isOutgoing = true;
    row.status = MessageStatus::sending;
    row.isRead = false;
    row.replyTo = replyTo;
    row.createdAt = Clock::current().now();
    row.burnAfterRead = burnAfterRead;
    row.burnAfterSeconds = 0;
    // A seq of 0 marks a row the server has not numbered yet; the notifier's isServerCopy asks for
    // a seq above 0.
    row.seq = 0;
    return row;
}

void MessageTextSender::enqueue(const MessageItem& row, bool anonymous) {
    OfflineMessage queued;
    queued.id = row.id;
    queued.chatId = m_chatId;
    queued.type = OfflineMessageType::text;
    queued.content = row.content;
    // This is the time of queuing, not the row's own time: a text written at 10:00 whose send
    // fails at 10:02 is queued with 10:02.
    queued.createdAt = Clock::current().now();
    queued.retryCount = 0;
    queued.accountId = m_accountId;
    queued.burnAfterRead = row.burnAfterRead;
    queued.burnAfterSeconds = row.burnAfterSeconds;
    queued.anonymous = anonymous;
    m_queue.enqueue(std::move(queued));
}

QCoro::Task<void> MessageTextSender::processQueue() {
    // A failed pass is logged and swallowed, so ensureReliableSync still goes on to its catch-up.
    // No member is touched after the wait.
    try {
        co_await m_queue.processQueue();
    } catch (...) {
        debugPrint(u"[Message] Offline queue pass failed: "_s + exceptionText(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> MessageTextSender::send(MessageItem row, bool anonymous,
                                                            TextSendOptions options) {
    const QPointer<MessageTextSender> self(this);
    try {
        ChatService::SendOptions send;
        send.msgId = row.id;
        if (options.replyTo) {
            // The quoted sender's id is not ours to vouch for; the service fills it in.
            send.replyTo = ReplyInfo{options.replyTo->msgId, QString(), options.replyTo->senderName,
                                     options.replyTo->content};
        }
        // An empty list of mentions is left out of the request, just like a missing one.
        if (options.mentions && !options.mentions->isEmpty())
            send.mentions = options.mentions;
        send.burnAfterRead = row.burnAfterRead;
        send.burnAfterSeconds = 0;
        send.anonymous = anonymous;
        MessageContent content;
        content.text = row.content;
        ChatService& chatService = m_chatService;
        // A copy in the coroutine's own frame, because m_chatId goes away with the sender if that
        // is deleted during the wait.
        const QString chat = m_chatId;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, content, MessageWireType::text, send);
        if (!self)
            co_return std::nullopt;
        if (reply.code() == 0 && reply.data()) {
            Q_EMIT self->sent(row.id, reply.data()->msgId, reply.data()->seq);
            co_return std::nullopt;
        }
        live_rules::logMessage(u"sendMessage failed: code="_s + QString::number(reply.code()) +
                               u" message="_s + reply.message() + u" dataNull="_s +
                               (reply.data() ? u"false"_s : u"true"_s));
        // A positive code is a refusal and comes with a text for the user. What is left counts as
        // undelivered: a negative code, and also code 0 without data. So 403 emits refused, while
        // -1 emits undelivered and returns no text.
        if (reply.code() > 0) {
            const std::optional<QString> reason = refusalText(reply.message());
            Q_EMIT self->refused(row.id, *reason);
            co_return reason;
        }
        Q_EMIT self->undelivered(row, anonymous);
        co_return std::nullopt;
    } catch (...) {
        live_rules::logMessage(u"sendMessage exception: "_s +
                               redactSecrets(exceptionText(std::current_exception())));
    }
    // An exception ends like a missing answer. The sender may have been deleted during the wait,
    // in which case no signal goes out.
    if (self)
        Q_EMIT self->undelivered(row, anonymous);
    co_return std::nullopt;
}

}  // namespace zuvaro::app

#include "moc_message_list_text_sender.cpp"
