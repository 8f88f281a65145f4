// How a screen starts a chat's list, tells it whether it is on screen, pages back into older
// history and searches back for one message, and how the list is torn down.
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_realtime.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QCoro::Task<void> MessageListNotifier::initialize() {
    m_isActive = true;
    if (m_isInitializing)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    m_isInitializing = true;
    try {
        co_await loadMessages();
    } catch (...) {
        if (self)
            self->m_isInitializing = false;
        throw;
    }
    if (self)
        self->m_isInitializing = false;
}

void MessageListNotifier::setActive(bool active) {
    const bool becomesActive = !m_isActive && active;
    m_isActive = active;
    if (!becomesActive)
        return;
    const QPointer<MessageListNotifier> self = guard();
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (alive(self))
                fireAndForget(self->ensureReliableSync(u"active"_s));
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> MessageListNotifier::loadMoreMessages() {
    if (!m_mounted || m_isLoadingMore || !m_hasMore)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    m_isLoadingMore = true;
    try {
        co_await runLoadMore();
    } catch (...) {
        debugPrint(u"[Message] loadMoreMessages failed: "_s + exceptionText(std::current_exception()));
        if (self)
            self->m_hasMore = false;
    }
    if (self)
        self->m_isLoadingMore = false;
}

QCoro::Task<void> MessageListNotifier::runLoadMore() {
    const QPointer<MessageListNotifier> self = guard();
    m_deletedIds.ids();
    const api::ApiResponse<QList<Message>> response =
        co_await m_chatService.getMessages(chatId, kServerPageSize, m_oldestSeq);
    if (!alive(self))
        co_return;
    if (response.code() != 0 || !response.data()) {
        m_hasMore = false;
        co_return;
    }
    const QList<Message>& raw = *response.data();
    const QSet<QString> deleted = m_deletedIds.ids();
    QList<MessageItem> page;
    page.reserve(raw.size());
    qint64 rawOldestSeq = 0;
    for (const Message& message : raw) {
        if (message.seq > 0 && (rawOldestSeq == 0 || message.seq < rawOldestSeq))
            rawOldestSeq = message.seq;
        MessageItem item = MessageItem::fromApiMessage(message, m_currentUserId);
        if (!deleted.contains(item.id))
            page.append(std::move(item));
    }
    message_rules::sortNewestFirst(page);
    QSet<QString> ids;
    QSet<QString> wallets;
    for (const MessageItem& item : state().messages) {
        ids.insert(item.id);
        if (const auto wallet = message_rules::walletIdentity(item))
            wallets.insert(*wallet);
    }
    QList<MessageItem> fresh;
    for (const MessageItem& item : std::as_const(page)) {
        if (ids.contains(item.id))
            continue;
        if (const auto wallet = message_rules::walletIdentity(item); wallet && wallets.contains(*wallet))
            continue;
        fresh.append(item);
    }
    if (!fresh.isEmpty()) {
        QList<MessageItem> combined = state().messages;
        combined.append(fresh);
        publishMessages(message_rules::_dedupeReliableMessageWindow(combined));
        _reconcileBurnStateFromCurrentMessages();
        _rememberCurrentWindow();
    }
    // The raw page decides, so a page of locally deleted messages does not end paging.
    m_hasMore = raw.size() >= kServerPageSize;
    std::optional<qint64> cursor = m_oldestSeq;
    if (!page.isEmpty())
        cursor = page.last().seq;
    if (rawOldestSeq > 0 && (!cursor || *cursor <= 0 || rawOldestSeq < *cursor))
        cursor = rawOldestSeq;
    m_oldestSeq = cursor;
    _saveMessagesToLocal(fresh);
}

QCoro::Task<bool> MessageListNotifier::ensureMessageLoaded(QString messageId) {
    const auto holds = [&messageId](const QList<MessageItem>& rows) {
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&](const MessageItem& row) { return row.id == messageId; });
    };
    if (holds(state().messages))
        co_return true;
    const QPointer<MessageListNotifier> self = guard();
    for (int page = 0; page < kMaxEnsureLoadedPages; ++page) {
        const qsizetype before = state().messages.size();
        co_await loadMoreMessages();
        if (!self)
            co_return false;
        if (holds(state().messages))
            co_return true;
        if (state().messages.size() == before)
            break;
    }
    const bool found = holds(state().messages);
    co_return found;
}

void MessageListNotifier::dispose() {
    if (!m_mounted)
        return;
    m_burn->cancelAll();
    m_realtime->dispose();
    m_media->dispose();
    m_mounted = false;
    // What this list queued is handed to the store's worker now rather than on a later turn.
    m_store.flush();
}

}  // namespace zuvaro::app
