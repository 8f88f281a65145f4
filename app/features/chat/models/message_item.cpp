/*
 * Turns chat messages into display items and moves those items to and from their stored rows.
 * fromApiMessage copies the common fields of a wire message and lets applyWireBody fill the type,
 * content, media and card fields. toMessageModel flattens an item into a row, writing reactions
 * and location as JSON text, and fromMessageModel parses that text back with the same keys. Type
 * and status cross between item and row as plain integers, so the two pairs of enums must stay in
 * step. copyWith returns a changed copy and leaves the source item as it was.
 */
#include "app/features/chat/models/message_item.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace zuvaro::app {

// Items and rows convert their kinds and statuses by position.
static_assert(int(MessageItemType::transfer) == int(storage::MsgType::transfer) &&
              int(MessageItemType::transfer) + 1 == storage::kMsgTypeCount);
// These checks pin the last enumerator and the count, so a new value added on one side alone stops
// the build. Values in between must be kept in the same order on both sides, because the casts in
// fromMessageModel and toMessageModel carry bare positions.
static_assert(int(MessageStatus::failed) == int(storage::MsgStatus::failed) &&
              int(MessageStatus::failed) + 1 == storage::kMsgStatusCount);

namespace {

// The result is copied into an item's content as plain text, so an item already built keeps the
// wording it got then.
QString _messageProviderLocationLabel() {
    return pickText(QStringLiteral("Location"), QStringLiteral("位置"), QStringLiteral("位置"));
}

// Returns a plain string, so a field assigned from it holds a value even when the server sent no
// address. Code that reads mediaUrl or thumbnail should not take a present value as proof that the
// server sent one.
QString mediaAddress(const std::optional<QString>& url) {
    return api::ApiConfig::getMediaUrl(url);
}

// ---- stored JSON, written by hand so the keys keep their order --------------------------

void appendJsonString(QString& out, QStringView text) {
    // Writes the text as a quoted JSON string. Quote, backslash and control characters must be
    // escaped, or QJsonDocument would reject the stored text and the reactions or the location
    // would be lost on reading.
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\b':
                out += QLatin1String("\\b");
                break;
            case u'\f':
                out += QLatin1String("\\f");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
    out += u'"';
}

// Expects `value` to be finished JSON; plain text has to go through appendStringMember, which
// quotes and escapes it first.
void appendMember(QString& out, QStringView key, QStringView value) {
    // `out` starts as the single character "{", so a length of 1 means no member has been written
    // yet and no comma is due. After {"a":1 the length is 6 and the next member gets its comma.
    // Starting with a longer prefix would put a comma before the first member.
    if (out.size() > 1) {
        out += u',';
    }
    appendJsonString(out, key);
    out += u':';
    out += value;
}

void appendStringMember(QString& out, QStringView key, QStringView value) {
    QString encoded;
    appendJsonString(encoded, value);
    appendMember(out, key, encoded);
}

// An unknown coordinate is written as a JSON null, so the key is still there; coordinate() turns
// that back into an absent value.
QString realOrNull(const std::optional<double>& value) {
    return value ? json::realText(*value) : QStringLiteral("null");
}

// The four keys must match those MessageReaction::fromJson reads. The time is written as UTC ISO
// 8601 text, the form that parseIso8601 is given on the way back.
QString reactionJsonText(const MessageReaction& reaction) {
    QString out = QStringLiteral("{");
    appendStringMember(out, u"emoji", reaction.emoji);
    appendStringMember(out, u"user_id", reaction.userId);
    appendStringMember(out, u"user_name", reaction.userName);
    appendStringMember(out, u"created_at", reaction.createdAt.toIso8601Utc());
    out += u'}';
    return out;
}

QString reactionsJsonText(const QList<MessageReaction>& reactions) {
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        if (i > 0) {
            out += u',';
        }
        out += reactionJsonText(reactions[i]);
    }
    out += u']';
    return out;
}

