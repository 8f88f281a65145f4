#pragma once

#include "framework/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QDebug;

namespace zuvaro::storage {

// Kind of a stored message; stored as its position.
enum class MsgType : quint8 {
    text,
    image,
    video,
    audio,
    voice,
    file,
    sticker,
    gif,
    location,
    contact,
    poll,
    system,
    call,
    redPacket,
    transfer,
};
inline constexpr int kMsgTypeCount = 15;

// Delivery status of a stored message; stored as its position.
enum class MsgStatus : quint8 {
    sending,
    sent,
    delivered,
    read,
    failed,
};
inline constexpr int kMsgStatusCount = 5;

// "MsgType.text", "MsgStatus.sending", ...
QString enumText(MsgType type);
QString enumText(MsgStatus status);

// One message as one signed-in account saw it. A new record carries the values a builder
// starts from; reading a stored record fills what is absent with the read defaults.
struct MessageModel {
    // Property numbers, in schema order.
    enum Property : int {
        AccountId,
        BurnAfterRead,
        BurnAfterSeconds,
        CachedAt,
        ChatId,
        ContactAvatar,
        ContactName,
        ContactUserId,
        ContactUsername,
        Content,
        CreatedAt,
        EditedAt,
        FileName,
        ForwardFrom,
        Id,
        IsDeleted,
        IsOutgoing,
        IsRead,
        LocalPath,
        MediaDuration,
        MediaHeight,
        MediaSize,
        MediaWidth,
        Reactions,
        RemoteUrl,
        ReplyToId,
        ReplyToPreview,
        SenderAvatar,
        SenderEmojiAvatar,
        SenderId,
        SenderName,
        SenderNicknameColor,
        Seq,
        Status,
        Thumbnail,
        Type,
        PropertyCount,
    };

    // createdAt and cachedAt are now on the clock in force.
    MessageModel();

    QString accountId;
    QString id;
    QString chatId;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    std::optional<QString> senderNicknameColor;
    std::optional<QString> senderEmojiAvatar;
    MsgType type = MsgType::text;
    // For a location message, JSON with "latitude", "longitude" and, when known, "title"
    // and "address".
    QString content;
    qint64 seq = 0;
    std::optional<QString> localPath;
    std::optional<QString> remoteUrl;
    std::optional<QString> thumbnail;
    std::optional<qint64> mediaWidth;
    std::optional<qint64> mediaHeight;
    std::optional<qint64> mediaSize;
    std::optional<qint64> mediaDuration;
    std::optional<QString> fileName;
    bool isOutgoing = true;
    MsgStatus status = MsgStatus::sending;
    bool isRead = false;
    std::optional<QString> replyToId;
    std::optional<QString> replyToPreview;
    std::optional<QString> forwardFrom;
    // JSON array of reactions; absent when there are none.
    std::optional<QString> reactions;
    std::optional<QString> contactUserId;
    std::optional<QString> contactName;
    std::optional<QString> contactAvatar;
    std::optional<QString> contactUsername;
    Timestamp createdAt;
    Timestamp cachedAt;
    std::optional<Timestamp> editedAt;
    bool isDeleted = false;
    bool burnAfterRead = false;
    qint64 burnAfterSeconds = 0;

    // Over accountId ":" id.
    qint64 isarId() const;

    friend bool operator==(const MessageModel&, const MessageModel&) = default;
};

QDebug operator<<(QDebug debug, const MessageModel& message);
QDebug operator<<(QDebug debug, MsgType type);
QDebug operator<<(QDebug debug, MsgStatus status);

}  // namespace zuvaro::storage
