// The first load of a chat from the memory window, the local database and the server, the
// writes of its rows and the memory window.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_burn_rules.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_realtime.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "app/features/chat/providers/message_operations.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QHash>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

// The parameters chatId_ and currentUserId are moved from at once, so the parts are built from the
// members chatId and m_currentUserId. Both must therefore stay declared before the parts, since
// members are initialized in the order of their declaration. The parts are children of this
// object.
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
    // The timers only report. Changing or deleting the row is done here, in onBurnTicked and
    // onBurnExpired.
    connect(m_burn, &MessageBurnTimers::ticked, this, &MessageListNotifier::onBurnTicked);
    connect(m_burn, &MessageBurnTimers::expired, this, &MessageListNotifier::onBurnExpired);
    connect(m_textSender, &MessageTextSender::sent, this, &MessageListNotifier::_updateLocalMessage);
    connect(m_textSender, &MessageTextSender::refused, this,
            [this](const QString& localId, const QString&) { onTextRefused(localId); });
    connect(m_textSender, &MessageTextSender::undelivered, this, &MessageListNotifier::onTextUndelivered);
    m_loader = new MessageListLoader(chatId, m_currentUserId, services.chatService, services.store, *m_burn,
                                     m_deletedIds, this);
    connectSendingParts();
    // The remembered window, without what was deleted or burned here meanwhile.
    const QList<MessageItem> window = withoutDeleted(MessageMemoryWindowCache::read(m_currentUserId, chatId));
    // The window is shown at once, but no countdown starts here; that waits for a load to call
    // _reconcileBurnStateFromCurrentMessages.
    if (!window.isEmpty())
        publishMessages(window);
    m_hasLoadedOnce = !window.isEmpty();
    // Realtime comes last, when the senders, the loader and the remembered window are in place.
    m_realtime = new MessageListRealtime(chatId, m_currentUserId, services.webSocketService,
                                         services.chatService, this);
    connectRealtime();
}

MessageListNotifier::~MessageListNotifier() {
    // Called in the destructor's body, while the members are still whole.
    dispose();
}

QStringList MessageListNotifier::burnTimerIds() const {
    return m_burn->ids();
}

void MessageListNotifier::publishMessages(QList<MessageItem> messages) {
    // The whole state is copied and only the list replaced, so the load flags keep their values.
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
    // The new row goes to the front because the list runs from newest to oldest.
    changeInState(&MessageListState::messages, [&](QList<MessageItem>& rows) {
        rows.prepend(std::move(row));
        MessageMemoryWindowCache::write(m_currentUserId, chatId, rows);
        return true;
    });
}

QList<MessageItem> MessageListNotifier::withoutDeleted(const QList<MessageItem>& items) {
    return items.isEmpty() ? items : burn_rules::withoutIds(items, m_deletedIds.ids());
}

QCoro::Task<void> MessageListNotifier::loadMessages() {
    // Shows what is at hand first, then merges the server's newest page, then fills gaps. An
    // object that dies at one of the suspensions ends the load without a further publication.
    if (!m_mounted)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    // Stays false when the request throws or brings no page, which decides about initialLoadFailed
    // at the end.
    bool answered = false;
    try {
        // There are two orders. If the memory window filled the list, the request goes out first
        // and the database is read meanwhile. Otherwise the database comes first, so that stored
        // rows are shown and counted before the server is asked.
        const bool hydrated = _hydrateFromMemoryCache();
        if (!hydrated) {
            co_await _loadFromLocal();
            if (!alive(self))
                co_return;
        }
        // Both values describe the list before the server's page arrives; taken later they would
        // count the page's own rows.
        const bool hadItems = !state().messages.isEmpty();
        qint64 localMaxSeq = 0;
        if (hadItems) {
            // The last row is the oldest. Its seq may be 0 or less for a row without a number,
            // which _mergeServerMessages allows for.
            m_oldestSeq = state().messages.last().seq;
            localMaxSeq = message_rules::maxPositiveSeq(state().messages);
        }
        // A QCoro task starts running when it is called, so the request is under way before the
        // page is awaited below.
        QCoro::Task<std::optional<QList<Message>>> page = m_loader->fetchPage(kServerPageSize, std::nullopt);
        // The database answers while the request is on its way.
        if (hydrated) {
            co_await _loadFromLocal();
            if (!alive(self))
                co_return;
        }
        const std::optional<QList<Message>> response = co_await std::move(page);
        if (!alive(self))
            co_return;
        answered = _mergeServerMessages(response, localMaxSeq);
        // Only a chat that already had rows can have a gap between them and the server's page; an
        // empty one has just received its first page.
        if (hadItems && alive(self)) {
            co_await _deltaSyncAfterReconnect();
            if (alive(self))
                co_await _backfillInitialHistoryWindow();
        }
    } catch (...) {
        // An error in any step ends up here, and the code after it still marks the load as done.
        debugPrint(u"[Message] loadMessages error: "_s + exceptionText(std::current_exception()));
    }
    // The block above can also be left with this object gone, so it is checked once more before
    // the state is touched.
    if (!alive(self))
        co_return;
    MessageListState next = state();
    next.initialLoadDone = true;
    // The load counts as failed only if the server gave no page and there is nothing to show;
    // offline with stored rows it does not.
    next.initialLoadFailed = !answered && next.messages.isEmpty();
    if (!m_hasLoadedOnce && next.messages.isEmpty())
        next.messages = QList<MessageItem>();
    m_hasLoadedOnce = true;
    publishState(std::move(next));
}

