#pragma once

#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/message_list_apply_rules.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Burn-after-reading as the list shows it, as pure functions over the rows (newest first): an
// incoming burn message is locked once read, unlocked with a countdown when revealed, and an
// outgoing one counts down once the peer has read it. Each gives the new rows and the rows whose
// stored copy and burn state change, or nothing when no row changes.
namespace zuvaro::app::burn_rules {

using apply_rules::Applied;

// The row shows a countdown of at least one second.
bool hasCountdown(const MessageItem& row);

// The seconds a countdown of the row starts from: the one it shows, else its own burn time,
// else `fallback`.
qint64 countdownSeconds(const MessageItem& row, qint64 fallback);

// Incoming numbered rows with 0 < seq <= upToSeq turn read, and their burn messages locked. The
// rows to store are every covered row, changed or not.
std::optional<Applied> withIncomingReadUpTo(const QList<MessageItem>& rows, qint64 upToSeq);

// Incoming burn messages that are read but neither locked nor counting down are locked; the
// rows to store are every burn message of the list.
std::optional<Applied> withReadBurnsLocked(const QList<MessageItem>& rows);

// The burn messages whose countdown runs again when the list is shown: those showing one, and
// outgoing ones the peer has read.
QList<MessageItem> countdownsToRun(const QList<MessageItem>& rows);

// Every row with the id shows `seconds` left (and is unlocked when `unlock`); the row to store
// is the first of them.
std::optional<Applied> withCountdown(const QList<MessageItem>& rows, const QString& messageId, qint64 seconds,
                                     bool unlock);

// The incoming burn messages with 0 < seq <= upToSeq.
QSet<QString> incomingBurnIdsUpTo(const QList<MessageItem>& rows, qint64 upToSeq);

// The rows whose id is not in `ids`, in their order.
QList<MessageItem> withoutIds(const QList<MessageItem>& rows, const QSet<QString>& ids);

}  // namespace zuvaro::app::burn_rules
