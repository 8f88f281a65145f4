// How the realtime events of one open chat change the list, the local database and the memory
// window (MessageListRealtime reads the frames).
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/message_store.h"
#include "app/features/chat/providers/message_list_apply_rules.h"
#include "app/features/chat/providers/message_list_burn_timers.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "app/features/chat/providers/message_list_realtime.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Needs m_realtime to be set. The notifier is the context object of the lambdas too, so every
// connection ends with it. The handlers that are coroutines go through fireAndForget, since a
// signal cannot await them.
void MessageListNotifier::connectRealtime() {
    MessageListRealtime* realtime = m_realtime;
    connect(realtime, &MessageListRealtime::messageReceived, this,
            &MessageListNotifier::handleRealtimeMessage);
    connect(realtime, &MessageListRealtime::messageEdited, this, &MessageListNotifier::_applyEditedMessage);
    connect(realtime, &MessageListRealtime::messageEditedFlat, this,
            &MessageListNotifier::_handleMessageEdited);
    connect(realtime, &MessageListRealtime::messageRevoked, this,
            &MessageListNotifier::_markMessageAsRevokedBy);
    connect(realtime, &MessageListRealtime::deliveredUpTo, this,
            &MessageListNotifier::_markMessagesAsDelivered);
    connect(realtime, &MessageListRealtime::readUpTo, this, &MessageListNotifier::_markMessagesAsRead);
    connect(realtime, &MessageListRealtime::reactionFrame, this, &MessageListNotifier::handleReactionEvent);
    connect(realtime, &MessageListRealtime::reconnected, this,
            [this] { fireAndForget(ensureReliableSync(u"ws_reconnected"_s)); });
    connect(realtime, &MessageListRealtime::historyCleared, this,
            [this] { fireAndForget(_clearHistoryFromEvent()); });
    connect(realtime, &MessageListRealtime::burnedUpTo, this,
            [this](qint64 seq) { fireAndForget(_removeBurnedIncomingMessagesUpToSeq(seq)); });
}

// ---- applying a message ---------------------------------------------------------------

void MessageListNotifier::handleRealtimeMessage(const Message& message, const QString& source) {
    if (!m_mounted || message.chatId != chatId)
        return;
    // Read before the message is applied, because afterwards the highest known seq could already
    // be the message's own and no gap would show.
    const qint64 before = _maxKnownSeq();
    _addNewMessage(message);
    if (!m_mounted)
        return;
    // Also for a duplicate: the server's copy is the one to keep on disk.
    _saveMessagesToLocal({MessageItem::fromApiMessage(message, m_currentUserId)});
    // With 10 as the highest known seq, a message with 11 follows on directly, while 13 is greater
    // than 11 and starts a catch-up for what lies between. With nothing numbered known yet (0)
    // there is no gap to speak of, and a sync already running is not started twice.
    if (before > 0 && message.seq > before + 1 && !m_isDeltaSyncing) {
        live_rules::logMessage(u"Gap after seq "_s + QString::number(before) + u" (got "_s +
                               QString::number(message.seq) + u", from "_s + source + u"); catching up"_s);
        fireAndForget(_deltaSyncAfterReconnect());
    }
    if (message.type == MessageWireType::system)
        _checkAndRefreshWalletBubbles(message);
}

// Lets applyArrival() decide what the message does to the rows, then publishes and stores
// accordingly. In an active chat the message is also marked as read, unless it was ignored.
void MessageListNotifier::_addNewMessage(const Message& message) {
    if (!m_mounted)
        return;
    apply_rules::Arrival arrival =
        apply_rules::applyArrival(messages(), message, m_currentUserId, Clock::current().now());
    using Kind = apply_rules::Arrival::Kind;
    switch (arrival.kind) {
        case Kind::ignored:
            return;
        case Kind::replaced:
            publishMessages(std::move(arrival.messages));
            // The server's copy of a pending row: sent, so nothing is left to resend.
            _forgetAnonymousSend(message.msgId);
            _saveMessagesToLocal({arrival.row});
            break;
        // This case marks as read by itself and returns, so the call after the switch does not run
        // a second time for it.
        case Kind::merged:
            publishMessages(std::move(arrival.messages));
            if (m_isActive)
                _markAsReadUpToSeq(message.seq);
            // The database may still hold the row under its optimistic id, so a plain save under
            // the server's id would leave both.
            _persistMessageUpdate(arrival.takenId, arrival.row);
            // The echo is the sent message: its pending row can no longer be resent.
            _forgetAnonymousSend(arrival.takenId);
            return;
        // Nothing is stored here: handleRealtimeMessage() saves the server's copy after this
        // method returns.
        case Kind::prepended:
            // The common case of an open chat: one new message at the head, without copying the rest.
            prependMessage(std::move(arrival.row));
            break;
    }
    if (m_isActive)
        _markAsReadUpToSeq(message.seq);
}

