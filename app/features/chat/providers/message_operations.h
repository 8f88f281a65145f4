#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::api {
class ApiClient;
}  // namespace zuvaro::api

namespace zuvaro::app {

class ChatService;
struct MediaInfo;

// The user's operations on messages already in one chat: forward, edits, recall and reactions.
// Each asks the server first and reports the change only after it agreed (code 0); the message
// list applies the change to its row and stores it. None throws: a refusal and a transport
// failure give false and change nothing. UI thread only; may be deleted while a call waits.
class MessageOperations : public QObject {
    Q_OBJECT

public:
    // The list's rows as they are when asked.
    using Rows = std::function<const QList<MessageItem>&()>;
    // What a row becomes.
    using RowChange = std::function<MessageItem(const MessageItem&)>;

    MessageOperations(QString chatId, QString accountId, ChatService& chatService, api::ApiClient& apiClient,
                      Rows rows, QObject* parent = nullptr);
    ~MessageOperations() override;

    // A burn-after-reading row is never forwarded. Neither list changes; the copy reaches the
    // target chat through the realtime channel.
    QCoro::Task<bool> forwardMessage(QString messageId, QString targetChatId);
    QCoro::Task<bool> editMessage(QString messageId, QString newText);
    // Compresses and uploads the picture, then edits the row's media (keeping its group).
    QCoro::Task<bool> editImageMessageFromPath(QString messageId, QString imagePath,
                                               std::optional<qint64> newHeight,
                                               std::optional<qint64> newWidth);
    QCoro::Task<bool> editImageMessageWithMedia(QString messageId, MediaInfo media);
    QCoro::Task<bool> revokeMessage(QString messageId);
    // The reaction carries the signed-in user's uuid and `userName`.
    QCoro::Task<bool> addReaction(QString messageId, QString emoji, QString userName);
    QCoro::Task<bool> removeReaction(QString messageId, QString emoji);

Q_SIGNALS:
    void rowEdited(const QString& messageId, const RowChange& change);
    void revoked(const QString& messageId);
    void reactionAdded(const QString& messageId, const QString& emoji, const QString& userId,
                       const QString& userName);
    void reactionRemoved(const QString& messageId, const QString& emoji, const QString& userId);

private:
    QString m_chatId;
    QString m_accountId;
    ChatService& m_chatService;
    api::ApiClient& m_apiClient;
    Rows m_rows;
};

}  // namespace zuvaro::app
