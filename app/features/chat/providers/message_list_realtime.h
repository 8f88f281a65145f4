#pragma once

#include "app/core/models/message.h"
#include "app/core/services/realtime/websocket_service.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace zuvaro::app {

class ChatService;

// The realtime frames of one open chat for the signed-in account: registers the handlers of the
// eleven frame types, reads each frame, keeps only what concerns this chat (and, for receipts
// and burns, the right user), decrypts carried messages, and reports what happened as one
// signal per event for the message list to apply. A frame value of the wrong JSON kind throws
// inside its handler, where the registry logs it. UI thread only.
class MessageListRealtime : public QObject {
    Q_OBJECT

public:
    // Registers the handlers.
    MessageListRealtime(QString chatId, QString accountId, WebSocketService& webSocketService,
                        ChatService& chatService, QObject* parent = nullptr);
    ~MessageListRealtime() override;

    // Removes the handlers; a frame still being decrypted is dropped. Idempotent.
    void dispose();

Q_SIGNALS:
    // A new message of this chat, decrypted.
    void messageReceived(const Message& message, const QString& source);
    // An edit carrying the whole message, decrypted.
    void messageEdited(const Message& message);
    // An edit given only by its flat keys ("msg_id", "new_content").
    void messageEditedFlat(const QJsonObject& frame);
    void messageRevoked(const QString& messageId, const std::optional<QString>& revokerId);
    // Another user's receipts up to `seq`.
    void deliveredUpTo(qint64 seq);
    void readUpTo(qint64 seq);
    void reactionFrame(const QJsonObject& frame);
    void reconnected();
    void historyCleared();
    // The signed-in user burned the incoming burn-after-reading messages up to `seq`.
    void burnedUpTo(qint64 seq);

private:
    struct Registration {
        const char* type;
        WSHandler MessageListRealtime::*handler;
    };
    // Each frame type and the handler it goes to; delivery and read receipts twice each.
    static const Registration kRegistrations[11];

    bool active() const { return !m_disposed; }
    QCoro::Task<void> onNewMessageFrame(QJsonObject frame);
    QCoro::Task<void> onMessageEditedFrame(QJsonObject frame);
    void onMessageRevokedFrame(const QJsonObject& frame);
    void onDeliveryReceiptFrame(const QJsonObject& frame);
    void onReadReceiptFrame(const QJsonObject& frame);
    void onChatHistoryClearedFrame(const QJsonObject& frame);
    void onMessageBurnedFrame(const QJsonObject& frame);

    QString m_chatId;
    QString m_accountId;
    WebSocketService& m_webSocketService;
    ChatService& m_chatService;
    bool m_disposed = false;
    WSHandler m_newMessageHandler;
    WSHandler m_messageRevokedHandler;
    WSHandler m_deliveryReceiptHandler;
    WSHandler m_readReceiptHandler;
    WSHandler m_reactionHandler;
    WSHandler m_messageEditedHandler;
    WSHandler m_reconnectedHandler;
    WSHandler m_chatHistoryClearedHandler;
    WSHandler m_messageBurnedHandler;
    // Dropped by dispose, which removes the handlers.
    std::vector<HandlerRegistration> m_registrations;
};

}  // namespace zuvaro::app
