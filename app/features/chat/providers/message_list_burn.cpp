// Burn-after-reading (locks, countdowns that survive a reopening, removal when burned) and
// local deletion, with the two preference-backed stores behind them. Nothing here talks to
// the server.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

const QString kBurnLocked = u"burn_locked"_s;
const QString kBurnCountdown = u"burn_countdown_seconds"_s;

bool hasCountdown(const MessageItem& row) {
    return row.burnCountdownSeconds && *row.burnCountdownSeconds >= 1;
}

}  // namespace

// ---- the burn-state map ---------------------------------------------------------------------

const QMap<QString, QJsonObject>& MessageListNotifier::_getBurnStateMap() {
    if (!_burnStateCache) {
        const std::optional<QMap<QString, QJsonObject>> stored =
            BurnStateStore(m_preferences, _currentUserId, chatId).read();
        // An unreadable text loads empty; it stays stored until the next flush replaces it.
        _burnStateCache = stored.value_or(QMap<QString, QJsonObject>());
    }
    return *_burnStateCache;
}

void MessageListNotifier::_flushBurnStateMap() {
    if (!BurnStateStore(m_preferences, _currentUserId, chatId)
             .write(_burnStateCache.value_or(QMap<QString, QJsonObject>())))
        debugPrint(u"[MessageProvider] Failed to save burn state: no preferences"_s);
}

void MessageListNotifier::_persistBurnState(const MessageItem& row) {
    if (!row.burnAfterRead)
        return;
    _getBurnStateMap();
    QJsonObject entry;
    entry.insert(kBurnLocked, row.burnLocked);
    entry.insert(kBurnCountdown, row.burnCountdownSeconds ? QJsonValue(*row.burnCountdownSeconds)
                                                          : QJsonValue(QJsonValue::Null));
    _burnStateCache->insert(row.id, entry);
    _flushBurnStateMap();
}

void MessageListNotifier::_persistBurnStates(const QList<MessageItem>& rows) {
    bool any = false;
    for (const MessageItem& row : rows) {
        if (!row.burnAfterRead)
            continue;
        _getBurnStateMap();
        QJsonObject entry;
        entry.insert(kBurnLocked, row.burnLocked);
        entry.insert(kBurnCountdown, row.burnCountdownSeconds ? QJsonValue(*row.burnCountdownSeconds)
                                                              : QJsonValue(QJsonValue::Null));
        _burnStateCache->insert(row.id, entry);
        any = true;
    }
    if (any)
        _flushBurnStateMap();
}

void MessageListNotifier::_removeBurnState(const QString& messageId) {
    _getBurnStateMap();
    if (_burnStateCache->remove(messageId) > 0)
        _flushBurnStateMap();
}

void MessageListNotifier::_clearBurnStateMap() {
    _burnStateCache = QMap<QString, QJsonObject>();
    if (!BurnStateStore(m_preferences, _currentUserId, chatId).remove())
        debugPrint(u"[MessageProvider] Failed to clear burn state: no preferences"_s);
}

MessageItem MessageListNotifier::_applyPersistedBurnState(const MessageItem& row) const {
    if (!_burnStateCache || !row.burnAfterRead)
        return row;
    const auto found = _burnStateCache->constFind(row.id);
    if (found == _burnStateCache->cend())
        return row;
    const QJsonValue seconds = found->value(kBurnCountdown);
    std::optional<qint64> countdown;
    if (seconds.isDouble())
        countdown = qint64(seconds.toDouble());
    return row.copyWith(
        {.burnCountdownSeconds = countdown, .burnLocked = found->value(kBurnLocked).toBool(false)});
}

// ---- locks and countdowns ---------------------------------------------------------------------

void MessageListNotifier::_lockIncomingBurnMessagesUpToSeq(qint64 seq) {
    if (!m_mounted || seq <= 0)
        return;
    QList<MessageItem> next = state().messages;
    bool changed = false;
    QList<MessageItem> touched;
    for (MessageItem& row : next) {
        if (row.isOutgoing || row.seq <= 0 || row.seq > seq)
            continue;
        const bool needsReading = row.status != MessageStatus::read || !row.isRead;
        const bool needsLocking = row.burnAfterRead && !row.burnLocked && !hasCountdown(row);
        if (needsReading || needsLocking) {
            MessageItemChange change;
            if (needsReading) {
                change.status = MessageStatus::read;
                change.isRead = true;
            }
            if (needsLocking) {
                change.burnLocked = true;
                change.burnCountdownSeconds = std::optional<qint64>();
            }
            row = row.copyWith(change);
            changed = true;
        }
        touched.append(row);
    }
    if (!changed)
        return;
    publishMessages(std::move(next));
    _saveMessagesToLocal(touched);
    QList<MessageItem> burning;
    for (const MessageItem& row : std::as_const(touched)) {
        if (row.burnAfterRead)
            burning.append(row);
    }
    _persistBurnStates(burning);
}

