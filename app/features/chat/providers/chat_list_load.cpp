// Loading the chat list: the full load with its cached start, the silent refresh, the first
// load shared by concurrent callers, and the writes of the caches.
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_prefetch_queue.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Measured from the start of the last admitted load, not from its end or its success, so a load
// that fails at once still holds off the next one for the rest of the interval.
constexpr auto kLoadGuard = 500ms;
constexpr auto kAvatarPrefetchDelay = 300ms;

// Used when a load throws; a refusal that the server answered goes through localizeServerMessage
// instead. The state keeps the finished text, so the language is the one in force at the moment of
// the failure.
QString loadFailureText() {
    return pickText(u"Failed to load chats. Check your network and try again."_s,
                    u"加载聊天列表失败，请检查网络后重试"_s, u"載入聊天列表失敗，請檢查網路後重試"_s);
}

// False before the first load. With a last load at 1000 ms, a call at 1499 ms is held back and one
// at 1500 ms goes through, as the comparison is strict.
bool withinGuard(const std::optional<Timestamp>& last, Timestamp now) {
    return last && now - *last < kLoadGuard;
}

// Rows with no avatar or an empty one are left out; an address shared by several rows appears once
// for each of them.
QStringList avatarsOf(const QList<ChatItem>& rows) {
    QStringList avatars;
    for (const ChatItem& row : rows) {
        if (row.avatar && !row.avatar->isEmpty()) {
            avatars.append(*row.avatar);
        }
    }
    return avatars;
}

// One clock reading serves the whole batch, so rows of one answer carry the same creation time. An
// id listed twice keeps its first entry, which is what splitChatLists needs, since it expects
// unique rows.
QList<ChatItem> convertedRows(const QList<UserChat>& entries, const std::optional<QString>& accountId) {
    const Timestamp loadedAt = Clock::current().now();
    QList<ChatItem> rows;
    rows.reserve(entries.size());
    for (const UserChat& entry : entries) {
        rows.append(chatItemFromServer(entry, loadedAt, accountId));
    }
    return uniqueChatRows(rows);
}

// Null both without a container and when the provider throws. The callers take null as having no
// cache, so missing preferences never make a load fail. The pointer refers to an object reached
// through the container and must not be deleted.
Preferences* preferencesOf(ProviderContainer* container) {
    if (!container) {
        return nullptr;
    }
    try {
        return &container->read(preferencesProvider);
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] No preferences for the chat list cache: "_s + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

}  // namespace

// ---- public operations -----------------------------------------------------------------------

QCoro::Task<void> ChatListNotifier::loadFromServer() {
    if (_disposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    if (withinGuard(_lastLoadAt, now)) {
        co_return;
    }
    // Time and ticket are taken before the first suspension. A second call arriving while the
    // request is still out would otherwise pass the guard, and the ticket numbers would not follow
    // the order in which loads began.
    _lastLoadAt = now;
    const quint64 ticket = ++_lastLoadTicket;
    co_await _runFullLoad(ticket);
}

// Bypassing the debounce skips only the check: the start time is still recorded, so an ordinary
// load within the next 500 ms is held back by this one. Before the list is initialized there is
// nothing to refresh quietly, and the full load runs instead, with its cached start and error
// reporting. Failures here never put an error in the state; the rows stay and only the silent flag
// is cleared.
QCoro::Task<void> ChatListNotifier::silentRefresh(bool bypassDebounce) {
    if (_disposed) {
        co_return;
    }
    const Timestamp now = Clock::current().now();
    if (!bypassDebounce && withinGuard(_lastLoadAt, now)) {
        co_return;
    }
    _lastLoadAt = now;
    const quint64 ticket = ++_lastLoadTicket;
    if (!state().isInitialized) {
        co_await _runFullLoad(ticket);
        co_return;
    }

    // The notifier can be destroyed while the request is out. After the await, this pointer has to
    // be tested before any member, including _disposed, is read.
    const QPointer<ChatListNotifier> self(this);
    PerformanceTraceSpan span = PerformanceTraceService::start(u"chat_list.silent_refresh"_s);
    publish(state().copyWith({.isSilentLoading = true}));
    try {
        const QPointer<ChatService> service = _chatService;
        if (!service) {
            // Thrown so that a missing service takes the same path as a failed request, which
            // clears the loading flag.
            throw std::runtime_error("chat service gone");
        }
        const api::ApiResponse<ChatListResult> reply = co_await service->getChatList();
        if (!self || _disposed) {
            co_return;
        }
        // The staleness test comes first, so an overtaken answer is dropped whatever it holds. A
        // refusal ends here too, without raising _appliedLoadTicket, so an older load still under
        // way may yet deliver its rows.
        if (_isStaleLoadAnswer(ticket, u"silent refresh"_s) || reply.code() != 0 || !reply.data()) {
            publish(state().copyWith({.isSilentLoading = false}));
            span.end(u"count="_s + QString::number(state().allChats().size()));
            co_return;
        }
        _appliedLoadTicket = ticket;
        const bool partial = reply.data()->partial;
        const QList<ChatItem> converted =
            _maskBurnPreviews(reply.data()->chats, convertedRows(reply.data()->chats, _getCurrentUserId()));
        // From here two lists are in use: `shown` includes rows kept from the state and feeds the
        // screen and the subscriptions, while `converted` holds only what the server answered and
        // feeds the prewarm and the storage.
        const QList<ChatItem> shown = partial ? _mergePartialRows(converted) : converted;
        const ChatLists lists = splitChatLists(shown);
        // The lists are replaced only when something visible differs; otherwise just the flag
        // changes and the current lists stay in place.
        if (hasChatListChanges(state(), lists)) {
            publish(state().copyWith(
                {.pinnedChats = lists.pinned, .regularChats = lists.regular, .isSilentLoading = false}));
        } else {
            publish(state().copyWith({.isSilentLoading = false}));
        }
        if (!shown.isEmpty() && _wsService) {
            _wsService->subscribeChats(_subscriptionChatIds(shown));
        }
        _scheduleHotChatPrewarm(converted, u"silent"_s);
        // Without pruning, stored chats missing from this answer are kept; only a complete full
        // load removes them.
        _storeChatRows(converted, false);
        span.end(u"count="_s + QString::number(state().allChats().size()));
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] Silent chat list refresh failed: "_s + QString::fromUtf8(error.what()));
        if (self && !_disposed) {
            publish(state().copyWith({.isSilentLoading = false}));
            span.fail(QString::fromUtf8(error.what()));
        }
    }
}

