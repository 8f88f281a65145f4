/*
 * Converts custom emoji to and from JSON, picks what a view may load for them, and prints the
 * store types for debugging. Reading rejects nothing: gaps are filled with empty texts or the
 * current time, and isDisplayable() tells whether an item has anything to show. Reading also notes
 * whether the time carried a zone, and writing hands that flag on together with the time.
 */
#include "app/shared/views/emoji_store_data.h"

#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>

namespace zuvaro::app {

namespace {

using emoji_store_rules::isHttpUrl;
using emoji_store_rules::textOf;

// "Z", "+08:00", "-0500" or "+08" after the time of day.
bool hasZoneDesignator(const QString& value) {
    const QString text = value.trimmed();
    // Finds where the time of day starts; without a "T" or a space the text is a bare date and has
    // no zone.
    const qsizetype time = std::max(text.indexOf(u'T'), text.indexOf(u' '));
    if (time < 0 || text.isEmpty()) {
        return false;
    }
    if (text.endsWith(u'Z') || text.endsWith(u'z')) {
        return true;
    }
    // Dashes also occur in the date, so the sign must come after the separator. In
    // "2024-05-01T10:00:00" the last dash is at 7, before the "T" at 10: no zone. With "-0500"
    // added it is at 19 and five characters remain: a zone. At least a sign and two digits' length
    // is needed.
    const qsizetype sign = std::max(text.lastIndexOf(u'+'), text.lastIndexOf(u'-'));
    return sign > time && text.size() - sign >= 3;
}

}  // namespace

QString CustomEmojiItem::displayPath() const {
    if (isHttpUrl(path)) {
        return path;
    }
    QString canonical;
    if (emoji_store_rules::liesInsideFolder(path, EmojiStoreService::customEmojiFolder(), &canonical)) {
        return canonical;
    }
    // Reached for a path outside the folder, such as one from another device.
    return remoteUrl.value_or(QString());
}

// Looks at the texts only, not at the disk, so it can be true where displayPath() gives "".
bool CustomEmojiItem::isDisplayable() const {
    return !path.isEmpty() || (remoteUrl && !remoteUrl->isEmpty());
}

json::OrderedJson CustomEmojiItem::toJson() const {
    json::OrderedJson object =
        json::OrderedJson::object({{QStringLiteral("id"), id}, {QStringLiteral("path"), path}});
    if (remoteUrl && !remoteUrl->isEmpty()) {
        object.insert(QStringLiteral("remote_url"), *remoteUrl);
    }
    object.insert(QStringLiteral("created_at"), emoji_store_rules::isoText(createdAt, createdAtUtc));
    return object;
}

CustomEmojiItem CustomEmojiItem::fromJson(const QJsonObject& json) {
    CustomEmojiItem item;
    const QString url = textOf(json.value(u"remote_url"));
    const QString path = textOf(json.value(u"path"));
    item.id = textOf(json.value(u"id"));
    item.remoteUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    // With no path the address fills both fields, so displayPath() can return it at once when it
    // is http(s). With neither, both stay empty and isDisplayable() is false.
    item.path = path.isEmpty() ? url : path;
    const QString created = textOf(json.value(u"created_at"));
    if (const std::optional<Timestamp> time = Timestamp::parseIso8601(created.trimmed())) {
        item.createdAt = *time;
        // The flag is taken from the text itself. In the other branch it keeps its default, false,
        // which fits a time made here.
        item.createdAtUtc = hasZoneDesignator(created);
    } else {
        item.createdAt = Clock::current().now();
    }
    return item;
}

QDebug operator<<(QDebug debug, const CustomEmojiItem& item) {
    // Restores the stream's spacing at the end of the scope, so nospace() does not affect what the
    // caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "CustomEmojiItem(" << item.id << ", " << item.path << ", "
                    << item.remoteUrl.value_or(QStringLiteral("<none>")) << ", " << item.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const EmojiStoreData& data) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "EmojiStoreData(installed=" << data.installedPackIds
                    << ", favorites=" << data.favoriteCodes << ", custom=" << data.customEmojis
                    << ", recent=" << data.recentEmojis
                    << ", cloudUpdatedAt=" << data.cloudUpdatedAt.value_or(QStringLiteral("<none>")) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const RemoteStickerPayload& payload) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "RemoteStickerPayload(" << payload.packId << ", " << payload.stickerId << ", "
                    << payload.url << ", " << payload.emoji.value_or(QStringLiteral("<none>")) << ')';
    return debug;
}

}  // namespace zuvaro::app
