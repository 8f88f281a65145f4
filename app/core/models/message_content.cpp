/*
 * Converts message bodies between JSON and typed records. Reading starts in a fromJson, which goes
 * through wire::readRecord; MessageContent::read then pulls its nested records through
 * wire::readChild, handing the same errors object down so that one bad part can fail the whole
 * body. Most fields are read strictly by kind, while coordinates and the body's duration are
 * converted leniently by the helpers at the top. Writing is the reverse path, where an absent
 * optional leaves its key out instead of giving null. Debug output reuses the writers, so it shows
 * the wire form of a record.
 */
#include "app/core/models/message_content.h"

#include "app/core/models/wire_reading.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Absent text and null stay absent; any other value in its text form.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    // An empty text counts as absent, which lets callers drop a key or a field that holds nothing.
    // Nothing is trimmed, so a text of one space is kept.
    if (text && !text->isEmpty()) {
        return text;
    }
    return std::nullopt;
}

// An optional that holds an empty text is still written as "". Callers that want it left out wrap
// the value in nonEmpty first.
void putOptional(QJsonObject& json, QLatin1StringView key, const std::optional<QString>& value) {
    if (value) {
        json.insert(key, *value);
    }
}

// Presence decides, not the value: a width of 0 is written as 0.
void putOptional(QJsonObject& json, QLatin1StringView key, const std::optional<qint64>& value) {
    if (value) {
        json.insert(key, *value);
    }
}

// A number truncated to a whole one; any other value by its text; none when that fails.
std::optional<qint64> truncatedInteger(json::JsonReader& reader, QStringView key) {
    const QJsonValue value = reader.json().value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (value.isDouble()) {
        // Whole numbers are taken as integers without passing through double, which would lose
        // exactness above 2^53.
        if (json::isInteger(value)) {
            return value.toInteger();
        }
        // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3.
        const double truncated = std::trunc(value.toDouble());
        // Outside qint64 (or not finite) has no integer to give.
        if (!std::isfinite(truncated) || truncated >= 9.2e18 || truncated <= -9.2e18) {
            return std::nullopt;
        }
        // The bounds above make this cast defined: 9.2e18 lies just below the qint64 maximum of
        // about 9.223e18, and converting a double beyond that range is undefined behaviour.
        return qint64(truncated);
    }
    // Text is held to a stricter rule than numbers: "12" gives 12, but "12.7" gives none, although
    // the number 12.7 gives 12.
    return wire::integerFromText(reader.text(key));
}

// A number as a real; any other value's text parsed as one; 0 when that fails.
double lenientReal(json::JsonReader& reader, QStringView key) {
    const QJsonValue value = reader.json().value(key);
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isUndefined() || value.isNull()) {
        return 0;
    }
    // The text "48.5" gives 48.5 and "north" gives 0, so a caller cannot tell an unreadable value
    // from a real 0.
    return wire::realFromText(reader.text(key)).value_or(0);
}

// The saver puts the caller's stream settings back on return, so nospace and noquote do not leak
// into whatever is printed next. Without noquote the JSON would appear as a quoted text with its
// own quotes escaped.
QDebug printJson(QDebug debug, const char* name, const QJsonObject& json) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << name << '(' << QJsonDocument(json).toJson(QJsonDocument::Compact) << ')';
    return debug;
}

}  // namespace

// ---- MediaInfo ------------------------------------------------------------------------

std::optional<MediaInfo> MediaInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<MediaInfo>(json, error);
}

// The errors parameter has no name because this record adds no checks of its own; a value of the
// wrong kind is noted by the reader. The group id is read by its text form, so it is not limited
// to JSON strings as the url is.
MediaInfo MediaInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    MediaInfo media;
    media.url = reader.string(u"url");
    media.thumbnail = reader.optionalString(u"thumbnail");
    media.width = reader.optionalInteger(u"width");
    media.height = reader.optionalInteger(u"height");
    media.duration = reader.optionalInteger(u"duration");
    media.size = reader.integer(u"size");
    media.mimeType = reader.string(u"mime_type");
    media.mediaGroupId = reader.optionalText(u"media_group_id");
    return media;
}

// An empty thumbnail is written, an empty group id is not. A record whose mediaGroupId is ""
// therefore comes back with it absent and no longer compares equal to the one written.
QJsonObject MediaInfo::toJson() const {
    QJsonObject json{{"url"_L1, url}};
    putOptional(json, "thumbnail"_L1, thumbnail);
    putOptional(json, "width"_L1, width);
    putOptional(json, "height"_L1, height);
    putOptional(json, "duration"_L1, duration);
    json.insert("size"_L1, size);
    json.insert("mime_type"_L1, mimeType);
    putOptional(json, "media_group_id"_L1, nonEmpty(mediaGroupId));
    return json;
}

