// The notifier's side of media sending and of the operations on messages: the forwarding
// members, the resend of a failed row, and how the outcomes of MessageMediaSender and
// MessageOperations change the rows.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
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

// ---- media sending ------------------------------------------------------------------------

QString MessageListNotifier::_getMimeType(const QString& extension) {
    return MessageMediaSender::mimeType(extension);
}

QString MessageListNotifier::_extensionFromUrl(const QString& url) {
    return MessageMediaSender::extensionFromUrl(url);
}

QString MessageListNotifier::uploadFileName(const QString& name) {
    return MessageMediaSender::uploadFileName(name);
}

QString MessageListNotifier::pathExtension(const QString& path) {
    return MessageMediaSender::pathExtension(path);
}

QCoro::Task<void> MessageListNotifier::sendImageMessage(QString filePath, bool burnAfterRead) {
    return m_media->sendImageMessage(std::move(filePath), burnAfterRead, ImageSendOptions());
}

QCoro::Task<void> MessageListNotifier::sendImageMessage(QString filePath, bool burnAfterRead,
                                                        ImageSendOptions options) {
    return m_media->sendImageMessage(std::move(filePath), burnAfterRead, std::move(options));
}

QCoro::Task<void> MessageListNotifier::sendImageFromBytes(QByteArray bytes, bool burnAfterRead) {
    return m_media->sendImageFromBytes(std::move(bytes), burnAfterRead, ImageBytesOptions());
}

QCoro::Task<void> MessageListNotifier::sendImageFromBytes(QByteArray bytes, bool burnAfterRead,
                                                          ImageBytesOptions options) {
    return m_media->sendImageFromBytes(std::move(bytes), burnAfterRead, std::move(options));
}

QCoro::Task<void> MessageListNotifier::sendImageByUrl(QString url, bool anonymous, bool burnAfterRead) {
    return m_media->sendImageByUrl(std::move(url), anonymous, burnAfterRead);
}

QCoro::Task<void> MessageListNotifier::sendStickerByUrl(bool burnAfterRead, QString emoji, QString packId,
                                                        QString stickerId, QString stickerUrl) {
    return m_media->sendStickerByUrl(burnAfterRead, std::move(emoji), std::move(packId), std::move(stickerId),
                                     std::move(stickerUrl));
}

QCoro::Task<void> MessageListNotifier::sendVideoMessage(QString filePath, bool anonymous,
                                                        bool burnAfterRead) {
    return m_media->sendVideoMessage(std::move(filePath), anonymous, burnAfterRead);
}

QCoro::Task<void> MessageListNotifier::sendVideoFromBytes(QByteArray bytes, QString fileName, bool anonymous,
                                                          bool burnAfterRead) {
    return m_media->sendVideoFromBytes(std::move(bytes), std::move(fileName), anonymous, burnAfterRead);
}

QCoro::Task<void> MessageListNotifier::sendFileMessage(QString filePath, QString fileName, bool anonymous,
                                                       bool burnAfterRead) {
    return m_media->sendFileMessage(std::move(filePath), std::move(fileName), anonymous, burnAfterRead);
}

QCoro::Task<void> MessageListNotifier::sendVoiceMessage(QString filePath, qint64 durationMs, bool anonymous,
                                                        bool burnAfterRead) {
    return m_media->sendVoiceMessage(std::move(filePath), durationMs, anonymous, burnAfterRead);
}

QCoro::Task<std::optional<QString>> MessageListNotifier::sendLocationMessage(
    std::optional<QString> address, bool burnAfterRead, qint64 burnAfterSeconds, std::optional<QString> title,
    double latitude, double longitude) {
    return m_media->sendLocationMessage(std::move(address), burnAfterRead, burnAfterSeconds, std::move(title),
                                        latitude, longitude);
}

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
    std::optional<MessageItem> found;
    for (const MessageItem& row : messages()) {
        if (row.id == messageId) {
            found = row;
            break;
        }
    }
    if (!found || found->status != MessageStatus::failed)
        co_return;
    const QPointer<MessageListNotifier> self = guard();
    _updateMessageStatus(messageId, MessageStatus::sending);
    try {
        co_await m_media->resend(*found, _wasSentAnonymously(messageId));
    } catch (...) {
        debugPrint(u"[Message] Resend error: "_s + redactSecrets(exceptionText(std::current_exception())));
        if (self)
            self->_updateMessageStatus(messageId, MessageStatus::failed);
    }
}

void MessageListNotifier::removeRowEverywhere(const QString& messageId) {
    QList<MessageItem> kept;
    for (const MessageItem& row : messages()) {
        if (row.id != messageId)
            kept.append(row);
    }
    if (kept.size() != messages().size()) {
        publishMessages(std::move(kept));
        _rememberCurrentWindow();
    }
    deleteStoredRows({messageId});
    _forgetAnonymousSend(messageId);
}

// ---- forward, edits, recall and reactions ------------------------------------------------------

QCoro::Task<bool> MessageListNotifier::forwardMessage(QString messageId, QString targetChatId) {
    return m_operations->forwardMessage(std::move(messageId), std::move(targetChatId));
}

QCoro::Task<bool> MessageListNotifier::editMessage(QString messageId, QString newText) {
    return m_operations->editMessage(std::move(messageId), std::move(newText));
}

QCoro::Task<bool> MessageListNotifier::editImageMessageFromPath(QString messageId, QString imagePath,
                                                                std::optional<qint64> newHeight,
                                                                std::optional<qint64> newWidth) {
    return m_operations->editImageMessageFromPath(std::move(messageId), std::move(imagePath), newHeight,
                                                  newWidth);
}

QCoro::Task<bool> MessageListNotifier::editImageMessageWithMedia(QString messageId, MediaInfo media) {
    return m_operations->editImageMessageWithMedia(std::move(messageId), std::move(media));
}

QCoro::Task<bool> MessageListNotifier::revokeMessage(QString messageId) {
    return m_operations->revokeMessage(std::move(messageId));
}

QCoro::Task<bool> MessageListNotifier::addReaction(QString messageId, QString emoji, QString userName) {
    return m_operations->addReaction(std::move(messageId), std::move(emoji), std::move(userName));
}

QCoro::Task<bool> MessageListNotifier::removeReaction(QString messageId, QString emoji) {
    return m_operations->removeReaction(std::move(messageId), std::move(emoji));
}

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
