// The chats that matter most right now: the order they are subscribed in, and the prewarm that
// fetches the newest messages of a few of them into the store and the memory window, so that
// they open at once.
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The ranking keeps eight chats but a run fetches for at most five, which leaves room for the open
// chat and for repeated ids to be passed over.
constexpr int kHotChatCount = 8;
constexpr int kMaxPrewarmCandidates = 5;
constexpr int kPrewarmPageSize = 20;
// Measured from the moment a run is scheduled, not from its end.
constexpr auto kPrewarmSpacing = 30s;
constexpr auto kPrewarmStartDelay = 900ms;
constexpr auto kPauseAfterSkip = 40ms;
constexpr auto kPauseAfterFetch = 80ms;

// Unread outweighs pinned: unread and pinned gives 3, unread alone 2, pinned alone 1, neither 0.
// The number of unread messages makes no difference, so 1 and 50 rank alike.
int priorityScore(const ChatItem& row) {
    return (row.unreadCount >= 1 ? 2 : 0) + (row.isPinned ? 1 : 0);
}

// The highest stored seq of the chat; 0 without a database or a stored message.
qint64 cachedMaxSeqForHotChat(const storage::IsarService& isar, const QString& accountId,
                              const QString& chatId) {
    storage::IsarDatabase* database = isar.isarOrNull();
    if (!database) {
        return 0;
    }
    storage::StorageResult<std::optional<storage::MessageModel>> newest = database->messageModels()
                                                                              .filter()
                                                                              .accountIdEqualTo(accountId)
                                                                              .chatIdEqualTo(chatId)
                                                                              .sortBySeqDesc()
                                                                              .limit(1)
                                                                              .findFirst();
    // A failed read becomes an exception, which the loop in _prewarmHotChats catches for this one
    // chat. Returning 0 instead would look like a chat with nothing stored.
    if (!newest) {
        throw std::runtime_error(newest.error().toStdString());
    }
    // A negative seq is raised to 0, so the caller can read 0 as "nothing usable stored" and
    // anything above it as a point to sync from.
    return newest.value() ? std::max<qint64>(0, newest.value()->seq) : 0;
}

void persistHotChatMessages(storage::MessageStore& store, const QString& accountId,
                            const QList<MessageItem>& items) {
    if (items.isEmpty()) {
        return;
    }
    MessageListNotifier::persistMessageItemsToIsarCache(store, items, accountId);
}

// The fetched messages as items, without those this account removed locally.
QList<MessageItem> itemsToWarm(const QList<Message>& messages, const QString& accountId,
                               const QString& chatId, Preferences* preferences) {
    // Loaded anew for each chat, after its fetch, so a message removed while the request was under
    // way is filtered too. The pointer may be null when the preferences could not be read.
    const QSet<QString> deleted = DeletedMessageIdStore::load(preferences, accountId, chatId);
    QList<MessageItem> items;
    items.reserve(messages.size());
    for (const Message& message : messages) {
        MessageItem item = MessageItem::fromApiMessage(message, accountId);
        if (!deleted.contains(item.id)) {
            items.append(std::move(item));
        }
    }
    return items;
}

}  // namespace

QStringList ChatListNotifier::_subscriptionChatIds(const QList<ChatItem>& rows,
                                                   std::optional<int> limit) const {
    if (rows.isEmpty()) {
        return {};
    }
    // Rows without a last message time compare as if their last message came at the start of 1970,
    // which puts them behind dated rows of the same score.
    const Timestamp standIn =
        Timestamp::fromDateTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    QList<ChatItem> ranked = rows;
    // The sort is stable, so rows equal in score and time keep the order they came in. A pinned
    // row without unread messages (1) comes after an unread one (2), however new its last message
    // is.
    std::stable_sort(ranked.begin(), ranked.end(), [standIn](const ChatItem& a, const ChatItem& b) {
        const int scoreA = priorityScore(a);
        const int scoreB = priorityScore(b);
        if (scoreA != scoreB) {
            return scoreA > scoreB;
        }
        return a.lastMessageTime.value_or(standIn) > b.lastMessageTime.value_or(standIn);
    });
    QStringList ids;
    QSet<QString> seen;
    for (const ChatItem& row : std::as_const(ranked)) {
        // A row listed twice counts once, at its better rank, and does not use up a place under
        // the limit.
        if (seen.contains(row.id)) {
            continue;
        }
        seen.insert(row.id);
        ids.append(row.id);
        if (limit && ids.size() >= *limit) {
            break;
        }
    }
    return ids;
}

// Decides whether a run is due and starts it later, so the work does not compete with the load
// that asked for it. Requests are dropped, not queued, while a run is active or within 30 s of the
// last accepted one.
void ChatListNotifier::_scheduleHotChatPrewarm(const QList<ChatItem>& rows, const QString& reason) {
    if (_disposed || rows.isEmpty() || _hotPrewarmRunning) {
        return;
    }
    const Timestamp now = Clock::current().now();
    if (_lastHotPrewarmAt && now - *_lastHotPrewarmAt < kPrewarmSpacing) {
        return;
    }
    // Stamped here and not when the run starts, so further requests during the 900 ms wait are
    // turned away too. With a request accepted at 0 s, one at 29 s is dropped and one at 30 s
    // passes.
    _lastHotPrewarmAt = now;
    ClockTimer::singleShot(kPrewarmStartDelay, this,
                           [this, rows, reason] { fireAndForget(_prewarmHotChats(rows, reason)); });
}

