// The realtime frames one open chat listens to, read and filtered for the message list.
#include "app/features/chat/providers/message_list_realtime.h"

#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "framework/async.h"
#include "framework/json.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Any JSON value as text, "" when absent.
QString frameText(const QJsonObject& frame, QStringView key) {
    return json::asText(frame.value(key));
}

}  // namespace

// The constructor walks this table to register the handlers. Two type names may share one handler,
// as both delivery names do. A new type needs a row here, a handler assigned in the constructor
// before the registration loop, and a larger array size in the header.
const MessageListRealtime::Registration MessageListRealtime::kRegistrations[] = {
    {"new_message", &MessageListRealtime::m_newMessageHandler},
    {"message_revoked", &MessageListRealtime::m_messageRevokedHandler},
    {"delivered", &MessageListRealtime::m_deliveryReceiptHandler},
    {"message_delivered", &MessageListRealtime::m_deliveryReceiptHandler},
    {"read", &MessageListRealtime::m_readReceiptHandler},
    {"read_receipt", &MessageListRealtime::m_readReceiptHandler},
    {"reaction", &MessageListRealtime::m_reactionHandler},
    {"message_edited", &MessageListRealtime::m_messageEditedHandler},
    {"reconnected", &MessageListRealtime::m_reconnectedHandler},
    {"chat_history_cleared", &MessageListRealtime::m_chatHistoryClearedHandler},
    {"message_burned", &MessageListRealtime::m_messageBurnedHandler},
};

MessageListRealtime::MessageListRealtime(QString chatId, QString accountId,
                                         WebSocketService& webSocketService, ChatService& chatService,
                                         QObject* parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_accountId(std::move(accountId))
    , m_webSocketService(webSocketService)
    , m_chatService(chatService) {
    const QPointer<MessageListRealtime> self(this);
    // Destruction and disposal are separate events: a disposed object can still exist, so a
    // handler needs both a living pointer and a cleared disposed flag before it acts.
    const auto alive = [](const QPointer<MessageListRealtime>& part) { return part && part->active(); };
    // The returned task is detached, because the registry's handler call does not wait for
    // parsing. The object may therefore be disposed before the message is ready, and the coroutine
    // checks for that itself.
    m_newMessageHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            fireAndForget(self->onNewMessageFrame(frame));
    };
    m_messageRevokedHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            self->onMessageRevokedFrame(frame);
    };
    m_deliveryReceiptHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            self->onDeliveryReceiptFrame(frame);
    };
    m_readReceiptHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            self->onReadReceiptFrame(frame);
    };
    // The frame is passed on whole once its chat matches; reading the reaction is left to whoever
    // receives the signal.
    m_reactionHandler = [self, alive](const QJsonObject& frame) {
        if (!alive(self))
            return;
        if (live_rules::requiredStringId(frame.value(u"chat_id"), "chat_id") != self->m_chatId)
            return;
        Q_EMIT self->reactionFrame(frame);
    };
    m_messageEditedHandler = [self, alive](const QJsonObject& frame) {
        if (!alive(self))
            return;
        // The kind check fails here, inside the handler, so the registry logs it.
        if (live_rules::requiredStringId(frame.value(u"chat_id"), "chat_id") != self->m_chatId)
            return;
        fireAndForget(self->onMessageEditedFrame(frame));
    };
    // The frame's content is ignored, and there is no chat filter: a reconnect concerns the
    // connection as a whole.
    m_reconnectedHandler = [self, alive](const QJsonObject&) {
        if (alive(self))
            Q_EMIT self->reconnected();
    };
    m_chatHistoryClearedHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            self->onChatHistoryClearedFrame(frame);
    };
    m_messageBurnedHandler = [self, alive](const QJsonObject& frame) {
        if (alive(self))
            self->onMessageBurnedFrame(frame);
    };
    // This loop has to come after the assignments above. It reads each handler through its member
    // pointer at this moment, so an earlier run would register empty functions.
    for (const Registration& registration : kRegistrations)
        m_registrations.push_back(m_webSocketService.registerHandler(QString::fromLatin1(registration.type),
                                                                     this->*registration.handler));
}

MessageListRealtime::~MessageListRealtime() {
    dispose();
}

// The flag is set as well as the registrations dropped, because a coroutine already waiting for a
// parsed message is not stopped by removing handlers. It reads the flag when it resumes and emits
// nothing.
void MessageListRealtime::dispose() {
    m_disposed = true;
    m_registrations.clear();
}