// A failed first load also marks the list as initialized, so later calls return without loading,
// and a retry has to come through refresh() or another load call.
QCoro::Task<void> ChatListNotifier::initialize() {
    if (_disposed) {
        co_return;
    }
    // A caller that comes while the first load runs waits for it, even when cached rows have
    // made the list count as initialized meanwhile.
    if (!_initializeFuture.isRunning() && state().isInitialized) {
        co_return;
    }
    // A lambda coroutine reaches its captures through the lambda object, so that object must live
    // as long as the run may use them. The named local stays in this coroutine's frame until the
    // await below ends.
    auto factory = [this]() -> QCoro::Task<bool> {
        co_await loadFromServer();
        co_return true;
    };
    co_await _initializeFuture.run(factory);
}

QCoro::Task<void> ChatListNotifier::refresh() {
    co_await loadFromServer();
}

// ---- the full load ---------------------------------------------------------------------------

QCoro::Task<void> ChatListNotifier::_runFullLoad(quint64 ticket) {
    const QPointer<ChatListNotifier> self(this);
    PerformanceTraceSpan span = PerformanceTraceService::start(u"chat_list.load"_s);
    // Decides how the whole load presents itself: with rows on screen it runs silently and
    // failures stay hidden, without them it shows as loading and failures set an error. An
    // initialized but empty list counts as no rows, and the cache is not read again for it.
    bool rowsShown = state().isInitialized && !state().allChats().isEmpty();
    try {
        if (!state().isInitialized) {
            rowsShown = _loadChatListFromCache();
        }
        if (_disposed) {
            co_return;
        }
        // Exactly one of the two flags is set. After a cache hit the load is silent and the list
        // counts as initialized; after a miss isLoading is set and isInitialized keeps its value
        // until the server's answer or a failure settles it.
        ChatListStateChange starting{
            .isLoading = !rowsShown, .isSilentLoading = rowsShown, .clearError = true};
        if (rowsShown) {
            starting.isInitialized = true;
        }
        publish(state().copyWith(starting));

        const QPointer<ChatService> service = _chatService;
        if (!service) {
            throw std::runtime_error("chat service gone");
        }
        const api::ApiResponse<ChatListResult> reply = co_await service->getChatList();
        if (!self || _disposed) {
            co_return;
        }
        if (_isStaleLoadAnswer(ticket, u"load"_s)) {
            publish(state().copyWith({.isLoading = false, .isSilentLoading = false}));
            co_return;
        }
        if (reply.code() != 0 || !reply.data()) {
            // Marked initialized even on a refusal, so that a list without rows leaves its
            // first-load state and can show the error. Over visible rows the error is cleared
            // instead and the rows remain.
            ChatListStateChange refused{.isLoading = false, .isSilentLoading = false, .isInitialized = true};
            if (rowsShown) {
                refused.clearError = true;
            } else {
                ServerMessageFallbacks fallbacks;
                fallbacks.fallbackEn = u"Failed to load chats"_s;
                refused.error = localizeServerMessage(reply.message(), fallbacks);
            }
            publish(state().copyWith(refused));
            span.fail(u"code "_s + QString::number(reply.code()));
            co_return;
        }
        // Raised only for an answer that is about to be shown. Doing it earlier would let a
        // refused answer shut out the good answer of an older load.
        _appliedLoadTicket = ticket;

        // A partial answer lacks the chats of its failed pages: those keep their rows, their
        // stored copies and the JSON cache until a complete answer comes.
        const bool partial = reply.data()->partial;
        const QList<ChatItem> converted =
            _maskBurnPreviews(reply.data()->chats, convertedRows(reply.data()->chats, _getCurrentUserId()));
        const QList<ChatItem> shown = partial ? _mergePartialRows(converted) : converted;
        const ChatLists lists = splitChatLists(shown);
        publish(state().copyWith({
            .pinnedChats = lists.pinned,
            .regularChats = lists.regular,
            .isLoading = false,
            .isSilentLoading = false,
            .isInitialized = true,
            .clearError = true,
        }));
        if (partial) {
            debugPrint(u"[Chat] Chat list answer was partial; rows of unlisted chats kept"_s);
        }
        if (!shown.isEmpty() && _wsService) {
            _wsService->subscribeChats(_subscriptionChatIds(shown));
        }
        _scheduleHotChatPrewarm(converted, u"load"_s);
        // Written before the database check below, so the JSON text is kept up to date whether or
        // not a database is open.
        if (!partial) {
            _saveChatListToWebCache(converted);
        }
        span.end(u"count="_s + QString::number(state().allChats().size()));
        // Without a database the load ends here: no rows are stored and no avatars are fetched
        // ahead.
        if (!_isar.hasIsar()) {
            co_return;
        }
        // Pruning is tied to a complete answer. If 60 of 100 chats came back and the store were
        // pruned, the other 40 would lose their stored rows.
        _storeChatRows(converted, !partial);
        const QStringList avatars = avatarsOf(converted);
        // The delay leaves time for the notifier to be disposed, hence the second check when the
        // timer fires. The addresses are captured by value because the load has finished by then.
        ClockTimer::singleShot(kAvatarPrefetchDelay, this, [this, avatars] {
            if (_ref && !_disposed) {
                _ref->read(avatarPrefetchQueueProvider).prefetchUrls(avatars);
            }
        });
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] Chat list load failed: "_s + QString::fromUtf8(error.what()));
        if (!self || _disposed) {
            co_return;
        }
        // `rowsShown` still holds what was true at the start, so cached rows survive a lost
        // connection without an error over them.
        if (rowsShown) {
            publish(state().copyWith(
                {.isLoading = false, .isSilentLoading = false, .isInitialized = true, .clearError = true}));
        } else {
            publish(
                state().copyWith({.isLoading = false, .error = loadFailureText(), .isInitialized = true}));
        }
        span.fail(QString::fromUtf8(error.what()));
    }
}

