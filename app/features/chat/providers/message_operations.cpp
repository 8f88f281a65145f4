// The user's operations on messages already in the chat: forward, edits, recall and reactions.
// The changed rows are stored by the list, so a reopened chat shows the edit, the recall or the
// reaction.
#include "app/features/chat/providers/message_operations.h"

#include "app/core/models/message.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/message_media_send_common.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/shared/views/image_compress_util.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QFileInfo>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Carries out the user's operations on messages that already exist, always asking the service
// first. Only a reply with code 0 leads to a signal, so a refused operation leaves the rows as
// they were; this class reads rows through the Rows callable and changes none itself. Each
// coroutine copies what it needs before it suspends and emits only while a QPointer to the object
// still holds. The chat service and API client are kept by reference and must outlive the object
// and its running coroutines.
MessageOperations::MessageOperations(QString chatId, QString accountId, ChatService& chatService,
                                     api::ApiClient& apiClient, Rows rows, QObject* parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_accountId(std::move(accountId))
    , m_chatService(chatService)
    , m_apiClient(apiClient)
    , m_rows(std::move(rows)) {}

MessageOperations::~MessageOperations() = default;

// ---- forward and edits -----------------------------------------------------------------------

QCoro::Task<bool> MessageOperations::forwardMessage(QString messageId, QString targetChatId) {
    // Burn-after-read messages are refused before any request is made. A message that is not among
    // the current rows passes this check, and the decision is left to the service.
    for (const MessageItem& row : m_rows()) {
        if (row.id == messageId) {
            if (row.burnAfterRead)
                co_return false;
            break;
        }
    }
    // Nothing of this object is used after the wait, so this method needs no guarded pointer. The
    // new message in the reply is not used either, only its code.
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<Message> reply =
        co_await chatService.forwardMessage(chat, messageId, targetChatId);
    co_return reply.code() == 0;
}

QCoro::Task<bool> MessageOperations::editMessage(QString messageId, QString newText) {
    const QPointer<MessageOperations> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.editMessage(chat, messageId, newText);
    if (reply.code() != 0)
        co_return false;
    if (self) {
        const Timestamp now = Clock::current().now();
        // The lambda captures locals by reference, so a receiver must run it during the emit and
        // not store it or take the signal through a queued connection. It returns a changed copy
        // of the row it is given.
        Q_EMIT self->rowEdited(messageId, [&](const MessageItem& row) {
            return row.copyWith({.content = newText, .editedAt = now, .isEdited = true});
        });
    }
    // True even when the object has gone, because the service did accept the edit; only the signal
    // is skipped.
    co_return true;
}

// Compresses the picture, uploads it and then edits the message with the new URL. A failure at any
// of these steps gives false, including exceptions, which are logged and do not reach the caller.
QCoro::Task<bool> MessageOperations::editImageMessageFromPath(QString messageId, QString imagePath,
                                                              std::optional<qint64> newHeight,
                                                              std::optional<qint64> newWidth) {
    const QPointer<MessageOperations> self(this);
    try {
        const QString uploadPath = co_await ImageCompressUtil::compressImage(imagePath);
        const QFileInfo file(uploadPath);
        if (!file.exists())
            co_return false;
        // Size, extension and type are read from the compressed file, since that is what is
        // uploaded; the original may differ in all three.
        const qint64 size = file.size();
        const QString extension = MessageMediaSender::pathExtension(uploadPath);
        const QString mime = MessageMediaSender::mimeType(extension);
        api::MultipartForm form = api::MultipartForm::fromFile(
            uploadPath, u"image_edit_"_s + media_send::nowMs() + u'.' + extension, mime);
        api::ApiClient& client = m_apiClient;
        const api::ApiResponse<QJsonValue> uploaded =
            co_await client.upload(u"/upload/image"_s, std::move(form));
        // A reply without data, or whose data is not an object, yields a null value here, so the
        // string test below covers every malformed reply as well as a missing "url".
        const QJsonValue url = uploaded.data() && uploaded.data()->isObject()
                                   ? uploaded.data()->toObject().value(u"url"_s)
                                   : QJsonValue();
        if (uploaded.code() != 0 || !url.isString()) {
            debugPrint(u"[ImageEdit] Upload failed: "_s + uploaded.message());
            co_return false;
        }
        // The rows are read through the object next, so it must still exist after the upload.
        if (!self)
            co_return false;
        MediaInfo media;
        media.url = api::ApiConfig::normalizeMediaUrlForMessage(url.toString());
        media.width = newWidth;
        media.height = newHeight;
        media.size = size;
        media.mimeType = mime;
        // An image that belongs to a group keeps its group id in the edited media; without this
        // the request would carry no group for it. An absent or empty id is left unset.
        for (const MessageItem& row : self->m_rows()) {
            if (row.id == messageId && row.mediaGroupId && !row.mediaGroupId->isEmpty()) {
                media.mediaGroupId = row.mediaGroupId;
                break;
            }
        }
        const bool edited = co_await self->editImageMessageWithMedia(messageId, media);
        co_return edited;
    } catch (...) {
        debugPrint(u"[ImageEdit] editImageMessageFromPath failed: "_s +
                   redactSecrets(exceptionText(std::current_exception())));
    }
    co_return false;
}

// Sends media that is already uploaded, then updates the row. Callers may leave optional fields
// unset, and the row's own values then stay.
QCoro::Task<bool> MessageOperations::editImageMessageWithMedia(QString messageId, MediaInfo media) {
    const QPointer<MessageOperations> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.editImageMessage(chat, messageId, media);
    if (reply.code() != 0) {
        debugPrint(u"[ImageEdit] edit API failed: "_s + reply.message());
        co_return false;
    }
    if (self) {
        const Timestamp now = Clock::current().now();
        // URL and size always come from the new media, and the text is cleared. The other fields
        // fall back one by one: with a new width of 800 and no height, the row gets 800 and keeps
        // its old height.
        Q_EMIT self->rowEdited(messageId, [&](const MessageItem& row) {
            MediaInfo kept = media;
            return row.copyWith({
                .content = QString(),
                .editedAt = now,
                .isEdited = true,
                .mediaDuration = kept.duration ? kept.duration : row.mediaDuration,
                .mediaGroupId = kept.mediaGroupId ? kept.mediaGroupId : row.mediaGroupId,
                .mediaHeight = kept.height ? kept.height : row.mediaHeight,
                .mediaSize = kept.size,
                .mediaUrl = kept.url,
                .mediaWidth = kept.width ? kept.width : row.mediaWidth,
                .thumbnail = kept.thumbnail ? kept.thumbnail : row.thumbnail,
            });
        });
    }
    co_return true;
}

// ---- recall and reactions --------------------------------------------------------------------

QCoro::Task<bool> MessageOperations::revokeMessage(QString messageId) {
    const QPointer<MessageOperations> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.revokeMessage(chat, messageId);
    if (reply.code() != 0)
        co_return false;
    // Emitted only after the service has accepted the recall, so a message is not shown as
    // recalled when the request was refused.
    if (self)
        Q_EMIT self->revoked(messageId);
    co_return true;
}

// The user name goes only into the signal for the local row; the service is sent just the chat,
// the message and the emoji.
QCoro::Task<bool> MessageOperations::addReaction(QString messageId, QString emoji, QString userName) {
    const QPointer<MessageOperations> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.addReaction(chat, messageId, emoji);
    if (reply.code() != 0)
        co_return false;
    // The reaction is the user's by uuid, as every own-reaction check compares.
    if (self)
        Q_EMIT self->reactionAdded(messageId, emoji, self->m_accountId, userName);
    co_return true;
}

QCoro::Task<bool> MessageOperations::removeReaction(QString messageId, QString emoji) {
    const QPointer<MessageOperations> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.removeReaction(chat, messageId, emoji);
    if (reply.code() != 0)
        co_return false;
    // Names the same account id that addReaction gives, so the receiver can match the user's own
    // entry for this emoji and leave those of others.
    if (self)
        Q_EMIT self->reactionRemoved(messageId, emoji, self->m_accountId);
    co_return true;
}

}  // namespace zuvaro::app

#include "moc_message_operations.cpp"
