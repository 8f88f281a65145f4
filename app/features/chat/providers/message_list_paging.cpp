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

// A call made while a load is running still marks the list active, but returns at once without
// waiting for that load or starting a second one.
QCoro::Task<void> MessageListNotifier::initialize() {
    m_isActive = true;
    if (m_isInitializing)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    m_isInitializing = true;
    try {
        co_await loadMessages();
    } catch (...) {
        // The list can be destroyed while loadMessages is suspended, so members are touched only
        // through the guard. Clearing the flag before the rethrow lets a later initialize try
        // again; left set, it would turn every later call away.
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
    // The sync starts on a later turn of the event loop, after the caller has finished, so the
    // list is checked again when the call runs. Setting an already active list to active does not
    // get here.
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
        // A failed load ends paging and is not rethrown. ensureMessageLoaded then sees a list that
        // has not grown and stops its search.
        if (self)
            self->m_hasMore = false;
    }
    if (self)
        self->m_isLoadingMore = false;
}

QCoro::Task<void> MessageListNotifier::runLoadMore() {
    const QPointer<MessageListNotifier> self = guard();
    const std::optional<QList<Message>> raw = co_await m_loader->fetchPage(kServerPageSize, m_oldestSeq);
    if (!alive(self))
        co_return;
    if (!raw) {
        m_hasMore = false;
        co_return;
    }
    const auto [page, rawSize, rawOldestSeq] = m_loader->toPage(*raw, false, true);
    const QList<MessageItem> fresh = MessageListLoader::freshPageItems(state().messages, page);
    if (!fresh.isEmpty()) {
        QList<MessageItem> combined = state().messages;
        combined.append(fresh);
        publishMessages(message_rules::_dedupeReliableMessageWindow(combined));
        _reconcileBurnStateFromCurrentMessages();
        _rememberCurrentWindow();
    }
    // The raw page decides, so a page of locally deleted messages does not end paging.
    m_hasMore = rawSize >= kServerPageSize;
    // The cursor has to pass the whole raw page, not just the rows that were kept. If the kept
    // rows end at seq 41 and the raw page reaches down to 38, the next fetch starts from 38; with
    // no kept rows, a cursor of 60 still moves to 38. Otherwise the same filtered rows would be
    // fetched again.
    std::optional<qint64> cursor = m_oldestSeq;
    if (!page.isEmpty())
        cursor = page.last().seq;
    if (rawOldestSeq > 0 && (!cursor || *cursor <= 0 || rawOldestSeq < *cursor))
        cursor = rawOldestSeq;
    m_oldestSeq = cursor;
    _saveMessagesToLocal(fresh);
}

QCoro::Task<bool> MessageListNotifier::ensureMessageLoaded(QString messageId) {
    // The captured reference stays valid across the awaits because the parameter lives in the
    // coroutine's own frame.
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
        // A round that adds no row ends the search before the page limit, since repeating it may
        // bring nothing new.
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
    // From here loadMoreMessages returns at its first check and a second dispose does nothing.
    m_mounted = false;
    // What this list queued is handed to the store's worker now rather than on a later turn.
    m_store.flush();
}

}  // namespace zuvaro::app
