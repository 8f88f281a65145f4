// Keeping an open chat complete after the moments realtime frames may have been missed: the
// catch-up after the highest known seq, the backfill of a short window and the read report.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QCoro::Task<void> MessageListNotifier::ensureReliableSync(QString reason) {
    // The reason text is only logged. Both catch-up and backfill work on the list as it stands
    // when they start, so this may run repeatedly for the same chat.
    if (!m_mounted)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    debugPrint(u"[Message] Reliable sync start: chatId="_s + chatId + u" reason="_s + reason);
    // What this account still has queued goes out before the catch-up asks for newer ones.
    co_await m_textSender->processQueue();
    if (!alive(self))
        co_return;
    // A catch-up needs a seq to start after. An empty list has none, and neither has one for which
    // _maxKnownSeq() gives 0, so those take the full load instead.
    if (!state().messages.isEmpty() && _maxKnownSeq() != 0) {
        co_await _deltaSyncAfterReconnect();
        // This also covers a delta pass that ended in an exception or was skipped because another
        // was running. If the pass has already backfilled, runBackfill checks the window again
        // before it fetches.
        if (alive(self))
            co_await _backfillInitialHistoryWindow();
    } else {
        co_await loadMessages();
    }
}

QCoro::Task<void> MessageListNotifier::_deltaSyncAfterReconnect() {
    // One delta pass at a time: a second call returns at once and does not wait for the first to
    // finish.
    if (!m_mounted || m_isDeltaSyncing)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    m_isDeltaSyncing = true;
    try {
        co_await runDeltaSync();
    } catch (...) {
        debugPrint(u"[Message] Delta sync error: "_s + exceptionText(std::current_exception()));
    }
    // Reached after success and after an exception, since the catch above ends normally. The test
    // is on self alone, so the flag is cleared whenever the object still exists; left set, it
    // would block later delta passes.
    if (self)
        self->m_isDeltaSyncing = false;
}

QCoro::Task<void> MessageListNotifier::runDeltaSync() {
    const QPointer<MessageListNotifier> self = guard();
    qint64 last = _maxKnownSeq();
    if (last == 0) {
        debugPrint(u"[Message] Delta sync: no seq yet, fallback to full load"_s);
        co_await loadMessages();
        co_return;
    }
    debugPrint(u"[Message] Delta sync: chatId="_s + chatId + u", lastSeq="_s + QString::number(last));
    int total = 0;
    // Each round asks for what follows last. A full page whose newestSeq moved forward calls for
    // another: with last at 100 and a full page ending at 150, the next request starts after 150.
    // A short page ends the loop, and so does one that did not advance, which would only repeat
    // the same request.
    for (int request = 0; request < kMaxSyncRequests; ++request) {
        const std::optional<MessageListLoader::SyncPage> page = co_await m_loader->fetchSince(last);
        if (!alive(self))
            co_return;
        if (!page)
            break;
        total += _mergeSyncedMessages(page->items);
        if (page->newestSeq > last && page->rawSize >= kSyncPageSize) {
            last = page->newestSeq;
            continue;
        }
        break;
    }
    if (total > 0)
        debugPrint(u"[Message] Delta sync: merged "_s + QString::number(total) + u" messages"_s);
    if (alive(self))
        co_await _backfillInitialHistoryWindow();
}

int MessageListNotifier::_mergeSyncedMessages(const QList<MessageItem>& items) {
    if (items.isEmpty() || !m_mounted)
        return 0;
    // Only the rows that freshSyncedItems lets through are merged, saved and counted. The burn
    // state and the remembered window are updated after publishing because they work from the
    // published list.
    const QList<MessageItem> fresh = MessageListLoader::freshSyncedItems(state().messages, items);
    if (fresh.isEmpty())
        return 0;
    publishMessages(message_rules::_mergeReliableSyncedWindow(state().messages, fresh));
    _reconcileBurnStateFromCurrentMessages();
    _rememberCurrentWindow();
    _saveMessagesToLocal(fresh);
    // Only an active chat reports reading. The highest seq among the new rows stands for them all:
    // new rows 41 and 43 give one report up to 43.
    if (m_isActive) {
        const qint64 newest = message_rules::maxPositiveSeq(fresh);
        if (newest > 0)
            _markAsReadUpToSeq(newest);
    }
    return int(fresh.size());
}

void MessageListNotifier::_markAsReadUpToSeq(qint64 seq) {
    if (seq <= 0)
        return;
    // The burn messages up to this seq are locked here before the report goes out, so the lock
    // does not depend on the answer.
    _lockIncomingBurnMessagesUpToSeq(seq);
    // Sent and forgotten: the answer changes nothing here.
    fireAndForget(m_chatService.markAsRead(chatId, seq));
}

QCoro::Task<void> MessageListNotifier::_backfillInitialHistoryWindow() {
    if (!m_mounted)
        co_return;
    try {
        co_await runBackfill();
    } catch (...) {
        debugPrint(u"[Message] initial history backfill failed: "_s +
                   exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> MessageListNotifier::runBackfill() {
    if (!message_rules::_shouldBackfillInitialHistoryWindow(state().messages))
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    const qint64 oldest = message_rules::_oldestPositiveSeq(state().messages);
    const std::optional<QList<Message>> raw = co_await m_loader->fetchPage(kServerPageSize, oldest);
    // No answer leaves m_hasMore and m_oldestSeq as they were, unlike the empty answer below,
    // which ends the history.
    if (!alive(self) || !raw)
        co_return;
    // An answer without messages is the end of history; one whose messages are all deleted
    // here is not.
    if (raw->isEmpty()) {
        m_hasMore = false;
        co_return;
    }
    const auto [page, rawSize, rawOldestSeq] = m_loader->toPage(*raw, true, true);
    const qsizetype before = state().messages.size();
    QList<MessageItem> combined = state().messages;
    combined.append(page);
    publishMessages(message_rules::_dedupeReliableMessageWindow(combined));
    _reconcileBurnStateFromCurrentMessages();
    _rememberCurrentWindow();
    // Counted on the raw answer, because page may be shorter once messages deleted here are left
    // out; a full answer means older ones may follow.
    m_hasMore = rawSize >= kServerPageSize;
    qint64 cursor = message_rules::_oldestPositiveSeq(state().messages);
    // The cursor must also pass messages that were fetched but not shown. If the oldest row in the
    // list is 40 and the raw page reached 35, the cursor becomes 35; staying at 40 would fetch the
    // same stretch again.
    if (rawOldestSeq > 0 && (cursor <= 0 || rawOldestSeq < cursor))
        cursor = rawOldestSeq;
    m_oldestSeq = cursor;
    _saveMessagesToLocal(page);
    const qsizetype growth = state().messages.size() - before;
    if (growth > 0) {
        debugPrint(u"[Message] Initial history backfill merged "_s + QString::number(growth) +
                   u" messages before seq "_s + QString::number(oldest));
    }
}

}  // namespace zuvaro::app
