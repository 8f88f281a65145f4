#include "app/core/services/auth/user.h"

#include "app/core/services/api/api_config.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A date-time member: absent or null gives nothing; text that is no time is the wrong kind.
std::optional<Timestamp> readTime(json::JsonReader& reader, QStringView key, QString& error) {
    const std::optional<QString> text = reader.optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(*text);
    // The first date failure is kept: with both times unreadable the message names last_seen,
    // which is read before created_at.
    if (!parsed && error.isEmpty()) {
        error = key.toString() + u": expected date-time, got \""_s + *text + u'"';
    }
    return parsed;
}

QJsonValue optionalValue(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The order here is the order toJsonText() writes. A default-built QJsonValue is null, so a
// missing last_seen comes out as null like the other absent members.
std::vector<std::pair<QString, QJsonValue>> members(const User& user) {
    return {
        {u"id"_s, user.id},
        {u"uuid"_s, user.uuid},
        {u"username"_s, user.username},
        {u"nickname"_s, user.nickname},
        {u"phone"_s, optionalValue(user.phone)},
        {u"avatar"_s, optionalValue(user.avatar)},
        {u"bio"_s, optionalValue(user.bio)},
        {u"gender"_s, optionalValue(user.gender)},
        {u"status"_s, user.status},
        {u"emoji_avatar"_s, optionalValue(user.emojiAvatar)},
        {u"nickname_color"_s, optionalValue(user.nicknameColor)},
        {u"profile_background_url"_s, optionalValue(user.profileBackgroundUrl)},
        {u"profile_background"_s, optionalValue(user.profileBackground)},
        {u"profile_card_background"_s, optionalValue(user.profileCardBackground)},
        {u"last_seen"_s, user.lastSeen ? QJsonValue(user.lastSeen->toLocalIso8601()) : QJsonValue()},
        {u"created_at"_s, user.createdAt.toLocalIso8601()},
    };
}

// QJsonDocument holds an array or an object, not a bare value, so the brackets are cut off again:
// the text a becomes ["a"], 5 bytes, and mid(1, 3) leaves "a" with its quotes and escapes.
QByteArray compactJson(const QJsonValue& value) {
    // A one-element array is the cheapest way to have Qt write any single value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

std::optional<User> User::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    QString timeError;
    User user;
    // The server's id is a number, so it is taken in its text form, while the members read with
    // string() must be texts.
    user.id = reader.text(u"id");
    user.uuid = reader.string(u"uuid");
    user.username = reader.string(u"username");
    user.nickname = reader.string(u"nickname");
    user.phone = reader.optionalString(u"phone");
    user.avatar = reader.optionalString(u"avatar");
    // An empty avatar stays present and empty; only a non-empty one is made absolute. toJson()
    // therefore writes the absolute address, not the one the server sent.
    if (user.avatar && !user.avatar->isEmpty()) {
        user.avatar = api::ApiConfig::getMediaUrl(*user.avatar);
    }
    user.bio = reader.optionalString(u"bio");
    user.gender = reader.optionalText(u"gender");
    user.status = reader.integer(u"status", 1);
    user.lastSeen = readTime(reader, u"last_seen", timeError);
    const std::optional<Timestamp> createdAt = readTime(reader, u"created_at", timeError);
    // The current time also fills in for an unreadable created_at, but timeError is set by then
    // and the user is dropped below. It survives only when the member was absent or null.
    user.createdAt = createdAt.value_or(Clock::current().now());
    user.emojiAvatar = reader.optionalString(u"emoji_avatar");
    user.nicknameColor = reader.optionalString(u"nickname_color");
    user.profileBackgroundUrl = reader.optionalString(u"profile_background_url");
    user.profileBackground = reader.optionalString(u"profile_background");
    user.profileCardBackground = reader.optionalString(u"profile_card_background");
    if (!reader.ok() || !timeError.isEmpty()) {
        // A kind error from the reader wins over a date error when both occurred.
        if (error) {
            *error = reader.ok() ? timeError : reader.error();
        }
        return std::nullopt;
    }
    return user;
}

QJsonObject User::toJson() const {
    QJsonObject object;
    for (const auto& [key, value] : members(*this)) {
        // QJsonObject sorts its keys, so the order of members() is lost here; toJsonText() builds
        // its text by hand to keep it.
        object.insert(key, value);
    }
    return object;
}

QByteArray User::toJsonText() const {
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : members(*this)) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += compactJson(key) + ':' + compactJson(value);
    }
    out += '}';
    return out;
}

User User::placeholder(const QString& uuid) {
    User user;
    user.uuid = uuid;
    user.status = 1;
    // The creation time is the moment of the call, so two placeholders for one uuid can differ in
    // toJson().
    user.createdAt = Clock::current().now();
    return user;
}

QDebug operator<<(QDebug debug, const User& user) {
    QDebugStateSaver saver(debug);
    // Without noquote() the JSON would be printed as a quoted string with its inner quotes
    // escaped.
    debug.nospace().noquote() << "User(" << QString::fromUtf8(user.toJsonText()) << ')';
    return debug;
}

}  // namespace zuvaro::app