void MessageListNotifier::_reconcileBurnStateFromCurrentMessages() {
    if (!m_mounted || state().messages.isEmpty())
        return;
    QList<MessageItem> next = state().messages;
    bool changed = false;
    for (MessageItem& row : next) {
        if (!row.isOutgoing && row.burnAfterRead && row.status == MessageStatus::read && !row.burnLocked &&
            !hasCountdown(row)) {
            row = row.copyWith({.burnCountdownSeconds = std::optional<qint64>(), .burnLocked = true});
            changed = true;
        }
    }
    if (changed) {
        publishMessages(next);
        QList<MessageItem> burning;
        for (const MessageItem& row : std::as_const(next)) {
            if (row.burnAfterRead)
                burning.append(row);
        }
        _saveMessagesToLocal(burning);
        _persistBurnStates(burning);
    }
    const QList<MessageItem> rows = state().messages;
    for (const MessageItem& row : rows) {
        if (!m_mounted)
            return;
        if (!row.burnAfterRead)
            continue;
        if (hasCountdown(row) || (row.isOutgoing && row.status == MessageStatus::read))
            _startBurnCountdown(row, false);
    }
}

qint64 MessageListNotifier::_startBurnCountdown(const MessageItem& given, bool unlock) {
    // A copy: callers pass rows of the state, which the publication below replaces.
    const MessageItem row = given;
    qint64 seconds = kDefaultBurnSeconds;
    if (hasCountdown(row))
        seconds = *row.burnCountdownSeconds;
    else if (row.burnAfterSeconds >= 1)
        seconds = row.burnAfterSeconds;
    cancelBurnTimer(row.id);
    QList<MessageItem> next = state().messages;
    std::optional<MessageItem> found;
    for (MessageItem& item : next) {
        if (item.id != row.id)
            continue;
        MessageItemChange change;
        change.burnCountdownSeconds = std::optional<qint64>(seconds);
        if (unlock)
            change.burnLocked = false;
        item = item.copyWith(change);
        if (!found)
            found = item;
    }
    publishMessages(std::move(next));
    if (found) {
        _saveMessagesToLocal({*found});
        _persistBurnState(*found);
    }
    auto* timer = new ClockTimer(this);
    timer->setInterval(1s);
    const QString id = row.id;
    connect(timer, &ClockTimer::timeout, this, [this, id] { onBurnTick(id); });
    _burnTimers.insert(id, timer);
    timer->start();
    return seconds;
}

void MessageListNotifier::onBurnTick(const QString& messageId) {
    if (!m_mounted) {
        cancelBurnTimer(messageId);
        return;
    }
    const QList<MessageItem>& rows = state().messages;
    const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                  [&](const MessageItem& item) { return item.id == messageId; });
    if (row == rows.cend()) {
        cancelBurnTimer(messageId);
        return;
    }
    const qint64 left = row->burnCountdownSeconds.value_or(0);
    if (left > 1) {
        QList<MessageItem> next = rows;
        std::optional<MessageItem> found;
        for (MessageItem& item : next) {
            if (item.id != messageId)
                continue;
            item = item.copyWith({.burnCountdownSeconds = std::optional<qint64>(left - 1)});
            if (!found)
                found = item;
        }
        publishMessages(std::move(next));
        // Ticks rewrite the burn state only, never the stored row.
        if (found)
            _persistBurnState(*found);
        return;
    }
    cancelBurnTimer(messageId);
    fireAndForget(deleteMessage(messageId));
}

void MessageListNotifier::cancelBurnTimer(const QString& messageId) {
    ClockTimer* timer = _burnTimers.take(messageId);
    if (!timer)
        return;
    timer->stop();
    // It may be the timer whose tick is running.
    timer->deleteLater();
}

