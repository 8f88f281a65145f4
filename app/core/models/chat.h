#pragma once

#include "app/core/models/vip_mark.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

// The conversation records of the service: one chat's details and one row of the chat list.
// Readers as in message_content.h: none with the first problem on a value of the wrong kind;
// server times read leniently (see wire::parseOptionalServerDateTime).
namespace zuvaro::app {

namespace wire {
struct ReadErrors;
}

// The kind of a conversation, in this order.
enum class ChatType {
    private_,  // "private" is a C++ keyword
    group,
    channel,
};

// The wire type 1, 2 or 3; any other value is a private chat.
ChatType chatTypeFromWire(qint64 type);

// One conversation's details (GET "/chat/{id}").
struct Chat {
    QString id;  // any value in its text form
    QString uuid;
    ChatType type = ChatType::private_;
    std::optional<QString> name;
    std::optional<QString> avatar;  // a full media address; empty stays empty
    std::optional<QString> description;
    qint64 memberCount = 0;
    qint64 onlineCount = 0;
    qint64 myRole = 0;
    bool pendingRequest = false;
    bool isPublic = false;
    std::optional<QString> inviteLink;
    std::optional<QString> username;
    std::optional<QString> targetUserId;  // the other user of a private chat
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;
    VipMark vip;  // of the other user
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    bool allowAnonymous = false;
    bool allowForward = true;
    bool allowViewHistory = true;
    bool memberProtection = false;
    bool joinApproval = false;
    Timestamp createdAt;  // the moment of reading when the server sent none (or its zero time)

    static std::optional<Chat> fromJson(const QJsonObject& json, QString* error = nullptr);
    static Chat read(json::JsonReader& reader, wire::ReadErrors& errors);

    friend bool operator==(const Chat&, const Chat&) = default;
};

// One row of the chat list (GET "/chat/list").
struct UserChat {
    QString id;
    QString chatId;  // rows with the same chat id are one conversation
    std::optional<QString> targetId;
    std::optional<QString> targetUuid;
    std::optional<QString> lastMsgText;
    std::optional<QString> lastMsgSender;
    std::optional<Timestamp> lastMsgTime;
    std::optional<qint64> lastMsgType;  // a message wire type
    qint64 lastMsgSeq = 0;
    std::optional<QString> lastMsgMediaUrl;  // a full media address; absent when empty
    bool lastMsgBurnAfterRead = false;       // the last message is burn-after-reading
    qint64 unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    std::optional<bool> pendingRequest;
    std::optional<qint64> pendingRequestCount;
    std::optional<QString> name;
    std::optional<QString> avatar;  // a full media address; empty stays empty
    std::optional<qint64> type;     // 1 private, 2 group, 3 channel
    std::optional<QString> username;
    qint64 memberCount = 0;
    std::optional<QString> emojiAvatar;
    std::optional<QString> nicknameColor;
    VipMark vip;

    static std::optional<UserChat> fromJson(const QJsonObject& json, QString* error = nullptr);
    static UserChat read(json::JsonReader& reader, wire::ReadErrors& errors);

    friend bool operator==(const UserChat&, const UserChat&) = default;
};

QDebug operator<<(QDebug debug, ChatType type);
QDebug operator<<(QDebug debug, const Chat& chat);
QDebug operator<<(QDebug debug, const UserChat& row);

}  // namespace zuvaro::app
