// Media sending, the shared part and the pictures: images from a file, from bytes and by
// address, and stickers. Every send shows its row at once, uploads, sends, and then re-keys
// the row to the server's message or marks it failed; failed media wait for a resend.
#include "app/features/chat/providers/message_media_sender.h"

#include "app/features/chat/providers/message_list_text_sender.h"
#include "app/features/chat/providers/message_media_send_common.h"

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

// Writes the text as given; sendPreparedMedia redacts an exception's text before passing it here.
void log(const QString& tag, const QString& line) {
    debugPrint(QString(tag + line));
}

QString nowMs() {
    return QString::number(Clock::current().now().millisecondsSinceEpoch());
}

// An empty "url" string still counts as an address, so callers get an empty text rather than none
// in that case.
std::optional<QString> uploadedUrl(const api::ApiResponse<QJsonValue>& reply) {
    // The order matters: the data is tested for presence before it is dereferenced, and toObject()
    // on anything but an object would give an empty one.
    if (reply.code() != 0 || !reply.data() || !reply.data()->isObject())
        return std::nullopt;
    const QJsonValue url = reply.data()->toObject().value(u"url"_s);
    // A missing key reads as an undefined value, so it takes this exit just like a number or a
    // null.
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

// Lets an empty caption or emoji travel as "no value" instead of as an empty string.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The strings, the form and the callback are taken by value because the coroutine outlives the
// caller's expression while it waits. `client` is a reference and must stay alive until the upload
// ends. No sender member is used here, so callers check for themselves whether the sender still
// exists.
QCoro::Task<std::optional<QString>> uploadForMessage(api::ApiClient& client, QString endpoint,
                                                     api::MultipartForm form, QString tag, QString failure,
                                                     api::ProgressCallback progress) {
    const api::ApiResponse<QJsonValue> uploaded =
        co_await client.upload(std::move(endpoint), std::move(form), std::move(progress));
    std::optional<QString> remote = uploadedUrl(uploaded);
    // Only an answer without an address is logged here. An exception from the upload passes
    // through to sendPreparedMedia, which logs it and fails the row.
    if (!remote)
        log(tag, failure + uploaded.message());
    co_return remote;
}

}  // namespace media_send

using namespace media_send;

// ---- tables -----------------------------------------------------------------------------

QString MessageMediaSender::mimeType(const QString& extension) {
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
    // The lookup is exact: "jpg" finds image/jpeg, while "JPG" or ".jpg" would fall to the
    // default. pathExtension and extensionFromUrl return the form the keys need.
    return types.value(extension, u"application/octet-stream"_s);
}

QString MessageMediaSender::extensionFromUrl(const QString& url) {
    const QUrl parsed(url);
    // Taking the path of a parsed address drops its query and fragment: "/a/b.PNG?w=200" becomes
    // "/a/b.PNG" and ends as "png". Text that does not parse is split as it stands.
    const QString path = parsed.isValid() ? parsed.path() : url;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QString();
    const QString& last = segments.constLast();
    const qsizetype dot = last.lastIndexOf(u'.');
    // Both "photo" and "photo." have no extension. Unlike pathExtension, a name without a dot
    // gives an empty result here.
    if (dot < 0 || dot == last.size() - 1)
        return QString();
    return last.mid(dot + 1).toLower();
}

