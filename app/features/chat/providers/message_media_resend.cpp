// Sending a failed row again, by its type, and the location send: a location is shown at once
// as sending like every send; a refused one leaves the list and the database.
#include "app/features/chat/providers/message_media_sender.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/message_list_text_sender.h"
#include "app/features/chat/providers/message_media_send_common.h"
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
    // Server paths must be ruled out first: "/uploads/a.jpg" is also an absolute path on Unix and
    // would pass the last test as a local file.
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

QString locationLabel() {
    // The Chinese word is written the same in simplified and traditional script, so two cases are
    // enough.
    return AppLocalizations::currentLanguage() == AppLanguage::en ? u"Location"_s : u"位置"_s;
}

QString locationNetworkText() {
    // For a send without a usable answer. A refusal by the service takes locationRefusalText
    // instead, which starts from the server's own message.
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

QCoro::Task<void> MessageMediaSender::resend(MessageItem row, bool anonymous) {
    const QPointer<MessageMediaSender> self(this);
    const QString id = row.id;
    // The lambda holds the guard and a copy of the id rather than this, so it may also be called
    // after a wait in which the sender was deleted.
    const auto fail = [self, id] {
        if (self)
            Q_EMIT self->sendFailed(id);
    };

    // There are two ways to send again. Content that needs no new upload goes through resendDirect
    // under the row's own id, and the row stays. A data image, a local file or a location goes
    // through the normal send for its type instead, and the old row is withdrawn. A row that lacks
    // what its type needs is reported as failed again.
    switch (row.type) {
        case MessageItemType::text: {
            MessageContent content;
            content.text = row.content;
            co_await resendDirect(row, content, MessageWireType::text, anonymous);
            co_return;
        }
        case MessageItemType::image: {
            if (!row.mediaUrl) {
                fail();
                co_return;
            }
            const QString url = *row.mediaUrl;
            if (url.startsWith(u"data:image/"_s)) {
                // The encoded picture starts after the first comma: in
                // "data:image/png;base64,iVBO" the comma is at index 21 and the data begins at 22.
                // Without a comma there is nothing to decode.
                const qsizetype comma = url.indexOf(u',');
                if (comma < 0) {
                    fail();
                    co_return;
                }
                // Decoding stops at the first invalid character instead of skipping it, so a
                // damaged picture is reported as failed rather than sent broken.
                const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                    url.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    fail();
                    co_return;
                }
                // The old row goes only now, when the picture is decoded and held in memory; the
                // failures above leave it in the list. Nothing has been awaited yet, so no guard
                // is needed for this signal.
                Q_EMIT rowWithdrawn(id);
                ImageBytesOptions options;
                options.anonymous = anonymous;
                options.burnAfterSeconds = row.burnAfterSeconds;
                options.caption = media_send::nonEmpty(row.content);
                options.mediaGroupId = row.mediaGroupId;
                co_await sendImageFromBytes(*decoded, row.burnAfterRead, options);
                co_return;
            }
            // The upload had not succeeded, so the row still names the file on this machine and
            // the picture is uploaded again from there.
            if (const std::optional<QString> path = localFilePath(row.mediaUrl)) {
                ImageSendOptions options;
                options.anonymous = anonymous;
                options.burnAfterSeconds = row.burnAfterSeconds;
                options.caption = media_send::nonEmpty(row.content);
                options.height = row.mediaHeight;
                options.mediaGroupId = row.mediaGroupId;
                options.width = row.mediaWidth;
                co_await sendImageMessage(*path, row.burnAfterRead, options);
                // The old row stays in the list until the new send has finished, and its outcome
                // is not looked at here. The sender may be gone after the wait, hence the check.
                if (self)
                    Q_EMIT self->rowWithdrawn(id);
                co_return;
            }
            MediaInfo media;
            // What gets here is neither a data address nor a local path, so the picture is sent by
            // its address without an upload.
            media.url = api::ApiConfig::normalizeMediaUrlForMessage(url);
            media.width = row.mediaWidth;
            media.height = row.mediaHeight;
            media.size = row.mediaSize.value_or(0);
            const QString extension = extensionFromUrl(url);
            // The type comes from the extension in the address; an address without one is sent as
            // JPEG.
            media.mimeType = extension.isEmpty() ? u"image/jpeg"_s : mimeType(extension);
            media.mediaGroupId = row.mediaGroupId;
            MessageContent content;
            content.media = media;
            co_await resendDirect(row, content, MessageWireType::image, anonymous);
            co_return;
        }
        case MessageItemType::video:
        case MessageItemType::voice:
        case MessageItemType::file: {
            if (!row.mediaUrl) {
                fail();
                co_return;
            }
            // A web address also takes this branch, unlike for an image. localFilePath gives none
            // for it, so without a localPath the row fails.
            if (!isUploadedPath(row.mediaUrl)) {
                // The upload failed: the file is sent again from this machine as a new row.
                const std::optional<QString> path =
                    row.localPath && !row.localPath->isEmpty() ? row.localPath : localFilePath(row.mediaUrl);
                // The row's localPath is preferred and mediaUrl is only the fallback. The file may
                // have been moved or deleted since the failed send, so it is looked up before a
                // new send starts.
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
                    // Without a stored name the file's own is used: "/tmp/a.pdf" is sent as
                    // "a.pdf".
                    const QString name =
                        media_send::nonEmpty(row.fileName).value_or(QFileInfo(*path).fileName());
                    co_await sendFileMessage(*path, name, anonymous, row.burnAfterRead);
                }
                if (self)
                    Q_EMIT self->rowWithdrawn(id);
                co_return;
            }
            const QString url = *row.mediaUrl;
            MessageContent content;
            // Video is the starting value and the voice and file branches replace it. A further
            // type added to this case must set its own, or it would go out as a video.
            qint64 wireType = MessageWireType::video;
            if (row.type == MessageItemType::video) {
                MediaInfo media;
                media.url = url;
                media.thumbnail = row.thumbnail;
                media.duration = row.mediaDuration;
                media.size = row.mediaSize.value_or(0);
                const QString extension = extensionFromUrl(url);
                media.mimeType = extension.isEmpty() ? u"video/mp4"_s : mimeType(extension);
                content.media = media;
            } else if (row.type == MessageItemType::voice) {
                wireType = MessageWireType::voice;
                VoiceInfo voice;
                voice.url = url;
                voice.duration = row.mediaDuration.value_or(0);
                voice.size = row.mediaSize.value_or(0);
                // A voice row keeps its transcript in content, so that is where it is taken from.
                voice.transcript = media_send::nonEmpty(row.content);
                content.voice = voice;
            } else {
                wireType = MessageWireType::file;
                FileInfo file;
                file.url = url;
                file.name = media_send::nonEmpty(row.fileName).value_or(u"file"_s);
                file.size = row.mediaSize.value_or(0);
                // The type follows the file's name, not its address as for a video; without a name
                // mimeType gets an empty extension.
                file.mimeType = mimeType(row.fileName ? pathExtension(*row.fileName) : QString());
                content.file = file;
            }
            co_await resendDirect(row, content, wireType, anonymous);
            co_return;
        }
        case MessageItemType::location: {
            // Both coordinates are needed. They are checked before the row is withdrawn, so an
            // incomplete row stays in the list as failed.
            if (!row.latitude || !row.longitude) {
                fail();
                co_return;
            }
            // sendLocationMessage makes a new row with a new id, so the old one is taken away
            // first and the place does not show twice.
            Q_EMIT rowWithdrawn(id);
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

QCoro::Task<void> MessageMediaSender::resendDirect(MessageItem row, MessageContent content, qint64 wireType,
                                                   bool anonymous) {
    // Sends under the row's existing id, so the answer can be matched to the row already in the
    // list. Row and content are taken by value because the coroutine still needs them after the
    // wait.
    const QPointer<MessageMediaSender> self(this);
    ChatService::SendOptions options;
    options.msgId = row.id;
    options.burnAfterRead = row.burnAfterRead;
    options.burnAfterSeconds = row.burnAfterSeconds;
    options.anonymous = anonymous;
    ChatService& chatService = m_chatService;
    // Copied because m_chatId is gone if the sender is deleted while the request runs.
    const QString chat = m_chatId;
    const api::ApiResponse<Message> reply =
        co_await chatService.sendMessage(chat, content, wireType, options);
    if (!self)
        co_return;
    if (reply.code() == 0 && reply.data()) {
        Q_EMIT self->rowAcknowledged(row.id, reply.data()->msgId, reply.data()->seq);
        // The anonymous mark belongs to the local id. It is ended only when the server gave the
        // message another one: row a1 answered with s9 ends the mark of a1, while an answer with
        // a1 leaves it in place.
        if (reply.data()->msgId != row.id)
            Q_EMIT self->anonymousSendEnded(row.id);
        co_return;
    }
    // Refusals, negative codes and code 0 without data all end here. The row is marked failed and
    // stays in the list, and no text is returned.
    Q_EMIT self->sendFailed(row.id);
}

// ---- location --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> MessageMediaSender::sendLocationMessage(
    std::optional<QString> address, bool burnAfterRead, qint64 burnAfterSeconds, std::optional<QString> title,
    double latitude, double longitude) {
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    const QString trimmedAddress = address.value_or(QString()).trimmed();
    // The shown text is the title, else the address, else a general label, and blanks count as
    // missing: a title of two spaces with the address "Main St" shows "Main St". Only this text is
    // trimmed; the row keeps title and address as given.
    const QString display = !trimmedTitle.isEmpty()     ? trimmedTitle
                            : !trimmedAddress.isEmpty() ? trimmedAddress
                                                        : locationLabel();
    MessageItem row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.chatId = m_chatId;
    row.senderId = m_accountId;
    row.senderName = MessageTextSender::selfName();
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
    // The row is shown before the first wait, so the user sees it at once. The signals after the
    // answer refer to it by the same id.
    Q_EMIT rowShown(row, true);

    const QPointer<MessageMediaSender> self(this);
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
        // The request carries the row's id, as resendDirect does.
        options.msgId = localId;
        options.burnAfterRead = burnAfterRead;
        options.burnAfterSeconds = burnAfterSeconds;
        ChatService& chatService = m_chatService;
        const QString chat = m_chatId;
        const api::ApiResponse<Message> reply =
            co_await chatService.sendMessage(chat, content, MessageWireType::location, options);
        if (reply.code() == 0 && reply.data()) {
            // The sender is checked only around the signals. The texts returned further down need
            // no member, so the caller gets its answer even if the sender is gone.
            if (self)
                Q_EMIT self->rowAcknowledged(localId, reply.data()->msgId, reply.data()->seq);
            co_return std::nullopt;
        }
        debugPrint(u"[Location] sendMessage failed: code="_s + QString::number(reply.code()) +
                   u" message="_s + reply.message() + u" dataNull="_s +
                   (reply.data() ? u"false"_s : u"true"_s));
        // Below 1 means no usable answer: a negative code, or 0 without data. The row then stays
        // as failed and can be sent again. So -1 gives sendFailed and the network text, while 400
        // goes on to rowWithdrawn and the refusal text.
        if (reply.code() < 1) {
            if (self)
                Q_EMIT self->sendFailed(localId);
            const std::optional<QString> text = locationNetworkText();
            co_return text;
        }
        // Refused: the row goes, from the database too, so no stale copy comes back.
        if (self)
            Q_EMIT self->rowWithdrawn(localId);
        const std::optional<QString> text = locationRefusalText(reply.message());
        co_return text;
    } catch (...) {
        debugPrint(u"[Location] Send error: "_s + redactSecrets(exceptionText(std::current_exception())));
    }
    // An exception is handled like a missing answer: the row stays in the list as failed, and the
    // caller gets the network text.
    if (self)
        Q_EMIT self->sendFailed(localId);
    const std::optional<QString> text = locationNetworkText();
    co_return text;
}

}  // namespace zuvaro::app