// ---- VoiceInfo ------------------------------------------------------------------------

std::optional<VoiceInfo> VoiceInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<VoiceInfo>(json, error);
}

VoiceInfo VoiceInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    VoiceInfo voice;
    voice.url = reader.string(u"url");
    voice.duration = reader.integer(u"duration");
    voice.size = reader.integer(u"size");
    voice.transcript = reader.optionalString(u"transcript");
    return voice;
}

QJsonObject VoiceInfo::toJson() const {
    QJsonObject json{{"url"_L1, url}, {"duration"_L1, duration}, {"size"_L1, size}};
    // read keeps an empty transcript as present, but it is dropped here, so "" and absent look the
    // same on the wire.
    putOptional(json, "transcript"_L1, nonEmpty(transcript));
    return json;
}

// ---- FileInfo -------------------------------------------------------------------------

std::optional<FileInfo> FileInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<FileInfo>(json, error);
}

FileInfo FileInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    FileInfo file;
    file.url = reader.string(u"url");
    file.name = reader.string(u"name");
    file.mimeType = reader.string(u"mime_type");
    file.size = reader.integer(u"size");
    return file;
}

QJsonObject FileInfo::toJson() const {
    // All four keys are written even when nothing was set, giving empty texts and a size of 0.
    return QJsonObject{{"url"_L1, url}, {"name"_L1, name}, {"mime_type"_L1, mimeType}, {"size"_L1, size}};
}

// ---- LocationInfo ---------------------------------------------------------------------

std::optional<LocationInfo> LocationInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<LocationInfo>(json, error);
}

LocationInfo LocationInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    LocationInfo location;
    // Coordinates bypass the reader's strict number calls, so a bad one does not fail the message
    // around it. A missing latitude becomes 0, the same as a point on the equator.
    location.latitude = lenientReal(reader, u"latitude");
    location.longitude = lenientReal(reader, u"longitude");
    location.title = reader.optionalText(u"title");
    location.address = reader.optionalText(u"address");
    return location;
}

QJsonObject LocationInfo::toJson() const {
    // Both coordinates are written unconditionally, so one that was missing on reading goes out as
    // an explicit 0.
    QJsonObject json{{"latitude"_L1, latitude}, {"longitude"_L1, longitude}};
    putOptional(json, "title"_L1, nonEmpty(title));
    putOptional(json, "address"_L1, nonEmpty(address));
    return json;
}

// ---- ContactCardInfo ------------------------------------------------------------------

std::optional<ContactCardInfo> ContactCardInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<ContactCardInfo>(json, error);
}

ContactCardInfo ContactCardInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    ContactCardInfo contact;
    contact.userId = reader.string(u"user_id");
    contact.nickname = reader.string(u"nickname");
    contact.username = reader.optionalString(u"username");
    // The order matters: optionalMediaUrl completes a reference but passes an empty one through as
    // "", and the outer nonEmpty then turns that into absent. A set avatar is thus not empty after
    // reading.
    contact.avatar = nonEmpty(wire::optionalMediaUrl(reader.optionalText(u"avatar")));
    contact.bio = reader.optionalString(u"bio");
    contact.nicknameColor = reader.optionalString(u"nickname_color");
    contact.emojiAvatar = reader.optionalString(u"emoji_avatar");
    return contact;
}

QJsonObject ContactCardInfo::toJson() const {
    QJsonObject json{{"user_id"_L1, userId}, {"nickname"_L1, nickname}};
    putOptional(json, "username"_L1, username);
    // This writes the full address made by read, not the reference that was received.
    putOptional(json, "avatar"_L1, avatar);
    putOptional(json, "bio"_L1, bio);
    putOptional(json, "nickname_color"_L1, nicknameColor);
    putOptional(json, "emoji_avatar"_L1, emojiAvatar);
    return json;
}

// ---- StickerInfo ----------------------------------------------------------------------

std::optional<StickerInfo> StickerInfo::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<StickerInfo>(json, error);
}

StickerInfo StickerInfo::read(json::JsonReader& reader, wire::ReadErrors&) {
    StickerInfo sticker;
    // Ids are taken by their text form, so a pack_id sent as the number 7 is held as "7". toJson
    // then writes it as a JSON string, not as a number.
    sticker.packId = reader.text(u"pack_id");
    sticker.stickerId = reader.text(u"sticker_id");
    sticker.url = reader.text(u"url");
    sticker.emoji = reader.optionalText(u"emoji");
    return sticker;
}

