// The first load of a chat from the memory window, the local database and the server, the
// writes of its rows and the memory window.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_realtime.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "app/features/chat/providers/message_operations.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QHash>

#include <QCoroFuture>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

constexpr qint64 kStaleSendingMinutes = 1;  // more whole minutes than this: the send failed

}  // namespace

MessageListNotifier::MessageListNotifier(QString chatId_, QString currentUserId,
                                         const MessageListServices& services, QObject* parent)
    : Notifier<MessageListState>(MessageListState{}, parent)
    , chatId(std::move(chatId_))
    , m_chatService(services.chatService)
    , m_store(services.store)
    , m_walletRefresh(services.walletRefresh)
    , m_currentUserId(std::move(currentUserId))
    , m_preferences(services.preferences)
    , m_burn(new MessageBurnTimers(services.preferences, m_currentUserId, chatId, this))
    , m_textSender(
          new MessageTextSender(chatId, m_currentUserId, services.chatService, services.offlineQueue, this))
    , m_media(new MessageMediaSender(chatId, m_currentUserId, *m_textSender, services.chatService,
                                     services.apiClient, services.mediaCache, this))
    , m_operations(new MessageOperations(
          chatId, m_currentUserId, services.chatService, services.apiClient,
          [this]() -> const QList<MessageItem>& { return messages(); }, this)) {
    connect(m_burn, &MessageBurnTimers::ticked, this, &MessageListNotifier::onBurnTicked);
    connect(m_burn, &MessageBurnTimers::expired, this, &MessageListNotifier::onBurnExpired);
    connect(m_textSender, &MessageTextSender::sent, this, &MessageListNotifier::_updateLocalMessage);
    connect(m_textSender, &MessageTextSender::refused, this,
            [this](const QString& localId, const QString&) { onTextRefused(localId); });
    connect(m_textSender, &MessageTextSender::undelivered, this, &MessageListNotifier::onTextUndelivered);
    connectSendingParts();
    // The remembered window, without what was deleted or burned here meanwhile.
    const QList<MessageItem> window = withoutDeleted(MessageMemoryWindowCache::read(m_currentUserId, chatId));
    if (!window.isEmpty())
        publishMessages(window);
    m_hasLoadedOnce = !window.isEmpty();
    m_realtime = new MessageListRealtime(chatId, m_currentUserId, services.webSocketService,
                                         services.chatService, this);
    connectRealtime();
}

MessageListNotifier::~MessageListNotifier() {
    dispose();
}

QStringList MessageListNotifier::burnTimerIds() const {
    return m_burn->ids();
}

void MessageListNotifier::publishMessages(QList<MessageItem> messages) {
    MessageListState next = state();
    next.messages = std::move(messages);
    setState(std::move(next));
}

void MessageListNotifier::publishState(MessageListState next) {
    setState(std::move(next));
}

void MessageListNotifier::prependMessage(MessageItem row) {
    // The window lets go of the published list so that it changes without a copy; it holds the
    // changed list again before the change is announced, for a listener that opens this chat.
    MessageMemoryWindowCache::letGo(m_currentUserId, chatId, state().messages);
    changeInState(&MessageListState::messages, [&](QList<MessageItem>& rows) {
        rows.prepend(std::move(row));
        MessageMemoryWindowCache::write(m_currentUserId, chatId, rows);
        return true;
    });
}

QList<MessageItem> MessageListNotifier::withoutDeleted(const QList<MessageItem>& items) {
    if (items.isEmpty())
        return items;
    const QSet<QString> deleted = m_deletedIds.ids();
    if (deleted.isEmpty())
        return items;
    QList<MessageItem> kept;
    kept.reserve(items.size());
    for (const MessageItem& item : items) {
        if (!deleted.contains(item.id))
            kept.append(item);
    }
    return kept;
}

