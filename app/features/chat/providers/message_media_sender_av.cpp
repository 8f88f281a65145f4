// Media sending, the rest of the family: videos (from a file with a still, from bytes), files
// and voice notes with their retried upload.
#include "app/features/chat/providers/message_media_sender.h"

#include "app/features/chat/providers/message_list_text_sender.h"
#include "app/features/chat/providers/message_media_send_common.h"
#include "framework/json.h"

#include "app/core/models/message.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/utils/video_thumbnailer.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QFileInfo>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

using namespace media_send;

namespace {

// Sends videos, files and voice notes in two stages. Each send method shows an optimistic row at
// once, then hands sendPreparedMedia a preparation coroutine together with the row's local id. The
// preparation uploads the bytes and gives back a PreparedSend: the message content, the wire flags
// and a completion step that writes the final values into the row. An empty result means there is
// nothing to send. Uploads can outlast the sender, so the preparations hold a QPointer to it and
// test that again after each upload before going on.
constexpr int kVoiceAttempts = 2;
// Waited only between attempts, so with two attempts it is spent at most once.
constexpr auto kVoiceRetryPause = 450ms;

// Decides which replies earn another attempt: -1, the code this file also uses for its own
// failures, and anything from 500 up. So 503 is retried, while 0 and 404 are final, because
// sending the same bytes again would not change the answer.
bool retryableVoiceCode(qint64 code) {
    return code == -1 || code >= 500;
}

}  // namespace

// The callback may be called after the sender is gone, so it holds a guarded pointer and its own
// copy of the id; late progress is then dropped. The local id tells the receiver which row the
// numbers belong to.
api::ProgressCallback MessageMediaSender::uploadProgressOf(const QString& localId) {
    const QPointer<MessageMediaSender> self(this);
    return [self, localId](qint64 sent, qint64 total) {
        if (self)
            Q_EMIT self->uploadProgressed(localId, sent, total);
    };
}

// ---- videos ----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> MessageMediaSender::uploadVideoThumbnail(QString thumbnailPath) {
    // The still is an extra, so no failure leaves this coroutine: a reply without a URL and an
    // exception both end as nullopt, and the caller sends the video without a thumbnail.
    api::ApiClient& client = m_apiClient;
    try {
        api::MultipartForm form =
            api::MultipartForm::fromFile(thumbnailPath, u"thumb_"_s + nowMs() + u".jpg"_s, u"image/jpeg"_s);
        const api::ApiResponse<QJsonValue> uploaded =
            co_await client.upload(u"/upload/image"_s, std::move(form));
        const std::optional<QString> remote = uploadedUrl(uploaded);
        if (!remote)
            co_return std::nullopt;
        const std::optional<QString> url = api::ApiConfig::getMediaUrl(remote);
        co_return url;
    } catch (...) {
        // The exception text goes through redactSecrets before it is logged, as it can carry
        // request details.
        log(u"[Message] "_s,
            u"Failed to upload video thumbnail: "_s + redactSecrets(exceptionText(std::current_exception())));
    }
    co_return std::nullopt;
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
// The row points at the local file, so it has something to show before the upload has given a
// remote URL.
QCoro::Task<void> MessageMediaSender::sendVideoMessage(QString filePath, bool anonymous, bool burnAfterRead) {
    if (m_disposed)
        co_return;
    MessageItem row = optimisticMediaRow(MessageItemType::video, burnAfterRead);
    row.mediaUrl = filePath;
    row.localPath = filePath;
    // Later signals, such as thumbnailReady and uploadProgressed, name the row by this id, so it
    // is copied out before the row is shown.
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    if (anonymous)
        Q_EMIT anonymousSendStarted(localId);
    // No line of its own when something throws.
    co_await sendPreparedMedia(localId, QString(),
                               prepareVideoFile(localId, std::move(filePath), anonymous, burnAfterRead));
}

