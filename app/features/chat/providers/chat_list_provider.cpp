#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The diagnostic sink takes a view; pieces joined in place become one text first.
void logLine(const QString& line) {
    debugPrint(line);
}

ChatItemType chatItemTypeFromWire(const std::optional<qint64>& type) {
    if (type == 2) {
        return ChatItemType::group;
    }
    if (type == 3) {
        return ChatItemType::channel;
    }
    return ChatItemType::private_;
}

// The rows of a catch-up reload. Previews, sender names and message kinds are left to the
// full loads, which normalise them.
ChatItem rowFromServer(const UserChat& entry, Timestamp now) {
    ChatItem row;
    row.id = entry.chatId;
    row.name = entry.name.value_or(QString());
    row.avatar = entry.avatar;
    row.lastMessageTime = entry.lastMsgTime;
    row.unreadCount = int(entry.unreadCount);
    row.isPinned = entry.isPinned;
    row.isMuted = entry.isMuted;
    row.pendingJoinRequestCount = int(entry.pendingRequestCount.value_or(0));
    row.hasPendingJoinRequests = row.pendingJoinRequestCount >= 1 || entry.pendingRequest.value_or(false);
    row.type = chatItemTypeFromWire(entry.type);
    row.lastMessageMediaUrl = entry.lastMsgMediaUrl;
    row.createdAt = now;
    row.targetUserId = entry.targetId;
    row.targetUserUuid = entry.targetUuid;
    row.username = entry.username;
    row.realMemberCount = int(entry.memberCount);
    row.emojiAvatar = entry.emojiAvatar;
    row.nicknameColor = entry.nicknameColor;
    row.vipLevel = int(entry.vip.level);
    row.vipBadge = entry.vip.badge;
    row.vipBadgeIcon = entry.vip.badgeIcon;
    row.isVipActive = entry.vip.isActive;
    row.lastMessageSeq = entry.lastMsgSeq;
    return row;
}

}  // namespace

// ---- The signed-in uuid ------------------------------------------------------------------------

SignedInUuid::SignedInUuid(ProviderContainer& container, AuthService& auth)
    : m_uuid(auth.state().accountId()) {
    // The container is the context, not this object: the invalidation deletes this object
    // while the slot runs, and the slot touches nothing of it afterwards.
    const QPointer<ProviderContainer> target(&container);
    const QPointer<AuthService> source(&auth);
    const QString uuid = m_uuid;
    m_watch = connect(&auth, &NotifierBase::stateChanged, &container, [target, source, uuid] {
        if (!target || !source || source->state().accountId() == uuid) {
            return;
        }
        target->invalidate(signedInUuidProvider);
    });
}

SignedInUuid::~SignedInUuid() {
    disconnect(m_watch);
}

const Provider<SignedInUuid> signedInUuidProvider(u"signedInUuidProvider"_s,
                                                  [](ProviderContainer& container) {
                                                      return std::make_unique<SignedInUuid>(
                                                          container, container.read(authServiceProvider));
                                                  });

// ---- Provider ----------------------------------------------------------------------------------

const Provider<ChatListNotifier> chatListProvider(u"chatListProvider"_s, [](ProviderContainer& container) {
    // Watched: a change of account disposes this notifier and the next read makes a new one.
    container.read(signedInUuidProvider);
    return std::make_unique<ChatListNotifier>(container.read(chatServiceProvider),
                                              container.read(webSocketServiceProvider), container);
});

// ---- Notifier ----------------------------------------------------------------------------------

ChatListNotifier::ChatListNotifier(ChatService& chatService, WebSocketService& wsService,
                                   ProviderContainer& ref, QObject* parent)
    : Notifier<ChatListState>(ChatListState{}, parent)
    , _chatService(&chatService)
    , _wsService(&wsService)
    , _ref(&ref)
    , _auth(&ref.read(authServiceProvider)) {
    _setupWebSocketHandlers();
}

ChatListNotifier::~ChatListNotifier() {
    dispose();
}

void ChatListNotifier::publish(ChatListState next) {
    next.revision = state().revision + 1;
    setState(std::move(next));
}

