#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro::app {

class ChatService;
struct UserChat;

// One row of the chat list.
struct ChatItem {
    QString chatId;
    QString name;
    int type = 1;  // 1 private, 2 group, 3 channel
    int unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;

    static ChatItem fromUserChat(const UserChat& row);
    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

struct ChatListState {
    QList<ChatItem> pinnedChats;
    QList<ChatItem> regularChats;

    friend bool operator==(const ChatListState&, const ChatListState&) = default;
};

QDebug operator<<(QDebug debug, const ChatItem& item);
QDebug operator<<(QDebug debug, const ChatListState& state);

// The chat list of the signed-in user and the chat that is open in the conversation screen.
// UI thread only.
class ChatListNotifier : public Notifier<ChatListState> {
    Q_OBJECT

public:
    static constexpr qint64 kMissedSyncIntervalMs = 8000;

    explicit ChatListNotifier(ChatService& chats, QObject* parent = nullptr);

    // The chat the conversation screen shows; none while no chat counts as being read.
    std::optional<QString> activeChatId() const { return m_activeChatId; }
    void setActiveChatId(std::optional<QString> chatId) { m_activeChatId = std::move(chatId); }

    // Clears the open chat, remembered ids and the list (sign-out).
    void reset();
    // Reloads the list silently; without `force` nothing happens within 8 s of the last run.
    // Failures are logged, not thrown.
    QCoro::Task<void> syncMissedMessages(bool force, QString reason);

    int syncRuns() const { return m_syncRuns; }

private:
    ChatService& m_chats;
    std::optional<QString> m_activeChatId;
    std::optional<qint64> m_lastSyncMs;
    quint64 m_generation = 0;
    int m_syncRuns = 0;
};

extern const Provider<ChatListNotifier> chatListProvider;

}  // namespace zuvaro::app
