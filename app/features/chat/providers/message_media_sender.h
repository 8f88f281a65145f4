#pragma once

#include "app/core/services/api/http_types.h"
#include "app/features/chat/models/message_item.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QJsonValue;

namespace zuvaro::api {
class ApiClient;
template <typename T>
class ApiResponse;
}  // namespace zuvaro::api

namespace zuvaro::app {

namespace media_send {
struct PreparedSend;
}  // namespace media_send

class ChatMediaCache;
class ChatService;
class MessageTextSender;
struct MessageContent;

// What a picture sent from a file carries beside it.
struct ImageSendOptions {
    bool anonymous = false;
    qint64 burnAfterSeconds = 0;
    std::optional<QString> caption;
    std::optional<qint64> height;
    std::optional<QString> mediaGroupId;
    std::optional<QStringList> mentions;  // sent as given, an empty list included
    std::optional<qint64> width;
};

// What a picture sent from bytes carries beside them.
struct ImageBytesOptions {
    bool anonymous = false;
    qint64 burnAfterSeconds = 0;
    std::optional<QString> caption;
    QString ext = QStringLiteral("png");
    std::optional<QString> mediaGroupId;
};

// Sends the media of one chat for the signed-in account (pictures, stickers, videos, files, voice
// notes) and its locations, and sends a failed row again. A send announces its row at once
// (`rowShown`), uploads, sends, and ends with the row delivered (`mediaDelivered` or
// `rowAcknowledged`) or failed (`sendFailed`); the message list applies each signal to its rows.
// Nothing is returned, nothing is queued, nothing throws. UI thread only; the sender may be
// deleted while a send waits.
class MessageMediaSender : public QObject {
    Q_OBJECT

public:
    // What a delivered row takes beside the server's id, seq and the status sent.
    using RowCompletion = std::function<void(MessageItem&)>;

    MessageMediaSender(QString chatId, QString accountId, const MessageTextSender& texts,
                       ChatService& chatService, api::ApiClient& apiClient, ChatMediaCache& mediaCache,
                       QObject* parent = nullptr);
    ~MessageMediaSender() override;

    // Media sends started afterwards do nothing; running ones end as they would.
    void dispose();

    QCoro::Task<void> sendImageMessage(QString filePath, bool burnAfterRead, ImageSendOptions options = {});
    // The row shows the picture from a data address and is stored only once its status changes.
    QCoro::Task<void> sendImageFromBytes(QByteArray bytes, bool burnAfterRead,
                                         ImageBytesOptions options = {});
    // An image the server already has: no upload.
    QCoro::Task<void> sendImageByUrl(QString url, bool anonymous, bool burnAfterRead);
    // Never anonymous.
    QCoro::Task<void> sendStickerByUrl(bool burnAfterRead, QString emoji, QString packId, QString stickerId,
                                       QString stickerUrl);
    QCoro::Task<void> sendVideoMessage(QString filePath, bool anonymous, bool burnAfterRead);
    QCoro::Task<void> sendVideoFromBytes(QByteArray bytes, QString fileName, bool anonymous,
                                         bool burnAfterRead);
    QCoro::Task<void> sendFileMessage(QString filePath, QString fileName, bool anonymous, bool burnAfterRead);
    QCoro::Task<void> sendVoiceMessage(QString filePath, qint64 durationMs, bool anonymous,
                                       bool burnAfterRead);
    // A location, shown at once as sending. The error to show, none when sent; a refused one
    // is withdrawn.
    QCoro::Task<std::optional<QString>> sendLocationMessage(std::optional<QString> address,
                                                            bool burnAfterRead, qint64 burnAfterSeconds,
                                                            std::optional<QString> title, double latitude,
                                                            double longitude);
    // Sends the failed `row` again, anonymously when it first went out so: as it is under its
    // own id when the server has its media, else as a new send whose old row is withdrawn.
    QCoro::Task<void> resend(MessageItem row, bool anonymous);

