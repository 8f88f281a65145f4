// Burn-after-reading as the list shows it (locks, countdowns, removal when burned) and local
// deletion; the countdowns and burn states themselves are MessageBurnTimers'. Nothing here
// talks to the server.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

bool hasCountdown(const MessageItem& row) {
    return row.burnCountdownSeconds && *row.burnCountdownSeconds >= 1;
}

}  // namespace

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
    m_burn->remember(touched);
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
        m_burn->remember(burning);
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
    m_burn->cancel(row.id);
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
        m_burn->remember({*found});
    }
    m_burn->start(row.id, seconds);
    return seconds;
}

void MessageListNotifier::onBurnTicked(const QString& messageId, qint64 secondsLeft) {
    if (!m_mounted) {
        m_burn->cancel(messageId);
        return;
    }
    QList<MessageItem> next = state().messages;
    std::optional<MessageItem> found;
    for (MessageItem& item : next) {
        if (item.id != messageId)
            continue;
        item = item.copyWith({.burnCountdownSeconds = std::optional<qint64>(secondsLeft)});
        if (!found)
            found = item;
    }
    if (!found) {
        m_burn->cancel(messageId);
        return;
    }
    publishMessages(std::move(next));
    // Ticks rewrite the burn state only, never the stored row.
    m_burn->remember({*found});
}

void MessageListNotifier::onBurnExpired(const QString& messageId) {
    if (!m_mounted)
        return;
    const QList<MessageItem>& rows = state().messages;
    if (std::none_of(rows.cbegin(), rows.cend(),
                     [&](const MessageItem& item) { return item.id == messageId; }))
        return;
    fireAndForget(deleteMessage(messageId));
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
    if (m_store.hasDatabase() && !m_currentUserId.isEmpty()) {
        const QPointer<MessageListNotifier> self = guard();
        QFuture<storage::StorageResult<QSet<QString>>> reading =
            m_store.burnedIncomingIds(m_currentUserId, chatId, seq);
        const storage::StorageResult<QSet<QString>> stored = co_await reading;
        if (!alive(self))
            co_return;
        if (stored)
            burned.unite(stored.value());
        else
            debugPrint(u"[Message] Failed to read burned messages: "_s + stored.error());
    }
    if (burned.isEmpty()) {
        _lockIncomingBurnMessagesUpToSeq(seq);
        co_return;
    }
    for (const QString& id : std::as_const(burned))
        m_burn->cancel(id);
    QList<MessageItem> kept;
    for (const MessageItem& row : state().messages) {
        if (!burned.contains(row.id))
            kept.append(row);
    }
    publishMessages(std::move(kept));
    _rememberCurrentWindow();
    for (const QString& id : std::as_const(burned))
        m_burn->forget(id);
    m_deletedIds.addAll(burned);
    deleteStoredRows(burned, seq);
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
    m_deletedIds.add(messageId);
    m_burn->forget(messageId);
    _forgetAnonymousSend(messageId);
    deleteStoredRows({messageId});
    co_return;
}

void MessageListNotifier::deleteStoredRows(const QSet<QString>& ids, std::optional<qint64> burnedUpToSeq) {
    if (!m_store.hasDatabase() || m_currentUserId.isEmpty()) {
        debugPrint(u"[MessageProvider] Failed to delete local messages: the local database is not open"_s);
        return;
    }
    m_store.deleteMessages(m_currentUserId, chatId, ids, burnedUpToSeq);
}

}  // namespace zuvaro::app
