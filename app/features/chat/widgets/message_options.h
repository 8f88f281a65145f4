#pragma once

#include "app/core/models/chat.h"
#include "app/features/chat/models/message_item.h"
#include "framework/timestamp.h"

#include <QFlags>
#include <QList>

class QDebug;

namespace zuvaro::app {

// The rows of a message's context menu, in menu order. The quick reactions above the list are
// always there and are no row.
enum class MessageMenuAction {
    reply = 0x0001,
    copy = 0x0002,
    translate = 0x0004,
    forward = 0x0008,
    favorite = 0x0010,
    saveAs = 0x0020,
    showInFolder = 0x0040,
    openFile = 0x0080,
    edit = 0x0100,
    revoke = 0x0200,
    pin = 0x0400,
    select = 0x0800,
    delete_ = 0x1000,  // "delete" is a C++ keyword
};
Q_DECLARE_FLAGS(MessageMenuActions, MessageMenuAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageMenuActions)

// The thirteen rows in menu order.
const QList<MessageMenuAction>& allMessageMenuActions();

// What the choice of options reads besides the message itself.
struct MessageOptionsContext {
    ChatType chatType = ChatType::private_;
    qint64 myRole = 0;               // the chat details' "my_role"; 0 without details, 2 admin, 3 owner
    bool canPinMessages = false;     // the chat details' "can_pin_messages"
    qint64 revokeWindowMinutes = 2;  // the server's "revoke_message_minutes"; 2 without settings
    Timestamp now;
    // The forwarding and translation rules of the parts that own those actions.
    bool canForward = false;
    bool canTranslate = false;
    // The actions the page has built: a row whose action is missing never shows, so a later
    // feature only supplies its handler.
    MessageMenuActions available;
};

// Whole minutes since the message was created (truncated towards zero).
qint64 messageAgeMinutes(const MessageItem& message, Timestamp now);

// The actions the page offers for `message`, that is the callbacks it hands the menu. Copy is
// withheld for an incoming burn-after-reading message that is still locked.
MessageMenuActions offeredMessageActions(const MessageItem& message, const MessageOptionsContext& context);

// The menu's own rule for one row, given the callbacks it received: the row's condition on the
// message, and its callback present.
bool messageMenuRowShows(MessageMenuAction row, const MessageItem& message, MessageMenuActions given);

// The rows the menu shows for these callbacks, in menu order.
QList<MessageMenuAction> messageMenuRows(const MessageItem& message, MessageMenuActions given);

// The whole decision: which of the thirteen rows show for `message` in `context`.
QList<MessageMenuAction> messageOptionRows(const MessageItem& message, const MessageOptionsContext& context);

// The text-table key of a row's label ("reply", "copy", ..., "select_action", "delete").
QString messageMenuLabelKey(MessageMenuAction row);

QDebug operator<<(QDebug debug, MessageMenuAction action);

}  // namespace zuvaro::app