void ChatListNotifier::setActiveChatId(std::optional<QString> chatId) {
    if (_disposed) {
        return;
    }
    _activeChatId = std::move(chatId);
    if (!_activeChatId || _activeChatId->isEmpty()) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(*_activeChatId);
    if (row && row->hasMention) {
        updateChat(row->copyWith({.hasMention = false}));
    }
}

void ChatListNotifier::reset() {
    if (_disposed) {
        return;
    }
    ++m_generation;
    _activeChatId.reset();
    _clearAllTyping();
    _recentMessageIds.clear();
    _recentMessageIdOrder.clear();
    publish(ChatListState{});
}

void ChatListNotifier::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    ++m_generation;
    _cleanupHandlers();
    _clearAllTyping();
    _recentMessageIds.clear();
    _recentMessageIdOrder.clear();
}

void ChatListNotifier::_clearAllTyping() {
    for (const std::shared_ptr<ClockTimer>& timer : std::as_const(_typingTimers)) {
        timer->stop();
    }
    _typingTimers.clear();
    _typingUsers.clear();
}

void ChatListNotifier::_setupWebSocketHandlers() {
    _cleanupHandlers();
    // The chat list's realtime handlers come with its live updates; until then it registers
    // none.
}

void ChatListNotifier::_cleanupHandlers() {
    for (const QString& id : std::as_const(_handlerIds)) {
        if (_wsService) {
            _wsService->unregisterHandler(id);
        }
    }
    _handlerIds.clear();
}

void ChatListNotifier::updateChat(const ChatItem& item) {
    if (_disposed) {
        return;
    }
    const auto replaced = [&item](QList<ChatItem> rows) {
        for (ChatItem& row : rows) {
            if (row.id == item.id) {
                row = item;
            }
        }
        return rows;
    };
    publish(state().copyWith({
        .pinnedChats = replaced(state().pinnedChats),
        .regularChats = replaced(state().regularChats),
    }));
    _updateChatInCache(item);
}

std::optional<ChatItem> ChatListNotifier::_findChatById(const QString& chatId) const {
    for (const QList<ChatItem>* rows : {&state().pinnedChats, &state().regularChats}) {
        for (const ChatItem& row : *rows) {
            if (row.id == chatId) {
                return row;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> ChatListNotifier::_getCurrentUserId() const {
    try {
        if (!_auth) {
            return std::nullopt;
        }
        const QString uuid = _auth->state().accountId();
        if (uuid.isEmpty()) {
            return std::nullopt;
        }
        return uuid;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<void> ChatListNotifier::syncMissedMessages(bool force, QString reason) {
    if (_disposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    if (!force && _lastMissedSyncAt &&
        now - *_lastMissedSyncAt < std::chrono::milliseconds(kMissedSyncIntervalMs)) {
        co_return;
    }
    _lastMissedSyncAt = now;
    const quint64 generation = m_generation;
    const QPointer<ChatListNotifier> self(this);
    const QPointer<ChatService> service = _chatService;
    if (!service) {
        co_return;
    }
    try {
        const api::ApiResponse<ChatListResult> reply = co_await service->getChatList();
        if (!self || _disposed || generation != m_generation) {
            co_return;
        }
        if (!reply.isSuccess() || !reply.data()) {
            logLine(u"[Chat] Missed message sync failed ("_s + reason + u"): "_s + reply.message());
            co_return;
        }
        const Timestamp loadedAt = Clock::current().now();
        QList<ChatItem> pinned;
        QList<ChatItem> regular;
        QSet<QString> seen;
        for (const UserChat& entry : reply.data()->chats) {
            if (seen.contains(entry.chatId)) {
                continue;  // the first row of a chat wins
            }
            seen.insert(entry.chatId);
            const ChatItem row = rowFromServer(entry, loadedAt);
            (row.isPinned ? pinned : regular).append(row);
        }
        publish(state().copyWith({.pinnedChats = pinned, .regularChats = regular, .isInitialized = true}));
    } catch (const std::exception& error) {
        logLine(u"[Chat] Missed message sync failed ("_s + reason + u"): "_s +
                QString::fromUtf8(error.what()));
    }
}

}  // namespace zuvaro::app
