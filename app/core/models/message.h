#pragma once

#include "app/core/models/message_content.h"
#include "app/core/models/vip_mark.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The wire types of a message ("type"). 7 and 9 mean nothing to the client; a type outside
// these is shown as text.
namespace MessageWireType {
inline constexpr qint64 text = 1;
inline constexpr qint64 image = 2;
inline constexpr qint64 video = 3;
inline constexpr qint64 voice = 4;
inline constexpr qint64 file = 5;
inline constexpr qint64 location = 6;
inline constexpr qint64 sticker = 8;
inline constexpr qint64 contact = 10;
inline constexpr qint64 call = 11;
inline constexpr qint64 redPacket = 12;  // "text" holds the red packet as JSON text
inline constexpr qint64 transfer = 13;   // "text" holds the transfer as JSON text
inline constexpr qint64 system = 99;
}  // namespace MessageWireType

// The quoted message of a reply.
struct ReplyInfo {
    QString msgId;
    QString senderId;
    QString senderName;
    QString content;  // the quoted preview text

    static std::optional<ReplyInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static ReplyInfo read(json::JsonReader& reader, wire::ReadErrors& errors);
    // All four keys, always.
    QJsonObject toJson() const;

    friend bool operator==(const ReplyInfo&, const ReplyInfo&) = default;
};

// One user's reaction to a message. Read only.
struct ReactionInfo {
    QString emoji;
    QString userId;
    QString userName;
    Timestamp createdAt;  // the moment of reading when the server sent none

    static std::optional<ReactionInfo> fromJson(const QJsonObject& json, QString* error = nullptr);
    static ReactionInfo read(json::JsonReader& reader, wire::ReadErrors& errors);

    friend bool operator==(const ReactionInfo&, const ReactionInfo&) = default;
};

// One chat message as the REST API and the realtime frames deliver it. Read only.
struct Message {
    QString id;     // the server's id, any value in its text form
    QString msgId;  // the sender's own id
    QString chatId;
    qint64 seq = 0;  // position in its conversation; 0 until the server numbers it
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;  // a full media address; empty stays empty
    std::optional<QString> senderNicknameColor;
    std::optional<QString> senderEmojiAvatar;
    VipMark senderVip;  // from "sender_vip", "senderVip" or "vip", the first present
    qint64 type = MessageWireType::text;
    MessageContent content;
    std::optional<ReplyInfo> replyTo;
    std::optional<QStringList> mentions;
    QList<ReactionInfo> reactions;
    qint64 status = 1;  // 1 sent, 2 delivered, 3 read
    bool isRevoked = false;
    std::optional<QString> revokedBy;
    bool isEdited = false;
    bool burnAfterRead = false;
    qint64 burnAfterSeconds = 0;
    Timestamp createdAt;  // the moment of reading when the server sent none
    std::optional<Timestamp> editedAt;

    // Not a wire key: the message object as received when its end-to-end payload could not be
    // decrypted. The record then shows a placeholder; this keeps what a later attempt needs.
    std::optional<QJsonObject> encryptedSource;

    // Fails on a value of the wrong kind and on a "created_at" or "edited_at" that is no
    // ISO-8601 text.
    static std::optional<Message> fromJson(const QJsonObject& json, QString* error = nullptr);
    static Message read(json::JsonReader& reader, wire::ReadErrors& errors);

    bool isUndecrypted() const { return encryptedSource.has_value(); }

    friend bool operator==(const Message&, const Message&) = default;
};

QDebug operator<<(QDebug debug, const ReplyInfo& reply);
QDebug operator<<(QDebug debug, const ReactionInfo& reaction);
QDebug operator<<(QDebug debug, const Message& message);

}  // namespace zuvaro::app
