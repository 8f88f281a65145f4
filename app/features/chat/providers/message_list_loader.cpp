/*
 * Turns stored rows and server answers into the items of one chat's message list and works out
 * which of them are new to a window. The coroutines take a QPointer to the loader before they
 * suspend and test it before touching members again, and a failed read or a refused request comes
 * back as an empty optional. Server rows come through fetchPage and then toPage, or through
 * fetchSince, which converts in one go. Both paths and readLocal filter by the same deleted ids,
 * read again after the wait. The static merge functions work only on the lists they are given.
 */
#include "app/features/chat/providers/message_list_loader.h"

#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_deleted_id_cache.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <QCoroFuture>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr qint64 kLoaderStaleSendingMinutes = 1;  // more whole minutes than this: the send failed

}  // namespace

MessageListLoader::MessageListLoader(QString chatId, QString currentUserId, ChatService& chatService,
                                     storage::MessageStore& store, MessageBurnTimers& burn,
                                     DeletedMessageIdCache& deletedIds, QObject* parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_currentUserId(std::move(currentUserId))
    , m_chatService(chatService)
    , m_store(store)
    , m_burn(burn)
    , m_deletedIds(deletedIds) {}

QCoro::Task<std::optional<QList<MessageItem>>> MessageListLoader::readLocal(int limit) {
    if (m_currentUserId.isEmpty())
        co_return std::nullopt;
    // The await below can outlast the loader, so m_burn and m_deletedIds may be used only after
    // this pointer has been tested.
    const QPointer<MessageListLoader> self(this);
    QFuture<storage::StorageResult<QList<storage::MessageModel>>> reading =
        m_store.recentMessages(m_currentUserId, m_chatId, limit);
    const storage::StorageResult<QList<storage::MessageModel>> rows = co_await reading;
    if (!self)
        co_return std::nullopt;
    if (!rows) {
        debugPrint(u"[Message] Failed to load from local: "_s + rows.error());
        co_return std::nullopt;
    }
    // An empty store and a failed read look the same to the caller; only the failure is logged. If
    // rows exist but all of them are deleted, the result is an empty list and not none.
    if (rows.value().isEmpty())
        co_return std::nullopt;
    m_burn.load();
    const QSet<QString> deleted = m_deletedIds.ids();
    const Timestamp now = Clock::current().now();
    QSet<QString> seen;
    QList<MessageItem> converted;
    converted.reserve(rows.value().size());
    for (const storage::MessageModel& row : rows.value()) {
        // The first row with an id wins, so the store's order decides which of two duplicates is
        // kept.
        if (deleted.contains(row.id) || seen.contains(row.id))
            continue;
        seen.insert(row.id);
        // A stored row keeps its own type: a text is never re-typed from what it says.
        MessageItem item = m_burn.withRememberedState(MessageItem::fromMessageModel(row));
        if (item.status == MessageStatus::sending) {
            // The cast drops the part minute: a row 119 seconds old counts as 1 and stays sending,
            // one 120 seconds old counts as 2 and becomes failed. Only the returned item changes;
            // nothing is written back to the store here.
            const qint64 minutes =
                std::chrono::duration_cast<std::chrono::minutes>(now - item.createdAt).count();
            if (minutes > kLoaderStaleSendingMinutes)
                item = item.copyWith({.status = MessageStatus::failed});
        }
        converted.append(std::move(item));
    }
    co_return message_rules::_dedupeReliableMessageWindow(converted);
}

QCoro::Task<std::optional<QList<Message>>> MessageListLoader::fetchPage(int limit,
                                                                        std::optional<qint64> beforeSeq) {
    const QPointer<MessageListLoader> self(this);
    // Read before the request, so the answer is filtered without waiting for the preferences.
    m_deletedIds.ids();
    const api::ApiResponse<QList<Message>> response =
        co_await m_chatService.getMessages(m_chatId, limit, beforeSeq);
    // The pointer is tested first, then the answer. Unlike fetchSince, an empty list is passed on
    // as a valid page, so a caller can tell the end of history from a refusal.
    if (!self || response.code() != 0 || !response.data())
        co_return std::nullopt;
    co_return *response.data();
}

// The raw size and oldest seq are taken before deleted messages are dropped, so paging can go on
// even when a page has nothing left to show. With seqs 0, 42 and 40, where 40 is deleted, the page
// has rawSize 3, rawOldestSeq 40 and two items.
MessageListLoader::Page MessageListLoader::toPage(const QList<Message>& raw, bool burnState, bool sorted) {
    const QSet<QString> deleted = m_deletedIds.ids();
    if (burnState)
        m_burn.load();
    Page page;
    page.rawSize = raw.size();
    page.items.reserve(raw.size());
    for (const Message& message : raw) {
        // Zero in rawOldestSeq means that no seq has been found yet, so a message without a
        // positive seq must not take part, or it would reset the minimum.
        if (message.seq > 0 && (page.rawOldestSeq == 0 || message.seq < page.rawOldestSeq))
            page.rawOldestSeq = message.seq;
        MessageItem item = MessageItem::fromApiMessage(message, m_currentUserId);
        if (burnState)
            item = m_burn.withRememberedState(item);
        if (!deleted.contains(item.id))
            page.items.append(std::move(item));
    }
    if (sorted)
        message_rules::sortNewestFirst(page.items);
    return page;
}

QCoro::Task<std::optional<MessageListLoader::SyncPage>> MessageListLoader::fetchSince(qint64 afterSeq) {
    const QPointer<MessageListLoader> self(this);
    m_deletedIds.ids();
    const api::ApiResponse<QList<Message>> response = co_await m_chatService.syncMessages(m_chatId, afterSeq);
    // An empty answer counts as none here, so a SyncPage that is returned had at least one raw
    // message, though its items may all have been filtered out.
    if (!self || response.code() != 0 || !response.data() || response.data()->isEmpty())
        co_return std::nullopt;
    const QList<Message>& raw = *response.data();
    const QSet<QString> deleted = m_deletedIds.ids();
    SyncPage page;
    page.rawSize = raw.size();
    // Starting from afterSeq keeps the position from moving back: after 50, an answer with seqs 0,
    // 52 and 51 gives 52.
    page.newestSeq = afterSeq;
    page.items.reserve(raw.size());
    for (const Message& message : raw) {
        // Counted before the deleted filter, so a locally deleted message still moves the position
        // on and is not asked for again.
        page.newestSeq = std::max(page.newestSeq, message.seq);
        MessageItem item = MessageItem::fromApiMessage(message, m_currentUserId);
        if (!deleted.contains(item.id))
            page.items.append(std::move(item));
    }
    co_return page;
}

// Both arguments are taken by value because the coroutine reads them after its waits, when the
// caller's own copies may be gone. goOn must hold a callable, as it is asked before each item.
QCoro::Task<void> MessageListLoader::prefetchMediaThumbnails(QList<MessageItem> items,
                                                             std::function<bool()> goOn) {
    if (!co_await delay(500ms, this))
        co_return;
    for (const MessageItem& item : std::as_const(items)) {
        if (!goOn())
            co_return;
        std::optional<QString> address;
        if (item.type == MessageItemType::image)
            address = item.mediaUrl;
        else if (item.type == MessageItemType::video)
            address = item.thumbnail;
        QString url = address.value_or(QString()).trimmed();
        if (url.isEmpty())
            continue;
        // A server path is made absolute first. Local paths and data addresses stay as they are
        // and then fail the http test below, since they need no download.
        if (!ChatMediaCacheManager::isLocalPath(url) && !url.startsWith(u"data:"))
            url = api::ApiConfig::getMediaUrl(url);
        if (!url.startsWith(u"http"))
            continue;
        // Caught for each picture, so one failure does not stop the rest.
        try {
            ChatMediaCacheManager::prefetchImage(url);
        } catch (...) {
            debugPrint(u"[Message] Failed to prefetch image: "_s + exceptionText(std::current_exception()));
        }
        // Only an attempted prefetch is followed by the pause; skipped items pass at once. Twenty
        // pictures therefore spread over about a second after the first half second.
        if (!co_await delay(50ms, this))
            co_return;
    }
}

QList<MessageItem> MessageListLoader::mergeLoaded(const QList<MessageItem>& current,
                                                  const QList<MessageItem>& loaded) {
    if (current.isEmpty())
        return message_rules::_dedupeReliableMessageWindow(loaded);
    QSet<QString> loadedIds;
    QSet<QString> loadedWallets;
    std::optional<Timestamp> newestLoaded;
    for (const MessageItem& item : loaded) {
        loadedIds.insert(item.id);
        if (const auto wallet = message_rules::walletIdentity(item))
            loadedWallets.insert(*wallet);
        // Stays unset when nothing was loaded, and then every current row survives the test below.
        if (!newestLoaded || item.createdAt > *newestLoaded)
            newestLoaded = item.createdAt;
    }
    QList<MessageItem> merged;
    merged.reserve(current.size() + loaded.size());
    for (const MessageItem& item : current) {
        if (loadedIds.contains(item.id))
            continue;
        if (const auto wallet = message_rules::walletIdentity(item);
            wallet && loadedWallets.contains(*wallet))
            continue;
        const bool unsent = item.status == MessageStatus::sending || item.status == MessageStatus::failed;
        // If the newest loaded row is from 10:05, a sent row from 10:04 that was not loaded is
        // dropped as stale, one from 10:06 is kept, and a failed one from 10:04 is kept because
        // the server does not know it. An equal time counts as not newer.
        if (unsent || !newestLoaded || item.createdAt > *newestLoaded)
            merged.append(item);
    }
    merged.append(loaded);
    return message_rules::_dedupeReliableMessageWindow(merged);
}

// The sets are filled from current alone and the page keeps its own order. An item without a
// wallet identity is judged by its id only.
QList<MessageItem> MessageListLoader::freshPageItems(const QList<MessageItem>& current,
                                                     const QList<MessageItem>& page) {
    QSet<QString> ids;
    QSet<QString> wallets;
    for (const MessageItem& item : current) {
        ids.insert(item.id);
        if (const auto wallet = message_rules::walletIdentity(item))
            wallets.insert(*wallet);
    }
    QList<MessageItem> fresh;
    for (const MessageItem& item : page) {
        if (ids.contains(item.id))
            continue;
        if (const auto wallet = message_rules::walletIdentity(item); wallet && wallets.contains(*wallet))
            continue;
        fresh.append(item);
    }
    return fresh;
}

QList<MessageItem> MessageListLoader::freshSyncedItems(const QList<MessageItem>& current,
                                                       const QList<MessageItem>& items) {
    QSet<QString> ids;
    QSet<QString> seqKeys;
    for (const MessageItem& item : current) {
        ids.insert(item.id);
        // The seq key catches a message that the window already holds under another id. Items that
        // give no key are compared by id only.
        if (const auto key = message_rules::seqKey(item))
            seqKeys.insert(*key);
    }
    QList<MessageItem> fresh;
    for (const MessageItem& item : items) {
        if (ids.contains(item.id))
            continue;
        if (const auto key = message_rules::seqKey(item); key && seqKeys.contains(*key))
            continue;
        fresh.append(item);
    }
    return fresh;
}

}  // namespace zuvaro::app

#include "moc_message_list_loader.cpp"