// {"latitude", "longitude" (null when unknown), then "title" and "address" when known}.
QString locationJsonText(const MessageItem& item) {
    // With no coordinates and the title "Pier" the text is
    // {"latitude":null,"longitude":null,"title":"Pier"}. A title that is present but empty is
    // still written, so it comes back as empty and not as absent.
    QString out = QStringLiteral("{");
    appendMember(out, u"latitude", realOrNull(item.latitude));
    appendMember(out, u"longitude", realOrNull(item.longitude));
    if (item.locationTitle) {
        appendStringMember(out, u"title", *item.locationTitle);
    }
    if (item.locationAddress) {
        appendStringMember(out, u"address", *item.locationAddress);
    }
    out += u'}';
    return out;
}

// ---- stored JSON, read back ---------------------------------------------------------------

QList<MessageReaction> reactionsFromText(const std::optional<QString>& text) {
    // Absent and empty text both mean no reactions; toMessageModel leaves the column unset for an
    // item without any.
    if (!text || text->isEmpty()) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    const QJsonArray array = document.array();
    QList<MessageReaction> reactions;
    reactions.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One bad element drops the whole list, not just itself: [{"emoji":"x"}, 5] gives an empty
        // list, because the 5 is no object. The same happens when fromJson refuses an element, so
        // a caller gets the full list or nothing.
        if (!element.isObject()) {
            return {};
        }
        std::optional<MessageReaction> reaction = MessageReaction::fromJson(element.toObject());
        if (!reaction) {
            return {};
        }
        reactions.append(std::move(*reaction));
    }
    return reactions;
}

