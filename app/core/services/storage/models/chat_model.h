#pragma once

#include "framework/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QDebug;

namespace zuvaro::storage {

// Kind of a conversation; stored as its position.
enum class ChatType : quint8 {
    private_,  // "private" is a C++ keyword; its text form is still "ChatType.private"
    group,
    channel,
};
inline constexpr int kChatTypeCount = 3;

// Kind of a chat's last message; its own enum, fewer values than MsgType in another order.
enum class MessageType : quint8 {
    text,
    image,
    video,
    audio,
    voice,
    file,
    sticker,
    location,
    contact,
    system,
    call,
};
inline constexpr int kMessageTypeCount = 11;

// "ChatType.private", "MessageType.text", ...
QString enumText(ChatType type);
QString enumText(MessageType type);

// One row of one account's chat list.
struct ChatModel {
    // Property numbers, in schema order.
    enum Property : int {
        AccountId,
        Avatar,
        CreatedAt,
        Draft,
        HasMessageGap,
        Id,
        IsArchived,
        IsMuted,
        IsPinned,
        LastMessage,
        LastMessageMediaUrl,
        LastMessageSender,
        LastMessageSeq,
        LastMessageTime,
        LastMessageType,
        LastSyncedAt,
        LastSyncedSeq,
        MemberCount,
        Name,
        PeerUserId,
        Type,
        UnreadCount,
        UpdatedAt,
        PropertyCount,
    };

    // createdAt and updatedAt are now on the clock in force.
    ChatModel();

    QString accountId;
    QString id;
    ChatType type = ChatType::private_;
    QString name;
    std::optional<QString> avatar;
    std::optional<QString> lastMessage;
    MessageType lastMessageType = MessageType::text;
    std::optional<QString> lastMessageSender;
    std::optional<QString> lastMessageMediaUrl;
    std::optional<Timestamp> lastMessageTime;
    qint64 unreadCount = 0;
    bool isMuted = false;
    bool isPinned = false;
    bool isArchived = false;
    std::optional<QString> draft;
    std::optional<qint64> memberCount;
    std::optional<QString> peerUserId;
    qint64 lastMessageSeq = 0;
    qint64 lastSyncedSeq = 0;
    std::optional<Timestamp> lastSyncedAt;
    bool hasMessageGap = false;
    Timestamp createdAt;
    Timestamp updatedAt;

    // Over accountId ":" id.
    qint64 isarId() const;

    friend bool operator==(const ChatModel&, const ChatModel&) = default;
};

QDebug operator<<(QDebug debug, const ChatModel& chat);
QDebug operator<<(QDebug debug, ChatType type);
QDebug operator<<(QDebug debug, MessageType type);

}  // namespace zuvaro::storage