// Tickets grow in the order loads begin. With loads 4 and 5 under way, if 5 is applied first, 4 is
// then below the applied ticket and is dropped. If 4 answers first, both are applied, one after
// the other. A load that failed never raised the mark and so blocks nothing.
bool ChatListNotifier::_isStaleLoadAnswer(quint64 ticket, const QString& what) const {
    if (ticket >= _appliedLoadTicket) {
        return false;
    }
    debugPrint(u"[Chat] Chat list "_s + what + u" answer dropped: a later load was applied"_s);
    return true;
}

// The server's version wins for a chat in both lists. With A and B answered and A and C in the
// state, the result is the new A, B and the old C. A chat missing from the answer stays until a
// complete one arrives; the order is settled afterwards by splitChatLists.
QList<ChatItem> ChatListNotifier::_mergePartialRows(const QList<ChatItem>& answered) const {
    QSet<QString> answeredIds;
    for (const ChatItem& row : answered) {
        answeredIds.insert(row.id);
    }
    QList<ChatItem> merged = answered;
    for (const ChatItem& row : state().allChats()) {
        if (!answeredIds.contains(row.id)) {
            merged.append(row);
        }
    }
    return uniqueChatRows(merged);
}

// The query is skipped when no row has a positive seq, as nothing could match. That case, a
// missing account or database and a failed read all give an empty map, which leaves the decision
// to the server's mark and _burnMessageSeqs.
QHash<QString, QSet<qint64>> ChatListNotifier::_storedBurnSeqs(const QList<ChatItem>& rows) const {
    QHash<QString, QSet<qint64>> seqs;
    const bool anySeq =
        std::any_of(rows.cbegin(), rows.cend(), [](const ChatItem& row) { return row.lastMessageSeq > 0; });
    const std::optional<QString> accountId = _getCurrentUserId();
    storage::IsarDatabase* database =
        anySeq && accountId && !accountId->isEmpty() ? _isar.isarOrNull() : nullptr;
    if (!database) {
        return seqs;
    }
    using Property = storage::MessageModel::Property;
    const storage::StorageResult<QList<QVariantList>> found =
        database->messageModels()
            .filter()
            .accountIdEqualTo(*accountId)
            .burnAfterReadEqualTo(true)
            .findAllProperties({Property::ChatId, Property::Seq});
    if (!found) {
        debugPrint(u"[Chat] Stored burn-after-reading message unread: "_s + found.error());
        return seqs;
    }
    // The positions follow the order of the properties asked for above: the chat id at 0, the seq
    // at 1. Changing that list means changing this loop.
    for (const QVariantList& message : found.value()) {
        seqs[message.at(0).toString()].insert(message.at(1).toLongLong());
    }
    return seqs;
}

