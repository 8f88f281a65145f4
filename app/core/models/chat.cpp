/*
 * Builds chat details and chat-list rows from the server's JSON objects and prints them for
 * debugging. Each fromJson() goes through wire::readRecord, while read() fills a record field by
 * field from a JsonReader. Neither read() uses its ReadErrors argument, so problems can only be
 * noted through the reader itself. The two records treat absent values differently: Chat puts a
 * substitute in place of some, where UserChat keeps them absent.
 */
#include "app/core/models/chat.h"

#include "app/core/models/wire_reading.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ChatType chatTypeFromWire(qint64 type) {
    switch (type) {
        case 2:
            return ChatType::group;
        case 3:
            return ChatType::channel;
        // Wire type 1 lands here together with unknown numbers, so a type such as 7 yields a
        // private chat and does not fail the record.
        default:
            return ChatType::private_;
    }
}

// ---- Chat -----------------------------------------------------------------------------

std::optional<Chat> Chat::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<Chat>(json, error);
}

Chat Chat::read(json::JsonReader& reader, wire::ReadErrors&) {
    Chat chat;
    chat.id = reader.text(u"id");
    chat.uuid = reader.string(u"uuid");
    // An absent type counts as 1 and so becomes a private chat.
    chat.type = chatTypeFromWire(reader.integer(u"type", 1));
    chat.name = reader.optionalString(u"name");
    chat.avatar = wire::optionalMediaUrl(reader.optionalString(u"avatar"));
    chat.description = reader.optionalString(u"description");
    chat.memberCount = reader.integer(u"member_count");
    chat.onlineCount = reader.integer(u"online_count");
    chat.myRole = reader.integer(u"my_role");
    chat.pendingRequest = reader.boolean(u"pending_request");
    chat.isPublic = reader.boolean(u"is_public");
    chat.inviteLink = reader.optionalString(u"invite_link");
    chat.username = reader.optionalString(u"username");
    chat.targetUserId = reader.optionalString(u"target_user_id");
    chat.emojiAvatar = reader.optionalString(u"emoji_avatar");
    chat.nicknameColor = reader.optionalString(u"nickname_color");
    chat.vip = VipMark::read(reader, u"vip");
    // The flags read with an explicit true are permissions that hold unless the server denies
    // them. The same defaults stand in the struct's initialisers, so change both together.
    chat.canSendMessage = reader.boolean(u"can_send_message", true);
    chat.canSendMedia = reader.boolean(u"can_send_media", true);
    chat.canSendLinks = reader.boolean(u"can_send_links", true);
    chat.canAddMembers = reader.boolean(u"can_add_members");
    chat.canPinMessages = reader.boolean(u"can_pin_messages");
    chat.allowAnonymous = reader.boolean(u"allow_anonymous");
    chat.allowForward = reader.boolean(u"allow_forward", true);
    chat.allowViewHistory = reader.boolean(u"allow_view_history", true);
    chat.memberProtection = reader.boolean(u"member_protection");
    chat.joinApproval = reader.boolean(u"join_approval");
    // value_or() evaluates its argument even when the server sent a time, so the clock is read on
    // each call. Without a server time, reading the same object twice can give two records that
    // compare unequal.
    chat.createdAt =
        wire::parseOptionalServerDateTime(reader, u"created_at").value_or(Clock::current().now());
    return chat;
}

// ---- UserChat -------------------------------------------------------------------------

std::optional<UserChat> UserChat::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<UserChat>(json, error);
}

UserChat UserChat::read(json::JsonReader& reader, wire::ReadErrors&) {
    UserChat row;
    row.id = reader.text(u"id");
    row.chatId = reader.text(u"chat_id");
    row.targetId = reader.optionalText(u"target_id");
    row.targetUuid = reader.optionalText(u"target_uuid");
    row.lastMsgText = reader.optionalString(u"last_msg_text");
    row.lastMsgSender = reader.optionalString(u"last_msg_sender");
    // Stays absent when there is no usable time; unlike Chat::createdAt, it gets no substitute
    // from the clock.
    row.lastMsgTime = wire::parseOptionalServerDateTime(reader, u"last_msg_time");
    row.lastMsgType = reader.optionalInteger(u"last_msg_type");
    row.lastMsgSeq = reader.integer(u"last_msg_seq");
    // An address that comes out empty is dropped here, while an empty avatar is kept. A present
    // lastMsgMediaUrl is therefore never an empty string.
    if (const std::optional<QString> media = reader.optionalText(u"last_msg_media_url")) {
        const QString url = wire::mediaUrl(*media);
        if (!url.isEmpty()) {
            row.lastMsgMediaUrl = url;
        }
    }
    // Absent and false become the same here, whereas pendingRequest below keeps them apart.
    row.lastMsgBurnAfterRead = reader.optionalBoolean(u"last_msg_burn_after_read").value_or(false);
    row.unreadCount = reader.integer(u"unread_count");
    row.isPinned = reader.boolean(u"is_pinned");
    row.isMuted = reader.boolean(u"is_muted");
    row.pendingRequest = reader.optionalBoolean(u"pending_request");
    row.pendingRequestCount = reader.optionalInteger(u"pending_request_count");
    row.name = reader.optionalString(u"name");
    row.avatar = wire::optionalMediaUrl(reader.optionalString(u"avatar"));
    // Kept as the raw wire number, so an absent or unknown type remains visible. Code that needs a
    // ChatType has to pass it through chatTypeFromWire().
    row.type = reader.optionalInteger(u"type");
    row.username = reader.optionalText(u"username");
    row.memberCount = reader.integer(u"member_count");
    row.emojiAvatar = reader.optionalString(u"emoji_avatar");
    row.nicknameColor = reader.optionalString(u"nickname_color");
    row.vip = VipMark::read(reader, u"vip");
    return row;
}

QDebug operator<<(QDebug debug, ChatType type) {
    // The saver restores the stream's settings on return, so nospace() does not leak into the
    // caller's output.
    QDebugStateSaver saver(debug);
    switch (type) {
        case ChatType::private_:
            debug.nospace() << "ChatType::private";
            break;
        case ChatType::group:
            debug.nospace() << "ChatType::group";
            break;
        case ChatType::channel:
            debug.nospace() << "ChatType::channel";
            break;
    }
    return debug;
}

QDebug operator<<(QDebug debug, const Chat& chat) {
    QDebugStateSaver saver(debug);
    // An absent name prints like an empty one. The nested ChatType operator puts the no-space mode
    // back when it returns, so the rest of the line stays tight.
    debug.nospace() << "Chat(" << chat.id << ", " << chat.type << ", " << chat.name.value_or(QString())
                    << ", members " << chat.memberCount << ", role " << chat.myRole << ", created "
                    << chat.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const UserChat& row) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "UserChat(" << row.id << ", chat " << row.chatId << ", "
                    << row.name.value_or(QString()) << ", last seq " << row.lastMsgSeq << ", unread "
                    << row.unreadCount << ')';
    return debug;
}

}  // namespace zuvaro::app
