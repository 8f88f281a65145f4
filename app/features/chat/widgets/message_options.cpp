/*
 * Decides which rows a message's context menu shows, in two passes over the same flag type.
 * offeredMessageActions collects what the chat, the user's role and the message allow and cuts it
 * down to what the page has built. messageMenuRowShows then tests the given flags row by row
 * against the message's type and direction, and messageMenuRows walks a fixed table so that the
 * result keeps menu order. messageOptionRows chains both passes, and no state is kept between
 * calls.
 */
#include "app/features/chat/widgets/message_options.h"

#include <QDebug>

#include <chrono>

namespace zuvaro::app {

namespace {

bool isWalletOrSystem(MessageItemType type) {
    return type == MessageItemType::redPacket || type == MessageItemType::transfer ||
           type == MessageItemType::system;
}

bool isSavableMedia(MessageItemType type) {
    return type == MessageItemType::image || type == MessageItemType::video ||
           type == MessageItemType::file || type == MessageItemType::voice;
}

}  // namespace

// The order of this list decides the order of the rows, because messageMenuRows walks it; the flag
// values play no part. An action without an entry here never gets a row.
const QList<MessageMenuAction>& allMessageMenuActions() {
    static const QList<MessageMenuAction> rows{
        MessageMenuAction::reply,        MessageMenuAction::copy,     MessageMenuAction::translate,
        MessageMenuAction::forward,      MessageMenuAction::favorite, MessageMenuAction::saveAs,
        MessageMenuAction::showInFolder, MessageMenuAction::openFile, MessageMenuAction::edit,
        MessageMenuAction::revoke,       MessageMenuAction::pin,      MessageMenuAction::select,
        MessageMenuAction::delete_,
    };
    return rows;
}

// With a 2 minute revoke window, an age of 119 s gives 1 and still passes, while 120 s gives 2 and
// fails. A createdAt less than a minute ahead of now gives 0, so it passes too.
qint64 messageAgeMinutes(const MessageItem& message, Timestamp now) {
    // Duration division truncates towards zero, as the revoke window counts.
    return std::chrono::duration_cast<std::chrono::minutes>(now - message.createdAt).count();
}

MessageMenuActions offeredMessageActions(const MessageItem& message, const MessageOptionsContext& context) {
    const MessageItemType type = message.type;
    const bool burn = message.burnAfterRead;
    MessageMenuActions offered;
    if (!burn)
        offered |= MessageMenuAction::reply;
    // Locked burn content stays unreadable: it is not copied either.
    if (!(burn && message.burnLocked && !message.isOutgoing))
        offered |= MessageMenuAction::copy;
    if (context.canTranslate)
        offered |= MessageMenuAction::translate;
    if (context.canForward)
        offered |= MessageMenuAction::forward;
    // A message that is still sending, has failed or has a seq below 1 can't be a favourite, and
    // burn-after-read messages are left out as well.
    if (message.status != MessageStatus::sending && message.status != MessageStatus::failed && !burn &&
        message.seq >= 1)
        offered |= MessageMenuAction::favorite;
    if (message.isOutgoing)
        offered |= MessageMenuAction::edit;
    const bool ownInWindow =
        message.isOutgoing && messageAgeMinutes(message, context.now) < context.revokeWindowMinutes;
    // This path has no time limit and covers other people's messages: role 2 or higher in a group
    // may revoke a message of any age, unless it is deleted or a system message.
    const bool moderated = context.chatType == ChatType::group && context.myRole >= 2 && !message.isDeleted &&
                           type != MessageItemType::system;
    if (ownInWindow || moderated)
        offered |= MessageMenuAction::revoke;
    if (context.chatType != ChatType::private_ && (context.myRole >= 2 || context.canPinMessages))
        offered |= MessageMenuAction::pin;
    if (isSavableMedia(type))
        offered |= MessageMenuAction::saveAs | MessageMenuAction::showInFolder;
    if (type == MessageItemType::file)
        offered |= MessageMenuAction::openFile;
    offered |= MessageMenuAction::select | MessageMenuAction::delete_;
    // The mask comes last, so an action missing from available is dropped however it was earned;
    // an empty available gives an empty menu.
    return offered & context.available;
}

// The flag is checked first, so the type test can only take rows away. Copy and edit depend on
// this second test: offeredMessageActions offers copy for a transfer and edit for an own red
// packet, and both are refused here.
bool messageMenuRowShows(MessageMenuAction row, const MessageItem& message, MessageMenuActions given) {
    if (!given.testFlag(row))
        return false;
    const MessageItemType type = message.type;
    switch (row) {
        case MessageMenuAction::copy:
            return !isWalletOrSystem(type);
        case MessageMenuAction::saveAs:
        case MessageMenuAction::showInFolder:
            return isSavableMedia(type);
        case MessageMenuAction::openFile:
            return type == MessageItemType::file;
        case MessageMenuAction::edit:
            return message.isOutgoing && type != MessageItemType::redPacket &&
                   type != MessageItemType::transfer;
        case MessageMenuAction::reply:
        case MessageMenuAction::translate:
        case MessageMenuAction::forward:
        case MessageMenuAction::favorite:
        case MessageMenuAction::revoke:
        case MessageMenuAction::pin:
        case MessageMenuAction::select:
        case MessageMenuAction::delete_:
            return true;
    }
    return false;
}

QList<MessageMenuAction> messageMenuRows(const MessageItem& message, MessageMenuActions given) {
    QList<MessageMenuAction> rows;
    for (const MessageMenuAction row : allMessageMenuActions()) {
        if (messageMenuRowShows(row, message, given))
            rows.append(row);
    }
    return rows;
}

QList<MessageMenuAction> messageOptionRows(const MessageItem& message, const MessageOptionsContext& context) {
    return messageMenuRows(message, offeredMessageActions(message, context));
}

QString messageMenuLabelKey(MessageMenuAction row) {
    switch (row) {
        case MessageMenuAction::reply:
            return QStringLiteral("reply");
        case MessageMenuAction::copy:
            return QStringLiteral("copy");
        case MessageMenuAction::translate:
            return QStringLiteral("translate");
        case MessageMenuAction::forward:
            return QStringLiteral("forward");
        case MessageMenuAction::favorite:
            return QStringLiteral("favorite");
        case MessageMenuAction::saveAs:
            return QStringLiteral("save_as");
        case MessageMenuAction::showInFolder:
            return QStringLiteral("show_in_folder");
        case MessageMenuAction::openFile:
            return QStringLiteral("open_with_default_app");
        case MessageMenuAction::edit:
            return QStringLiteral("edit");
        case MessageMenuAction::revoke:
            return QStringLiteral("revoke");
        case MessageMenuAction::pin:
            return QStringLiteral("pin");
        case MessageMenuAction::select:
            return QStringLiteral("select_action");
        case MessageMenuAction::delete_:
            return QStringLiteral("delete");
    }
    return {};
}

QDebug operator<<(QDebug debug, MessageMenuAction action) {
    // The saver restores the stream's spacing and quoting on return, so nospace and noquote hold
    // for this one key.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << messageMenuLabelKey(action);
    return debug;
}

}  // namespace zuvaro::app
