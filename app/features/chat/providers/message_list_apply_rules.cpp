/*
 * Works out what a live event does to the rows of a chat without touching the notifier or the
 * database. An arriving message is matched by id first, then against the user's own optimistic
 * rows, and becomes a new head row only when both fail. The other functions copy the list, change
 * the copy and report the rows to store. They return nothing when there is nothing to change,
 * which lets the caller skip both publishing and writing.
 */
#include "app/features/chat/providers/message_list_apply_rules.h"

#include "app/core/models/message.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "app/features/chat/providers/message_list_rules.h"

namespace zuvaro::app::apply_rules {

namespace {

// Failed rows count as pending, so a message that reached the server after all can still take over
// its row.
bool isPendingRow(const MessageItem& row) {
    return row.status == MessageStatus::sending || row.status == MessageStatus::failed;
}

// The optimistic row of the user's own message that `message` echoes, and whether the merged
// row keeps its media group.
struct EchoTarget {
    qsizetype index = -1;
    bool keepGroupId = false;
};

// Looks for the row by the strongest mark each kind of message has: the text, the wallet id or the
// media address. Without a user id, or for someone else's message, no row is taken.
std::optional<EchoTarget> findOwnEcho(const QList<MessageItem>& rows, const Message& message,
                                      const QString& currentUserId, Timestamp now) {
    if (currentUserId.isEmpty() || message.senderId != currentUserId)
        return std::nullopt;
    const auto ownRow = [&](const MessageItem& row) { return row.senderId == currentUserId; };
    if (message.type == MessageWireType::text) {
        const QString text = message.content.text.value_or(QString());
        // The search starts at the newest row, so of two sending rows with the same text inside
        // the time windows the newer one is taken.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const MessageItem& row = rows[i];
            if (ownRow(row) && row.status == MessageStatus::sending && row.type == MessageItemType::text &&
                row.content == text && live_rules::isWithinEchoWindows(now, row.createdAt, message.createdAt))
                return EchoTarget{i, true};
        }
        return std::nullopt;
    }
    const MessageItemType kind = live_rules::itemTypeFromWireType(message.type);
    // A wallet id identifies the row on its own, so neither its status nor its time is asked.
    // Without an id, or without a row that carries it, the search goes on with the media rule
    // below.
    if (kind == MessageItemType::redPacket || kind == MessageItemType::transfer) {
        if (const std::optional<QString> walletId =
                message_rules::_walletMessageId(message.content.text.value_or(QString()))) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const MessageItem& row = rows[i];
                if (ownRow(row) && row.type == kind &&
                    message_rules::_walletMessageId(row.content) == walletId)
                    return EchoTarget{i, false};
            }
        }
    }
    // A wire type that is shown as text without being a text message has no media address to
    // compare.
    if (kind == MessageItemType::text)
        return std::nullopt;
    // Built once before the loop, from the same conversion that later makes the merged row.
    const QString echoAddress =
        live_rules::normalizedRealtimeMediaUrl(MessageItem::fromApiMessage(message, currentUserId));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const MessageItem& row = rows[i];
        if (ownRow(row) && isPendingRow(row) && row.type == kind &&
            live_rules::canMergeRealtimeMediaEcho(echoAddress, row) &&
            live_rules::isWithinEchoWindows(now, row.createdAt, message.createdAt))
            return EchoTarget{i, true};
    }
    return std::nullopt;
}

}  // namespace