// A number as a real; anything else by its text, absent when that is no number.
std::optional<double> coordinate(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    bool ok = false;
    const double parsed = json::asText(value).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

// Tells a missing or null key (absent) from an empty string (present), which keeps the distinction
// locationJsonText wrote.
std::optional<QString> presentText(const QJsonObject& object, QStringView key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return json::asText(value);
}

// Fills the four location fields from the JSON held in `content`, which must be set before the
// call. Text that is no JSON object leaves the item untouched, so its coordinates stay absent.
// `content` itself is not rewritten here.
void readStoredLocation(MessageItem& item) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(item.content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject location = document.object();
    item.latitude = coordinate(location.value(u"latitude"));
    item.longitude = coordinate(location.value(u"longitude"));
    item.locationTitle = presentText(location, u"title");
    item.locationAddress = presentText(location, u"address");
}

// Serves fields whose change is one optional layer around the field's own type. It cannot be used
// when field and change are both optional<X>: T would be deduced as optional<X> from one and X
// from the other, and the call would not compile. copyWith handles those fields with a plain if.
template <typename T>
void take(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

// The wire content of each type, with the media and card fields it brings.
void applyWireBody(MessageItem& item, const Message& message) {
    const MessageContent& body = message.content;
    const QString bodyText = body.text.value_or(QString());
    // The body text is the starting value. The cases below replace it where the type brings its
    // own text, so an image, a file, a red packet or a message of an unknown type keeps it.
    item.content = bodyText;
    switch (message.type) {
        case MessageWireType::text:
            item.type = MessageItemType::text;
            break;
        case MessageWireType::image:
        case MessageWireType::video:
            item.type =
                message.type == MessageWireType::image ? MessageItemType::image : MessageItemType::video;
            // The type is set even when the media block is missing; the address and size fields
            // then keep their defaults, so readers must cope with an image or video that has no
            // address.
            if (body.media) {
                const MediaInfo& media = *body.media;
                item.mediaUrl = mediaAddress(media.url);
                item.thumbnail = mediaAddress(media.thumbnail);
                item.mediaGroupId = media.mediaGroupId;
                item.mediaWidth = media.width;
                item.mediaHeight = media.height;
                item.mediaSize = media.size;
                // An image's duration is not copied, even if the server sends one.
                if (item.type == MessageItemType::video) {
                    item.mediaDuration = media.duration;
                }
            }
            break;
        case MessageWireType::voice:
            item.type = MessageItemType::voice;
            if (body.voice) {
                // A voice note shows its transcript, never the body text.
                item.content = body.voice->transcript.value_or(QString());
                item.mediaUrl = mediaAddress(body.voice->url);
                item.mediaDuration = body.voice->duration;
                item.mediaSize = body.voice->size;
            }
            break;
        case MessageWireType::file:
            item.type = MessageItemType::file;
            if (body.file) {
                item.mediaUrl = mediaAddress(body.file->url);
                item.fileName = body.file->name;
                item.mediaSize = body.file->size;
            }
            break;
        case MessageWireType::location:
            item.type = MessageItemType::location;
            if (body.location) {
                const LocationInfo& location = *body.location;
                const QString title = location.title.value_or(QString());
                const QString address = location.address.value_or(QString());
                // An empty string counts as missing here: title "" with address "Pier 5" gives the
                // content "Pier 5", and the label stands in when both are empty. The raw title and
                // address are still kept below, so locationTitle may be empty while content is
                // not.
                item.content = !title.isEmpty()     ? title
                               : !address.isEmpty() ? address
                                                    : _messageProviderLocationLabel();
                item.latitude = location.latitude;
                item.longitude = location.longitude;
                item.locationTitle = location.title;
                item.locationAddress = location.address;
            }
            break;
        case MessageWireType::sticker:
            item.type = MessageItemType::sticker;
            if (body.sticker) {
                item.content = body.sticker->emoji.value_or(QString());
                // Sticker addresses go through the emoji store's resolver and not through
                // mediaAddress, unlike the other media.
                item.mediaUrl = EmojiStoreService::resolveStickerDisplayPath(body.sticker->url);
            }
            break;
        case MessageWireType::contact:
            item.type = MessageItemType::contact;
            if (body.contact) {
                const ContactCardInfo& card = *body.contact;
                // The nickname is kept twice: as content, the general text of the item, and as
                // contactName for the card.
                item.content = card.nickname;
                item.contactUserId = card.userId;
                item.contactName = card.nickname;
                item.contactAvatar = card.avatar;
                item.contactUsername = card.username;
                item.contactNicknameColor = card.nicknameColor;
                item.contactEmojiAvatar = card.emojiAvatar;
            }
            break;
        case MessageWireType::call:
            item.type = MessageItemType::call;
            // The summary depends on the direction of the call, so item.isOutgoing must already be
            // set when this runs. The duration goes both into the summary's arguments and into
            // mediaDuration.
            item.content =
                formatChatCallPreview(body.text, ChatCallPreviewArgs{.callType = body.callType,
                                                                     .status = body.status,
                                                                     .durationSeconds = body.duration,
                                                                     .isOutgoing = item.isOutgoing})
                    .summary();
            item.mediaDuration = body.duration;
            break;
        case MessageWireType::redPacket:
            item.type = MessageItemType::redPacket;
            break;
        case MessageWireType::transfer:
            item.type = MessageItemType::transfer;
            break;
        case MessageWireType::system:
            item.type = MessageItemType::system;
            break;
        default:
            // 7, 9 and every number the client does not know are shown as text.
            item.type = MessageItemType::text;
            break;
    }
}

}  // namespace

// ---- MessageReaction ------------------------------------------------------------------

std::optional<MessageReaction> MessageReaction::fromJson(const QJsonObject& json) {
    // Reads one optional string. A missing or null key leaves `out` empty and counts as success;
    // any other type, such as a number, fails, and with it the whole reaction.
    const auto text = [&json](QStringView key, QString& out) {
        const QJsonValue value = json.value(key);
        if (value.isUndefined() || value.isNull()) {
            return true;
        }
        if (!value.isString()) {
            return false;
        }
        out = value.toString();
        return true;
    };
    MessageReaction reaction;
    if (!text(u"emoji", reaction.emoji) || !text(u"user_id", reaction.userId) ||
        !text(u"user_name", reaction.userName)) {
        return std::nullopt;
    }
    const QJsonValue createdAt = json.value(u"created_at");
    const std::optional<Timestamp> parsed =
        createdAt.isString() ? Timestamp::parseIso8601(createdAt.toString()) : std::nullopt;
    // A missing, non-string or unparsable time does not reject the reaction; it gets the current
    // time instead. Reading the same text again later therefore gives a different createdAt, which
    // matters when reactions are compared.
    reaction.createdAt = parsed.value_or(Clock::current().now());
    return reaction;
}

// Has the same keys as reactionJsonText, but QJsonObject sorts them, so created_at comes first
// when this is printed. Both forms parse to the same reaction; their texts are not equal and
// should not be compared.
QJsonObject MessageReaction::toJson() const {
    return QJsonObject{
        {QStringLiteral("emoji"), emoji},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("created_at"), createdAt.toIso8601Utc()},
    };
}