QCoro::Task<void> MessageListNotifier::loadMessages() {
    if (!m_mounted)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    bool answered = false;
    try {
        const bool hydrated = _hydrateFromMemoryCache();
        if (!hydrated) {
            co_await _loadFromLocal();
            if (!alive(self))
                co_return;
        }
        const bool hadItems = !state().messages.isEmpty();
        qint64 localMaxSeq = 0;
        if (hadItems) {
            m_oldestSeq = state().messages.last().seq;
            localMaxSeq = message_rules::maxPositiveSeq(state().messages);
        }
        m_deletedIds.ids();
        QCoro::Task<api::ApiResponse<QList<Message>>> page =
            m_chatService.getMessages(chatId, kServerPageSize, std::nullopt);
        // The database answers while the request is on its way.
        if (hydrated) {
            co_await _loadFromLocal();
            if (!alive(self))
                co_return;
        }
        const api::ApiResponse<QList<Message>> response = co_await std::move(page);
        if (!alive(self))
            co_return;
        answered = _mergeServerMessages(response, localMaxSeq);
        if (hadItems && alive(self)) {
            co_await _deltaSyncAfterReconnect();
            if (alive(self))
                co_await _backfillInitialHistoryWindow();
        }
    } catch (...) {
        debugPrint(u"[Message] loadMessages error: "_s + exceptionText(std::current_exception()));
    }
    if (!alive(self))
        co_return;
    MessageListState next = state();
    next.initialLoadDone = true;
    next.initialLoadFailed = !answered && next.messages.isEmpty();
    if (!m_hasLoadedOnce && next.messages.isEmpty())
        next.messages = QList<MessageItem>();
    m_hasLoadedOnce = true;
    publishState(std::move(next));
}

bool MessageListNotifier::_hydrateFromMemoryCache() {
    if (!state().messages.isEmpty())
        return false;
    const QList<MessageItem> window = withoutDeleted(MessageMemoryWindowCache::read(m_currentUserId, chatId));
    if (window.isEmpty())
        return false;
    publishMessages(_mergeLoadedMessages(window));
    _reconcileBurnStateFromCurrentMessages();
    return true;
}

QCoro::Task<void> MessageListNotifier::_loadFromLocal() {
    if (m_currentUserId.isEmpty())
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    QFuture<storage::StorageResult<QList<storage::MessageModel>>> reading =
        m_store.recentMessages(m_currentUserId, chatId, kLocalPageSize);
    const storage::StorageResult<QList<storage::MessageModel>> rows = co_await reading;
    if (!self)
        co_return;
    if (!rows) {
        debugPrint(u"[Message] Failed to load from local: "_s + rows.error());
        co_return;
    }
    if (rows.value().isEmpty() || !m_mounted)
        co_return;
    _applyLocalRows(rows.value());
}

void MessageListNotifier::_applyLocalRows(const QList<storage::MessageModel>& rows) {
    m_burn->load();
    const QSet<QString> deleted = m_deletedIds.ids();
    const Timestamp now = Clock::current().now();
    QSet<QString> seen;
    QList<MessageItem> converted;
    converted.reserve(rows.size());
    for (const storage::MessageModel& row : rows) {
        if (deleted.contains(row.id) || seen.contains(row.id))
            continue;
        seen.insert(row.id);
        // A stored row keeps its own type: a text is never re-typed from what it says.
        MessageItem item = m_burn->withRememberedState(MessageItem::fromMessageModel(row));
        if (item.status == MessageStatus::sending) {
            const qint64 minutes =
                std::chrono::duration_cast<std::chrono::minutes>(now - item.createdAt).count();
            if (minutes > kStaleSendingMinutes)
                item = item.copyWith({.status = MessageStatus::failed});
        }
        converted.append(std::move(item));
    }
    const QList<MessageItem> normalised = message_rules::_dedupeReliableMessageWindow(converted);
    publishMessages(_mergeLoadedMessages(normalised));
    _reconcileBurnStateFromCurrentMessages();
    _rememberCurrentWindow();
}

