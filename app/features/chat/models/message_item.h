#pragma once

#include "framework/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::storage {
struct MessageModel;
}

namespace zuvaro::app {

struct Message;

// Kind of a message in a conversation; one to one, by name and position, with the stored
// storage::MsgType. Server messages never give audio, gif or poll.
enum class MessageItemType {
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

// Delivery status; one to one with the stored storage::MsgStatus.
enum class MessageStatus { sending, sent, delivered, read, failed };

// One user's reaction, in the JSON form the stored row keeps.
struct MessageReaction {
    QString emoji;
    QString userId;
    QString userName;
    Timestamp createdAt;

    // Absent (or null) texts read as "", but a value of another kind under "emoji", "user_id"
    // or "user_name" fails the whole read. A "created_at" that does not read as a time gives
    // the current time.
    static std::optional<MessageReaction> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    friend bool operator==(const MessageReaction&, const MessageReaction&) = default;
};

// The pieces of an item copyWith may replace. An absent member keeps the current value, so no
// optional field can be cleared this way, except burnCountdownSeconds: absent keeps it,
// `std::optional<qint64>()` clears it, a value sets it. Members in name order.
struct MessageItemChange {
    std::optional<std::optional<qint64>> burnCountdownSeconds{};
    std::optional<bool> burnLocked{};
    std::optional<QString> content{};
    std::optional<Timestamp> createdAt{};
    std::optional<Timestamp> editedAt{};
    std::optional<QString> id{};
    std::optional<bool> isDeleted{};
    std::optional<bool> isEdited{};
    std::optional<bool> isRead{};
    std::optional<QString> localPath{};
    std::optional<qint64> mediaDuration{};
    std::optional<QString> mediaGroupId{};
    std::optional<qint64> mediaHeight{};
    std::optional<qint64> mediaSize{};
    std::optional<QString> mediaUrl{};
    std::optional<qint64> mediaWidth{};
    std::optional<QList<MessageReaction>> reactions{};
    std::optional<QString> revokedBy{};
    std::optional<QString> senderName{};
    std::optional<qint64> seq{};
    std::optional<MessageStatus> status{};
    std::optional<QString> thumbnail{};
    std::optional<MessageItemType> type{};
    std::optional<double> uploadProgress{};
};

// One message as a conversation shows and caches it. A value: lists, caches and views share
// copies freely, and a change makes a new item through copyWith.
struct MessageItem {
    // The quoted message shown above a reply (the wire model has its own ReplyInfo).
    struct ReplyInfo {
        QString msgId;
        QString senderName;  // "" when restored from the local database
        QString content;     // the quoted preview text

        friend bool operator==(const ReplyInfo&, const ReplyInfo&) = default;
    };

    QString id;  // the wire "msg_id"; a new UUID for an item made here before sending
    QString chatId;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    std::optional<QString> senderNicknameColor;
    std::optional<QString> senderEmojiAvatar;
    qint64 senderVipLevel = 0;
    QString senderVipBadge;
    QString senderVipBadgeIcon;  // absolute address, or empty
    bool senderVipActive = false;
    MessageItemType type = MessageItemType::text;
    // The display text; for red packets and transfers the wallet record's JSON text as sent.
    QString content;
    std::optional<QString> mediaUrl;  // for stickers the resolved sticker path
    std::optional<QString> localPath;
    std::optional<QString> thumbnail;
    std::optional<QString> mediaGroupId;
    std::optional<qint64> mediaWidth;
    std::optional<qint64> mediaHeight;
    std::optional<qint64> mediaSize;
    std::optional<qint64> mediaDuration;  // as the server reports it; seconds for calls
    std::optional<QString> fileName;
    bool isOutgoing = false;
    MessageStatus status = MessageStatus::sending;
    bool isRead = false;
    std::optional<ReplyInfo> replyTo;
    std::optional<QStringList> mentions;
    Timestamp createdAt;
    std::optional<Timestamp> editedAt;
    bool isEdited = false;
    bool isDeleted = false;  // recalled
    std::optional<QString> revokedBy;
    bool burnAfterRead = false;
    qint64 burnAfterSeconds = 0;
    bool burnLocked = false;  // content hidden until the user reveals it
    std::optional<qint64> burnCountdownSeconds;
    qint64 seq = 0;  // 0 or less: not numbered by the server yet
    QList<MessageReaction> reactions;
    std::optional<double> uploadProgress;
    std::optional<QString> contactUserId;
    std::optional<QString> contactName;
    std::optional<QString> contactAvatar;
    std::optional<QString> contactUsername;
    std::optional<QString> contactNicknameColor;
    std::optional<QString> contactEmojiAvatar;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> locationTitle;
    std::optional<QString> locationAddress;

    bool isUnnumbered() const { return seq <= 0; }

    MessageItem copyWith(const MessageItemChange& change) const;

    // A server message as the signed-in user (`currentUserId`, the user's uuid) sees it.
    static MessageItem fromApiMessage(const Message& message, const QString& currentUserId);
    // A stored row; damaged JSON inside it degrades and never fails.
    static MessageItem fromMessageModel(const storage::MessageModel& row);
    // The row to store for `accountId`, written at `cachedAt`. VIP fields, album id, mentions,
    // recaller, the quote's sender name and the transient fields are not kept.
    storage::MessageModel toMessageModel(const QString& accountId, Timestamp cachedAt) const;

    friend bool operator==(const MessageItem&, const MessageItem&) = default;
};

QDebug operator<<(QDebug debug, MessageItemType type);
QDebug operator<<(QDebug debug, MessageStatus status);
QDebug operator<<(QDebug debug, const MessageReaction& reaction);
QDebug operator<<(QDebug debug, const MessageItem& item);

}  // namespace zuvaro::app