QString MessageMediaSender::uploadFileName(const QString& name) {
    // Either kind of slash may separate folders, so the later one wins: "dir/sub\a.png" gives
    // "a.png". With no slash both searches return -1, and cut + 1 = 0 keeps the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString base = name.mid(cut + 1);
    for (QChar& c : base) {
        // A quote would end the quoted file name in the multipart header early, and a line break
        // would end the header line itself.
        if (c == u'"' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return base;
}

QString MessageMediaSender::pathExtension(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString base = path.mid(cut + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    // Falling back to the whole base name lets a bare extension pass through: "png" stays "png",
    // which sendImageFromBytes relies on. "photo." gives an empty text.
    const QString extension = (dot < 0 ? base : base.mid(dot + 1)).toLower();
    QString kept;
    for (const QChar c : extension) {
        // Only ASCII letters and digits survive, because callers paste the result into upload
        // names, content types and data addresses. For example, "a.JP-G" gives "jpg".
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            kept += c;
    }
    return kept;
}

// ---- the shared skeleton -------------------------------------------------------------------

MessageMediaSender::MessageMediaSender(QString chatId, QString accountId, const MessageTextSender& texts,
                                       ChatService& chatService, api::ApiClient& apiClient,
                                       ChatMediaCache& mediaCache, QObject* parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_accountId(std::move(accountId))
    , m_texts(texts)
    , m_chatService(chatService)
    , m_apiClient(apiClient)
    , m_mediaCache(mediaCache) {}

MessageMediaSender::~MessageMediaSender() = default;

void MessageMediaSender::dispose() {
    m_disposed = true;
}

// The row's id comes from the text sender. Callers keep it as the local id that ties the row to
// its later signals and to the server call.
MessageItem MessageMediaSender::optimisticMediaRow(MessageItemType type, bool burnAfterRead) const {
    MessageItem row = m_texts.optimisticRow(QString(), burnAfterRead, std::nullopt);
    row.type = type;
    return row;
}

// ---- the shared tail ------------------------------------------------------------------------

QCoro::Task<void> MessageMediaSender::sendPreparedMedia(QString localId, QString errorLine,
                                                        Preparation preparation) {
    // The sender may be deleted during a wait, which turns this pointer null. The service
    // reference and the chat id are taken now so that no member is read after a wait; the service
    // itself must outlive the send.
    const QPointer<MessageMediaSender> self(this);
    ChatService& chatService = m_chatService;
    const QString chat = m_chatId;
    try {
        // The preparation began running when the caller created it. Anything it threw is held in
        // the task and rethrown at this await, inside the try, so upload and compression errors
        // end in the same catch as send errors.
        const std::optional<PreparedSend> prepared = co_await std::move(preparation);
        if (!self)
            co_return;
        if (!prepared) {
            Q_EMIT self->sendFailed(localId);
            co_return;
        }
        ChatService::SendOptions send;
        // The message carries the row's own id, so the list can match the outcome to the row that
        // is already showing.
        send.msgId = localId;
        send.mentions = prepared->mentions;
        send.burnAfterRead = prepared->burnAfterRead;
        send.burnAfterSeconds = prepared->burnAfterSeconds;
        send.anonymous = prepared->anonymous;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, prepared->content, prepared->wireType, send);
        if (!self)
            co_return;
        // Code 0 alone is not enough: the row needs the server's id and seq, so an answer without
        // a message fails the row.
        if (reply.code() == 0 && reply.data()) {
            // An empty std::function throws when called, so a preparation without a completion is
            // given one that does nothing.
            const RowCompletion keep = [](MessageItem&) {};
            Q_EMIT self->mediaDelivered(localId, reply.data()->msgId, reply.data()->seq,
                                        prepared->complete ? prepared->complete : keep);
            co_return;
        }
        Q_EMIT self->sendFailed(localId);
        co_return;
    } catch (...) {
        // The line is written even if the sender is gone, since it uses no member. The error text
        // is redacted because it may quote request details.
        if (!errorLine.isEmpty())
            log(errorLine, redactSecrets(exceptionText(std::current_exception())));
    }
    // Reached only after an exception: each path through the try block returns by itself.
    if (self)
        Q_EMIT self->sendFailed(localId);
}

// ---- images ---------------------------------------------------------------------------------

QCoro::Task<void> MessageMediaSender::sendImageMessage(QString filePath, bool burnAfterRead,
                                                       ImageSendOptions options) {
    // The flag is tested only on entry. Later steps watch whether the object still exists, so a
    // send already running is not stopped by dispose().
    if (m_disposed)
        co_return;
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.content = options.caption.value_or(QString());
    // Until the upload is done the row displays the local file; the completion later swaps in the
    // server's address and keeps the local path.
    row.mediaUrl = filePath;
    row.localPath = filePath;
    row.mediaGroupId = options.mediaGroupId;
    row.mediaWidth = options.width;
    row.mediaHeight = options.height;
    row.burnAfterSeconds = options.burnAfterSeconds;
    const QString localId = row.id;
    // The row is announced before the preparation is created. That order guarantees that the list
    // knows the id before a failure can be signalled for it.
    Q_EMIT rowShown(row, true);
    if (options.anonymous)
        Q_EMIT anonymousSendStarted(localId);
    // The path and the options can be moved away because the row already holds its copies and
    // `anonymous` has been read above.
    co_await sendPreparedMedia(localId, u"[Image] Send error: "_s,
                               prepareImageFile(std::move(filePath), burnAfterRead, std::move(options)));
}

MessageMediaSender::Preparation MessageMediaSender::prepareImageFile(QString filePath, bool burnAfterRead,
                                                                     ImageSendOptions options) {
    const QPointer<MessageMediaSender> self(this);
    // Taken before the first wait, since `this` may no longer be valid once compression returns.
    api::ApiClient& client = m_apiClient;
    // Size, extension and content type below are read from the path compression returns, so they
    // describe what is uploaded. The row keeps the original `filePath`.
    const QString uploadPath = co_await ImageCompressUtil::compressImage(filePath);
    if (!self)
        co_return std::nullopt;
    const QFileInfo info(uploadPath);
    // A missing file or a folder ends the preparation with none, which fails the row before
    // anything is uploaded.
    if (!info.isFile())
        co_return std::nullopt;
    const qint64 size = info.size();
    const QString extension = pathExtension(uploadPath);
    const QString mime = mimeType(extension);
    // For "a.JPG" at clock time 1000 the upload is named "image_1000.jpg" with the type
    // image/jpeg.
    api::MultipartForm form =
        api::MultipartForm::fromFile(uploadPath, u"image_"_s + nowMs() + u'.' + extension, mime);
    const std::optional<QString> remote = co_await uploadForMessage(
        client, u"/upload/image"_s, std::move(form), u"[Image] "_s, u"Upload failed: "_s);
    if (!self || !remote)
        co_return std::nullopt;
    // The same normalized address goes on the wire and into the row, so both refer to the picture
    // in one form.
    const QString url = api::ApiConfig::normalizeMediaUrlForMessage(remote);

    MediaInfo media;
    media.url = url;
    // Width and height are passed on as the caller gave them; nothing here measures the picture.
    media.width = options.width;
    media.height = options.height;
    media.size = size;
    media.mimeType = mime;
    media.mediaGroupId = options.mediaGroupId;
    PreparedSend prepared;
    // An empty caption is sent as no text at all, while the row's own content becomes an empty
    // string.
    prepared.content.text = nonEmpty(options.caption);
    prepared.content.media = media;
    prepared.wireType = MessageWireType::image;
    prepared.mentions = options.mentions;
    prepared.burnAfterRead = burnAfterRead;
    prepared.burnAfterSeconds = options.burnAfterSeconds;
    prepared.anonymous = options.anonymous;
    // Everything is captured by value and `this` is left out, so the completion holds nothing that
    // dies with this coroutine or the sender.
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

QCoro::Task<void> MessageMediaSender::sendImageFromBytes(QByteArray bytes, bool burnAfterRead,
                                                         ImageBytesOptions options) {
    if (m_disposed)
        co_return;
    // An empty `ext` becomes "png", and "PNG" or ".PNG" is brought to the same form. The cleaned
    // text is then used for the data address, the upload name and the content type.
    const QString extension = pathExtension(options.ext.isEmpty() ? u"png"_s : options.ext);
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.content = options.caption.value_or(QString());
    // Base64 turns 3 bytes into 4 characters, and a QString uses two bytes for each, so a 3 MB
    // picture takes about 8 MB in the row until delivery replaces it with the server's address.
    row.mediaUrl = u"data:image/"_s + extension + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
    row.mediaGroupId = options.mediaGroupId;
    row.burnAfterSeconds = options.burnAfterSeconds;
    const QString localId = row.id;
    // Not stored yet: a picture held only in a data address is written once its status changes.
    Q_EMIT rowShown(row, false);
    if (options.anonymous)
        Q_EMIT anonymousSendStarted(localId);
    co_await sendPreparedMedia(
        localId, u"[Image] Paste send error: "_s,
        prepareImageBytes(std::move(bytes), extension, burnAfterRead, std::move(options)));
}

MessageMediaSender::Preparation MessageMediaSender::prepareImageBytes(QByteArray bytes, QString extension,
                                                                      bool burnAfterRead,
                                                                      ImageBytesOptions options) {
    const QPointer<MessageMediaSender> self(this);
    api::ApiClient& client = m_apiClient;
    // Built the same way as the type in the row's data address, so the two agree: "webp" gives
    // "image/webp" in both.
    const QString mime = u"image/"_s + extension;
    const qint64 size = bytes.size();
    api::MultipartForm form =
        api::MultipartForm::fromBytes(bytes, u"paste_"_s + nowMs() + u'.' + extension, mime);
    const std::optional<QString> remote = co_await uploadForMessage(
        client, u"/upload/image"_s, std::move(form), u"[Image] "_s, u"Paste upload failed: "_s);
    // This check must come before the cache work below, which uses a member of the sender.
    if (!self || !remote)
        co_return std::nullopt;
    const QString url = api::ApiConfig::normalizeMediaUrlForMessage(remote);
    // A paste may reuse an address the caches already hold an older picture under.
    const QString absolute = api::ApiConfig::getMediaUrl(url);
    // The two caches use different keys, the absolute address for files and a key from the
    // normalized address for pixmaps, so each is cleared separately. It happens before the
    // completion gives the row this address; otherwise the row could draw the older picture.
    m_mediaCache.removeFile(absolute);
    QPixmapCache::remove(ChatMediaCacheManager::imageCacheKey(ChatMediaCacheManager::normalizeUrl(url)));

    MediaInfo media;
    media.url = url;
    media.size = size;
    media.mimeType = mime;
    media.mediaGroupId = options.mediaGroupId;
    // `mentions` stays unset because pictures from bytes have no such option, so none are sent.
    PreparedSend prepared;
    prepared.content.text = nonEmpty(options.caption);
    prepared.content.media = media;
    prepared.wireType = MessageWireType::image;
    prepared.burnAfterRead = burnAfterRead;
    prepared.burnAfterSeconds = options.burnAfterSeconds;
    prepared.anonymous = options.anonymous;
    // No local path is set, since the picture never came from a file.
    prepared.complete = [url, groupId = options.mediaGroupId, size,
                         caption = options.caption.value_or(QString())](MessageItem& done) {
        done.mediaUrl = url;
        done.mediaGroupId = groupId;
        done.mediaSize = size;
        done.content = caption;
    };
    co_return prepared;
}

QCoro::Task<void> MessageMediaSender::sendImageByUrl(QString url, bool anonymous, bool burnAfterRead) {
    if (m_disposed)
        co_return;
    // Normalized once, up front, so the row, the message and the completion share one address and
    // the picture shown does not change on delivery.
    const QString normalized = api::ApiConfig::normalizeMediaUrlForMessage(url);
    MessageItem row = optimisticMediaRow(MessageItemType::image, burnAfterRead);
    row.mediaUrl = normalized;
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    if (anonymous)
        Q_EMIT anonymousSendStarted(localId);
    co_await sendPreparedMedia(localId, u"[Image] Send by url error: "_s,
                               prepareImageByUrl(normalized, anonymous, burnAfterRead));
}

// Nothing is awaited here, so the result is ready as soon as the call returns. It is still a
// coroutine so that sendPreparedMedia can treat it like the uploading preparations.
MessageMediaSender::Preparation MessageMediaSender::prepareImageByUrl(QString normalizedUrl, bool anonymous,
                                                                      bool burnAfterRead) {
    const QString extension = extensionFromUrl(normalizedUrl);
    MediaInfo media;
    media.url = normalizedUrl;
    // The real size is unknown without fetching the picture; the service wants a positive one.
    media.size = 1;
    // An address without an extension is declared as PNG: "/m/42" gives image/png, while
    // "/m/a.webp" is looked up and gives image/webp.
    media.mimeType = extension.isEmpty() ? u"image/png"_s : mimeType(extension);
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

QCoro::Task<void> MessageMediaSender::sendStickerByUrl(bool burnAfterRead, QString emoji, QString packId,
                                                       QString stickerId, QString stickerUrl) {
    if (m_disposed)
        co_return;
    // The resolved path is for display in the row only; the message itself carries `stickerUrl` as
    // it was passed in.
    const QString displayPath = EmojiStoreService::resolveStickerDisplayPath(stickerUrl);
    MessageItem row = optimisticMediaRow(MessageItemType::sticker, burnAfterRead);
    // The emoji serves as the row's text, and it is copied here before being moved into the
    // preparation below.
    row.content = emoji;
    row.mediaUrl = displayPath;
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    co_await sendPreparedMedia(localId, u"[Sticker] Send by url error: "_s,
                               prepareSticker(burnAfterRead, std::move(emoji), std::move(packId),
                                              std::move(stickerId), std::move(stickerUrl), displayPath));
}

MessageMediaSender::Preparation MessageMediaSender::prepareSticker(bool burnAfterRead, QString emoji,
                                                                   QString packId, QString stickerId,
                                                                   QString stickerUrl, QString displayPath) {
    StickerInfo sticker;
    sticker.packId = packId;
    sticker.stickerId = stickerId;
    sticker.url = stickerUrl;
    // A sticker without an emoji sends none, though the completion still writes the empty text
    // into the row.
    sticker.emoji = nonEmpty(emoji);
    PreparedSend prepared;
    prepared.content.sticker = sticker;
    prepared.wireType = MessageWireType::sticker;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = false;  // a sticker always goes out under the user's name
    // Puts back the display path the row already shows, so delivery does not switch the sticker to
    // the address that was sent.
    prepared.complete = [displayPath, emoji](MessageItem& done) {
        done.mediaUrl = displayPath;
        done.content = emoji;
    };
    co_return prepared;
}

}  // namespace zuvaro::app

#include "moc_message_media_sender.cpp"