// Runs before the rows are shown, cached or stored, so all three receive the placeholder instead
// of the message text. The entries are passed beside the rows because the server's mark is read
// from them, matched by chat id.
QList<ChatItem> ChatListNotifier::_maskBurnPreviews(const QList<UserChat>& entries,
                                                    QList<ChatItem> rows) const {
    QSet<QString> marked;
    for (const UserChat& entry : entries) {
        if (entry.lastMsgBurnAfterRead) {
            marked.insert(entry.chatId);
        }
    }
    // The seqs of the burn-after-reading messages this device keeps, by chat: one read for the
    // whole load, on the UI thread, rather than one per row.
    const QHash<QString, QSet<qint64>> stored = _storedBurnSeqs(rows);
    const auto storedAsBurn = [&stored](const ChatItem& row) {
        return stored.value(row.id).contains(row.lastMessageSeq);
    };
    for (ChatItem& row : rows) {
        // Either the server's mark or a known seq is enough. If the stored seqs of a chat are 40
        // and 42, a row whose last message is 42 is masked, and once 43 is the last message it no
        // longer is by this test. A row without a positive seq is judged by the mark alone.
        const bool burn =
            marked.contains(row.id) ||
            (row.lastMessageSeq > 0 &&
             (_burnMessageSeqs.value(row.id).contains(row.lastMessageSeq) || storedAsBurn(row)));
        // The media address goes together with the text, since it would otherwise still lead to
        // the hidden content.
        if (burn) {
            row = row.copyWith({.lastMessage = _burnAfterReadPreviewText(),
                                .lastMessageMediaUrl = std::optional<QString>()});
        }
    }
    return rows;
}

// ---- caches ----------------------------------------------------------------------------------

ChatItem ChatListNotifier::_chatModelToItem(const storage::ChatModel& model) const {
    return chatItemFromModel(model, _getCurrentUserId());
}

// True only when at least one row was published; otherwise the state is untouched. The JSON cache
// stands in only when no database is available: an empty or unreadable database gives false
// without trying it. The loading flags are left to _runFullLoad, which sets them next.
bool ChatListNotifier::_loadChatListFromCache() {
    const std::optional<QString> accountId = _getCurrentUserId();
    if (!accountId || accountId->isEmpty()) {
        return false;
    }
    storage::IsarDatabase* database = _isar.isarOrNull();
    if (!database) {
        return _loadChatListFromWebCache();
    }
    PerformanceTraceSpan span = PerformanceTraceService::start(u"chat_list.cache_load"_s);
    try {
        // The limit applies to the newest rows by last message, with pins not considered, so a
        // pinned chat older than the newest 200 is missing until the server answers.
        storage::StorageResult<QList<storage::ChatModel>> stored = database->chatModels()
                                                                       .filter()
                                                                       .accountIdEqualTo(*accountId)
                                                                       .sortByLastMessageTimeDesc()
                                                                       .limit(kChatListDatabaseCacheMaxRows)
                                                                       .findAll();
        if (!stored) {
            debugPrint(u"[Chat] Stored chat rows not read: "_s + stored.error());
            span.fail(stored.error());
            return false;
        }
        const QList<storage::ChatModel> models = std::move(stored).value();
        if (models.isEmpty() || _disposed) {
            span.end(u"hit count=0"_s);
            return false;
        }
        QList<ChatItem> rows;
        rows.reserve(models.size());
        for (const storage::ChatModel& model : models) {
            rows.append(_chatModelToItem(model));
        }
        const ChatLists lists = splitChatLists(uniqueChatRows(rows));
        publish(state().copyWith(
            {.pinnedChats = lists.pinned, .regularChats = lists.regular, .isInitialized = true}));
        span.end(u"hit count="_s + QString::number(rows.size()));
        return true;
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] Stored chat rows not read: "_s + QString::fromUtf8(error.what()));
        span.fail(QString::fromUtf8(error.what()));
        return false;
    }
}