    // The content type of a lower-case extension without its dot; "application/octet-stream"
    // for any other.
    static QString mimeType(const QString& extension);
    // The lower-case extension of an address's last path segment, empty when it has none.
    static QString extensionFromUrl(const QString& url);
    // A file name fit for a multipart header: its base name, with quotes, backslashes and
    // control characters replaced by "_".
    static QString uploadFileName(const QString& name);
    // The lower-case text after the last "." of a path's base name (the whole base name without
    // a dot), letters and digits only.
    static QString pathExtension(const QString& path);

Q_SIGNALS:
    // A new row goes to the head of the list; `store` schedules its database write.
    void rowShown(const MessageItem& row, bool store);
    // The row of `localId` goes out anonymously, so its resend must too.
    void anonymousSendStarted(const QString& localId);
    void anonymousSendEnded(const QString& localId);
    void thumbnailReady(const QString& localId, const QString& thumbnail);
    void uploadProgressed(const QString& localId, qint64 sent, qint64 total);
    // The server has the media message: the row takes `complete`, the id and the seq.
    void mediaDelivered(const QString& localId, const QString& serverId, qint64 serverSeq,
                        const RowCompletion& complete);
    // The server has the message: the row takes its id and seq, as a sent text does.
    void rowAcknowledged(const QString& localId, const QString& serverId, qint64 serverSeq);
    void sendFailed(const QString& localId);
    // The row leaves the list and the database (a refused location, a row sent again anew).
    void rowWithdrawn(const QString& id);

private:
    using Preparation = QCoro::Task<std::optional<media_send::PreparedSend>>;

    // A row of the media family: the text row's sender fields, type and flags, no text.
    MessageItem optimisticMediaRow(MessageItemType type, bool burnAfterRead) const;
    // The upload's progress for the row `localId`, while this sender lives.
    api::ProgressCallback uploadProgressOf(const QString& localId);
    // The tail every media send shares. `preparation` uploads and answers what goes on the wire
    // (none: it failed and said why); the message goes out under the row's local id and the row
    // ends sent or failed. Anything thrown writes `errorLine` and the error (nothing when the
    // line is empty) and fails the row.
    QCoro::Task<void> sendPreparedMedia(QString localId, QString errorLine, Preparation preparation);
    Preparation prepareImageFile(QString filePath, bool burnAfterRead, ImageSendOptions options);
    Preparation prepareImageBytes(QByteArray bytes, QString extension, bool burnAfterRead,
                                  ImageBytesOptions options);
    Preparation prepareImageByUrl(QString normalizedUrl, bool anonymous, bool burnAfterRead);
    Preparation prepareSticker(bool burnAfterRead, QString emoji, QString packId, QString stickerId,
                               QString stickerUrl, QString displayPath);
    Preparation prepareVideoFile(QString localId, QString filePath, bool anonymous, bool burnAfterRead);
    Preparation prepareVideoBytes(QString localId, QByteArray bytes, QString fileName, bool anonymous,
                                  bool burnAfterRead);
    Preparation prepareFile(QString filePath, QString fileName, bool anonymous, bool burnAfterRead);
    Preparation prepareVoice(QString filePath, qint64 durationMs, bool anonymous, bool burnAfterRead);
    // At most two attempts, 450 ms apart, again only on -1 or a code of 500 and above.
    QCoro::Task<api::ApiResponse<QJsonValue>> _uploadVoiceWithRetry(QString filePath, qint64 durationMs);
    QCoro::Task<std::optional<QString>> uploadVideoThumbnail(QString thumbnailPath);
    // A send of the row as it is, under its own id; the row ends sent or failed.
    QCoro::Task<void> resendDirect(MessageItem row, MessageContent content, qint64 wireType, bool anonymous);

    QString m_chatId;
    QString m_accountId;
    const MessageTextSender& m_texts;
    ChatService& m_chatService;
    api::ApiClient& m_apiClient;
    ChatMediaCache& m_mediaCache;
    bool m_disposed = false;
};

}  // namespace zuvaro::app
