// Media sending, the shared part and the pictures: images from a file, from bytes and by
// address, and stickers. Every send shows its row at once, uploads, sends, and then re-keys
// the row to the server's message or marks it failed; failed media wait for a resend.
#include "app/features/chat/providers/message_list_media_common.h"
#include "app/features/chat/providers/message_list_notifier.h"

#include "app/core/models/message.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/image_compress_util.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QFileInfo>
#include <QHash>
#include <QPixmapCache>
#include <QUrl>
#include <QUuid>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace media_send {

void log(const QString& tag, const QString& line) {
    debugPrint(QString(tag + line));
}

QString nowMs() {
    return QString::number(Clock::current().now().millisecondsSinceEpoch());
}

// A reply counts as uploaded only with code 0 and an object whose url is a string. Any other shape
// gives none, which callers treat as a failed upload.
std::optional<QString> uploadedUrl(const api::ApiResponse<QJsonValue>& reply) {
    if (reply.code() != 0 || !reply.data() || !reply.data()->isObject())
        return std::nullopt;
    const QJsonValue url = reply.data()->toObject().value(u"url"_s);
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

// Makes an empty text and a missing one the same, so an empty caption leaves the message's text
// field unset.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Takes the client and plain values, not the notifier, so the upload can finish and log after the
// notifier is gone. The client itself must outlive the upload, and callers must test their guard
// before they touch members again.
QCoro::Task<std::optional<QString>> uploadForMessage(api::ApiClient& client, QString endpoint,
                                                     api::MultipartForm form, QString tag, QString failure,
                                                     api::ProgressCallback progress) {
    const api::ApiResponse<QJsonValue> uploaded =
        co_await client.upload(std::move(endpoint), std::move(form), std::move(progress));
    // Only a refused or malformed reply is logged here. An exception from the upload passes
    // through to sendPreparedMedia, which catches it.
    std::optional<QString> remote = uploadedUrl(uploaded);
    if (!remote)
        log(tag, failure + uploaded.message());
    co_return remote;
}

}  // namespace media_send

using namespace media_send;

// ---- tables -----------------------------------------------------------------------------

