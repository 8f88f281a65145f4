#pragma once

#include "app/features/chat/models/message_item.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

class ChatService;
class OfflineMessageQueue;

// What the composer adds to a text: the users it mentions and the message it quotes.
struct TextSendOptions {
    std::optional<QStringList> mentions;
    std::optional<MessageItem::ReplyInfo> replyTo;
};

// Sends the texts of one chat for the signed-in account: online to the service, else into the
// offline queue with the flags that travel with them. Each send ends in exactly one of `sent`,
// `refused` (the service said no, with the text to show) or `undelivered` (no usable answer:
// the text may wait in the queue). UI thread only.
class MessageTextSender : public QObject {
    Q_OBJECT

public:
    MessageTextSender(QString chatId, QString accountId, ChatService& chatService, OfflineMessageQueue& queue,
                      QObject* parent = nullptr);
    ~MessageTextSender() override;

    bool isOnline() const;
    // The row of a new text as it shows while it is sent: own, "sending", no seq yet.
    MessageItem optimisticRow(const QString& text, bool burnAfterRead,
                              const std::optional<MessageItem::ReplyInfo>& replyTo) const;
    // Puts the text into the offline queue; an anonymous or burn-after-reading text goes out
    // later as such. Reply and mentions stay behind.
    void enqueue(const MessageItem& row, bool anonymous);
    // Sends the row's text under the row's id. The text to show when refused; none otherwise.
    // Never throws. The sender may be deleted while it waits.
    QCoro::Task<std::optional<QString>> send(MessageItem row, bool anonymous, TextSendOptions options);
    // One pass of the offline queue. Never throws.
    QCoro::Task<void> processQueue();

    // "Me" in the current language: the sender name of own rows.
    static QString selfName();

Q_SIGNALS:
    void sent(const QString& localId, const QString& serverId, qint64 serverSeq);
    void refused(const QString& localId, const QString& reason);
    void undelivered(const MessageItem& row, bool anonymous);

private:
    QString m_chatId;
    QString m_accountId;
    ChatService& m_chatService;
    OfflineMessageQueue& m_queue;
};

}  // namespace zuvaro::app
