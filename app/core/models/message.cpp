/*
 * Reads a message with its content, quoted reply, mentions and reactions from JSON, and prints
 * these records for debugging. Message::read() drives the work and passes one ReadErrors to the
 * nested readers, so a problem inside a reaction or the content counts against the whole message.
 * Reading goes on after a problem is noted, so a record returned by read() is meaningful only
 * together with the errors collected beside it. Of these types, only ReplyInfo is also written
 * back to JSON here.
 */
#include "app/core/models/message.h"

#include "app/core/models/wire_reading.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// ---- ReplyInfo ------------------------------------------------------------------------

std::optional<ReplyInfo> ReplyInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<ReplyInfo>(json, error);
}

ReplyInfo ReplyInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    ReplyInfo reply;
    reply.msgId = reader.string(u"msg_id");
    reply.senderId = reader.string(u"sender_id");
    reply.senderName = reader.string(u"sender_name");
    reply.content = reader.string(u"content");
    return reply;
}

QJsonObject ReplyInfo::toJson() const {
    // Writes the same four keys that read() takes, including empty ones, so a reply survives a
    // round trip. A new field has to be added in both places.
    return QJsonObject{
        {"msg_id"_L1, msgId},
        {"sender_id"_L1, senderId},
        {"sender_name"_L1, senderName},
        {"content"_L1, content},
    };
}

// ---- ReactionInfo ---------------------------------------------------------------------

std::optional<ReactionInfo> ReactionInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<ReactionInfo>(json, error);
}

ReactionInfo ReactionInfo::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    ReactionInfo reaction;
    reaction.emoji = reader.string(u"emoji");
    reaction.userId = reader.string(u"user_id");
    reaction.userName = reader.string(u"user_name");
    // A missing time becomes the moment of reading, while a malformed one is also noted in errors.
    reaction.createdAt = wire::strictDateTime(reader, u"created_at", errors).value_or(Clock::current().now());
    return reaction;
}

// ---- Message --------------------------------------------------------------------------

std::optional<Message> Message::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<Message>(json, error);
}

Message Message::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    Message message;
    message.id = reader.text(u"id");
    message.msgId = reader.string(u"msg_id");
    message.chatId = reader.string(u"chat_id");
    message.seq = reader.integer(u"seq");
    message.senderId = reader.string(u"sender_id");
    message.senderName = reader.string(u"sender_name");
    message.senderAvatar = wire::optionalMediaUrl(reader.optionalString(u"sender_avatar"));
    message.senderNicknameColor = reader.optionalString(u"sender_nickname_color");
    message.senderEmojiAvatar = reader.optionalString(u"sender_emoji_avatar");
    // Offers three possible keys for the mark, with the sender-specific ones ahead of the plain
    // "vip".
    message.senderVip = VipMark::readFirst(reader, {u"sender_vip", u"senderVip", u"vip"});
    message.type = reader.integer(u"type", MessageWireType::text);
    // Absent content becomes a default MessageContent, so users of the message need no presence
    // check. An absent reply stays absent, since most code must tell a reply from an ordinary
    // message.
    message.content = wire::readChild<MessageContent>(reader, u"content", errors).value_or(MessageContent{});
    message.replyTo = wire::readChild<ReplyInfo>(reader, u"reply_to", errors);
    // mentions stays absent when the server sent no array, which is distinct from an empty list.
    if (const std::optional<QJsonArray> mentions = reader.optionalArray(u"mentions")) {
        QStringList ids;
        ids.reserve(mentions->size());
        for (qsizetype i = 0; i < mentions->size(); ++i) {
            const QJsonValue id = mentions->at(i);
            if (!id.isString()) {
                // The bad entry is noted with its position and left out, and the loop goes on. For
                // ["a", 5] the error reads "mentions[1]: expected string" and ids holds only "a".
                errors.fail(u"mentions[%1]: expected string"_s.arg(i));
                continue;
            }
            ids.append(id.toString());
        }
        message.mentions = std::move(ids);
    }
    QList<json::JsonReader> reactions = reader.children(u"reactions");
    message.reactions.reserve(reactions.size());
    for (json::JsonReader& reaction : reactions) {
        // Reactions are read directly with the shared errors, so a malformed time in one of them
        // is not lost.
        message.reactions.append(ReactionInfo::read(reaction, errors));
    }
    message.status = reader.integer(u"status", 1);
    message.isRevoked = reader.boolean(u"is_revoked");
    message.revokedBy = reader.optionalString(u"revoked_by");
    message.isEdited = reader.boolean(u"is_edited");
    // Takes the raw value instead of reader.boolean(), so wire::isTrue() alone decides what counts
    // as set and a value of another kind is not reported.
    message.burnAfterRead = wire::isTrue(reader.json().value(u"burn_after_read"));
    message.burnAfterSeconds = reader.integer(u"burn_after_seconds");
    message.createdAt = wire::strictDateTime(reader, u"created_at", errors).value_or(Clock::current().now());
    // No substitute from the clock here: an absent edit time stays absent. It is read
    // independently of isEdited, so neither can be inferred from the other.
    message.editedAt = wire::strictDateTime(reader, u"edited_at", errors);
    return message;
}

QDebug operator<<(QDebug debug, const ReplyInfo& reply) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ReplyInfo(" << reply.msgId << ", " << reply.senderId << ", " << reply.senderName
                    << ", " << reply.content << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ReactionInfo& reaction) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ReactionInfo(" << reaction.emoji << ", " << reaction.userId << ", "
                    << reaction.userName << ", " << reaction.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Message& message) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "Message(id " << message.id << ", msg_id " << message.msgId << ", chat "
                    << message.chatId << ", seq " << message.seq << ", type " << message.type << ", sender "
                    << message.senderId << ' ' << message.senderName << ", " << message.content << ", status "
                    << message.status << ", created " << message.createdAt;
    if (message.replyTo) {
        debug << ", reply " << *message.replyTo;
    }
    if (message.mentions) {
        debug << ", mentions " << *message.mentions;
    }
    if (!message.reactions.isEmpty()) {
        // Prints only the count, which keeps the line short for messages with many reactions.
        debug << ", " << message.reactions.size() << " reactions";
    }
    if (message.isRevoked) {
        debug << ", revoked";
    }
    if (message.isEdited) {
        debug << ", edited";
    }
    // Message::read() does not assign encryptedSource, so this mark depends on code that handles
    // the message elsewhere.
    if (message.encryptedSource) {
        debug << ", undecrypted";
    }
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