// The rows and the reason are taken by value because the coroutine outlives its caller's arguments
// across each wait. Chats are handled one after another, with pauses between them, so that at most
// one request of this run is open at a time.
QCoro::Task<void> ChatListNotifier::_prewarmHotChats(QList<ChatItem> rows, QString reason) {
    // Checked again because the notifier may have been disposed during the start delay.
    if (_disposed || _hotPrewarmRunning) {
        co_return;
    }
    const std::optional<QString> accountId = _getCurrentUserId();
    if (!accountId || accountId->isEmpty()) {
        co_return;
    }
    // The account is fixed for the whole run, so messages are read and stored under one account
    // even if the sign-in state changes during a wait.
    const QString account = *accountId;
    const QPointer<ChatListNotifier> self(this);
    _hotPrewarmRunning = true;
    PerformanceTraceSpan span = PerformanceTraceService::start(u"chat_list.hot_prewarm"_s);
    int warmed = 0;

    const QStringList hotIds = _subscriptionChatIds(rows, kHotChatCount);
    const QSet<QString> hot(hotIds.cbegin(), hotIds.cend());
    QList<ChatItem> candidates;
    QSet<QString> picked;
    // The ranking only decides which chats qualify; they are taken in the order of the rows passed
    // in. With eight hot chats, the first five of them in list order are fetched, not the five
    // with the highest rank.
    for (const ChatItem& row : std::as_const(rows)) {
        if (candidates.size() >= kMaxPrewarmCandidates) {
            break;
        }
        if (!hot.contains(row.id) || picked.contains(row.id) || row.id == _activeChatId.value_or(QString())) {
            continue;
        }
        picked.insert(row.id);
        candidates.append(row);
    }

    Preferences* preferences = nullptr;
    try {
        if (_ref) {
            preferences = &_ref->read(preferencesProvider);
        }
    } catch (const std::exception&) {
        preferences = nullptr;  // the deleted ids then come from nowhere: nothing is known removed
    }

    for (const ChatItem& row : std::as_const(candidates)) {
        // The notifier can be destroyed during a wait, so no member may be touched before this
        // check.
        if (!self) {
            co_return;
        }
        // A disposed notifier still exists, so the loop is left by break and the closing steps
        // below clear the running flag.
        if (_disposed) {
            break;
        }
        // The chat may have been opened since the run began; its own list loads it then.
        if (row.id == _activeChatId.value_or(QString())) {
            continue;
        }
        try {
            const qint64 cachedMax = cachedMaxSeqForHotChat(_isar, account, row.id);
            // The store already reaches the row's last message: stored 42 against a last seq of 42
            // is skipped, stored 40 is not. A row whose last seq is 0 is never taken as current.
            const bool current = row.lastMessageSeq > 0 && cachedMax >= row.lastMessageSeq;
            // A chat with nothing stored and nothing unread is worth a request only on a "load"
            // run; for other reasons it is passed over.
            const bool quiet = cachedMax == 0 && row.unreadCount == 0 && reason != u"load"_s;
            if (current || quiet) {
                // Skipped chats pause as well, though for a shorter time, so a run of skips still
                // gives the UI thread room between the database reads.
                if (!co_await delay(kPauseAfterSkip, this)) {
                    co_return;
                }
                continue;
            }
            // Read again for each chat, since the service may have gone during a wait. Without it
            // the run ends through break, so the flag is still cleared.
            const QPointer<ChatService> service = _chatService;
            if (!service) {
                break;
            }
            std::optional<api::ApiResponse<QList<Message>>> reply;
            // Where messages are stored, the request carries the highest stored seq, for example
            // 40; otherwise it asks for one page of 20.
            if (cachedMax > 0) {
                reply.emplace(co_await service->syncMessages(row.id, cachedMax));
            } else {
                reply.emplace(co_await service->getMessages(row.id, kPrewarmPageSize));
            }
            if (!self) {
                co_return;
            }
            if (reply->code() == 0 && reply->data() && !reply->data()->isEmpty()) {
                const QList<MessageItem> items = itemsToWarm(*reply->data(), account, row.id, preferences);
                // The whole answer may consist of locally removed messages. Then neither the store
                // nor the memory window is written, though the chat still counts as warmed below.
                if (!items.isEmpty()) {
                    persistHotChatMessages(_messageStore, account, items);
                    MessageMemoryWindowCache::write(account, row.id, items);
                }
                ++warmed;
            }
        } catch (const std::exception& error) {
            debugPrint(u"[Chat] Hot chat prewarm failed for "_s + row.id + u": "_s +
                       QString::fromUtf8(error.what()));
        }
        if (!co_await delay(kPauseAfterFetch, this)) {
            co_return;
        }
    }

    if (!self) {
        co_return;
    }
    // Until this is cleared, _scheduleHotChatPrewarm refuses new runs and a second
    // _prewarmHotChats returns at once.
    _hotPrewarmRunning = false;
    span.end(u"reason="_s + reason + u" warmed="_s + QString::number(warmed));
}

}  // namespace zuvaro::app
