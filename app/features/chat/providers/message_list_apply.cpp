// How the realtime events of one open chat change the list, the local database and the memory
// window (MessageListRealtime reads the frames).
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/message_store.h"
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

namespace {

bool isPending(const MessageItem& row) {
    return row.status == MessageStatus::sending || row.status == MessageStatus::failed;
}

qsizetype indexOfId(const QList<MessageItem>& rows, const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

}  // namespace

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
    const qint64 before = _maxKnownSeq();
    _addNewMessage(message);
    if (!m_mounted)
        return;
    // Also for a duplicate: the server's copy is the one to keep on disk.
    _saveMessagesToLocal({MessageItem::fromApiMessage(message, m_currentUserId)});
    if (before > 0 && message.seq > before + 1 && !m_isDeltaSyncing) {
        live_rules::logMessage(u"Gap after seq "_s + QString::number(before) + u" (got "_s +
                               QString::number(message.seq) + u", from "_s + source + u"); catching up"_s);
        fireAndForget(_deltaSyncAfterReconnect());
    }
    if (message.type == MessageWireType::system)
        _checkAndRefreshWalletBubbles(message);
}

void MessageListNotifier::_addNewMessage(const Message& message) {
    if (!m_mounted)
        return;
    const QList<MessageItem>& rows = messages();

    if (const qsizetype same = indexOfId(rows, message.msgId); same >= 0) {
        const MessageItem& old = rows[same];
        if (old.seq > 0 && !isPending(old))
            return;
        MessageItem replaced = MessageItem::fromApiMessage(message, m_currentUserId);
        replaced.createdAt = old.createdAt;
        if (!replaced.mediaGroupId)
            replaced.mediaGroupId = old.mediaGroupId;
        QList<MessageItem> next = rows;
        next[same] = replaced;
        message_rules::sortNewestFirst(next);
        publishMessages(std::move(next));
        // The server's copy of a pending row: sent, so nothing is left to resend.
        _forgetAnonymousSend(message.msgId);
        _saveMessagesToLocal({replaced});
        if (m_isActive)
            _markAsReadUpToSeq(message.seq);
        return;
    }

    if (!m_currentUserId.isEmpty() && message.senderId == m_currentUserId) {
        const Timestamp now = Clock::current().now();
        const auto ownRow = [this](const MessageItem& row) { return row.senderId == m_currentUserId; };
        if (message.type == MessageWireType::text) {
            const QString text = message.content.text.value_or(QString());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const MessageItem& row = rows[i];
                if (ownRow(row) && row.status == MessageStatus::sending &&
                    row.type == MessageItemType::text && row.content == text &&
                    live_rules::isWithinEchoWindows(now, row.createdAt, message.createdAt)) {
                    mergeOwnEcho(i, message, true);
                    return;
                }
            }
        } else {
            const MessageItemType kind = live_rules::itemTypeFromWireType(message.type);
            if (kind == MessageItemType::redPacket || kind == MessageItemType::transfer) {
                if (const std::optional<QString> walletId =
                        message_rules::_walletMessageId(message.content.text.value_or(QString()))) {
                    for (qsizetype i = 0; i < rows.size(); ++i) {
                        const MessageItem& row = rows[i];
                        if (ownRow(row) && row.type == kind &&
                            message_rules::_walletMessageId(row.content) == walletId) {
                            mergeOwnEcho(i, message, false);
                            return;
                        }
                    }
                }
            }
            if (kind != MessageItemType::text) {
                const QString echoAddress = live_rules::normalizedRealtimeMediaUrl(
                    MessageItem::fromApiMessage(message, m_currentUserId));
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    const MessageItem& row = rows[i];
                    if (ownRow(row) && isPending(row) && row.type == kind &&
                        live_rules::canMergeRealtimeMediaEcho(echoAddress, row) &&
                        live_rules::isWithinEchoWindows(now, row.createdAt, message.createdAt)) {
                        mergeOwnEcho(i, message, true);
                        return;
                    }
                }
            }
        }
    }

    // The common case of an open chat: one new message at the head, without copying the rest.
    MessageItem inserted = MessageItem::fromApiMessage(message, m_currentUserId);
    prependMessage(std::move(inserted));
    if (m_isActive)
        _markAsReadUpToSeq(message.seq);
}