// An absent account, absent preferences, empty text and an empty array all count as a miss. Text
// that fails to decode is ignored as a whole and stays in the preferences until a later save
// replaces it.
bool ChatListNotifier::_loadChatListFromWebCache() {
    const QString key = chatListWebCacheKey(_getCurrentUserId());
    if (key.isEmpty()) {
        return false;
    }
    PerformanceTraceSpan span = PerformanceTraceService::start(u"chat_list.web_cache_load"_s);
    try {
        Preferences* preferences = preferencesOf(_ref);
        const QString text = preferences ? preferences->getString(key) : QString();
        if (text.isEmpty()) {
            span.end(u"hit count=0"_s);
            return false;
        }
        QString error;
        const std::optional<QList<ChatItem>> rows = decodeChatListCache(text, &error);
        if (!rows) {
            debugPrint(u"[Chat] Chat list cache ignored: "_s + error);
            span.fail(error);
            return false;
        }
        if (rows->isEmpty() || _disposed) {
            span.end(u"hit count=0"_s);
            return false;
        }
        // The decoder already keeps each id once, so the rows can be split directly, unlike those
        // read from the database.
        const ChatLists lists = splitChatLists(*rows);
        publish(state().copyWith(
            {.pinnedChats = lists.pinned, .regularChats = lists.regular, .isInitialized = true}));
        span.end(u"hit count="_s + QString::number(rows->size()));
        return true;
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] Chat list cache not read: "_s + QString::fromUtf8(error.what()));
        span.fail(QString::fromUtf8(error.what()));
        return false;
    }
}

// An empty list is written as well, so an account whose chats are all gone does not start with old
// rows next time. A failed write is only logged and does not disturb the load that called it.
void ChatListNotifier::_saveChatListToWebCache(const QList<ChatItem>& rows) {
    const QString key = chatListWebCacheKey(_getCurrentUserId());
    if (key.isEmpty()) {
        return;
    }
    try {
        Preferences* preferences = preferencesOf(_ref);
        if (!preferences) {
            return;
        }
        preferences->setString(key, encodeChatListCache(rows));
    } catch (const std::exception& error) {
        debugPrint(u"[Chat] Chat list cache not written: "_s + QString::fromUtf8(error.what()));
    }
}

// The account is fixed now, not when the queued call runs: a switch of account in between would
// otherwise file these rows under the wrong one. With `prune` and no rows, the account's stored
// list is emptied.
void ChatListNotifier::_storeChatRows(QList<ChatItem> rows, bool prune) {
    const std::optional<QString> accountId = _getCurrentUserId();
    if (!accountId || accountId->isEmpty() || !_isar.hasIsar()) {
        return;
    }
    // Later, on the UI thread, after the publication has reached its watchers.
    QMetaObject::invokeMethod(
        this,
        [this, rows = std::move(rows), prune, account = *accountId] {
            // A quiet refresh writes nothing once the notifier is gone; a full load's list is
            // the account's list either way.
            if (!prune && _disposed) {
                return;
            }
            try {
                QList<storage::ChatModel> models;
                models.reserve(rows.size());
                for (const ChatItem& row : rows) {
                    storage::ChatModel model = _itemToChatModel(row);
                    // Set explicitly from the captured account, overriding whatever the conversion
                    // put there.
                    model.accountId = account;
                    models.append(std::move(model));
                }
                // Asked for again because the check before queuing says nothing about the database
                // at the time this runs.
                storage::StorageResult<storage::IsarDatabase*> isar = _isar.isar();
                if (!isar) {
                    debugPrint(u"[Chat] Chat list not stored: "_s + isar.error());
                    return;
                }
                const storage::StorageResult<void> written =
                    storeChatListRows(*isar.value(), account, models, prune);
                if (!written) {
                    debugPrint(u"[Chat] Chat list not stored: "_s + written.error());
                }
            } catch (const std::exception& error) {
                debugPrint(u"[Chat] Chat list not stored: "_s + QString::fromUtf8(error.what()));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app
