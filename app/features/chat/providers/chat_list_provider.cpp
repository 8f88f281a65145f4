#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/chat/chat_service.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// The diagnostic sink takes a view; pieces joined in place become one text first.
void logLine(const QString& line) {
    zuvaro::debugPrint(line);
}
}  // namespace

namespace zuvaro::app {

const Provider<ChatListNotifier> chatListProvider(u"chatListProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<ChatListNotifier>(container.read(chatServiceProvider));
});

ChatItem ChatItem::fromUserChat(const UserChat& row) {
    ChatItem item;
    item.chatId = row.chatId;
    item.name = row.name.value_or(QString());
    item.type = int(row.type.value_or(1));
    item.unreadCount = int(row.unreadCount);
    item.isPinned = row.isPinned;
    item.isMuted = row.isMuted;
    return item;
}

QDebug operator<<(QDebug debug, const ChatItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatItem(" << item.chatId << ", " << item.name << ", unread " << item.unreadCount
                    << (item.isPinned ? ", pinned" : "") << (item.isMuted ? ", muted" : "") << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatListState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatListState(pinned " << state.pinnedChats << ", regular " << state.regularChats
                    << ')';
    return debug;
}

ChatListNotifier::ChatListNotifier(ChatService& chats, QObject* parent)
    : Notifier<ChatListState>(ChatListState{}, parent), m_chats(chats) {}

void ChatListNotifier::reset() {
    ++m_generation;
    m_activeChatId.reset();
    m_lastSyncMs.reset();
    setState(ChatListState{});
}

QCoro::Task<void> ChatListNotifier::syncMissedMessages(bool force, QString reason) {
    const qint64 now = Clock::current().elapsedMs();
    if (!force && m_lastSyncMs && now - *m_lastSyncMs < kMissedSyncIntervalMs)
        co_return;
    m_lastSyncMs = now;
    ++m_syncRuns;
    const quint64 generation = m_generation;
    QPointer<ChatListNotifier> self(this);
    try {
        const api::ApiResponse<ChatListResult> reply = co_await m_chats.getChatList();
        if (!self || generation != m_generation)
            co_return;
        if (!reply.isSuccess() || !reply.data()) {
            logLine(u"[ChatList] Missed message sync ("_s + reason + u") failed: "_s + reply.message());
            co_return;
        }
        ChatListState next;
        for (const UserChat& row : reply.data()->chats) {
            const ChatItem item = ChatItem::fromUserChat(row);
            (item.isPinned ? next.pinnedChats : next.regularChats).append(item);
        }
        setState(std::move(next));
    } catch (const std::exception& error) {
        logLine(u"[ChatList] Missed message sync ("_s + reason + u") failed: "_s +
                QString::fromUtf8(error.what()));
    }
}

}  // namespace zuvaro::app