qsizetype indexOfId(const QList<MessageItem>& rows, const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

Arrival applyArrival(const QList<MessageItem>& rows, const Message& message, const QString& currentUserId,
                     Timestamp now) {
    Arrival arrival;
    // The id comes before the echo search, so a row that already has the server's id is never
    // joined with a second optimistic row.
    if (const qsizetype same = indexOfId(rows, message.msgId); same >= 0) {
        const MessageItem& old = rows[same];
        // A row with seq 12 that is sent is settled, and the arrival keeps its default kind,
        // ignored. With seq 0, or still sending or failed, it is replaced.
        if (old.seq > 0 && !isPendingRow(old))
            return arrival;
        MessageItem replaced = MessageItem::fromApiMessage(message, currentUserId);
        // The local creation time stays, and so does the media group when the server's copy names
        // none, so the row does not jump or fall out of its album.
        replaced.createdAt = old.createdAt;
        if (!replaced.mediaGroupId)
            replaced.mediaGroupId = old.mediaGroupId;
        arrival.kind = Arrival::Kind::replaced;
        arrival.messages = rows;
        arrival.messages[same] = replaced;
        // Sorted again because the row now carries the server's fields, its seq among them.
        message_rules::sortNewestFirst(arrival.messages);
        arrival.row = std::move(replaced);
        return arrival;
    }
    if (const std::optional<EchoTarget> echo = findOwnEcho(rows, message, currentUserId, now)) {
        arrival.kind = Arrival::Kind::merged;
        arrival.messages = rows;
        // Taken out before the prepend, since the index belongs to the list as it was: with rows
        // A, B, C and index 1, the list becomes A, C and then M, A, C. Unlike a replaced row, the
        // merged one has the server's creation time.
        const MessageItem candidate = arrival.messages.takeAt(echo->index);
        MessageItem merged = MessageItem::fromApiMessage(message, currentUserId);
        if (echo->keepGroupId && !merged.mediaGroupId)
            merged.mediaGroupId = candidate.mediaGroupId;
        arrival.messages.prepend(merged);
        arrival.row = std::move(merged);
        arrival.takenId = candidate.id;
        return arrival;
    }
    arrival.kind = Arrival::Kind::prepended;
    arrival.row = MessageItem::fromApiMessage(message, currentUserId);
    return arrival;
}

// The change is given the old row, and its result is both put in the list and reported for
// storing, so the two cannot differ.
std::optional<Applied> withRowChanged(const QList<MessageItem>& rows, const QString& messageId,
                                      const std::function<MessageItem(const MessageItem&)>& change) {
    const qsizetype index = indexOfId(rows, messageId);
    if (index < 0)
        return std::nullopt;
    Applied applied{rows, {}};
    applied.messages[index] = change(rows[index]);
    applied.changed.append(applied.messages[index]);
    return applied;
}

std::optional<Applied> withTextEdited(const QList<MessageItem>& rows, const QString& messageId,
                                      const QString& newContent, Timestamp now) {
    // Checked before the copy, so an unknown id does not publish an unchanged list.
    if (indexOfId(rows, messageId) < 0)
        return std::nullopt;
    Applied applied{rows, {}};
    for (MessageItem& row : applied.messages) {
        if (row.id == messageId) {
            row = row.copyWith({.content = newContent, .editedAt = now, .isEdited = true});
            applied.changed.append(row);
        }
    }
    return applied;
}

std::optional<Applied> withReactionAdded(const QList<MessageItem>& rows, const QString& messageId,
                                         const MessageReaction& reaction) {
    const qsizetype index = indexOfId(rows, messageId);
    if (index < 0)
        return std::nullopt;
    // The same user may add another emoji; only the same pair of user and emoji is turned away.
    for (const MessageReaction& existing : rows[index].reactions) {
        if (existing.userId == reaction.userId && existing.emoji == reaction.emoji)
            return std::nullopt;
    }
    return withRowChanged(rows, messageId, [&](const MessageItem& row) {
        QList<MessageReaction> reactions = row.reactions;
        reactions.append(reaction);
        return row.copyWith({.reactions = reactions});
    });
}

std::optional<Applied> withReactionRemoved(const QList<MessageItem>& rows, const QString& messageId,
                                           const QString& emoji, const QString& userId) {
    const qsizetype index = indexOfId(rows, messageId);
    if (index < 0)
        return std::nullopt;
    QList<MessageReaction> reactions = rows[index].reactions;
    const qsizetype removed = reactions.removeIf([&](const MessageReaction& reaction) {
        return reaction.userId == userId && reaction.emoji == emoji;
    });
    // Removing a reaction that is not there counts as no change, so a repeated frame causes no
    // publish or write.
    if (removed == 0)
        return std::nullopt;
    return withRowChanged(rows, messageId,
                          [&](const MessageItem& row) { return row.copyWith({.reactions = reactions}); });
}

std::optional<Applied> withReadUpTo(const QList<MessageItem>& rows, qint64 seq) {
    if (seq < 1)
        return std::nullopt;
    const auto covered = [seq](const MessageItem& row) {
        return row.isOutgoing && row.seq > 0 && row.seq <= seq;
    };
    // Receipts can repeat, so at least one covered row must still be unread before the list is
    // copied.
    if (std::none_of(rows.cbegin(), rows.cend(), [&](const MessageItem& row) {
            return covered(row) && row.status != MessageStatus::read;
        }))
        return std::nullopt;
    Applied applied{rows, {}};
    for (MessageItem& row : applied.messages) {
        if (!covered(row))
            continue;
        if (row.status != MessageStatus::read)
            row = row.copyWith({.isRead = true, .status = MessageStatus::read});
        // Rows that were already read are reported as well. For seq 20 with outgoing rows 18
        // (read), 19 (delivered) and 21 (sent), only 19 changes, 18 and 19 are reported, and 21 is
        // left alone. The caller goes through this list to start burn countdowns.
        applied.changed.append(row);
    }
    return applied;
}

std::optional<Applied> withDeliveredUpTo(const QList<MessageItem>& rows, qint64 seq) {
    if (seq < 1)
        return std::nullopt;
    const auto covered = [seq](const MessageItem& row) {
        return row.isOutgoing && row.seq > 0 && row.seq <= seq;
    };
    if (std::none_of(rows.cbegin(), rows.cend(), [&](const MessageItem& row) {
            return covered(row) && row.status == MessageStatus::sent;
        }))
        return std::nullopt;
    Applied applied{rows, {}};
    for (MessageItem& row : applied.messages) {
        if (!covered(row))
            continue;
        if (row.status == MessageStatus::sent)
            row = row.copyWith({.status = MessageStatus::delivered});
        // Checked after the update above, so it catches rows that have just become delivered and
        // those that already were. For seq 20 with 17 delivered, 18 read and 19 sent, 19 changes,
        // 17 and 19 are reported, and 18 stays read.
        if (row.status == MessageStatus::delivered)
            applied.changed.append(row);
    }
    return applied;
}

std::optional<Applied> withRevoked(const QList<MessageItem>& rows, const QString& messageId,
                                   const std::optional<QString>& revokerId, const QString& recalledText) {
    return withRowChanged(rows, messageId, [&](const MessageItem& row) {
        MessageItem recalled = row.copyWith({.content = recalledText, .isDeleted = true});
        // Assigned directly, so a recall without a known revoker leaves the field empty instead of
        // an earlier value.
        recalled.revokedBy = revokerId;
        return recalled;
    });
}

// All rows with the id change, but the database needs one row per id, so just the last one is
// reported. When none matched, the copy is dropped and nothing is returned.
std::optional<Applied> withStatus(const QList<MessageItem>& rows, const QString& messageId,
                                  MessageStatus status) {
    Applied applied{rows, {}};
    std::optional<MessageItem> last;
    for (MessageItem& row : applied.messages) {
        if (row.id == messageId) {
            row = row.copyWith({.status = status});
            last = row;
        }
    }
    if (!last)
        return std::nullopt;
    applied.changed = {*last};
    return applied;
}

}  // namespace zuvaro::app::apply_rules