// ---- MessageItem ----------------------------------------------------------------------

MessageItem MessageItem::copyWith(const MessageItemChange& change) const {
    // Starts from a full copy, so a field without a line below is carried over unchanged. A new
    // member of MessageItemChange needs its own line here, otherwise setting it has no effect.
    MessageItem next = *this;
    if (change.burnCountdownSeconds) {
        next.burnCountdownSeconds = *change.burnCountdownSeconds;
    }
    take(next.burnLocked, change.burnLocked);
    take(next.content, change.content);
    take(next.createdAt, change.createdAt);
    // An absent change keeps the old value, so fields treated this way can be set or replaced but
    // not emptied through copyWith.
    if (change.editedAt) {
        next.editedAt = change.editedAt;
    }
    take(next.id, change.id);
    take(next.isDeleted, change.isDeleted);
    take(next.isEdited, change.isEdited);
    take(next.isRead, change.isRead);
    if (change.localPath) {
        next.localPath = change.localPath;
    }
    if (change.mediaDuration) {
        next.mediaDuration = change.mediaDuration;
    }
    if (change.mediaGroupId) {
        next.mediaGroupId = change.mediaGroupId;
    }
    if (change.mediaHeight) {
        next.mediaHeight = change.mediaHeight;
    }
    if (change.mediaSize) {
        next.mediaSize = change.mediaSize;
    }
    if (change.mediaUrl) {
        next.mediaUrl = change.mediaUrl;
    }
    if (change.mediaWidth) {
        next.mediaWidth = change.mediaWidth;
    }
    take(next.reactions, change.reactions);
    if (change.revokedBy) {
        next.revokedBy = change.revokedBy;
    }
    take(next.senderName, change.senderName);
    take(next.seq, change.seq);
    take(next.status, change.status);
    if (change.thumbnail) {
        next.thumbnail = change.thumbnail;
    }
    take(next.type, change.type);
    if (change.uploadProgress) {
        next.uploadProgress = change.uploadProgress;
    }
    return next;
}