void MessageListNotifier::mergeOwnEcho(qsizetype index, const Message& message, bool keepGroupId) {
    QList<MessageItem> rows = messages();
    const MessageItem candidate = rows.takeAt(index);
    MessageItem merged = MessageItem::fromApiMessage(message, m_currentUserId);
    if (keepGroupId && !merged.mediaGroupId)
        merged.mediaGroupId = candidate.mediaGroupId;
    rows.prepend(merged);
    publishMessages(std::move(rows));
    if (m_isActive)
        _markAsReadUpToSeq(message.seq);
    _persistMessageUpdate(candidate.id, merged);
    // The echo is the sent message: its pending row can no longer be resent.
    _forgetAnonymousSend(candidate.id);
}

void MessageListNotifier::_persistMessageUpdate(const QString& oldId, const MessageItem& row) {
    if (!m_store.hasDatabase()) {
        live_rules::logMessage(u"Failed to replace stored message "_s + oldId + u": no database"_s);
        return;
    }
    _rememberCurrentWindow();
    if (m_currentUserId.isEmpty())
        return;
    // One write: the row under its old id goes and the new one comes, or neither.
    if (_getDeletedMessageIds().contains(row.id))
        m_store.deleteMessageId(m_currentUserId, oldId);
    else
        m_store.replaceMessage(m_currentUserId, oldId,
                               row.toMessageModel(m_currentUserId, Clock::current().now()));
}

// ---- edits and reactions -----------------------------------------------------------------

void MessageListNotifier::_applyEditedMessage(const Message& message) {
    replaceRowAndStore(message.msgId, [&](const MessageItem& old) {
        MessageItem edited = MessageItem::fromApiMessage(message, m_currentUserId);
        edited.createdAt = old.createdAt;
        return edited;
    });
}

void MessageListNotifier::_handleMessageEdited(const QJsonObject& frame) {
    if (!m_mounted || !frame.contains(u"msg_id") || !frame.contains(u"new_content"))
        return;
    const QString messageId = json::asText(frame.value(u"msg_id"));
    const QString newContent = json::asText(frame.value(u"new_content"));
    const qsizetype index = indexOfId(messages(), messageId);
    if (index >= 0 && messages()[index].type != MessageItemType::text) {
        // Only a text can be edited in place; anything else comes again from the server.
        fireAndForget(ensureReliableSync(u"edited_message_fallback"_s));
        return;
    }
    if (index < 0)
        return;
    const Timestamp now = Clock::current().now();
    QList<MessageItem> rows = messages();
    QList<MessageItem> changed;
    for (MessageItem& row : rows) {
        if (row.id == messageId) {
            row = row.copyWith({.content = newContent, .editedAt = now, .isEdited = true});
            changed.append(row);
        }
    }
    publishMessages(std::move(rows));
    _saveMessagesToLocal(changed);
}

void MessageListNotifier::handleReactionEvent(const QJsonObject& frame) {
    if (!m_mounted)
        return;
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
    const qsizetype index = indexOfId(messages(), messageId);
    if (index < 0)
        return;
    for (const MessageReaction& reaction : messages()[index].reactions) {
        if (reaction.userId == userId && reaction.emoji == emoji)
            return;
    }
    const Timestamp now = Clock::current().now();
    replaceRowAndStore(messageId, [&](const MessageItem& row) {
        QList<MessageReaction> reactions = row.reactions;
        reactions.append(MessageReaction{emoji, userId, userName, now});
        return row.copyWith({.reactions = reactions});
    });
}

void MessageListNotifier::_removeLocalReaction(const QString& messageId, const QString& emoji,
                                               const QString& userId) {
    if (!m_mounted)
        return;
    const qsizetype index = indexOfId(messages(), messageId);
    if (index < 0)
        return;
    QList<MessageReaction> reactions = messages()[index].reactions;
    const qsizetype removed = reactions.removeIf([&](const MessageReaction& reaction) {
        return reaction.userId == userId && reaction.emoji == emoji;
    });
    if (removed == 0)
        return;
    replaceRowAndStore(messageId,
                       [&](const MessageItem& row) { return row.copyWith({.reactions = reactions}); });
}