std::optional<qint64> MessageListNotifier::revealBurnMessage(const QString& messageId) {
    if (!m_mounted)
        return std::nullopt;
    for (const MessageItem& row : state().messages) {
        if (row.id == messageId) {
            if (row.burnAfterRead && row.burnLocked && !row.isOutgoing)
                return _startBurnCountdown(row, true);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---- burned and deleted messages ---------------------------------------------------------------

QCoro::Task<void> MessageListNotifier::_removeBurnedIncomingMessagesUpToSeq(qint64 seq) {
    if (seq <= 0 || !m_mounted)
        co_return;
    QSet<QString> burned;
    for (const MessageItem& row : state().messages) {
        if (!row.isOutgoing && row.burnAfterRead && row.seq > 0 && row.seq <= seq)
            burned.insert(row.id);
    }
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (database && !_currentUserId.isEmpty()) {
        const storage::StorageResult<QList<storage::MessageModel>> stored =
            database->messageModels()
                .filter()
                .accountIdEqualTo(_currentUserId)
                .chatIdEqualTo(chatId)
                .findAll();
        if (stored) {
            for (const storage::MessageModel& row : stored.value()) {
                if (row.burnAfterRead && !row.isOutgoing && row.seq > 0 && row.seq <= seq)
                    burned.insert(row.id);
            }
        } else {
            debugPrint(u"[Message] Failed to read burned messages: "_s + stored.error());
        }
    }
    if (burned.isEmpty()) {
        _lockIncomingBurnMessagesUpToSeq(seq);
        co_return;
    }
    for (const QString& id : std::as_const(burned))
        cancelBurnTimer(id);
    QList<MessageItem> kept;
    for (const MessageItem& row : state().messages) {
        if (!burned.contains(row.id))
            kept.append(row);
    }
    publishMessages(std::move(kept));
    _rememberCurrentWindow();
    _getDeletedMessageIds();
    bool added = false;
    for (const QString& id : std::as_const(burned)) {
        if (_deletedMessageIdsCache && !_deletedMessageIdsCache->contains(id)) {
            _deletedMessageIdsCache->insert(id);
            added = true;
        } else if (!_deletedMessageIdsCache) {
            added = true;
        }
        _removeBurnState(id);
    }
    if (added) {
        if (_deletedMessageIdsCache) {
            _saveDeletedMessageIds();
        } else if (!DeletedMessageIdStore(m_preferences, _currentUserId, chatId).writeUnion(burned)) {
            debugPrint(u"[MessageProvider] Failed to save deleted message ids: no preferences"_s);
        }
    }
    deleteStoredRows(burned, seq, "[Message]");
}

QCoro::Task<void> MessageListNotifier::deleteMessage(QString messageId) {
    QList<MessageItem> kept;
    for (const MessageItem& row : state().messages) {
        if (row.id != messageId)
            kept.append(row);
    }
    if (m_mounted) {
        publishMessages(std::move(kept));
        _rememberCurrentWindow();
    }
    _getDeletedMessageIds();
    if (_deletedMessageIdsCache)
        _deletedMessageIdsCache->insert(messageId);
    _addToDeletedMessages(messageId);
    _removeBurnState(messageId);
    _forgetAnonymousSend(messageId);
    deleteStoredRows({messageId}, std::nullopt, "[MessageProvider]");
    co_return;
}

void MessageListNotifier::deleteStoredRows(const QSet<QString>& ids, std::optional<qint64> burnedUpToSeq,
                                           const char* tag) {
    const QString prefix = QString::fromLatin1(tag) + u' ';
    storage::IsarDatabase* database = storage::IsarService::instance().isarOrNull();
    if (!database || _currentUserId.isEmpty()) {
        debugPrint(prefix + u"Failed to delete local messages: the local database is not open"_s);
        return;
    }
    const storage::StorageResult<void> deleted = database->writeTxn([&]() -> storage::StorageResult<void> {
        QList<qint64> keys;
        for (const QString& id : ids) {
            storage::MessageModel probe;
            probe.accountId = _currentUserId;
            probe.id = id;
            keys.append(probe.isarId());
        }
        if (burnedUpToSeq) {
            const storage::StorageResult<QList<storage::MessageModel>> stored =
                database->messageModels()
                    .filter()
                    .accountIdEqualTo(_currentUserId)
                    .chatIdEqualTo(chatId)
                    .findAll();
            if (!stored)
                return storage::StorageResult<void>::failure(stored.error());
            for (const storage::MessageModel& row : stored.value()) {
                if (row.burnAfterRead && !row.isOutgoing && row.seq > 0 && row.seq <= *burnedUpToSeq)
                    keys.append(row.isarId());
            }
        }
        const storage::StorageResult<qint64> removed = database->messageModels().deleteAll(keys);
        if (!removed)
            return storage::StorageResult<void>::failure(removed.error());
        return storage::StorageResult<void>::success();
    });
    if (!deleted)
        debugPrint(prefix + u"Failed to delete local messages: "_s + deleted.error());
}

QSet<QString> MessageListNotifier::_getDeletedMessageIds() {
    if (_deletedMessageIdsCache)
        return *_deletedMessageIdsCache;
    const std::optional<QStringList> stored =
        DeletedMessageIdStore(m_preferences, _currentUserId, chatId).read();
    if (!stored)
        return {};  // not kept: the next call reads again
    _deletedMessageIdsCache = QSet<QString>(stored->cbegin(), stored->cend());
    return *_deletedMessageIdsCache;
}

void MessageListNotifier::_addToDeletedMessages(const QString& messageId) {
    // The stored list keeps its order; the id joins it once.
    if (!DeletedMessageIdStore(m_preferences, _currentUserId, chatId).writeUnion({messageId}))
        debugPrint(u"[MessageProvider] Failed to save deleted message id: no preferences"_s);
}

void MessageListNotifier::_saveDeletedMessageIds() {
    if (!DeletedMessageIdStore(m_preferences, _currentUserId, chatId)
             .writeUnion(_deletedMessageIdsCache.value_or(QSet<QString>())))
        debugPrint(u"[MessageProvider] Failed to save deleted message ids: no preferences"_s);
}

}  // namespace zuvaro::app
