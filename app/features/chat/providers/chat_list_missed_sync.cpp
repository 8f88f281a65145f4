// The chat list after a reconnection: the list refreshed, then the missed messages of the
// best-ranked chats fetched into the local database for the conversations opened later.
#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The highest stored seq of the account's chat; 0 when none is stored.
qint64 storedMaxSeq(storage::IsarDatabase& database, const QString& accountId, const QString& chatId) {
    const storage::StorageResult<std::optional<storage::MessageModel>> newest =
        database.messageModels()
            .filter()
            .accountIdEqualTo(accountId)
            .chatIdEqualTo(chatId)
            .sortBySeqDesc()
            .findFirst();
    // A failed query is thrown rather than returned as 0, since 0 already means that nothing is
    // stored. The prefetch loop catches it for that one chat and goes on to the next.
    if (!newest) {
        throw std::runtime_error(newest.error().toStdString());
    }
    return newest.value() ? newest.value()->seq : 0;
}

}  // namespace

// Passes force, so a reconnection is not held back by the interval since the last sync.
QCoro::Task<void> ChatListNotifier::_onWebSocketReconnectedResume() {
    co_await syncMissedMessages(true, u"ws_reconnected"_s);
}

// Runs the refresh and then the prefetch, in that order, because the prefetch picks its chats and
// compares seqs from the state that the refresh has just updated. Exceptions end here in a log
// line and do not reach the caller.
QCoro::Task<void> ChatListNotifier::syncMissedMessages(bool force, QString reason) {
    if (_disposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    // An unforced call is dropped while less than kMissedSyncIntervalMs has passed since the last
    // accepted one. The first call has no earlier time and passes.
    if (!force && _lastMissedSyncAt &&
        now - *_lastMissedSyncAt < std::chrono::milliseconds(kMissedSyncIntervalMs)) {
        co_return;
    }
    // Stamped before the work starts, so a sync that fails also counts towards the interval, and a
    // forced one restarts it.
    _lastMissedSyncAt = now;
    const QPointer<ChatListNotifier> self(this);
    try {
        co_await silentRefresh(true);
        // The notifier can be destroyed or disposed while the refresh is awaited, so self is
        // tested before the member _disposed is read.
        if (!self || _disposed) {
            co_return;
        }
        co_await _prefetchMissedMessages(reason);
    } catch (...) {
        debugPrint(u"[Chat] Missed message sync failed ("_s + reason + u"): "_s +
                   exceptionText(std::current_exception()));
    }
}

// Walks the chosen chats one after another, asks the service for what follows the highest stored
// seq, and writes the result to the local store. A failure in one chat is logged and does not stop
// the others.
QCoro::Task<void> ChatListNotifier::_prefetchMissedMessages(QString reason) {
    storage::IsarDatabase* database = _isar.isarOrNull();
    // _missedSyncRunning turns away a second run while one is suspended. No co_await lies between
    // this test and raising the flag, so two runs on the same thread cannot both pass.
    if (_disposed || !database || _missedSyncRunning) {
        co_return;
    }
    _missedSyncRunning = true;
    const QPointer<ChatListNotifier> self(this);
    // Cleared on every way out; a notifier gone meanwhile has nothing left to clear.
    const auto finish = [self] {
        if (self) {
            self->_missedSyncRunning = false;
        }
    };
    const std::optional<QString> me = _getCurrentUserId();
    const QList<ChatItem> all = state().allChats();
    if (!me || all.isEmpty() || !_chatService) {
        finish();
        co_return;
    }
    const QString accountId = *me;
    const QStringList targetList = _subscriptionChatIds(all, kMissedPrefetchChatLimit);
    // A set for the lookup below. The visits therefore follow the order of allChats, not that of
    // targetList.
    const QSet<QString> targets(targetList.cbegin(), targetList.cend());
    QList<ChatItem> visits;
    for (const ChatItem& row : all) {
        if (targets.contains(row.id)) {
            visits.append(row);
        }
    }
    Preferences* preferences = _ref ? &_ref->read(preferencesProvider) : nullptr;
    const QPointer<ChatService> service = _chatService;

    for (const ChatItem& row : std::as_const(visits)) {
        if (!self || _disposed || !service) {
            break;
        }
        // A co_await is not allowed inside a catch handler, so both paths just set this flag and
        // the delay is awaited after the try block.
        bool pause = false;
        try {
            // Fetched again for each chat, because the database may have been closed during the
            // previous await.
            database = _isar.isarOrNull();
            if (!database) {
                break;
            }
            const qint64 localSeq = storedMaxSeq(*database, accountId, row.id);
            // With lastMessageSeq 120 and 120 stored, the chat is up to date and skipped without a
            // request or a pause. With 100 stored, syncMessages is asked with 100. A
            // lastMessageSeq of 0 proves nothing, so that chat is asked about anyway.
            if (row.lastMessageSeq > 0 && localSeq >= row.lastMessageSeq) {
                continue;
            }
            const api::ApiResponse<QList<Message>> reply = co_await service->syncMessages(row.id, localSeq);
            if (!self || _disposed) {
                break;
            }
            if (!reply.isSuccess() || !reply.data() || reply.data()->isEmpty()) {
                continue;
            }
            // Messages deleted or burned on this device stay gone.
            const QSet<QString> deleted = DeletedMessageIdStore::load(preferences, accountId, row.id);
            QList<MessageItem> items;
            // A message is dropped when either its id or its msgId is recorded as deleted. An
            // empty msgId is not looked up.
            for (const Message& message : *reply.data()) {
                if (deleted.contains(message.id) ||
                    (!message.msgId.isEmpty() && deleted.contains(message.msgId))) {
                    continue;
                }
                items.append(MessageItem::fromApiMessage(message, accountId));
            }
            MessageListNotifier::persistMessageItemsToIsarCache(_messageStore, items, accountId);
            pause = true;
        } catch (...) {
            debugPrint(u"[Chat] Missed sync failed for chat "_s + row.id + u": "_s +
                       exceptionText(std::current_exception()));
            pause = true;
        }
        if (pause && !co_await delay(std::chrono::milliseconds(kMissedPrefetchPauseMs), this)) {
            co_return;
        }
    }
    debugPrint(u"[Chat] Missed message prefetch done ("_s + reason + u")"_s);
    finish();
}

}  // namespace zuvaro::app