MessageMediaSender::Preparation MessageMediaSender::prepareVideoFile(QString localId, QString filePath,
                                                                     bool anonymous, bool burnAfterRead) {
    const QPointer<MessageMediaSender> self(this);
    api::ApiClient& client = m_apiClient;
    const QFileInfo info(filePath);
    // A missing path or a directory ends the preparation before any still is made or any request
    // is sent.
    if (!info.isFile())
        co_return std::nullopt;
    // A still for the row and the message; without one the video still goes out.
    const std::optional<QString> thumbnail = co_await VideoThumbnailer::frameAt(filePath);
    // Making the still suspends the coroutine, and the sender may have been destroyed meanwhile.
    // Nothing may be emitted through it before this test.
    if (!self)
        co_return std::nullopt;
    if (thumbnail) {
        Q_EMIT self->thumbnailReady(localId, *thumbnail);
    } else {
        // Only the last path section is logged: for "/a/b/clip.mp4" the line ends in "clip.mp4",
        // which keeps the user's folders out of the log.
        log(u"[Message] "_s, u"Failed to generate video thumbnail: "_s + filePath.section(u'/', -1));
    }

    const qint64 size = info.size();
    const QString extension = pathExtension(filePath);
    const QString mime = mimeType(extension);
    // The upload gets a generated name made of the current time and the file's extension, so the
    // local file name is not sent as the name of this part.
    api::MultipartForm form =
        api::MultipartForm::fromFile(filePath, u"video_"_s + nowMs() + u'.' + extension, mime);
    const std::optional<QString> remote =
        co_await uploadForMessage(client, u"/upload/video"_s, std::move(form), u"[Video] "_s,
                                  u"Upload failed: "_s, self->uploadProgressOf(localId));
    if (!self || !remote)
        co_return std::nullopt;
    const QString url = api::ApiConfig::getMediaUrl(remote);

    std::optional<QString> thumbnailUrl;
    // The still goes up after the video, so a failed video upload costs no second request. The
    // file is looked up again because the long upload lies between its making and its use.
    if (thumbnail && QFileInfo::exists(*thumbnail)) {
        thumbnailUrl = co_await self->uploadVideoThumbnail(*thumbnail);
        if (!self)
            co_return std::nullopt;
    }

    MediaInfo media;
    media.url = url;
    media.thumbnail = thumbnailUrl;
    media.size = size;
    // The real type of the container: a .mov is "video/quicktime".
    media.mimeType = mime;
    PreparedSend prepared;
    prepared.content.media = media;
    prepared.wireType = MessageWireType::video;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = anonymous;
    // Captures copies only, so it stays valid after this coroutine and its locals are gone. The
    // thumbnail is replaced only when its upload gave a URL; otherwise the row keeps the one it
    // has.
    prepared.complete = [url, filePath, thumbnailUrl, size](MessageItem& done) {
        done.mediaUrl = url;
        done.localPath = filePath;
        if (thumbnailUrl)
            done.thumbnail = thumbnailUrl;
        done.mediaSize = size;
    };
    co_return prepared;
}

// Takes the video from memory, so the row starts with neither a media URL nor a local path, only
// the size. No still is made on this route either.
QCoro::Task<void> MessageMediaSender::sendVideoFromBytes(QByteArray bytes, QString fileName, bool anonymous,
                                                         bool burnAfterRead) {
    if (m_disposed)
        co_return;
    MessageItem row = optimisticMediaRow(MessageItemType::video, burnAfterRead);
    // Read before the bytes are moved into the preparation below; after the move the size could no
    // longer be relied on.
    row.mediaSize = bytes.size();
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    if (anonymous)
        Q_EMIT anonymousSendStarted(localId);
    co_await sendPreparedMedia(
        localId, u"[Video] Bytes send error: "_s,
        prepareVideoBytes(localId, std::move(bytes), std::move(fileName), anonymous, burnAfterRead));
}

MessageMediaSender::Preparation MessageMediaSender::prepareVideoBytes(QString localId, QByteArray bytes,
                                                                      QString fileName, bool anonymous,
                                                                      bool burnAfterRead) {
    const QPointer<MessageMediaSender> self(this);
    api::ApiClient& client = m_apiClient;
    const qint64 size = bytes.size();
    const QString base = uploadFileName(fileName);
    // Falls back to mp4 when the name gives no extension. A base name of "clip" has no dot and is
    // typed as mp4, and so is a name whose extension comes out empty.
    QString extension = base.contains(u'.') ? pathExtension(base) : u"mp4"_s;
    if (extension.isEmpty())
        extension = u"mp4"_s;
    const QString mime = mimeType(extension);
    // A usable name is kept as it is, even without an extension: "clip" is uploaded as "clip" with
    // the mp4 type. Only an empty base gets a generated name, such as "video_", the time and
    // ".mp4".
    const QString uploadName = base.isEmpty() ? u"video_"_s + nowMs() + u'.' + extension : base;
    api::MultipartForm form = api::MultipartForm::fromBytes(bytes, uploadName, mime);
    const std::optional<QString> remote =
        co_await uploadForMessage(client, u"/upload/video"_s, std::move(form), u"[Video] "_s,
                                  u"Bytes upload failed: "_s, self->uploadProgressOf(localId));
    if (!self || !remote)
        co_return std::nullopt;
    const QString url = api::ApiConfig::getMediaUrl(remote);

    MediaInfo media;
    media.url = url;
    media.size = size;
    media.mimeType = mime;
    PreparedSend prepared;
    prepared.content.media = media;
    prepared.wireType = MessageWireType::video;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = anonymous;
    prepared.complete = [url, size](MessageItem& done) {
        done.mediaUrl = url;
        done.mediaSize = size;
        // Marks the row's upload as finished, whatever the last progress report said.
        done.uploadProgress = 1.0;
    };
    co_return prepared;
}