MessageItem MessageItem::fromApiMessage(const Message& message, const QString& currentUserId) {
    MessageItem item;
    item.id = message.msgId;
    item.chatId = message.chatId;
    item.senderId = message.senderId;
    item.senderName = message.senderName;
    item.senderAvatar = message.senderAvatar;
    item.senderNicknameColor = message.senderNicknameColor;
    item.senderEmojiAvatar = message.senderEmojiAvatar;
    item.senderVipLevel = message.senderVip.level;
    item.senderVipBadge = message.senderVip.badge;
    item.senderVipBadgeIcon = message.senderVip.badgeIcon;
    item.senderVipActive = message.senderVip.isActive;
    // Must come before applyWireBody, which reads the flag for call previews; set afterwards, an
    // own call would be worded with the default direction.
    item.isOutgoing = message.senderId == currentUserId;
    applyWireBody(item, message);
    // Status 3 and above means read, 2 means delivered, and anything lower counts as sent: 0 and 1
    // both give sent. A message from the server therefore does not come out as sending or failed,
    // and isRead is raised together with the read status.
    if (message.status >= 3) {
        item.status = MessageStatus::read;
        item.isRead = true;
    } else {
        item.status = message.status == 2 ? MessageStatus::delivered : MessageStatus::sent;
    }
    if (message.replyTo) {
        item.replyTo =
            ReplyInfo{message.replyTo->msgId, message.replyTo->senderName, message.replyTo->content};
    }
    item.reactions.reserve(message.reactions.size());
    for (const ReactionInfo& reaction : message.reactions) {
        item.reactions.append(
            MessageReaction{reaction.emoji, reaction.userId, reaction.userName, reaction.createdAt});
    }
    item.mentions = message.mentions;
    item.createdAt = message.createdAt;
    item.editedAt = message.editedAt;
    item.isEdited = message.isEdited;
    // The wire's revoked flag lands in isDeleted, which is the flag the stored row keeps.
    item.isDeleted = message.isRevoked;
    item.revokedBy = message.revokedBy;
    item.burnAfterRead = message.burnAfterRead;
    item.burnAfterSeconds = message.burnAfterSeconds;
    item.seq = message.seq;
    return item;
}

MessageItem MessageItem::fromMessageModel(const storage::MessageModel& row) {
    MessageItem item;
    item.id = row.id;
    item.chatId = row.chatId;
    item.senderId = row.senderId;
    item.senderName = row.senderName;
    item.senderAvatar = row.senderAvatar;
    item.senderNicknameColor = row.senderNicknameColor;
    item.senderEmojiAvatar = row.senderEmojiAvatar;
    // Converts by position without a range check, so the row must hold a valid MsgType; the
    // assertions at the top keep the two enums the same length.
    item.type = MessageItemType(int(row.type));
    item.content = row.content;
    // The address is taken as stored. toMessageModel writes mediaUrl after fromApiMessage has
    // resolved it, so it is not resolved a second time here.
    item.mediaUrl = row.remoteUrl;
    item.localPath = row.localPath;
    item.thumbnail = row.thumbnail;
    item.mediaWidth = row.mediaWidth;
    item.mediaHeight = row.mediaHeight;
    item.mediaSize = row.mediaSize;
    item.mediaDuration = row.mediaDuration;
    item.fileName = row.fileName;
    item.isOutgoing = row.isOutgoing;
    item.status = MessageStatus(int(row.status));
    item.isRead = row.isRead;
    // An empty id is treated like an absent one, so no reply block is made for it. The row keeps
    // just the id and a preview, which is why the sender name of the reply is left empty.
    if (row.replyToId && !row.replyToId->isEmpty()) {
        item.replyTo = ReplyInfo{*row.replyToId, QString(), row.replyToPreview.value_or(QString())};
    }
    item.createdAt = row.createdAt;
    item.editedAt = row.editedAt;
    // The row has no flag for edits in this mapping; a stored edit time is what marks the message
    // as edited.
    item.isEdited = row.editedAt.has_value();
    item.isDeleted = row.isDeleted;
    item.burnAfterRead = row.burnAfterRead;
    item.burnAfterSeconds = row.burnAfterSeconds;
    item.seq = row.seq;
    item.reactions = reactionsFromText(row.reactions);
    item.contactUserId = row.contactUserId;
    item.contactName = row.contactName;
    item.contactAvatar = row.contactAvatar;
    item.contactUsername = row.contactUsername;
    // Runs after type and content are set, since both decide whether there is a location to parse.
    // Other types keep their content as plain text, even if it happens to look like JSON.
    if (item.type == MessageItemType::location && !item.content.isEmpty()) {
        readStoredLocation(item);
    }
    return item;
}

