// Operations on messages already in the chat: resend of a failed row, the location send it
// uses, forward, edits, recall and reactions. Each asks the server first and changes the list
// only after it agreed, except resend and the location send, which are optimistic like every
// send. Changed rows are stored, so a reopened chat shows the edit, the recall or the reaction.
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/message_list_media_common.h"
#include "app/shared/views/image_compress_util.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

bool isUploadedPath(const std::optional<QString>& url) {
    return url && url->startsWith(u"/uploads"_s);
}

// The path of the local file system that a send put into the row while its upload had not
// succeeded; none for a server path, a web address or a data address.
std::optional<QString> localFilePath(const std::optional<QString>& url) {
    if (!url || url->isEmpty() || isUploadedPath(url))
        return std::nullopt;
    if (url->startsWith(u"file://"_s)) {
        const QString path = QUrl(*url).toLocalFile();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    if (QDir::isAbsolutePath(*url))
        return url;
    return std::nullopt;
}

QString recalledText() {
    return pickText(u"This message was revoked"_s, u"此消息已撤回"_s, u"此訊息已撤回"_s);
}

QString locationLabel() {
    return AppLocalizations::currentLanguage() == AppLanguage::en ? u"Location"_s : u"位置"_s;
}

QString locationNetworkText() {
    return pickText(u"Failed to send location. Check your network and try again"_s,
                    u"发送位置失败，请检查网络后重试"_s, u"發送位置失敗，請檢查網路後重試"_s);
}

QString locationRefusalText(const std::optional<QString>& message) {
    return localizeServerMessage(message,
                                 ServerMessageFallbacks{
                                     .fallbackEn = u"Failed to send location, please try again later"_s,
                                     .fallbackZhCN = u"发送位置失败，请稍后再试"_s,
                                     .fallbackZhTW = u"發送位置失敗，請稍後再試"_s,
                                 });
}

}  // namespace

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
        co_await resendByType(*found);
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

QCoro::Task<void> MessageListNotifier::resendByType(MessageItem row) {
    const QPointer<MessageListNotifier> self = guard();
    const QString id = row.id;
    const bool anonymous = _wasSentAnonymously(id);
    const auto fail = [self, id] {
        if (self)
            self->_updateMessageStatus(id, MessageStatus::failed);
    };

    switch (row.type) {
        case MessageItemType::text: {
            MessageContent content;
            content.text = row.content;
            co_await resendDirect(row, content, MessageWireType::text);
            co_return;
        }
        case MessageItemType::image: {
            if (!row.mediaUrl) {
                fail();
                co_return;
            }
            const QString url = *row.mediaUrl;
            if (url.startsWith(u"data:image/"_s)) {
                const qsizetype comma = url.indexOf(u',');
                if (comma < 0) {
                    fail();
                    co_return;
                }
                const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                    url.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    fail();
                    co_return;
                }
                removeRowEverywhere(id);
                ImageBytesOptions options;
                options.anonymous = anonymous;
                options.burnAfterSeconds = row.burnAfterSeconds;
                options.caption = media_send::nonEmpty(row.content);
                options.mediaGroupId = row.mediaGroupId;
                co_await sendImageFromBytes(*decoded, row.burnAfterRead, options);
                co_return;
            }
            if (const std::optional<QString> path = localFilePath(row.mediaUrl)) {
                ImageSendOptions options;
                options.anonymous = anonymous;
                options.burnAfterSeconds = row.burnAfterSeconds;
                options.caption = media_send::nonEmpty(row.content);
                options.height = row.mediaHeight;
                options.mediaGroupId = row.mediaGroupId;
                options.width = row.mediaWidth;
                co_await sendImageMessage(*path, row.burnAfterRead, options);
                if (self)
                    self->removeRowEverywhere(id);
                co_return;
            }
            MediaInfo media;
            media.url = api::ApiConfig::normalizeMediaUrlForMessage(url);
            media.width = row.mediaWidth;
            media.height = row.mediaHeight;
            media.size = row.mediaSize.value_or(0);
            const QString extension = _extensionFromUrl(url);
            media.mimeType = extension.isEmpty() ? u"image/jpeg"_s : _getMimeType(extension);
            media.mediaGroupId = row.mediaGroupId;
            MessageContent content;
            content.media = media;
            co_await resendDirect(row, content, MessageWireType::image);
            co_return;
        }
        case MessageItemType::video:
        case MessageItemType::voice:
        case MessageItemType::file: {
            if (!row.mediaUrl) {
                fail();
                co_return;
            }
            if (!isUploadedPath(row.mediaUrl)) {
                // The upload failed: the file is sent again from this machine as a new row.
                const std::optional<QString> path =
                    row.localPath && !row.localPath->isEmpty() ? row.localPath : localFilePath(row.mediaUrl);
                if (!path || !QFileInfo::exists(*path)) {
                    fail();
                    co_return;
                }
                if (row.type == MessageItemType::video) {
                    co_await sendVideoMessage(*path, anonymous, row.burnAfterRead);
                } else if (row.type == MessageItemType::voice) {
                    co_await sendVoiceMessage(*path, row.mediaDuration.value_or(0), anonymous,
                                              row.burnAfterRead);
                } else {
                    const QString name =
                        media_send::nonEmpty(row.fileName).value_or(QFileInfo(*path).fileName());
                    co_await sendFileMessage(*path, name, anonymous, row.burnAfterRead);
                }
                if (self)
                    self->removeRowEverywhere(id);
                co_return;
            }
            const QString url = *row.mediaUrl;
            MessageContent content;
            qint64 wireType = MessageWireType::video;
            if (row.type == MessageItemType::video) {
                MediaInfo media;
                media.url = url;
                media.thumbnail = row.thumbnail;
                media.duration = row.mediaDuration;
                media.size = row.mediaSize.value_or(0);
                const QString extension = _extensionFromUrl(url);
                media.mimeType = extension.isEmpty() ? u"video/mp4"_s : _getMimeType(extension);
                content.media = media;
            } else if (row.type == MessageItemType::voice) {
                wireType = MessageWireType::voice;
                VoiceInfo voice;
                voice.url = url;
                voice.duration = row.mediaDuration.value_or(0);
                voice.size = row.mediaSize.value_or(0);
                voice.transcript = media_send::nonEmpty(row.content);
                content.voice = voice;
            } else {
                wireType = MessageWireType::file;
                FileInfo file;
                file.url = url;
                file.name = media_send::nonEmpty(row.fileName).value_or(u"file"_s);
                file.size = row.mediaSize.value_or(0);
                file.mimeType = _getMimeType(row.fileName ? pathExtension(*row.fileName) : QString());
                content.file = file;
            }
            co_await resendDirect(row, content, wireType);
            co_return;
        }
        case MessageItemType::location: {
            if (!row.latitude || !row.longitude) {
                fail();
                co_return;
            }
            removeRowEverywhere(id);
            // The resend shows no text: the new row's status tells the outcome.
            const std::optional<QString> ignored =
                co_await sendLocationMessage(row.locationAddress, row.burnAfterRead, row.burnAfterSeconds,
                                             row.locationTitle, *row.latitude, *row.longitude);
            Q_UNUSED(ignored);
            co_return;
        }
        default:
            // Audio, sticker, gif, contact, poll, system, call and wallet rows have no resend.
            fail();
            co_return;
    }
}