// Moves a stored row from its optimistic id to the server's. The memory window is refreshed before
// the check for a user id, so it follows the list even when there is no account to store under. If
// the new id is among the locally deleted ones, only the old row is removed, and the deleted
// message does not come back from disk.
void MessageListNotifier::_persistMessageUpdate(const QString& oldId, const MessageItem& row) {
    if (!m_store.hasDatabase()) {
        live_rules::logMessage(u"Failed to replace stored message "_s + oldId + u": no database"_s);
        return;
    }
    _rememberCurrentWindow();
    if (m_currentUserId.isEmpty())
        return;
    // One write: the row under its old id goes and the new one comes, or neither.
    if (m_deletedIds.ids().contains(row.id))
        m_store.deleteMessageId(m_currentUserId, oldId);
    else
        m_store.replaceMessage(m_currentUserId, oldId,
                               row.toMessageModel(m_currentUserId, Clock::current().now()));
}

// ---- edits and reactions -----------------------------------------------------------------

void MessageListNotifier::_applyEditedMessage(const Message& message) {
    // The row takes all of the server's fields except its creation time, so an edit does not
    // change when the message appears to have been sent. An edit for a message that is not in the
    // list does nothing.
    replaceRowAndStore(message.msgId, [&](const MessageItem& old) {
        MessageItem edited = MessageItem::fromApiMessage(message, m_currentUserId);
        edited.createdAt = old.createdAt;
        return edited;
    });
}

// Handles an edit that brings only an id and the new text. A loaded row of another type is left as
// it is and a sync is started instead.
void MessageListNotifier::_handleMessageEdited(const QJsonObject& frame) {
    if (!m_mounted || !frame.contains(u"msg_id") || !frame.contains(u"new_content"))
        return;
    const QString messageId = json::asText(frame.value(u"msg_id"));
    const QString newContent = json::asText(frame.value(u"new_content"));
    const qsizetype index = apply_rules::indexOfId(messages(), messageId);
    if (index >= 0 && messages()[index].type != MessageItemType::text) {
        // Only a text can be edited in place; anything else comes again from the server.
        fireAndForget(ensureReliableSync(u"edited_message_fallback"_s));
        return;
    }
    // An id that is not in the list (index -1) gets here too; withTextEdited() then gives nothing,
    // and neither the list nor the database changes.
    publishApplied(apply_rules::withTextEdited(messages(), messageId, newContent, Clock::current().now()));
}

void MessageListNotifier::handleReactionEvent(const QJsonObject& frame) {
    if (!m_mounted)
        return;
    // All four keys are needed to place a reaction; user_name is not, and is read only when one is
    // added. An action other than add or remove has no effect.
    for (QStringView key : {u"msg_id", u"user_id", u"emoji", u"action"}) {
        if (!frame.contains(key))
            return;
    }
    const QString action = json::asText(frame.value(u"action"));
    const QString messageId = json::asText(frame.value(u"msg_id"));
    const QString emoji = json::asText(frame.value(u"emoji"));
    const QString userId = json::asText(frame.value(u"user_id"));
    if (action == u"add"_s)
        _addLocalReaction(messageId, emoji, userId, json::asText(frame.value(u"user_name")));
    else if (action == u"remove"_s)
        _removeLocalReaction(messageId, emoji, userId);
}

void MessageListNotifier::_addLocalReaction(const QString& messageId, const QString& emoji,
                                            const QString& userId, const QString& userName) {
    if (!m_mounted)
        return;
    // A repeated frame for the same user and emoji gives nothing here, so it causes no second
    // publish or write.
    publishApplied(apply_rules::withReactionAdded(
        messages(), messageId, MessageReaction{emoji, userId, userName, Clock::current().now()}));
}

void MessageListNotifier::_removeLocalReaction(const QString& messageId, const QString& emoji,
                                               const QString& userId) {
    if (!m_mounted)
        return;
    publishApplied(apply_rules::withReactionRemoved(messages(), messageId, emoji, userId));
}