bool MessageListNotifier::_mergeServerMessages(const api::ApiResponse<QList<Message>>& response,
                                               qint64 localMaxSeq) {
    if (!m_mounted || response.code() != 0 || !response.data())
        return false;
    try {
        const QList<Message>& raw = *response.data();
        QHash<QString, Timestamp> createdAtById;
        for (const MessageItem& item : state().messages)
            createdAtById.insert(item.id, item.createdAt);
        m_burn->load();
        const QSet<QString> deleted = m_deletedIds.ids();
        QList<MessageItem> converted;
        converted.reserve(raw.size());
        qint64 rawOldestSeq = 0;
        for (const Message& message : raw) {
            if (message.seq > 0 && (rawOldestSeq == 0 || message.seq < rawOldestSeq))
                rawOldestSeq = message.seq;
            MessageItem item =
                m_burn->withRememberedState(MessageItem::fromApiMessage(message, m_currentUserId));
            if (const auto known = createdAtById.constFind(item.id); known != createdAtById.cend())
                item = item.copyWith({.createdAt = *known});
            if (!deleted.contains(item.id))
                converted.append(std::move(item));
        }
        if (localMaxSeq == 0 || !converted.isEmpty()) {
            publishMessages(_mergeLoadedMessages(converted));
            _reconcileBurnStateFromCurrentMessages();
            _rememberCurrentWindow();
        }
        // The raw page decides: locally deleted messages still count as history.
        if (localMaxSeq == 0)
            m_hasMore = raw.size() >= kServerPageSize;
        if (!state().messages.isEmpty())
            m_oldestSeq = state().messages.last().seq;
        if (rawOldestSeq > 0 && (!m_oldestSeq || *m_oldestSeq <= 0 || rawOldestSeq < *m_oldestSeq))
            m_oldestSeq = rawOldestSeq;
        saveLater(converted);
        fireAndForget(_prefetchMediaThumbnails(converted.mid(0, 5)));
        if (m_isActive && !converted.isEmpty()) {
            const qint64 firstSeq = converted.first().seq;
            ClockTimer::singleShot(100ms, this, [this, firstSeq] {
                if (m_mounted)
                    _markAsReadUpToSeq(firstSeq);
            });
        }
    } catch (...) {
        debugPrint(u"[Message] merge server messages error: "_s + exceptionText(std::current_exception()));
    }
    return true;
}

void MessageListNotifier::saveLater(QList<MessageItem> items) {
    ClockTimer::singleShot(200ms, this, [this, items = std::move(items)] {
        if (m_mounted)
            _saveMessagesToLocal(items);
    });
}

QList<MessageItem> MessageListNotifier::_mergeLoadedMessages(const QList<MessageItem>& loaded) const {
    const QList<MessageItem>& current = state().messages;
    if (current.isEmpty())
        return message_rules::_dedupeReliableMessageWindow(loaded);
    QSet<QString> loadedIds;
    QSet<QString> loadedWallets;
    std::optional<Timestamp> newestLoaded;
    for (const MessageItem& item : loaded) {
        loadedIds.insert(item.id);
        if (const auto wallet = message_rules::walletIdentity(item))
            loadedWallets.insert(*wallet);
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
        if (unsent || !newestLoaded || item.createdAt > *newestLoaded)
            merged.append(item);
    }
    merged.append(loaded);
    return message_rules::_dedupeReliableMessageWindow(merged);
}

QCoro::Task<void> MessageListNotifier::_prefetchMediaThumbnails(QList<MessageItem> items) {
    if (!co_await delay(500ms, this))
        co_return;
    for (const MessageItem& item : std::as_const(items)) {
        if (!m_mounted)
            co_return;
        std::optional<QString> address;
        if (item.type == MessageItemType::image)
            address = item.mediaUrl;
        else if (item.type == MessageItemType::video)
            address = item.thumbnail;
        QString url = address.value_or(QString()).trimmed();
        if (url.isEmpty())
            continue;
        if (!ChatMediaCacheManager::isLocalPath(url) && !url.startsWith(u"data:"))
            url = api::ApiConfig::getMediaUrl(url);
        if (!url.startsWith(u"http"))
            continue;
        try {
            ChatMediaCacheManager::prefetchImage(url);
        } catch (...) {
            debugPrint(u"[Message] Failed to prefetch image: "_s + exceptionText(std::current_exception()));
        }
        if (!co_await delay(50ms, this))
            co_return;
    }
}

void MessageListNotifier::_saveMessagesToLocal(const QList<MessageItem>& items) {
    const QList<MessageItem> kept = withoutDeleted(items);
    _rememberCurrentWindow();
    storeItems(kept);
}

void MessageListNotifier::storeItems(const QList<MessageItem>& items) {
    if (items.isEmpty() || m_currentUserId.isEmpty())
        return;
    const Timestamp cachedAt = Clock::current().now();
    QList<storage::MessageModel> rows;
    rows.reserve(items.size());
    for (const MessageItem& item : items)
        rows.append(item.toMessageModel(m_currentUserId, cachedAt));
    m_store.putMessages(m_currentUserId, rows);
}

void MessageListNotifier::_rememberCurrentWindow() {
    if (state().messages.isEmpty())
        MessageMemoryWindowCache::remove(m_currentUserId, chatId);
    else
        MessageMemoryWindowCache::write(m_currentUserId, chatId, state().messages);
}

qint64 MessageListNotifier::_maxKnownSeq() const {
    return message_rules::maxPositiveSeq(state().messages);
}

}  // namespace zuvaro::app
