#pragma once

#include "app/features/chat/models/message_item.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QString>

class QDebug;

namespace zuvaro::app {

class AuthService;
struct Message;

struct MessageListState {
    QList<MessageItem> messages;  // oldest first

    friend bool operator==(const MessageListState&, const MessageListState&) = default;
};

QDebug operator<<(QDebug debug, const MessageListState& state);

// The messages of one chat as its conversation screen shows them. UI thread only.
class MessageListNotifier : public Notifier<MessageListState> {
    Q_OBJECT

public:
    MessageListNotifier(QString chatId, AuthService& auth, QObject* parent = nullptr);

    const QString& chatId() const { return m_chatId; }

    // An optimistic row of a message being sent.
    void addPendingMessage(const MessageItem& item);
    // The server's copy of a queued message of this chat replaces its row, which is stored.
    // Other chats' messages change nothing. The storage error text, or empty.
    QString markQueuedMessageSent(const Message& message);
    // The row with that id becomes failed.
    void markQueuedMessageFailed(const QString& messageId);

private:
    QString m_chatId;
    AuthService& m_auth;
};

// Keyed by chat id; gone a moment after the last watcher leaves.
extern const FamilyProvider<MessageListNotifier, QString> messageListProvider;

}  // namespace zuvaro::app