bool MessageListNotifier::_hydrateFromMemoryCache() {
    // A list that already shows rows, such as one filled in the constructor, reports false, and
    // loadMessages then reads the database before it asks the server.
    if (!state().messages.isEmpty())
        return false;
    // The window is filtered again because messages may have been deleted here since it was
    // written.
    const QList<MessageItem> window = withoutDeleted(MessageMemoryWindowCache::read(m_currentUserId, chatId));
    if (window.isEmpty())
        return false;
    // Publishing comes first, since the reconciliation works on the state: it locks read messages
    // and restarts countdowns.
    publishMessages(MessageListLoader::mergeLoaded(state().messages, window));
    _reconcileBurnStateFromCurrentMessages();
    return true;
}

namespace {

// A stored row of a message this list already holds, with what the list knows beyond the store:
// the fields a stored row does not keep (VIP, album id, mentions, recaller, the quote's sender
// name), and a read mark not yet written back (a stored row never takes a message that shows as
// read back to sent or delivered). Without it each opening of a chat replaced the rows shown with
// poorer copies, and the server's page brought them back: every such row was built twice more.
QList<MessageItem> withKnownFields(const QList<MessageItem>& current, QList<MessageItem> stored) {
    // The map points into `current`, so that list must not be replaced while this function runs.
    QHash<QString, const MessageItem*> known;
    known.reserve(current.size());
    for (const MessageItem& item : current)
        known.insert(item.id, &item);
    if (known.isEmpty())
        return stored;
    for (MessageItem& item : stored) {
        const MessageItem* held = known.value(item.id, nullptr);
        if (!held)
            continue;
        // These fields are taken from the held row outright, even when they are empty there.
        item.senderVipLevel = held->senderVipLevel;
        item.senderVipBadge = held->senderVipBadge;
        item.senderVipBadgeIcon = held->senderVipBadgeIcon;
        item.senderVipActive = held->senderVipActive;
        item.mediaGroupId = held->mediaGroupId;
        item.mentions = held->mentions;
        // The recaller is carried over only when both copies are recalled.
        if (item.isDeleted && held->isDeleted)
            item.revokedBy = held->revokedBy;
        // The sender's name is filled in only if both rows quote the same message and the stored
        // quote has no name.
        if (item.replyTo && held->replyTo && item.replyTo->msgId == held->replyTo->msgId &&
            item.replyTo->senderName.isEmpty())
            item.replyTo->senderName = held->replyTo->senderName;
        // Only sent and delivered are raised to read; any other stored status stays as it is.
        if (held->status == MessageStatus::read &&
            (item.status == MessageStatus::sent || item.status == MessageStatus::delivered))
            item.status = MessageStatus::read;
        // A read flag set in either copy survives.
        item.isRead = item.isRead || held->isRead;
    }
    return stored;
}

}  // namespace

QCoro::Task<void> MessageListNotifier::_loadFromLocal() {
    const QPointer<MessageListNotifier> self = guard();
    // No value means that there is nothing to merge, and the list stays as it is; an empty list
    // would still pass through the merge.
    const std::optional<QList<MessageItem>> rows = co_await m_loader->readLocal(kLocalPageSize);
    if (!alive(self) || !rows)
        co_return;
    // The state is read after the wait, so rows that arrived during the read take part in the
    // merge.
    publishMessages(
        MessageListLoader::mergeLoaded(state().messages, withKnownFields(state().messages, *rows)));
    // The reconciliation may publish locked rows and countdowns, so the window is written after
    // it.
    _reconcileBurnStateFromCurrentMessages();
    _rememberCurrentWindow();
}