bool MessageListNotifier::replaceRowAndStore(const QString& messageId,
                                             const std::function<MessageItem(const MessageItem&)>& change) {
    return publishApplied(apply_rules::withRowChanged(messages(), messageId, change));
}

// The common last step for edits, reactions, receipts, recalls and status changes: publishes the
// whole new list, then stores just the changed rows. Without a result it does neither and returns
// false, so callers need not check for an unknown id themselves.
bool MessageListNotifier::publishApplied(std::optional<apply_rules::Applied> applied) {
    if (!applied)
        return false;
    QList<MessageItem> changed = std::move(applied->changed);
    publishMessages(std::move(applied->messages));
    // Live changes are stored like every other change, so a reopened chat shows them.
    _saveMessagesToLocal(changed);
    return true;
}

// ---- receipts, recalls and clears ---------------------------------------------------------

void MessageListNotifier::_markMessagesAsRead(qint64 seq) {
    if (!m_mounted)
        return;
    std::optional<apply_rules::Applied> applied = apply_rules::withReadUpTo(messages(), seq);
    if (!applied)
        return;
    // Copied first, because publishApplied() takes the result over by move and the rows are still
    // needed for the countdowns.
    const QList<MessageItem> coveredRows = applied->changed;
    publishApplied(std::move(applied));
    // The sender's copy of a burn-after-reading message burns once the peer has read it.
    for (const MessageItem& row : coveredRows) {
        // The covered rows include ones that were read earlier, so a countdown under way must not
        // be started again: no value counts as 0 and starts one, 7 seconds left is skipped.
        // m_mounted is asked for each row, as the work before it may have ended the notifier.
        if (row.burnAfterRead && row.burnCountdownSeconds.value_or(0) < 1 && m_mounted)
            _startBurnCountdown(row, false);
    }
}

void MessageListNotifier::_markMessagesAsDelivered(qint64 seq) {
    if (!m_mounted)
        return;
    // Only rows in the sent state move on, so a late delivery receipt cannot turn a read row back
    // to delivered.
    publishApplied(apply_rules::withDeliveredUpTo(messages(), seq));
}

void MessageListNotifier::_markMessageAsRevokedBy(const QString& messageId,
                                                  const std::optional<QString>& revokerId) {
    if (!m_mounted)
        return;
    // Stored with its recall text, so the original text does not come back from the window
    // or the database.
    publishApplied(apply_rules::withRevoked(messages(), messageId, revokerId, live_rules::recalledText()));
}

// Empties the list, the memory window, the paging state and the burn timers before it looks at the
// database, so a chat without one is cleared on screen as well. There is no co_await inside, so
// the steps run in one go.
QCoro::Task<void> MessageListNotifier::_clearHistoryFromEvent() {
    if (!m_mounted)
        co_return;
    publishMessages({});
    MessageMemoryWindowCache::remove(m_currentUserId, chatId);
    m_oldestSeq.reset();
    m_hasMore = true;
    // Reloaded from its preference on next use; the stored list stays as it is.
    m_deletedIds.reset();
    m_burn->forgetAll();
    // m_mounted is checked again because publishing the empty list may have ended the notifier.
    if (!m_store.hasDatabase() || !m_mounted)
        co_return;
    _rememberCurrentWindow();
    m_store.clearChat(m_currentUserId, chatId);
}

// The message is already applied and stored when this runs. An exception from the text check or
// from a listener is logged and goes no further, so it cannot break the handling of the frame.
void MessageListNotifier::_checkAndRefreshWalletBubbles(const Message& message) {
    try {
        if (live_rules::shouldRefreshWalletBubbles(message.content.text.value_or(QString())))
            m_walletRefresh.notifyListeners();
    } catch (...) {
        live_rules::logMessage(u"Wallet bubble refresh failed: "_s + exceptionText(std::current_exception()));
    }
}

// ---- status updates -------------------------------------------------------------------------

void MessageListNotifier::_updateMessageStatus(const QString& messageId, MessageStatus status) {
    if (!m_mounted)
        return;
    publishApplied(apply_rules::withStatus(messages(), messageId, status));
}

// The row stays in the list. A failed row still counts as pending in applyArrival(), so a server
// copy with the same id replaces it, whereas a text echo under another id merges only into a row
// that is still sending.
void MessageListNotifier::markQueuedMessageFailed(const QString& messageId) {
    _updateMessageStatus(messageId, MessageStatus::failed);
}

}  // namespace zuvaro::app

#include "moc_message_list_notifier.cpp"