// ---- files -------------------------------------------------------------------------------------

QCoro::Task<void> MessageMediaSender::sendFileMessage(QString filePath, QString fileName, bool anonymous,
                                                      bool burnAfterRead) {
    if (m_disposed)
        co_return;
    const QFileInfo info(filePath);
    MessageItem row = optimisticMediaRow(MessageItemType::file, burnAfterRead);
    row.mediaUrl = filePath;
    row.localPath = filePath;
    // A path that is not a regular file still gets its row, with size 0; prepareFile then finds
    // the same and returns nothing to send.
    row.mediaSize = info.isFile() ? info.size() : 0;
    row.fileName = fileName;
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    if (anonymous)
        Q_EMIT anonymousSendStarted(localId);
    co_await sendPreparedMedia(
        localId, u"[File] Send error: "_s,
        prepareFile(std::move(filePath), std::move(fileName), anonymous, burnAfterRead));
}

MessageMediaSender::Preparation MessageMediaSender::prepareFile(QString filePath, QString fileName,
                                                                bool anonymous, bool burnAfterRead) {
    const QPointer<MessageMediaSender> self(this);
    api::ApiClient& client = m_apiClient;
    const QFileInfo info(filePath);
    if (!info.isFile())
        co_return std::nullopt;
    const qint64 size = info.size();
    // The type comes from the display name and not from the path, so a file stored under a
    // temporary name is still typed by the name the user sees.
    const QString mime = mimeType(pathExtension(fileName));
    api::MultipartForm form = api::MultipartForm::fromFile(filePath, uploadFileName(fileName), mime);
    // No progress callback is passed here, unlike for videos, so a file row gets no
    // uploadProgressed signals from this upload.
    const std::optional<QString> remote = co_await uploadForMessage(
        client, u"/upload/file"_s, std::move(form), u"[File] "_s, u"Upload failed: "_s);
    if (!self || !remote)
        co_return std::nullopt;
    const QString url = api::ApiConfig::getMediaUrl(remote);

    FileInfo file;
    file.url = url;
    // The recipient gets the name as the caller gave it; uploadFileName shapes only the name used
    // in the upload form.
    file.name = fileName;
    file.size = size;
    file.mimeType = mime;
    PreparedSend prepared;
    prepared.content.file = file;
    prepared.wireType = MessageWireType::file;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = anonymous;
    prepared.complete = [url, filePath](MessageItem& done) {
        done.mediaUrl = url;
        done.localPath = filePath;
    };
    co_return prepared;
}

// ---- voice notes ---------------------------------------------------------------------------------