// The account and the caching time come from the caller; the rest is taken from the item.
// fromMessageModel is the counterpart, so a field whose mapping changes here has to change there
// too.
storage::MessageModel MessageItem::toMessageModel(const QString& accountId, Timestamp cachedAt) const {
    storage::MessageModel row;
    row.accountId = accountId;
    row.id = id;
    row.chatId = chatId;
    row.senderId = senderId;
    row.senderName = senderName;
    row.senderAvatar = senderAvatar;
    row.senderNicknameColor = senderNicknameColor;
    row.senderEmojiAvatar = senderEmojiAvatar;
    // For a location the row's content is built from the coordinates, title and address, and
    // item.content is not stored. Changing only the content of a location item therefore has no
    // effect on its row.
    row.content = type == MessageItemType::location ? locationJsonText(*this) : content;
    row.type = storage::MsgType(int(type));
    row.seq = seq;
    row.localPath = localPath;
    row.remoteUrl = mediaUrl;
    row.thumbnail = thumbnail;
    row.mediaWidth = mediaWidth;
    row.mediaHeight = mediaHeight;
    row.mediaSize = mediaSize;
    row.mediaDuration = mediaDuration;
    row.fileName = fileName;
    row.isOutgoing = isOutgoing;
    row.isRead = isRead;
    row.status = storage::MsgStatus(int(status));
    if (replyTo) {
        row.replyToId = replyTo->msgId;
        row.replyToPreview = replyTo->content;
    }
    row.forwardFrom.reset();
    row.burnAfterRead = burnAfterRead;
    row.burnAfterSeconds = burnAfterSeconds;
    // An empty list leaves the column at its default instead of storing "[]"; reactionsFromText
    // gives an empty list for absent text as well.
    if (!reactions.isEmpty()) {
        row.reactions = reactionsJsonText(reactions);
    }
    row.contactUserId = contactUserId;
    row.contactName = contactName;
    row.contactAvatar = contactAvatar;
    row.contactUsername = contactUsername;
    row.createdAt = createdAt;
    row.editedAt = editedAt;
    row.isDeleted = isDeleted;
    row.cachedAt = cachedAt;
    return row;
}

// ---- debug prints ---------------------------------------------------------------------

QDebug operator<<(QDebug debug, MessageItemType type) {
    // Indexed by the enum's position, so the names must follow its order, and a new type needs a
    // name here or the lookup runs past the end.
    static constexpr const char* names[] = {"text", "image",   "video", "audio",     "voice",
                                            "file", "sticker", "gif",   "location",  "contact",
                                            "poll", "system",  "call",  "redPacket", "transfer"};
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageItemType::" << names[int(type)];
    return debug;
}

QDebug operator<<(QDebug debug, MessageStatus status) {
    // Follows the order of MessageStatus, with the same need for a new name when a status is
    // added.
    static constexpr const char* names[] = {"sending", "sent", "delivered", "read", "failed"};
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageStatus::" << names[int(status)];
    return debug;
}

QDebug operator<<(QDebug debug, const MessageReaction& reaction) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageReaction(" << reaction.emoji << ", " << reaction.userId << ", "
                    << reaction.userName << ", " << reaction.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const MessageItem& item) {
    // nospace() stays in force for the later writes in this function, and the saver puts the
    // caller's spacing back on return. The type and status printers save and restore in the same
    // way, so they do not disturb this line.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageItem(" << item.id << ", chat " << item.chatId << ", seq " << item.seq << ", "
                    << item.type << ", " << item.status << ", from " << item.senderId << ' '
                    << item.senderName << (item.isOutgoing ? " (own)" : "") << ", " << item.content;
    if (item.mediaUrl) {
        debug << ", media " << *item.mediaUrl;
    }
    if (item.replyTo) {
        debug << ", reply to " << item.replyTo->msgId;
    }
    if (!item.reactions.isEmpty()) {
        debug << ", " << item.reactions.size() << " reactions";
    }
    debug << ", created " << item.createdAt << ')';
    return debug;
}

}  // namespace zuvaro::app
