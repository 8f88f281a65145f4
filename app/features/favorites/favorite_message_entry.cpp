/*
 * Turns chat messages into favourite entries, stores and reloads those entries as JSON, and
 * derives the keys and preview lines for them. An entry starts either from a live message or from
 * stored JSON, and toJson writes the same field names that fromJson reads. The message type is
 * held as a name and mapped to the enum through one table shared by both directions. Keys follow a
 * ladder from the strongest identifier to the weakest, and the ladder for entries and the one for
 * live messages have to be changed together.
 */
#include "app/features/favorites/favorite_message_entry.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/chat/utils/system_message_text.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>
#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Indexed by the numeric value of MessageItemType, in both directions, so the order must match the
// enum. The names are also what toJson stores: renaming one makes entries already stored under the
// old name read back as text.
constexpr const char16_t* kTypeNames[] = {u"text", u"image",   u"video", u"audio",     u"voice",
                                          u"file", u"sticker", u"gif",   u"location",  u"contact",
                                          u"poll", u"system",  u"call",  u"redPacket", u"transfer"};

// For fields an entry must have: missing and null both become empty text, so no caller has to test
// for them.
QString textOf(const QJsonValue& value) {
    return value.isUndefined() || value.isNull() ? QString() : json::asText(value);
}

// For fields that may be absent: missing and null give none, while an empty string is kept as a
// present, empty value.
std::optional<QString> optionalText(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return json::asText(value);
}

// A number truncated, or its text read as an integer.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        // toInteger keeps 64-bit integers exact, where a double would round beyond 2^53. Other
        // numbers lose their fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
        return json::isInteger(value) ? value.toInteger() : qint64(std::trunc(number));
    }
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    // " 42 " gives 42, while "4.2", an empty text or a number too large for 64 bits leaves ok
    // false and gives none.
    const qint64 parsed = json::asText(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// A number as a real, or its text read as a real.
std::optional<double> realOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const double parsed = json::asText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
}

// A missing or unreadable time becomes the current time of the app's clock, so the time fields of
// an entry hold a value in any case.
Timestamp timeOf(const QJsonValue& value) {
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(textOf(value).trimmed());
    return parsed ? *parsed : Clock::current().now();
}

// The content when it says something, else the placeholder.
QString contentOr(const QString& content, const QString& en, const QString& zhCN, const QString& zhTW) {
    const QString text = content.trimmed();
    return text.isEmpty() ? pickText(en, zhCN, zhTW) : text;
}

// Text made only of spaces counts as none, so previewText can move on to its next choice.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

// The fixed seed makes equal texts give equal numbers within the run, which the preview keys
// depend on.
qint64 previewHash(const QString& text) {
    // A hash of this run only: keys made from it are computed when needed and never stored.
    return qint64(qHash(text, 0));
}

}  // namespace

// There is no range check: a value added to the enum needs its name in the table before it can be
// passed here.
QString messageItemTypeName(MessageItemType type) {
    return QString::fromUtf16(kTypeNames[int(type)]);
}

FavoriteMessageEntry FavoriteMessageEntry::fromMessage(const MessageItem& message, const QString& chatName) {
    FavoriteMessageEntry entry;
    entry.messageId = message.id;
    // Sequences start at 1 here; 0 or less is stored as none, so storageId passes over it and
    // toJson leaves the key out.
    entry.messageSeq = message.seq >= 1 ? std::optional<qint64>(message.seq) : std::nullopt;
    entry.chatId = message.chatId;
    entry.chatName = chatName;
    entry.senderId = message.senderId;
    entry.senderName = message.senderName;
    entry.senderAvatar = message.senderAvatar;
    entry.messageType = messageItemTypeName(message.type);
    entry.content = message.content;
    entry.mediaUrl = message.mediaUrl;
    entry.fileName = message.fileName;
    entry.mediaDuration = message.mediaDuration;
    entry.locationLatitude = message.latitude;
    entry.locationLongitude = message.longitude;
    entry.locationTitle = message.locationTitle;
    entry.locationAddress = message.locationAddress;
    entry.createdAt = message.createdAt;
    // The moment of collecting, distinct from createdAt, which is the message's own time.
    entry.collectedAt = Clock::current().now();
    return entry;
}