QCoro::Task<void> MessageListNotifier::resendDirect(MessageItem row, MessageContent content,
                                                    qint64 wireType) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService::SendOptions options;
    options.msgId = row.id;
    options.burnAfterRead = row.burnAfterRead;
    options.burnAfterSeconds = row.burnAfterSeconds;
    options.anonymous = _wasSentAnonymously(row.id);
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<Message> reply =
        co_await chatService.sendMessage(chat, content, wireType, options);
    if (!self)
        co_return;
    if (reply.code() == 0 && reply.data()) {
        self->_updateLocalMessage(row.id, reply.data()->msgId, reply.data()->seq);
        if (reply.data()->msgId != row.id)
            self->_forgetAnonymousSend(row.id);
        co_return;
    }
    self->_updateMessageStatus(row.id, MessageStatus::failed);
}

// ---- location --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> MessageListNotifier::sendLocationMessage(
    std::optional<QString> address, bool burnAfterRead, qint64 burnAfterSeconds, std::optional<QString> title,
    double latitude, double longitude) {
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    const QString trimmedAddress = address.value_or(QString()).trimmed();
    const QString display = !trimmedTitle.isEmpty()     ? trimmedTitle
                            : !trimmedAddress.isEmpty() ? trimmedAddress
                                                        : locationLabel();
    MessageItem row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.chatId = chatId;
    row.senderId = m_currentUserId;
    row.senderName = _messageProviderSelfName();
    row.type = MessageItemType::location;
    row.content = display;
    row.isOutgoing = true;
    row.status = MessageStatus::sending;
    row.createdAt = Clock::current().now();
    row.burnAfterRead = burnAfterRead;
    row.burnAfterSeconds = burnAfterSeconds;
    row.latitude = latitude;
    row.longitude = longitude;
    row.locationTitle = title;
    row.locationAddress = address;
    showOptimisticRow(row, true);

    const QPointer<MessageListNotifier> self = guard();
    const QString localId = row.id;
    try {
        LocationInfo location;
        location.latitude = latitude;
        location.longitude = longitude;
        location.title = media_send::nonEmpty(title);
        location.address = media_send::nonEmpty(address);
        MessageContent content;
        content.location = location;
        ChatService::SendOptions options;
        options.msgId = localId;
        options.burnAfterRead = burnAfterRead;
        options.burnAfterSeconds = burnAfterSeconds;
        ChatService& chatService = m_chatService;
        const QString chat = chatId;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, content, MessageWireType::location, options);
        if (reply.code() == 0 && reply.data()) {
            if (self)
                self->_updateLocalMessage(localId, reply.data()->msgId, reply.data()->seq);
            co_return std::nullopt;
        }
        debugPrint(u"[Location] sendMessage failed: code="_s + QString::number(reply.code()) +
                   u" message="_s + reply.message() + u" dataNull="_s +
                   (reply.data() ? u"false"_s : u"true"_s));
        if (reply.code() < 1) {
            if (self)
                self->_updateMessageStatus(localId, MessageStatus::failed);
            const std::optional<QString> text = locationNetworkText();
            co_return text;
        }
        // Refused: the row goes, from the database too, so no stale copy comes back.
        if (self)
            self->removeRowEverywhere(localId);
        const std::optional<QString> text = locationRefusalText(reply.message());
        co_return text;
    } catch (...) {
        debugPrint(u"[Location] Send error: "_s + redactSecrets(exceptionText(std::current_exception())));
    }
    if (self)
        self->_updateMessageStatus(localId, MessageStatus::failed);
    const std::optional<QString> text = locationNetworkText();
    co_return text;
}