QJsonObject StickerInfo::toJson() const {
    QJsonObject json{{"pack_id"_L1, packId}, {"sticker_id"_L1, stickerId}, {"url"_L1, url}};
    putOptional(json, "emoji"_L1, emoji);
    return json;
}

// ---- MessageContent -------------------------------------------------------------------

std::optional<MessageContent> MessageContent::fromJson(const QJsonObject& json, QString* error) {
    return wire::readRecord<MessageContent>(json, error);
}

MessageContent MessageContent::read(json::JsonReader& reader, wire::ReadErrors& errors) {
    MessageContent content;
    // A body carries one or two of its ten parts: once every key of the object has been
    // found, the others are absent and need no lookup.
    const qsizetype keys = reader.json().size();
    // Counts only fields that received a value. An unknown key, or a duration of "abc" that gives
    // none, leaves the count low, which costs extra lookups but cannot skip a part that is there.
    // For {"text":"hi"} the count reaches 1 of 1 after the first take and the other nine are
    // skipped; one unknown key beside it makes all ten run.
    qsizetype found = 0;
    // The read is passed as a callable so that it runs only when needed; a plain argument would be
    // evaluated before the check. An empty object runs none of them.
    auto take = [&](auto& field, auto read) {
        if (found < keys) {
            field = read();
            found += field.has_value() ? 1 : 0;
        }
    };
    take(content.text, [&] { return reader.optionalString(u"text"); });
    take(content.media, [&] { return wire::readChild<MediaInfo>(reader, u"media", errors); });
    take(content.voice, [&] { return wire::readChild<VoiceInfo>(reader, u"voice", errors); });
    take(content.file, [&] { return wire::readChild<FileInfo>(reader, u"file", errors); });
    take(content.location, [&] { return wire::readChild<LocationInfo>(reader, u"location", errors); });
    take(content.contact, [&] { return wire::readChild<ContactCardInfo>(reader, u"contact", errors); });
    take(content.sticker, [&] { return wire::readChild<StickerInfo>(reader, u"sticker", errors); });
    take(content.callType, [&] { return reader.optionalText(u"call_type"); });
    take(content.status, [&] { return reader.optionalText(u"status"); });
    // This is the body's own key, separate from the duration inside media or voice. The number
    // 61.9 and the text "61" both give 61.
    take(content.duration, [&] { return truncatedInteger(reader, u"duration"); });
    return content;
}

// Only presence decides what is written: a body with nothing set gives {}, and an empty text is
// kept as "". The parts are not checked against each other or against a message type.
QJsonObject MessageContent::toJson() const {
    QJsonObject json;
    putOptional(json, "text"_L1, text);
    if (media) {
        json.insert("media"_L1, media->toJson());
    }
    if (voice) {
        json.insert("voice"_L1, voice->toJson());
    }
    if (file) {
        json.insert("file"_L1, file->toJson());
    }
    if (location) {
        json.insert("location"_L1, location->toJson());
    }
    if (contact) {
        json.insert("contact"_L1, contact->toJson());
    }
    if (sticker) {
        json.insert("sticker"_L1, sticker->toJson());
    }
    putOptional(json, "call_type"_L1, callType);
    putOptional(json, "status"_L1, status);
    putOptional(json, "duration"_L1, duration);
    return json;
}

// Printing through toJson means that values the writer leaves out, such as an empty group id, do
// not show in the output either.
QDebug operator<<(QDebug debug, const MediaInfo& media) {
    return printJson(debug, "MediaInfo", media.toJson());
}
QDebug operator<<(QDebug debug, const VoiceInfo& voice) {
    return printJson(debug, "VoiceInfo", voice.toJson());
}
QDebug operator<<(QDebug debug, const FileInfo& file) {
    return printJson(debug, "FileInfo", file.toJson());
}
QDebug operator<<(QDebug debug, const LocationInfo& location) {
    return printJson(debug, "LocationInfo", location.toJson());
}
QDebug operator<<(QDebug debug, const ContactCardInfo& contact) {
    return printJson(debug, "ContactCardInfo", contact.toJson());
}
QDebug operator<<(QDebug debug, const StickerInfo& sticker) {
    return printJson(debug, "StickerInfo", sticker.toJson());
}
// Nested records appear as nested JSON on the same line, without their type names.
QDebug operator<<(QDebug debug, const MessageContent& content) {
    return printJson(debug, "MessageContent", content.toJson());
}

}  // namespace zuvaro::app