// Accepts loosely typed input: numbers may arrive as text, and absent fields get an empty value,
// none or a default. Nothing is rejected, so even an empty object gives an entry, of type "text"
// and with both times set to now.
FavoriteMessageEntry FavoriteMessageEntry::fromJson(const QJsonObject& json) {
    FavoriteMessageEntry entry;
    entry.messageId = textOf(json.value(u"message_id"));
    entry.messageSeq = integerOf(json.value(u"message_seq"));
    entry.chatId = textOf(json.value(u"chat_id"));
    entry.chatName = textOf(json.value(u"chat_name"));
    entry.senderId = textOf(json.value(u"sender_id"));
    entry.senderName = textOf(json.value(u"sender_name"));
    entry.senderAvatar = optionalText(json.value(u"sender_avatar"));
    // Only a missing or null type defaults here. An unknown or empty name is kept as read, and
    // type() treats it as text later.
    entry.messageType = optionalText(json.value(u"message_type")).value_or(u"text"_s);
    entry.content = textOf(json.value(u"content"));
    entry.mediaUrl = optionalText(json.value(u"media_url"));
    entry.fileName = optionalText(json.value(u"file_name"));
    entry.mediaDuration = integerOf(json.value(u"media_duration"));
    entry.locationLatitude = realOf(json.value(u"location_latitude"));
    entry.locationLongitude = realOf(json.value(u"location_longitude"));
    entry.locationTitle = optionalText(json.value(u"location_title"));
    entry.locationAddress = optionalText(json.value(u"location_address"));
    entry.createdAt = timeOf(json.value(u"created_at"));
    entry.collectedAt = timeOf(json.value(u"collected_at"));
    return entry;
}

json::OrderedJson FavoriteMessageEntry::toJson() const {
    // Built in one go: a list of a thousand entries is encoded on every change.
    std::vector<json::OrderedJson::Member> members;
    // 18 is the number of fields written when every optional one is present; adding a field should
    // raise it to avoid a reallocation.
    members.reserve(18);
    const auto put = [&members](const QString& key, json::OrderedJson value) {
        members.push_back({key, std::move(value)});
    };
    // An absent value leaves its key out altogether instead of writing null, and fromJson reads
    // the missing key back as none. A present but empty string is still written.
    const auto putText = [&put](const QString& key, const std::optional<QString>& value) {
        if (value) {
            put(key, *value);
        }
    };
    put(u"message_id"_s, messageId);
    if (messageSeq) {
        put(u"message_seq"_s, *messageSeq);
    }
    put(u"chat_id"_s, chatId);
    put(u"chat_name"_s, chatName);
    put(u"sender_id"_s, senderId);
    put(u"sender_name"_s, senderName);
    putText(u"sender_avatar"_s, senderAvatar);
    put(u"message_type"_s, messageType);
    put(u"content"_s, content);
    putText(u"media_url"_s, mediaUrl);
    putText(u"file_name"_s, fileName);
    if (mediaDuration) {
        put(u"media_duration"_s, *mediaDuration);
    }
    if (locationLatitude) {
        put(u"location_latitude"_s, *locationLatitude);
    }
    if (locationLongitude) {
        put(u"location_longitude"_s, *locationLongitude);
    }
    putText(u"location_title"_s, locationTitle);
    putText(u"location_address"_s, locationAddress);
    put(u"created_at"_s, createdAt.toIso8601Utc());
    put(u"collected_at"_s, collectedAt.toIso8601Utc());
    return json::OrderedJson::object(std::move(members));
}

// Falls back to text for a name not in the table. messageType itself is untouched, so toJson
// writes the unknown name back unchanged.
MessageItemType FavoriteMessageEntry::type() const {
    for (int i = 0; i < int(std::size(kTypeNames)); ++i) {
        if (messageType == QStringView(kTypeNames[i])) {
            return MessageItemType(i);
        }
    }
    return MessageItemType::text;
}

// Takes the first identifier available: message id, sequence, creation time, preview hash, then
// sender with collecting time. The prefix keeps the kinds apart, so id "7" gives "msg:7" and
// sequence 7 gives "seq:7", which cannot be confused.
QString FavoriteMessageEntry::storageId() const {
    const QString id = messageId.trimmed();
    if (!id.isEmpty()) {
        return u"msg:"_s + id;
    }
    if (messageSeq && *messageSeq > 0) {
        return u"seq:"_s + QString::number(*messageSeq);
    }
    if (createdAt.millisecondsSinceEpoch() > 0) {
        return u"time:"_s + QString::number(createdAt.millisecondsSinceEpoch());
    }
    const QString preview = previewText().trimmed();
    if (!preview.isEmpty()) {
        return u"preview:"_s + QString::number(previewHash(preview));
    }
    // The last resort adds the collecting time, so two otherwise blank entries from one sender
    // differ when collected at different milliseconds.
    return u"fallback:"_s + senderId.trimmed() + u'_' + QString::number(collectedAt.millisecondsSinceEpoch());
}

// Puts the chat in front because a sequence or a time can repeat between chats. Chat "c1" with
// message id "42" gives "c1::msg:42", the same key favoriteMessageKey builds for that message.
QString FavoriteMessageEntry::dedupeKey() const {
    const QString chat = chatId.trimmed();
    return chat.isEmpty() ? storageId() : chat + u"::"_s + storageId();
}