QCoro::Task<api::ApiResponse<QJsonValue>> MessageMediaSender::_uploadVoiceWithRetry(QString filePath,
                                                                                    qint64 durationMs) {
    api::ApiClient& client = m_apiClient;
    // Holds the latest retryable reply, while lastError holds the latest exception text. Both
    // outlive a single attempt, because the result is chosen after the loop.
    std::optional<api::ApiResponse<QJsonValue>> last;
    QString lastError;
    for (int attempt = 1; attempt <= kVoiceAttempts; ++attempt) {
        try {
            // Built anew for each attempt, because the upload call takes the form by move and
            // leaves nothing to send a second time.
            api::MultipartForm form =
                api::MultipartForm::fromFile(filePath, u"voice_"_s + nowMs() + u".m4a"_s, u"audio/mp4"_s);
            // The duration travels as a text part of the multipart form: 3200 ms becomes the
            // characters "3200".
            api::MultipartFile duration;
            duration.fieldName = u"duration"_s;
            duration.contentType = u"text/plain; charset=utf-8"_s;
            duration.bytes = QByteArray::number(durationMs);
            form.files.append(duration);
            // The two attempts here are the only ones: the client repeats nothing on its own.
            const api::ApiClient::RequestOptions once{.repeatAfterTimeout = false,
                                                      .repeatOnPassingFailure = false};
            const api::ProgressCallback noProgress;
            api::ApiResponse<QJsonValue> reply =
                co_await client.upload(u"/upload/voice"_s, std::move(form), noProgress, once);
            // Success and final errors both leave here, so a returned reply is not proof of an
            // upload; prepareVoice looks for the URL itself.
            if (!retryableVoiceCode(reply.code())) {
                co_return reply;
            }
            last = std::move(reply);
        } catch (...) {
            lastError = redactSecrets(exceptionText(std::current_exception()));
        }
        // The first test skips the pause after the last attempt. When the delay reports false, the
        // upload ends with code -1 and no second attempt is made.
        if (attempt < kVoiceAttempts && !co_await delay(kVoiceRetryPause, this))
            co_return api::ApiResponse<QJsonValue>::failure(-1, u"Voice upload cancelled"_s);
    }
    // A reply from the service wins over an exception, whichever came last. If the first attempt
    // gets 503 and the second throws, the 503 reply is returned and the exception text is dropped.
    if (last) {
        api::ApiResponse<QJsonValue> reply = *last;
        co_return reply;
    }
    // Reached only when every attempt threw. The general text stands in when the exception gave no
    // message.
    co_return api::ApiResponse<QJsonValue>::failure(
        -1, lastError.isEmpty() ? u"Voice upload failed"_s : lastError);
}

QCoro::Task<void> MessageMediaSender::sendVoiceMessage(QString filePath, qint64 durationMs, bool anonymous,
                                                       bool burnAfterRead) {
    if (m_disposed)
        co_return;
    MessageItem row = optimisticMediaRow(MessageItemType::voice, burnAfterRead);
    row.mediaUrl = filePath;
    row.localPath = filePath;
    row.mediaDuration = durationMs;
    const QString localId = row.id;
    Q_EMIT rowShown(row, true);
    if (anonymous)
        Q_EMIT anonymousSendStarted(localId);
    co_await sendPreparedMedia(localId, u"[Voice] Send error: "_s,
                               prepareVoice(std::move(filePath), durationMs, anonymous, burnAfterRead));
}

MessageMediaSender::Preparation MessageMediaSender::prepareVoice(QString filePath, qint64 durationMs,
                                                                 bool anonymous, bool burnAfterRead) {
    const QPointer<MessageMediaSender> self(this);
    const QFileInfo info(filePath);
    // An empty recording is refused here as well as a missing one, so a zero-byte voice note is
    // never uploaded.
    if (!info.isFile() || info.size() < 1)
        co_return std::nullopt;
    const api::ApiResponse<QJsonValue> uploaded = co_await _uploadVoiceWithRetry(filePath, durationMs);
    if (!self)
        co_return std::nullopt;
    const std::optional<QString> remote = uploadedUrl(uploaded);
    if (!remote) {
        log(u"[Voice] "_s, u"Upload failed: "_s + uploaded.message());
        co_return std::nullopt;
    }
    // Kept as the service gave it.
    const QString url = *remote;
    // The size is the one the service reports, not that of the local file. A missing or
    // non-numeric value, or one that truncatedInteger cannot convert, becomes 0.
    const QJsonValue sizeValue = uploaded.data()->toObject().value(u"size"_s);
    const qint64 size = sizeValue.isDouble() ? json::truncatedInteger(sizeValue.toDouble()).value_or(0) : 0;

    VoiceInfo voice;
    voice.url = url;
    voice.duration = durationMs;
    voice.size = size;
    PreparedSend prepared;
    prepared.content.voice = voice;
    prepared.wireType = MessageWireType::voice;
    prepared.burnAfterRead = burnAfterRead;
    prepared.anonymous = anonymous;
    // The row takes over the remote URL but keeps the path of the local recording beside it.
    prepared.complete = [url, filePath, size](MessageItem& done) {
        done.mediaUrl = url;
        done.localPath = filePath;
        done.mediaSize = size;
    };
    co_return prepared;
}

}  // namespace zuvaro::app