QString MessageListNotifier::_getMimeType(const QString& extension) {
    // Office formats of both generations share the older type, as the service expects.
    static const QHash<QString, QString> types{
        {u"jpg"_s, u"image/jpeg"_s},
        {u"jpeg"_s, u"image/jpeg"_s},
        {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},
        {u"webp"_s, u"image/webp"_s},
        {u"heic"_s, u"image/heic"_s},
        {u"mp4"_s, u"video/mp4"_s},
        {u"m4v"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s},
        {u"webm"_s, u"video/webm"_s},
        {u"avi"_s, u"video/x-msvideo"_s},
        {u"pdf"_s, u"application/pdf"_s},
        {u"doc"_s, u"application/msword"_s},
        {u"docx"_s, u"application/msword"_s},
        {u"xls"_s, u"application/vnd.ms-excel"_s},
        {u"xlsx"_s, u"application/vnd.ms-excel"_s},
        {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
        {u"pptx"_s, u"application/vnd.ms-powerpoint"_s},
        {u"zip"_s, u"application/zip"_s},
        {u"rar"_s, u"application/x-rar-compressed"_s},
    };
    // The keys are lower case and the lookup is exact, so callers must pass an extension already
    // lowered, as pathExtension and _extensionFromUrl return it. An unknown or empty extension
    // gets the general binary type.
    return types.value(extension, u"application/octet-stream"_s);
}

// Reading the path through QUrl leaves out the query and fragment: "a/b.PNG?w=20" has the path
// "a/b.PNG" and gives "png". Text that does not parse is searched as it stands.
QString MessageListNotifier::_extensionFromUrl(const QString& url) {
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path() : url;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QString();
    const QString& last = segments.constLast();
    const qsizetype dot = last.lastIndexOf(u'.');
    // A last segment without a dot, or ending in one, has no extension. prepareImageByUrl relies
    // on the empty result to choose its default type.
    if (dot < 0 || dot == last.size() - 1)
        return QString();
    return last.mid(dot + 1).toLower();
}

// Keeps only what follows the last slash of either kind; without one, cut is -1 and the whole name
// stays. Quotes and control characters, which would break a quoted file name, become underscores,
// so a"b.png is returned as a_b.png.
QString MessageListNotifier::uploadFileName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString base = name.mid(cut + 1);
    for (QChar& c : base) {
        if (c == u'"' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return base;
}

// Without a dot the whole base name is taken as the extension, so a bare "png" works as well as
// ".PNG" or "photo.PNG"; sendImageFromBytes needs this for its ext option. It also means that a
// file named README gives "readme".
QString MessageListNotifier::pathExtension(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString base = path.mid(cut + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    const QString extension = (dot < 0 ? base : base.mid(dot + 1)).toLower();
    QString kept;
    // Only a to z and 0 to 9 are kept, because the result is pasted into upload file names, MIME
    // types and data addresses, where other characters could change the meaning. The result may be
    // empty.
    for (const QChar c : extension) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            kept += c;
    }
    return kept;
}

// ---- the shared skeleton -------------------------------------------------------------------

MessageItem MessageListNotifier::optimisticMediaRow(MessageItemType type, bool burnAfterRead) const {
    // Media rows start from the text sender's own optimistic row with empty text, so id, sender
    // and state are made in one place. The caller fills in the media fields before showing it.
    MessageItem row = m_textSender->optimisticRow(QString(), burnAfterRead, std::nullopt);
    row.type = type;
    return row;
}

// Put at the front because the list runs newest first. Callers must have filled in the row by now,
// since both the screen and the store get it as it is here.
void MessageListNotifier::showOptimisticRow(const MessageItem& row, bool store) {
    QList<MessageItem> rows = messages();
    rows.prepend(row);
    publishMessages(std::move(rows));
    // Queued in the store, which writes off the UI thread once the event loop turns: the row is
    // on screen before any database work, and a later status of it is written after it.
    if (store)
        _saveMessagesToLocal({row});
}

// The mark is set before the upload starts and is cleared only when completeMediaSend succeeds, so
// a failed row can still be resent anonymously.
void MessageListNotifier::rememberAnonymousSend(const QString& localId) {
    if (localId.isEmpty())
        return;
    _recordAnonymousSend(localId);
}

// Finds the row by its local id and moves it to the server's identity. If the row is no longer in
// the list, nothing is published or stored.
void MessageListNotifier::completeMediaSend(const QString& localId, const Message& sent,
                                            const std::function<void(MessageItem&)>& change) {
    if (!m_mounted)
        return;
    QList<MessageItem> rows = messages();
    for (MessageItem& row : rows) {
        if (row.id != localId)
            continue;
        const MessageStatus before = row.status;
        // Runs before id, seq and status are set, so a completion callback can change the media
        // fields but cannot override those three.
        change(row);
        // A reply without an id leaves the row under its local one, so the row never ends up with
        // an empty key.
        row.id = sent.msgId.isEmpty() ? localId : sent.msgId;
        row.seq = sent.seq;
        // An echo that came first may already have moved it further (delivered, read).
        row.status = (before == MessageStatus::sending || before == MessageStatus::failed)
                         ? MessageStatus::sent
                         : before;
        // Copied out first because row refers into rows, which the next line moves away.
        const MessageItem done = row;
        publishMessages(std::move(rows));
        // Needs both the local id, under which the row may already be stored, and the finished row
        // with its new id.
        _persistMessageUpdate(localId, done);
        // Sent: nothing left to resend under that id.
        _forgetAnonymousSend(localId);
        // The loop must end here: rows has been moved from and may not be walked further.
        return;
    }
}

// A total of zero or less means the size is unknown, so the call is ignored and no division by
// zero can occur.
void MessageListNotifier::_updateUploadProgress(const QString& localId, qint64 sent, qint64 total) {
    if (!m_mounted || total <= 0)
        return;
    QList<MessageItem> rows = messages();
    bool changed = false;
    for (MessageItem& row : rows) {
        if (row.id == localId) {
            // 512 of 2048 bytes gives 0.25. The clamp keeps the value within 0 and 1 when more
            // bytes are reported than the total.
            row.uploadProgress = std::clamp(double(sent) / double(total), 0.0, 1.0);
            changed = true;
        }
    }
    // Without a matching row nothing is published, so late progress for a removed row causes no
    // redraw.
    if (changed)
        publishMessages(std::move(rows));
}

// ---- the shared tail ------------------------------------------------------------------------

QCoro::Task<void> MessageListNotifier::sendPreparedMedia(QString localId, QString errorLine,
                                                         Preparation preparation) {
    // The common end of every send here: wait for the preparation, send, then complete the row or
    // mark it failed. The service reference and the chat id are taken into locals now, because
    // after an await this may be gone and only self, once tested, may be used.
    const QPointer<MessageListNotifier> self = guard();
    ChatService& chatService = m_chatService;
    const QString chat = chatId;
    try {
        // An exception thrown while compressing or uploading surfaces at this await, inside the
        // try, so it marks the row failed just as one from the send does.
        const std::optional<PreparedSend> prepared = co_await std::move(preparation);
        if (!self)
            co_return;
        // None means that the preparation gave up, for instance on a missing file or a refused
        // upload. The row must not be left showing as sending.
        if (!prepared) {
            self->_updateMessageStatus(localId, MessageStatus::failed);
            co_return;
        }
        ChatService::SendOptions send;
        // The row's local id goes out with the message, which ties the request to the row already
        // on screen.
        send.msgId = localId;
        send.mentions = prepared->mentions;
        send.burnAfterRead = prepared->burnAfterRead;
        send.burnAfterSeconds = prepared->burnAfterSeconds;
        send.anonymous = prepared->anonymous;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, prepared->content, prepared->wireType, send);
        if (!self)
            co_return;
        if (reply.code() == 0 && reply.data()) {
            // Calling an empty std::function throws, so a preparation without a completion gets
            // one that does nothing.
            const std::function<void(MessageItem&)> keep = [](MessageItem&) {};
            self->completeMediaSend(localId, *reply.data(), prepared->complete ? prepared->complete : keep);
            co_return;
        }
        self->_updateMessageStatus(localId, MessageStatus::failed);
        co_return;
    } catch (...) {
        // An empty errorLine keeps the failure out of the log. The text is passed through
        // redactSecrets because an exception from the network code may quote parts of the request.
        if (!errorLine.isEmpty())
            log(errorLine, redactSecrets(exceptionText(std::current_exception())));
    }
    // Reached only after an exception, since every path through the try block returns by itself.
    if (self)
        self->_updateMessageStatus(localId, MessageStatus::failed);
}

// ---- images ---------------------------------------------------------------------------------

QCoro::Task<void> MessageListNotifier::sendImageMessage(QString filePath, bool burnAfterRead) {
    co_await sendImageMessage(std::move(filePath), burnAfterRead, ImageSendOptions());
}

QCoro::Task<void> MessageListNotifier::sendImageMessage(QString filePath, bool burnAfterRead,
                                                        ImageSendOptions options) {
    if (!m_mounted)
        co_return;
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.content = options.caption.value_or(QString());
    // Until the upload is done the row shows the picture straight from the user's file. The
    // completion callback later replaces mediaUrl with the server's address and leaves localPath
    // on the file.
    row.mediaUrl = filePath;
    row.localPath = filePath;
    row.mediaGroupId = options.mediaGroupId;
    row.mediaWidth = options.width;
    row.mediaHeight = options.height;
    row.burnAfterSeconds = options.burnAfterSeconds;
    const QString localId = row.id;
    // Shown and queued for storing before the first await, so the picture appears without waiting
    // for compression or the network.
    showOptimisticRow(row, true);
    if (options.anonymous)
        rememberAnonymousSend(localId);
    co_await sendPreparedMedia(localId, u"[Image] Send error: "_s,
                               prepareImageFile(std::move(filePath), burnAfterRead, std::move(options)));
}

// Compresses, uploads and describes one picture file. It gives none when the file is missing, the
// upload is refused or the notifier is gone, and sendPreparedMedia turns that into a failed row if
// there is still a list to show it in.
MessageListNotifier::Preparation MessageListNotifier::prepareImageFile(QString filePath, bool burnAfterRead,
                                                                       ImageSendOptions options) {
    const QPointer<MessageListNotifier> self = guard();
    api::ApiClient& client = m_apiClient;
    const QString uploadPath = co_await ImageCompressUtil::compressImage(filePath);
    if (!self)
        co_return std::nullopt;
    // Compression returns a path that may differ from the one given, so size, extension and MIME
    // type are all read from the file that is really uploaded. The file must exist, or there is
    // nothing to send.
    const QFileInfo info(uploadPath);
    if (!info.isFile())
        co_return std::nullopt;
    const qint64 size = info.size();
    const QString extension = pathExtension(uploadPath);
    const QString mime = _getMimeType(extension);
    // The upload name is built from the time and the extension, so the user's own file name is not
    // sent. For a file ending in .JPG it is "image_", the milliseconds and ".jpg", with type
    // image/jpeg.
    api::MultipartForm form =
        api::MultipartForm::fromFile(uploadPath, u"image_"_s + nowMs() + u'.' + extension, mime);
    const std::optional<QString> remote = co_await uploadForMessage(client, u"/upload/image"_s, std::move(form),
                                                                    u"[Image] "_s, u"Upload failed: "_s);
    if (!self || !remote)
        co_return std::nullopt;
    // The same normalized address goes into the message and into the finished row, so both name
    // the picture alike.
    const QString url = api::ApiConfig::normalizeMediaUrlForMessage(remote);

    MediaInfo media;
    media.url = url;
    // Width and height come from the caller and are not measured again after compression; only the
    // size is that of the uploaded file.
    media.width = options.width;
    media.height = options.height;
    media.size = size;
    media.mimeType = mime;
    media.mediaGroupId = options.mediaGroupId;
    PreparedSend prepared;
    prepared.content.text = nonEmpty(options.caption);
    prepared.content.media = media;
    prepared.wireType = MessageWireType::image;
    prepared.mentions = options.mentions;
    prepared.burnAfterRead = burnAfterRead;
    prepared.burnAfterSeconds = options.burnAfterSeconds;
    prepared.anonymous = options.anonymous;
    // Captures values and not this, because it runs after this coroutine has finished. localPath
    // gets the original file, not the compressed copy, while mediaSize is the uploaded size.
    prepared.complete = [url, filePath, groupId = options.mediaGroupId, size,
                         caption = options.caption.value_or(QString())](MessageItem& done) {
        done.mediaUrl = url;
        done.localPath = filePath;
        done.mediaGroupId = groupId;
        done.mediaSize = size;
        done.content = caption;
    };
    co_return prepared;
}

QCoro::Task<void> MessageListNotifier::sendImageFromBytes(QByteArray bytes, bool burnAfterRead) {
    co_await sendImageFromBytes(std::move(bytes), burnAfterRead, ImageBytesOptions());
}

QCoro::Task<void> MessageListNotifier::sendImageFromBytes(QByteArray bytes, bool burnAfterRead,
                                                          ImageBytesOptions options) {
    if (!m_mounted)
        co_return;
    // An empty ext means png. A leading dot or capitals in the option do no harm, as pathExtension
    // strips and lowers them.
    const QString extension = pathExtension(options.ext.isEmpty() ? u"png"_s : options.ext);
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.content = options.caption.value_or(QString());
    // The bytes are embedded in the row so it can be shown without a file. Base64 makes them a
    // third larger: 3000 bytes become 4000 characters.
    row.mediaUrl = u"data:image/"_s + extension + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
    row.mediaGroupId = options.mediaGroupId;
    row.burnAfterSeconds = options.burnAfterSeconds;
    const QString localId = row.id;
    // Not stored yet: a picture held only in a data address is written once its status changes.
    showOptimisticRow(row, false);
    if (options.anonymous)
        rememberAnonymousSend(localId);
    // The bytes may be moved away only now, after the row has made its own encoded copy.
    co_await sendPreparedMedia(
        localId, u"[Image] Paste send error: "_s,
        prepareImageBytes(std::move(bytes), extension, burnAfterRead, std::move(options)));
}

// Uploads the bytes as they are, without the compression step that files go through, so the size
// is simply their count. The form is built before the only await, the upload.
MessageListNotifier::Preparation MessageListNotifier::prepareImageBytes(QByteArray bytes, QString extension,
                                                                        bool burnAfterRead,
                                                                        ImageBytesOptions options) {
    const QPointer<MessageListNotifier> self = guard();
    api::ApiClient& client = m_apiClient;
    const QString mime = u"image/"_s + extension;
    const qint64 size = bytes.size();
    api::MultipartForm form =
        api::MultipartForm::fromBytes(bytes, u"paste_"_s + nowMs() + u'.' + extension, mime);
    const std::optional<QString> remote = co_await uploadForMessage(client, u"/upload/image"_s, std::move(form),
                                                                    u"[Image] "_s, u"Paste upload failed: "_s);
    if (!self || !remote)
        co_return std::nullopt;
    const QString url = api::ApiConfig::normalizeMediaUrlForMessage(remote);
    // A paste may reuse an address the caches already hold an older picture under.
    const QString absolute = api::ApiConfig::getMediaUrl(url);
    // m_mediaCache is a member, so this has to stay after the test of self. The two caches use
    // different keys, the absolute address for files and a key made from the normalized one for
    // pixmaps, so each is cleared separately.
    m_mediaCache.removeFile(absolute);
    QPixmapCache::remove(ChatMediaCacheManager::imageCacheKey(ChatMediaCacheManager::normalizeUrl(url)));

    MediaInfo media;
    media.url = url;
    media.size = size;
    media.mimeType = mime;
    media.mediaGroupId = options.mediaGroupId;
    PreparedSend prepared;
    prepared.content.text = nonEmpty(options.caption);
    prepared.content.media = media;
    prepared.wireType = MessageWireType::image;
    prepared.burnAfterRead = burnAfterRead;
    prepared.burnAfterSeconds = options.burnAfterSeconds;
    prepared.anonymous = options.anonymous;
    // Replaces the embedded data address in the row with the server's one, so the large text is
    // gone by the time the finished row is stored. No localPath is set, since there is no file.
    prepared.complete = [url, groupId = options.mediaGroupId, size,
                         caption = options.caption.value_or(QString())](MessageItem& done) {
        done.mediaUrl = url;
        done.mediaGroupId = groupId;
        done.mediaSize = size;
        done.content = caption;
    };
    co_return prepared;
}

QCoro::Task<void> MessageListNotifier::sendImageByUrl(QString url, bool anonymous, bool burnAfterRead) {
    if (!m_mounted)
        co_return;
    // Normalized once, before the row is made, so the row, the message and the completion all
    // carry the same address.
    const QString normalized = api::ApiConfig::normalizeMediaUrlForMessage(url);
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.mediaUrl = normalized;
    const QString localId = row.id;
    showOptimisticRow(row, true);
    if (anonymous)
        rememberAnonymousSend(localId);
    co_await sendPreparedMedia(localId, u"[Image] Send by url error: "_s,
                               prepareImageByUrl(normalized, anonymous, burnAfterRead));
}

// Nothing is uploaded or awaited here; it is a coroutine only so that it can go through
// sendPreparedMedia like the other kinds.
MessageListNotifier::Preparation MessageListNotifier::prepareImageByUrl(QString normalizedUrl, bool anonymous,
                                                                        bool burnAfterRead) {
    const QString extension = _extensionFromUrl(normalizedUrl);
    MediaInfo media;
    media.url = normalizedUrl;
    // The real size is unknown without fetching the picture; the service wants a positive one.
    media.size = 1;
    // A path without an extension is taken as png, one ending in .webp gives image/webp, and an
    // extension missing from the table gives the general binary type.
    media.mimeType = extension.isEmpty() ? u"image/png"_s : _getMimeType(extension);
    PreparedSend prepared;
    prepared.content.media = media;
    prepared.wireType = MessageWireType::image;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = anonymous;
    prepared.complete = [normalizedUrl](MessageItem& done) {
        done.mediaUrl = normalizedUrl;
        done.content = QString();
    };
    co_return prepared;
}

QCoro::Task<void> MessageListNotifier::sendStickerByUrl(bool burnAfterRead, QString emoji, QString packId,
                                                        QString stickerId, QString stickerUrl) {
    if (!m_mounted)
        co_return;
    // The row shows the resolved display path, while the message below carries stickerUrl as it
    // was passed in, so a path resolved for this device is not sent out.
    const QString displayPath = EmojiStoreService::resolveStickerDisplayPath(stickerUrl);
    MessageItem row = optimisticMediaRow(MessageItemType::sticker, burnAfterRead);
    row.content = emoji;
    row.mediaUrl = displayPath;
    const QString localId = row.id;
    showOptimisticRow(row, true);
    // The row already holds its own copy of the emoji, so the strings can be moved; displayPath is
    // passed along for the completion callback.
    co_await sendPreparedMedia(localId, u"[Sticker] Send by url error: "_s,
                               prepareSticker(burnAfterRead, std::move(emoji), std::move(packId),
                                              std::move(stickerId), std::move(stickerUrl), displayPath));
}

// Builds the send from the sticker's ids and address alone, with no upload and no await, so the
// only request is the message itself.
MessageListNotifier::Preparation MessageListNotifier::prepareSticker(bool burnAfterRead, QString emoji,
                                                                     QString packId, QString stickerId,
                                                                     QString stickerUrl,
                                                                     QString displayPath) {
    StickerInfo sticker;
    sticker.packId = packId;
    sticker.stickerId = stickerId;
    sticker.url = stickerUrl;
    // An empty emoji is left unset in the message, while the row and the completion callback keep
    // it as plain text.
    sticker.emoji = nonEmpty(emoji);
    PreparedSend prepared;
    prepared.content.sticker = sticker;
    prepared.wireType = MessageWireType::sticker;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = false;  // a sticker always goes out under the user's name
    // Sets the display path and emoji again on the finished row, so the sticker looks the same
    // after it takes the server's id.
    prepared.complete = [displayPath, emoji](MessageItem& done) {
        done.mediaUrl = displayPath;
        done.content = emoji;
    };
    co_return prepared;
}

}  // namespace zuvaro::app