bool FavoriteMessageEntry::canOpenLocation() const {
    // Tests whether the coordinates are present, not their values, so latitude 0 or longitude 0
    // still counts as a place.
    return type() == MessageItemType::location && locationLatitude && locationLongitude;
}

// Gives one line per type. Some types show their content and use a label only when it is blank;
// others, such as video or call, show the label whatever the content holds. Labels are picked at
// each call, so they are not stored with the entry.
QString FavoriteMessageEntry::previewText() const {
    switch (type()) {
        case MessageItemType::text:
            return contentOr(content, u"[Text message]"_s, u"[文本消息]"_s, u"[文字訊息]"_s);
        case MessageItemType::image:
            return contentOr(content, u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s);
        case MessageItemType::video:
            return pickText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s);
        case MessageItemType::audio:
            return pickText(u"[Audio]"_s, u"[音频]"_s, u"[音訊]"_s);
        case MessageItemType::voice:
            return contentOr(content, u"[Voice message]"_s, u"[语音]"_s, u"[語音]"_s);
        case MessageItemType::file: {
            const QString label = pickText(u"[File]"_s, u"[文件]"_s, u"[檔案]"_s);
            const std::optional<QString> name = nonEmptyTrimmed(fileName);
            // A name "report.pdf" gives "[File] report.pdf" in English; a blank name leaves the
            // label alone.
            return name ? label + u' ' + *name : label;
        }
        case MessageItemType::sticker:
            return pickText(u"[Sticker]"_s, u"[表情]"_s, u"[貼圖]"_s);
        case MessageItemType::gif:
            return u"[GIF]"_s;
        case MessageItemType::location:
            // The place's title wins over its address, and the label appears only when both are
            // blank.
            if (const std::optional<QString> title = nonEmptyTrimmed(locationTitle)) {
                return *title;
            }
            if (const std::optional<QString> address = nonEmptyTrimmed(locationAddress)) {
                return *address;
            }
            return pickText(u"[Location]"_s, u"[位置]"_s, u"[位置]"_s);
        case MessageItemType::contact:
            return contentOr(content, u"[Contact card]"_s, u"[名片]"_s, u"[名片]"_s);
        case MessageItemType::poll:
            return pickText(u"[Poll]"_s, u"[投票]"_s, u"[投票]"_s);
        case MessageItemType::system: {
            const QString text = content.trimmed();
            // The blank case is settled first, so resolveSystemMessageText is given only text that
            // says something.
            return text.isEmpty() ? pickText(u"[System message]"_s, u"[系统消息]"_s, u"[系統訊息]"_s)
                                  : resolveSystemMessageText(text);
        }
        case MessageItemType::call:
            return pickText(u"[Call]"_s, u"[通话]"_s, u"[通話]"_s);
        case MessageItemType::redPacket:
            return pickText(u"[Red packet]"_s, u"[红包]"_s, u"[紅包]"_s);
        case MessageItemType::transfer:
            return pickText(u"[Transfer]"_s, u"[转账]"_s, u"[轉帳]"_s);
    }
    // Reached only for an enum value without a case above.
    return content.trimmed();
}

// Makes the key straight from a live message, without building an entry first. For a message with
// a chat and an id, a positive sequence or a positive time, it equals the dedupeKey of the entry
// fromMessage would make, so a message can be matched against stored favourites. The prefixes,
// their order and the "::" must stay the same in both.
QString favoriteMessageKey(const MessageItem& message) {
    const QString chat = message.chatId.trimmed();
    const QString id = message.id.trimmed();
    if (!id.isEmpty()) {
        return chat + u"::msg:"_s + id;
    }
    if (message.seq > 0) {
        return chat + u"::seq:"_s + QString::number(message.seq);
    }
    if (message.createdAt.millisecondsSinceEpoch() > 0) {
        return chat + u"::time:"_s + QString::number(message.createdAt.millisecondsSinceEpoch());
    }
    const QString content = message.content.trimmed();
    if (!content.isEmpty()) {
        return chat + u"::preview:"_s + QString::number(previewHash(content));
    }
    return chat + u"::fallback:"_s + message.senderId.trimmed();
}

QDebug operator<<(QDebug debug, const FavoriteMessageEntry& entry) {
    QDebugStateSaver saver(debug);
    // Without noquote the JSON would be printed as an escaped string; the saver puts the stream's
    // settings back on return.
    debug.nospace().noquote() << "FavoriteMessageEntry(" << json::writeJson(entry.toJson()) << ')';
    return debug;
}

}  // namespace zuvaro::app