// ---- forward and edits -----------------------------------------------------------------------

QCoro::Task<bool> MessageListNotifier::forwardMessage(QString messageId, QString targetChatId) {
    for (const MessageItem& row : messages()) {
        if (row.id == messageId) {
            if (row.burnAfterRead)
                co_return false;
            break;
        }
    }
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<Message> reply =
        co_await chatService.forwardMessage(chat, messageId, targetChatId);
    co_return reply.code() == 0;
}

QCoro::Task<bool> MessageListNotifier::editMessage(QString messageId, QString newText) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.editMessage(chat, messageId, newText);
    if (reply.code() != 0)
        co_return false;
    if (self) {
        const Timestamp now = Clock::current().now();
        self->replaceRowAndStore(messageId, [&](const MessageItem& row) {
            return row.copyWith({.content = newText, .editedAt = now, .isEdited = true});
        });
    }
    co_return true;
}

QCoro::Task<bool> MessageListNotifier::editImageMessageFromPath(QString messageId, QString imagePath,
                                                                std::optional<qint64> newHeight,
                                                                std::optional<qint64> newWidth) {
    const QPointer<MessageListNotifier> self = guard();
    try {
        const QString uploadPath = co_await ImageCompressUtil::compressImage(imagePath);
        const QFileInfo file(uploadPath);
        if (!file.exists())
            co_return false;
        const qint64 size = file.size();
        const QString extension = pathExtension(uploadPath);
        const QString mime = _getMimeType(extension);
        api::MultipartForm form = api::MultipartForm::fromFile(
            uploadPath, u"image_edit_"_s + media_send::nowMs() + u'.' + extension, mime);
        api::ApiClient& client = m_apiClient;
        const api::ApiResponse<QJsonValue> uploaded =
            co_await client.upload(u"/upload/image"_s, std::move(form));
        const QJsonValue url = uploaded.data() && uploaded.data()->isObject()
                                   ? uploaded.data()->toObject().value(u"url"_s)
                                   : QJsonValue();
        if (uploaded.code() != 0 || !url.isString()) {
            debugPrint(u"[ImageEdit] Upload failed: "_s + uploaded.message());
            co_return false;
        }
        if (!self)
            co_return false;
        MediaInfo media;
        media.url = api::ApiConfig::normalizeMediaUrlForMessage(url.toString());
        media.width = newWidth;
        media.height = newHeight;
        media.size = size;
        media.mimeType = mime;
        for (const MessageItem& row : self->messages()) {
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

QCoro::Task<bool> MessageListNotifier::editImageMessageWithMedia(QString messageId, MediaInfo media) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.editImageMessage(chat, messageId, media);
    if (reply.code() != 0) {
        debugPrint(u"[ImageEdit] edit API failed: "_s + reply.message());
        co_return false;
    }
    if (self) {
        const Timestamp now = Clock::current().now();
        self->replaceRowAndStore(messageId, [&](const MessageItem& row) {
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

void MessageListNotifier::_markMessageAsRevoked(const QString& messageId) {
    if (!m_mounted)
        return;
    // The recaller stays as it was; the text is stored too, so the original never comes back
    // from the window or the database.
    replaceRowAndStore(messageId, [](const MessageItem& row) {
        return row.copyWith({.content = recalledText(), .isDeleted = true});
    });
}

QCoro::Task<bool> MessageListNotifier::revokeMessage(QString messageId) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.revokeMessage(chat, messageId);
    if (reply.code() != 0)
        co_return false;
    if (self)
        self->_markMessageAsRevoked(messageId);
    co_return true;
}

QCoro::Task<bool> MessageListNotifier::addReaction(QString messageId, QString emoji, QString userName) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.addReaction(chat, messageId, emoji);
    if (reply.code() != 0)
        co_return false;
    // The reaction is the user's by uuid, as every own-reaction check compares.
    if (self)
        self->_addLocalReaction(messageId, emoji, self->m_currentUserId, userName);
    co_return true;
}

QCoro::Task<bool> MessageListNotifier::removeReaction(QString messageId, QString emoji) {
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    const api::ApiResponse<QJsonValue> reply = co_await chatService.removeReaction(chat, messageId, emoji);
    if (reply.code() != 0)
        co_return false;
    if (self)
        self->_removeLocalReaction(messageId, emoji, self->m_currentUserId);
    co_return true;
}

}  // namespace zuvaro::app
