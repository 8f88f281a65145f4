// The notifier's side of media sending and of the operations on messages: the resend of a
// failed row, and how the outcomes of MessageMediaSender and MessageOperations change the rows.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/features/chat/providers/message_list_apply_rules.h"
#include "app/features/chat/providers/message_list_burn_rules.h"
#include "app/features/chat/providers/message_list_live_rules.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/features/chat/providers/message_operations.h"
#include "framework/diagnostics.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

void MessageListNotifier::connectSendingParts() {
    MessageMediaSender* media = m_media;
    connect(media, &MessageMediaSender::rowShown, this, &MessageListNotifier::showOptimisticRow);
    connect(media, &MessageMediaSender::anonymousSendStarted, this,
            &MessageListNotifier::rememberAnonymousSend);
    connect(media, &MessageMediaSender::anonymousSendEnded, this, &MessageListNotifier::_forgetAnonymousSend);
    connect(media, &MessageMediaSender::thumbnailReady, this,
            [this](const QString& localId, const QString& thumbnail) {
                replaceRowAndStore(localId, [&](const MessageItem& current) {
                    MessageItem next = current;
                    next.thumbnail = thumbnail;
                    return next;
                });
            });
    connect(media, &MessageMediaSender::uploadProgressed, this, &MessageListNotifier::_updateUploadProgress);
    connect(media, &MessageMediaSender::mediaDelivered, this, &MessageListNotifier::completeMediaSend);
    connect(media, &MessageMediaSender::rowAcknowledged, this, &MessageListNotifier::_updateLocalMessage);
    connect(media, &MessageMediaSender::sendFailed, this,
            [this](const QString& localId) { _updateMessageStatus(localId, MessageStatus::failed); });
    connect(media, &MessageMediaSender::rowWithdrawn, this, &MessageListNotifier::removeRowEverywhere);

    MessageOperations* operations = m_operations;
    connect(operations, &MessageOperations::rowEdited, this, &MessageListNotifier::replaceRowAndStore);
    connect(operations, &MessageOperations::revoked, this, &MessageListNotifier::_markMessageAsRevoked);
    connect(operations, &MessageOperations::reactionAdded, this, &MessageListNotifier::_addLocalReaction);
    connect(operations, &MessageOperations::reactionRemoved, this,
            &MessageListNotifier::_removeLocalReaction);
}

// ---- what the media sender reports ---------------------------------------------------------

void MessageListNotifier::showOptimisticRow(const MessageItem& row, bool store) {
    QList<MessageItem> rows = messages();
    rows.prepend(row);
    publishMessages(std::move(rows));
    // Queued in the store, which writes off the UI thread once the event loop turns: the row is
    // on screen before any database work, and a later status of it is written after it.
    if (store)
        _saveMessagesToLocal({row});
}

void MessageListNotifier::rememberAnonymousSend(const QString& localId) {
    if (localId.isEmpty())
        return;
    _recordAnonymousSend(localId);
}

void MessageListNotifier::completeMediaSend(const QString& localId, const QString& serverId, qint64 serverSeq,
                                            const std::function<void(MessageItem&)>& change) {
    if (!m_mounted)
        return;
    QList<MessageItem> rows = messages();
    for (MessageItem& row : rows) {
        if (row.id != localId)
            continue;
        const MessageStatus before = row.status;
        change(row);
        row.id = serverId.isEmpty() ? localId : serverId;
        row.seq = serverSeq;
        // An echo that came first may already have moved it further (delivered, read).
        row.status = (before == MessageStatus::sending || before == MessageStatus::failed)
                         ? MessageStatus::sent
                         : before;
        const MessageItem done = row;
        publishMessages(std::move(rows));
        _persistMessageUpdate(localId, done);
        // Sent: nothing left to resend under that id.
        _forgetAnonymousSend(localId);
        return;
    }
}

void MessageListNotifier::_updateUploadProgress(const QString& localId, qint64 sent, qint64 total) {
    if (!m_mounted || total <= 0)
        return;
    QList<MessageItem> rows = messages();
    bool changed = false;
    for (MessageItem& row : rows) {
        if (row.id == localId) {
            row.uploadProgress = std::clamp(double(sent) / double(total), 0.0, 1.0);
            changed = true;
        }
    }
    if (changed)
        publishMessages(std::move(rows));
}

// ---- resend ------------------------------------------------------------------------------------

QCoro::Task<void> MessageListNotifier::resendMessage(QString messageId) {
    const qsizetype index = apply_rules::indexOfId(messages(), messageId);
    if (index < 0 || messages().at(index).status != MessageStatus::failed)
        co_return;
    const MessageItem found = messages().at(index);
    const QPointer<MessageListNotifier> self = guard();
    _updateMessageStatus(messageId, MessageStatus::sending);
    try {
        co_await m_media->resend(found, _wasSentAnonymously(messageId));
    } catch (...) {
        debugPrint(u"[Message] Resend error: "_s + redactSecrets(exceptionText(std::current_exception())));
        if (self)
            self->_updateMessageStatus(messageId, MessageStatus::failed);
    }
}

void MessageListNotifier::removeRowEverywhere(const QString& messageId) {
    if (apply_rules::indexOfId(messages(), messageId) >= 0) {
        publishMessages(burn_rules::withoutIds(messages(), {messageId}));
        _rememberCurrentWindow();
    }
    deleteStoredRows({messageId});
    _forgetAnonymousSend(messageId);
}

// ---- what the operations report ----------------------------------------------------------

void MessageListNotifier::_markMessageAsRevoked(const QString& messageId) {
    if (!m_mounted)
        return;
    // The recaller stays as it was; the text is stored too, so the original never comes back
    // from the window or the database.
    replaceRowAndStore(messageId, [](const MessageItem& row) {
        return row.copyWith({.content = live_rules::recalledText(), .isDeleted = true});
    });
}

}  // namespace zuvaro::app