bool MessageListNotifier::replaceRowAndStore(const QString& messageId,
                                             const std::function<MessageItem(const MessageItem&)>& change) {
    QList<MessageItem> rows = messages();
    const qsizetype index = indexOfId(rows, messageId);
    if (index < 0)
        return false;
    rows[index] = change(rows[index]);
    const MessageItem stored = rows[index];
    publishMessages(std::move(rows));
    // Live changes are stored like every other change, so a reopened chat shows them.
    _saveMessagesToLocal({stored});
    return true;
}

// ---- receipts, recalls and clears ---------------------------------------------------------

void MessageListNotifier::_markMessagesAsRead(qint64 seq) {
    if (!m_mounted || seq < 1)
        return;
    const auto covered = [seq](const MessageItem& row) {
        return row.isOutgoing && row.seq > 0 && row.seq <= seq;
    };
    QList<MessageItem> rows = messages();
    bool anyUnread = false;
    for (const MessageItem& row : rows)
        anyUnread = anyUnread || (covered(row) && row.status != MessageStatus::read);
    if (!anyUnread)
        return;
    QList<MessageItem> coveredRows;
    for (MessageItem& row : rows) {
        if (!covered(row))
            continue;
        if (row.status != MessageStatus::read)
            row = row.copyWith({.isRead = true, .status = MessageStatus::read});
        coveredRows.append(row);
    }
    publishMessages(std::move(rows));
    _saveMessagesToLocal(coveredRows);
    // The sender's copy of a burn-after-reading message burns once the peer has read it.
    for (const MessageItem& row : coveredRows) {
        if (row.burnAfterRead && row.burnCountdownSeconds.value_or(0) < 1 && m_mounted)
            _startBurnCountdown(row, false);
    }
}

void MessageListNotifier::_markMessagesAsDelivered(qint64 seq) {
    if (!m_mounted || seq <= 0)
        return;
    const auto covered = [seq](const MessageItem& row) {
        return row.isOutgoing && row.seq > 0 && row.seq <= seq;
    };
    QList<MessageItem> rows = messages();
    bool anySent = false;
    for (const MessageItem& row : rows)
        anySent = anySent || (covered(row) && row.status == MessageStatus::sent);
    if (!anySent)
        return;
    QList<MessageItem> delivered;
    for (MessageItem& row : rows) {
        if (!covered(row))
            continue;
        if (row.status == MessageStatus::sent)
            row = row.copyWith({.status = MessageStatus::delivered});
        if (row.status == MessageStatus::delivered)
            delivered.append(row);
    }
    publishMessages(std::move(rows));
    _saveMessagesToLocal(delivered);
}

void MessageListNotifier::_markMessageAsRevokedBy(const QString& messageId,
                                                  const std::optional<QString>& revokerId) {
    if (!m_mounted)
        return;
    // Stored with its recall text, so the original text does not come back from the window
    // or the database.
    replaceRowAndStore(messageId, [&](const MessageItem& row) {
        MessageItem recalled = row.copyWith({.content = live_rules::recalledText(), .isDeleted = true});
        recalled.revokedBy = revokerId;
        return recalled;
    });
}

QCoro::Task<void> MessageListNotifier::_clearHistoryFromEvent() {
    if (!m_mounted)
        co_return;
    publishMessages({});
    MessageMemoryWindowCache::remove(m_currentUserId, chatId);
    m_oldestSeq.reset();
    m_hasMore = true;
    // Reloaded from its preference on next use; the stored list stays as it is.
    m_deletedMessageIdsCache.reset();
    m_burn->forgetAll();
    if (!m_store.hasDatabase() || !m_mounted)
        co_return;
    _rememberCurrentWindow();
    m_store.clearChat(m_currentUserId, chatId);
}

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
    QList<MessageItem> rows = messages();
    std::optional<MessageItem> last;
    for (MessageItem& row : rows) {
        if (row.id == messageId) {
            row = row.copyWith({.status = status});
            last = row;
        }
    }
    if (!last)
        return;
    publishMessages(std::move(rows));
    _saveMessagesToLocal({*last});
}

void MessageListNotifier::markQueuedMessageFailed(const QString& messageId) {
    _updateMessageStatus(messageId, MessageStatus::failed);
}

}  // namespace zuvaro::app
