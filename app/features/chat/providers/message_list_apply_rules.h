#pragma once

#include "app/features/chat/models/message_item.h"
#include "framework/timestamp.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zuvaro::app {
struct Message;
}

// How the live events of an open chat change its rows, as pure functions: each takes the
// current rows (newest first) and the event and gives the new rows and the rows to store, or
// nothing when the event changes no row. The notifier publishes and stores what they give.
namespace zuvaro::app::apply_rules {

struct Applied {
    QList<MessageItem> messages;  // the whole list after the event
    QList<MessageItem> changed;   // the rows to write to the database
};

// The index of the first row with this id, -1 when none has it.
qsizetype indexOfId(const QList<MessageItem>& rows, const QString& id);

// What a message from the server does to the list.
struct Arrival {
    enum class Kind {
        ignored,    // a numbered, settled row already has its id
        replaced,   // the pending row with its id becomes the server's copy, in place
        merged,     // the user's own optimistic row (takenId) becomes the echo, at the head
        prepended,  // a new row for the head; `messages` stays empty
    };
    Kind kind = Kind::ignored;
    QList<MessageItem> messages;
    MessageItem row;  // the server's row as the list keeps it (not for ignored)
    QString takenId;  // merged: the id of the optimistic row it takes over
};

// A text echo takes a sending text row of the same text; a red packet or transfer echo the
// row of the same wallet id; a media echo a pending row of its kind and media address. Text
// and media echoes only within live_rules::isWithinEchoWindows. Rows not sent by
// `currentUserId` are never taken.
Arrival applyArrival(const QList<MessageItem>& rows, const Message& message, const QString& currentUserId,
                     Timestamp now);

// The first row with the id becomes change(row); nothing when no row has it.
std::optional<Applied> withRowChanged(const QList<MessageItem>& rows, const QString& messageId,
                                      const std::function<MessageItem(const MessageItem&)>& change);

// Every row with the id takes the text, edited at `now`.
std::optional<Applied> withTextEdited(const QList<MessageItem>& rows, const QString& messageId,
                                      const QString& newContent, Timestamp now);

// The user's reaction joins the first row with the id, once per user and emoji.
std::optional<Applied> withReactionAdded(const QList<MessageItem>& rows, const QString& messageId,
                                         const MessageReaction& reaction);
std::optional<Applied> withReactionRemoved(const QList<MessageItem>& rows, const QString& messageId,
                                           const QString& emoji, const QString& userId);

// Outgoing numbered rows up to `seq` become read; all of them are stored. Nothing when none
// of them was unread, or seq < 1.
std::optional<Applied> withReadUpTo(const QList<MessageItem>& rows, qint64 seq);

// Outgoing numbered rows up to `seq` that were sent become delivered; the delivered ones are
// stored. Nothing when none of them was sent, or seq < 1.
std::optional<Applied> withDeliveredUpTo(const QList<MessageItem>& rows, qint64 seq);

// The first row with the id shows `recalledText`, deleted, revoked by `revokerId`.
std::optional<Applied> withRevoked(const QList<MessageItem>& rows, const QString& messageId,
                                   const std::optional<QString>& revokerId, const QString& recalledText);

// Every row with the id takes the status; the last of them is stored.
std::optional<Applied> withStatus(const QList<MessageItem>& rows, const QString& messageId,
                                  MessageStatus status);

}  // namespace zuvaro::app::apply_rules