bool MessageListNotifier::_mergeServerMessages(const std::optional<QList<Message>>& raw, qint64 localMaxSeq) {
    // This is the only false result, and it means that no page was taken in.
    if (!m_mounted || !raw)
        return false;
    try {
        // The creation times held now are noted by id and put back on the server's copies below,
        // so a message already in the list keeps its time.
        QHash<QString, Timestamp> createdAtById;
        for (const MessageItem& item : state().messages)
            createdAtById.insert(item.id, item.createdAt);
        MessageListLoader::Page page = m_loader->toPage(*raw, true, false);
        QList<MessageItem>& converted = page.items;
        for (MessageItem& item : converted) {
            if (const auto known = createdAtById.constFind(item.id); known != createdAtById.cend())
                item = item.copyWith({.createdAt = *known});
        }
        const qint64 rawOldestSeq = page.rawOldestSeq;
        // An empty page is merged only when no numbered row was known before; otherwise it has
        // nothing to add and the list is not published again.
        if (localMaxSeq == 0 || !converted.isEmpty()) {
            publishMessages(MessageListLoader::mergeLoaded(state().messages, converted));
            _reconcileBurnStateFromCurrentMessages();
            _rememberCurrentWindow();
        }
        // The raw page decides: locally deleted messages still count as history.
        if (localMaxSeq == 0)
            m_hasMore = page.rawSize >= kServerPageSize;
        if (!state().messages.isEmpty())
            m_oldestSeq = state().messages.last().seq;
        // The raw page may reach further back than the rows shown. If the last row shown has seq
        // 120 and the raw page goes down to 100, the oldest known seq becomes 100.
        if (rawOldestSeq > 0 && (!m_oldestSeq || *m_oldestSeq <= 0 || rawOldestSeq < *m_oldestSeq))
            m_oldestSeq = rawOldestSeq;
        saveLater(converted);
        // Thumbnails are fetched ahead for at most the first five rows of the page.
        fireAndForget(m_loader->prefetchMediaThumbnails(converted.mid(0, 5), [this] { return m_mounted; }));
        if (m_isActive && !converted.isEmpty()) {
            // The seq is captured now, so rows that arrive within the 100 ms are not marked as
            // read by this call.
            const qint64 firstSeq = converted.first().seq;
            ClockTimer::singleShot(100ms, this, [this, firstSeq] {
                if (m_mounted)
                    _markAsReadUpToSeq(firstSeq);
            });
        }
    } catch (...) {
        // A failed merge is logged but still counts as an answer, because the server did send a
        // page.
        debugPrint(u"[Message] merge server messages error: "_s + exceptionText(std::current_exception()));
    }
    return true;
}

// The rows are moved into the timer's callback and written 200 ms later, after the list has been
// published. A message deleted in between is not written back, because _saveMessagesToLocal
// filters the rows when it runs.
void MessageListNotifier::saveLater(QList<MessageItem> items) {
    ClockTimer::singleShot(200ms, this, [this, items = std::move(items)] {
        if (m_mounted)
            _saveMessagesToLocal(items);
    });
}

void MessageListNotifier::_saveMessagesToLocal(const QList<MessageItem>& items) {
    // The filter applies to the rows being stored. The window is written separately from the
    // current state, whichever rows were passed in.
    const QList<MessageItem> kept = withoutDeleted(items);
    _rememberCurrentWindow();
    persistMessageItemsToIsarCache(m_store, kept, m_currentUserId);
}

void MessageListNotifier::_rememberCurrentWindow() {
    // An empty list removes the entry, so that rows deleted meanwhile do not come back from an old
    // window when the chat is opened again.
    if (state().messages.isEmpty())
        MessageMemoryWindowCache::remove(m_currentUserId, chatId);
    else
        MessageMemoryWindowCache::write(m_currentUserId, chatId, state().messages);
}

qint64 MessageListNotifier::_maxKnownSeq() const {
    // Reads the list as it is at the time of the call; nothing is cached, so the result follows
    // each publication.
    return message_rules::maxPositiveSeq(state().messages);
}

}  // namespace zuvaro::app