// The frame is taken by value because the coroutine can outlive the handler call that supplied it.
QCoro::Task<void> MessageListRealtime::onNewMessageFrame(QJsonObject frame) {
    const QJsonValue body = frame.value(u"message");
    // A frame without the key is dropped silently, while one whose value is not an object is
    // dropped with a log entry.
    if (body.isUndefined())
        co_return;
    if (!body.isObject()) {
        live_rules::logMessage(u"new_message without a message object dropped"_s);
        co_return;
    }
    const QPointer<MessageListRealtime> self(this);
    ChatService& chatService = m_chatService;
    const std::optional<Message> parsed = co_await chatService.parseIncomingMessage(body.toObject());
    // After the wait this object may be gone, so the pointer is tested before any member is used,
    // and the signal is sent through it.
    if (!self || !self->active())
        co_return;
    if (!parsed) {
        live_rules::logMessage(u"new_message could not be read; dropped"_s);
        co_return;
    }
    Q_EMIT self->messageReceived(*parsed, u"ws_handler"_s);
}

// Prefers the full message carried in the frame and falls back to the flat keys when there is none
// or it cannot be read. One frame leads to at most one of the two signals.
QCoro::Task<void> MessageListRealtime::onMessageEditedFrame(QJsonObject frame) {
    const QJsonValue body = frame.value(u"message");
    if (body.isObject()) {
        const QPointer<MessageListRealtime> self(this);
        ChatService& chatService = m_chatService;
        const std::optional<Message> parsed = co_await chatService.parseIncomingMessage(body.toObject());
        if (!self || !self->active())
            co_return;
        if (parsed) {
            Q_EMIT self->messageEdited(*parsed);
            co_return;
        }
        live_rules::logMessage(u"message_edited could not be read; using its flat keys"_s);
    }
    // This is reached either without any wait or after the check above has shown that the object
    // is still active, so emitting directly on it is valid here.
    Q_EMIT messageEditedFlat(frame);
}

void MessageListRealtime::onMessageRevokedFrame(const QJsonObject& frame) {
    if (frameText(frame, u"chat_id") != m_chatId)
        return;
    // An absent revoker is reported as no value, which keeps it distinct from a key that is
    // present but reads as empty text.
    const QJsonValue revoker = frame.value(u"revoker_id");
    Q_EMIT messageRevoked(frameText(frame, u"msg_id"), revoker.isUndefined()
                                                           ? std::nullopt
                                                           : std::optional<QString>(json::asText(revoker)));
}

// For account 7, a frame from user 9 in this chat with "msg_seq" 120 reports delivery up to 120.
// The same frame from user 7 is ignored, as is one without "msg_seq".
void MessageListRealtime::onDeliveryReceiptFrame(const QJsonObject& frame) {
    // A missing "user_id" reads "" and counts as another user.
    if (frameText(frame, u"user_id") == m_accountId || frameText(frame, u"chat_id") != m_chatId ||
        !frame.contains(u"msg_seq"))
        return;
    Q_EMIT deliveredUpTo(live_rules::receiptSeq(frame.value(u"msg_seq")));
}

void MessageListRealtime::onReadReceiptFrame(const QJsonObject& frame) {
    // Both ids are read before any filtering, so a value of the wrong kind throws even when the
    // frame would have been ignored for its chat or user.
    const QString userId = live_rules::requiredStringId(frame.value(u"user_id"), "user_id");
    const QString frameChatId = live_rules::requiredStringId(frame.value(u"chat_id"), "chat_id");
    // Another device of this user reading is no receipt for the user's own messages.
    if (userId == m_accountId || frameChatId != m_chatId || !frame.contains(u"msg_seq"))
        return;
    Q_EMIT readUpTo(live_rules::receiptSeq(frame.value(u"msg_seq")));
}

void MessageListRealtime::onChatHistoryClearedFrame(const QJsonObject& frame) {
    if (frameText(frame, u"chat_id") != m_chatId)
        return;
    Q_EMIT historyCleared();
}

// Unlike the receipts, this event counts only when it comes from the signed-in user. A seq of 57
// is reported as burned up to 57, while zero or less names no message and is dropped.
void MessageListRealtime::onMessageBurnedFrame(const QJsonObject& frame) {
    if (frameText(frame, u"chat_id") != m_chatId)
        return;
    const qint64 seq = live_rules::burnedSeq(frame.value(u"msg_seq"));
    if (frameText(frame, u"user_id") != m_accountId || seq <= 0)
        return;
    Q_EMIT burnedUpTo(seq);
}

}  // namespace zuvaro::app

#include "moc_message_list_realtime.cpp"
