/*
 * Computes the next row list for each burn-after-reading step without touching timers or storage.
 * The functions that change rows work on a copy of the input and return it with the rows to store,
 * or return nothing so that the caller can skip publishing and writing. The rest select rows or
 * ids, or choose the seconds a countdown starts from. They share one notion of a running
 * countdown, hasCountdown, which keeps a revealed message from being locked again.
 */
#include "app/features/chat/providers/message_list_burn_rules.h"

namespace zuvaro::app::burn_rules {

bool hasCountdown(const MessageItem& row) {
    // Zero or negative seconds count as no countdown, just as absent ones do.
    return row.burnCountdownSeconds && *row.burnCountdownSeconds >= 1;
}

qint64 countdownSeconds(const MessageItem& row, qint64 fallback) {
    // A row showing 12 with a burn time of 30 gives 12; showing none it gives 30; with a burn time
    // of 0 as well it gives `fallback`.
    if (hasCountdown(row))
        return *row.burnCountdownSeconds;
    if (row.burnAfterSeconds >= 1)
        return row.burnAfterSeconds;
    return fallback;
}

std::optional<Applied> withIncomingReadUpTo(const QList<MessageItem>& rows, qint64 upToSeq) {
    if (upToSeq <= 0)
        return std::nullopt;
    Applied applied{rows, {}};
    bool changed = false;
    for (MessageItem& row : applied.messages) {
        // With upToSeq 10, rows 8 and 10 are covered, while row 11 and a row with seq 0 are left
        // alone.
        if (row.isOutgoing || row.seq <= 0 || row.seq > upToSeq)
            continue;
        const bool needsReading = row.status != MessageStatus::read || !row.isRead;
        // A row that is counting down has already been revealed, so reading it again must not lock
        // it.
        const bool needsLocking = row.burnAfterRead && !row.burnLocked && !hasCountdown(row);
        if (needsReading || needsLocking) {
            MessageItemChange change;
            if (needsReading) {
                change.status = MessageStatus::read;
                change.isRead = true;
            }
            if (needsLocking) {
                // A locked incoming message carries no seconds; it gets them when it is revealed.
                change.burnLocked = true;
                change.burnCountdownSeconds = std::optional<qint64>();
            }
            row = row.copyWith(change);
            changed = true;
        }
        // This stands outside the condition, so covered rows that did not change are stored too,
        // provided that at least one other row did.
        applied.changed.append(row);
    }
    if (!changed)
        return std::nullopt;
    return applied;
}

std::optional<Applied> withReadBurnsLocked(const QList<MessageItem>& rows) {
    Applied applied{rows, {}};
    bool changed = false;
    for (MessageItem& row : applied.messages) {
        // The status decides here: a row with isRead set but another status is not locked.
        if (!row.isOutgoing && row.burnAfterRead && row.status == MessageStatus::read && !row.burnLocked &&
            !hasCountdown(row)) {
            row = row.copyWith({.burnCountdownSeconds = std::optional<qint64>(), .burnLocked = true});
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    // A second pass gathers the rows, outgoing ones included, once it is known that something was
    // locked.
    for (const MessageItem& row : std::as_const(applied.messages)) {
        if (row.burnAfterRead)
            applied.changed.append(row);
    }
    return applied;
}

QList<MessageItem> countdownsToRun(const QList<MessageItem>& rows) {
    QList<MessageItem> running;
    for (const MessageItem& row : rows) {
        // An outgoing read message qualifies even without seconds, since countdownSeconds then
        // supplies them. An incoming one without seconds is waiting to be revealed.
        if (row.burnAfterRead && (hasCountdown(row) || (row.isOutgoing && row.status == MessageStatus::read)))
            running.append(row);
    }
    return running;
}

std::optional<Applied> withCountdown(const QList<MessageItem>& rows, const QString& messageId, qint64 seconds,
                                     bool unlock) {
    Applied applied{rows, {}};
    for (MessageItem& row : applied.messages) {
        if (row.id != messageId)
            continue;
        MessageItemChange change;
        change.burnCountdownSeconds = std::optional<qint64>(seconds);
        // Without `unlock` the lock stays as it was, so a tick changes the seconds alone.
        if (unlock)
            change.burnLocked = false;
        row = row.copyWith(change);
        // Rows sharing the id all show the new seconds, but only the first is handed on for
        // storing.
        if (applied.changed.isEmpty())
            applied.changed.append(row);
    }
    if (applied.changed.isEmpty())
        return std::nullopt;
    return applied;
}

QSet<QString> incomingBurnIdsUpTo(const QList<MessageItem>& rows, qint64 upToSeq) {
    QSet<QString> ids;
    for (const MessageItem& row : rows) {
        // Neither the lock nor the read status matters here; the seq alone says that the message
        // has burned.
        if (!row.isOutgoing && row.burnAfterRead && row.seq > 0 && row.seq <= upToSeq)
            ids.insert(row.id);
    }
    return ids;
}

QList<MessageItem> withoutIds(const QList<MessageItem>& rows, const QSet<QString>& ids) {
    if (ids.isEmpty())
        return rows;
    QList<MessageItem> kept;
    kept.reserve(rows.size());
    for (const MessageItem& row : rows) {
        if (!ids.contains(row.id))
            kept.append(row);
    }
    return kept;
}

}  // namespace zuvaro::app::burn_rules
