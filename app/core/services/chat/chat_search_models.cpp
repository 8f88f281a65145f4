/*
 * Reads search, gallery, announcement and scheduled-message records and writes the
 * scheduled-message payload. Message search, gallery and announcements are read strictly through a
 * JsonReader: one function per record serves both the single item and the list, and one bad
 * element refuses the whole result. Global search and scheduled messages work on raw JSON values
 * and mostly fall back to defaults; in global search only the numbers can fail. Media items keep
 * their content map as received, and their getters look up addresses, names and sizes in it on
 * each call.
 */
#include "app/core/services/chat/chat_search_models.h"

#include "app/core/models/vip_mark.h"
#include "app/core/models/wire_reading.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_operation_models.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>

#include <cmath>

namespace zuvaro::app {

namespace {

// Reads the list under `key` with `readItem`; every element must be a map.
template <typename Item, typename ReadItem>
QList<Item> readItems(json::JsonReader& reader, QStringView key, QString& dateError, ReadItem readItem) {
    // An element that cannot be read is left out here, but the failure stays in the reader or in
    // `dateError`, which the caller must check before using the list.
    QList<Item> items;
    const QList<json::JsonReader> elements = reader.children(key);
    items.reserve(elements.size());
    qsizetype index = 0;
    // Each element is copied because readItem takes a reader it may change, and the list is const.
    for (json::JsonReader element : elements) {
        // The index advances for failed elements too, so the label gives the position in the
        // received list: the third element of "list" is labelled "list[2].".
        const QString label = key.toString() + u'[' + QString::number(index++) + u"].";
        std::optional<Item> item = readItem(element, label, dateError);
        if (item) {
            items.append(std::move(*item));
        }
    }
    return items;
}

// Wraps a reader of one record for the public fromJson of a single item.
template <typename Item, typename ReadItem>
std::optional<Item> readOne(const QJsonObject& json, QString* error, ReadItem readItem) {
    json::JsonReader reader(json);
    QString dateError;
    std::optional<Item> item = readItem(reader, QString(), dateError);
    // A record is refused on any of three signs. When the reader has failed, the record functions
    // return none without setting `dateError`, so the message has to come from the reader in that
    // case.
    if (!reader.ok() || !dateError.isEmpty() || !item) {
        if (error) {
            *error = reader.ok() ? dateError : reader.error();
        }
        return std::nullopt;
    }
    return item;
}

// Goes through a local text because chat_reading::createdAt overwrites its error. With bad dates
// in elements 1 and 4 of a list, the message for element 1 is the one that stays.
std::optional<Timestamp> readCreatedAt(json::JsonReader& reader, const QString& label, QString& dateError) {
    QString error;
    std::optional<Timestamp> at = chat_reading::createdAt(reader, label, &error);
    if (!error.isEmpty() && dateError.isEmpty()) {
        dateError = error;
    }
    return at;
}

std::optional<SearchMessageItem> readSearchItem(json::JsonReader& reader, const QString& label,
                                                QString& dateError) {
    SearchMessageItem item;
    item.id = reader.text(u"id");
    item.senderName = reader.optionalString(u"sender_name");
    item.senderAvatar = chat_reading::absoluteMedia(reader.optionalString(u"sender_avatar"));
    item.content = reader.object(u"content");
    // Read last on purpose of order: the time comes back as none if any read before it on this
    // reader failed, so a value of the wrong kind above also ends in none here.
    const std::optional<Timestamp> createdAt = readCreatedAt(reader, label, dateError);
    if (!createdAt) {
        return std::nullopt;
    }
    item.createdAt = *createdAt;
    return item;
}

std::optional<ChatMediaItem> readMediaItem(json::JsonReader& reader, const QString& label,
                                           QString& dateError) {
    ChatMediaItem item;
    item.id = reader.text(u"id");
    item.senderName = reader.optionalString(u"sender_name");
    item.type = reader.integer(u"type", 1);
    item.content = reader.object(u"content");
    // None here means either an unparsable date, noted in `dateError`, or an earlier failure held
    // by the reader.
    const std::optional<Timestamp> createdAt = readCreatedAt(reader, label, dateError);
    if (!createdAt) {
        return std::nullopt;
    }
    item.createdAt = *createdAt;
    return item;
}

std::optional<AnnouncementItem> readAnnouncement(json::JsonReader& reader, const QString& label,
                                                 QString& dateError) {
    AnnouncementItem item;
    // Unlike the message and media records, whose id is kept in its text form, an announcement's
    // id must be an integer, and its content is a plain text rather than a map.
    item.id = reader.integer(u"id");
    item.content = reader.string(u"content");
    item.authorName = reader.optionalString(u"author_name");
    item.authorAvatar = chat_reading::absoluteMedia(reader.optionalString(u"author_avatar"));
    const std::optional<Timestamp> createdAt = readCreatedAt(reader, label, dateError);
    if (!createdAt) {
        return std::nullopt;
    }
    item.createdAt = *createdAt;
    return item;
}

// Lenient reading for the records that fall back instead of failing.
bool present(const QJsonValue& value) {
    // QJsonObject::value() gives an undefined value for a missing key, so a missing key and an
    // explicit null count as the same.
    return !value.isUndefined() && !value.isNull();
}

std::optional<QString> optionalTextForm(const QJsonValue& value) {
    if (!present(value)) {
        return std::nullopt;
    }
    return json::asText(value);
}

// The fallback stands in for a missing or null value only; an empty text that was sent stays
// empty.
QString textForm(const QJsonValue& value, const QString& fallback = {}) {
    return optionalTextForm(value).value_or(fallback);
}

// The decimal integer in the value's text form.
qint64 lenientInteger(const QJsonValue& value, qint64 fallback) {
    if (!present(value)) {
        return fallback;
    }
    // Text that holds no integer gives the fallback as well, so this reading cannot fail. The text
    // "15" is read as 15.
    return wire::integerFromText(json::asText(value)).value_or(fallback);
}

QJsonObject mapOrEmpty(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}

// A number cut to an integer; another kind is an error.
std::optional<qint64> truncatedNumber(const QJsonObject& object, const QString& key, const QString& label,
                                      QString& error) {
    const QJsonValue value = object.value(key);
    if (!present(value)) {
        return std::nullopt;
    }
    // A numeric text such as "5" is an error here, whereas lenientInteger() would accept it.
    if (!value.isDouble()) {
        // `error` is shared by many reads, and the first failure is the one kept.
        if (error.isEmpty()) {
            error = label + key + QStringLiteral(": expected number");
        }
        return std::nullopt;
    }
    // Whole numbers skip the path through double, which would round values beyond 2^53.
    if (json::isInteger(value)) {
        return value.toInteger();
    }
    // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    const double number = std::trunc(value.toDouble());
    // The bound lies just under 2^63, about 9.223e18. Converting a double outside the qint64 range
    // is undefined behaviour, so 1e19 is reported as an error instead of being cast.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
        if (error.isEmpty()) {
            error = label + key + QStringLiteral(": number out of range");
        }
        return std::nullopt;
    }
    return qint64(number);
}

// Internal emoji markers are not meant as readable text, so a title, subtitle or highlight made of
// one becomes empty.
QString displayText(const QJsonValue& value) {
    const QString text = textForm(value).trimmed();
    return isGlobalSearchInternalEmojiValue(text) ? QString() : text;
}

// Only the three numbers, chat_type and the highlight's start and end, can refuse the record.
// Other members of an unexpected kind are turned into text, emptied or left out.
std::optional<GlobalSearchItem> readGlobalItem(const QJsonObject& json, const QString& label,
                                               QString& error) {
    GlobalSearchItem item;
    item.id = textForm(json.value(u"id"));
    item.kind = textForm(json.value(u"type"));
    item.title = displayText(json.value(u"title"));
    item.subtitle = displayText(json.value(u"subtitle"));
    item.avatar = chat_reading::absoluteMedia(optionalTextForm(json.value(u"avatar")));
    item.chatId = optionalTextForm(json.value(u"chat_id"));
    item.chatName = optionalTextForm(json.value(u"chat_name"));
    item.chatType = truncatedNumber(json, QStringLiteral("chat_type"), label, error);
    item.messageId = optionalTextForm(json.value(u"message_id"));
    item.content = mapOrEmpty(json.value(u"content"));
    // A time that cannot be parsed leaves createdAt without a value; it does not set `error`,
    // unlike in the strict records.
    item.createdAt = Timestamp::parseIso8601(textForm(json.value(u"created_at")).trimmed());
    const QJsonObject highlight = mapOrEmpty(json.value(u"highlight"));
    const QString highlightText = displayText(highlight.value(u"text"));
    if (!highlightText.isEmpty()) {
        item.highlightText = highlightText;
    }
    // Labels nest, so a bad start in the first message is reported as
    // "messages[0].highlight.start: expected number".
    const QString highlightLabel = label + QStringLiteral("highlight.");
    item.highlightStart = truncatedNumber(highlight, QStringLiteral("start"), highlightLabel, error);
    item.highlightEnd = truncatedNumber(highlight, QStringLiteral("end"), highlightLabel, error);
    item.emojiAvatar = optionalTextForm(json.value(u"emoji_avatar"));
    // This reader serves the vip mark alone. Its state is not consulted below, where `error` by
    // itself decides.
    json::JsonReader reader(json);
    item.vip = VipMark::read(reader, u"vip");
    // `error` may still hold the failure of an earlier record in the same answer. This record is
    // then dropped too, which changes nothing, as GlobalSearchResult::fromJson refuses the whole
    // answer in that case.
    if (!error.isEmpty()) {
        return std::nullopt;
    }
    return item;
}

QList<GlobalSearchItem> readGlobalList(const QJsonObject& json, const QString& key, QString& error) {
    QList<GlobalSearchItem> items;
    const QJsonValue value = json.value(key);
    // A missing list, or a value that is not a list, counts as an empty list and not as a failure.
    if (!value.isArray()) {
        return items;
    }
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Elements that are not maps are skipped without an error. Labels keep the received
        // position: in [5, {...}] under "chats" the map is labelled "chats[1].".
        if (!array.at(i).isObject()) {
            continue;
        }
        const QString label = key + u'[' + QString::number(i) + u"].";
        if (std::optional<GlobalSearchItem> item = readGlobalItem(array.at(i).toObject(), label, error)) {
            items.append(std::move(*item));
        }
    }
    return items;
}

// A text in a content map, or none when missing or of another kind.
std::optional<QString> textIn(const QJsonObject& map, QStringView key) {
    const QJsonValue value = map.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<qint64> integerIn(const QJsonObject& map, QStringView key) {
    const QJsonValue value = map.value(key);
    // A fraction such as 12.5 or a numeric text such as "12" gives none; nothing is rounded or
    // converted.
    return json::isInteger(value) ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

// The first of `keys` in `map` that holds a text.
std::optional<QString> firstText(const QJsonObject& map, std::initializer_list<QStringView> keys) {
    for (const QStringView key : keys) {
        // An empty text counts as found and ends the search: with "url" set to "" and a filled
        // "thumbnail", the result for url, thumbnail is "".
        if (std::optional<QString> text = textIn(map, key)) {
            return text;
        }
    }
    return std::nullopt;
}

// Keeps a missing map apart from an empty one, which mapOrEmpty() does not. The getters below
// choose where to look by that difference.
std::optional<QJsonObject> subMap(const QJsonObject& content, QStringView key) {
    const QJsonValue value = content.value(key);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

std::optional<QString> absolute(const std::optional<QString>& address) {
    if (!address) {
        return std::nullopt;
    }
    // The result is passed on even if it is empty, unlike chat_reading::absoluteMedia(), which
    // turns an empty address into none.
    return api::ApiConfig::getMediaUrl(address);
}

}  // namespace

// ---- message search ------------------------------------------------------------------------

std::optional<SearchMessageItem> SearchMessageItem::fromJson(const QJsonObject& json, QString* error) {
    return readOne<SearchMessageItem>(json, error, readSearchItem);
}

QString SearchMessageItem::text() const {
    // A "text" of another kind, such as a number, gives an empty text here;
    // GlobalSearchItem::text() would show it in its text form.
    return textIn(content, u"text").value_or(QString());
}

std::optional<SearchMessageResult> SearchMessageResult::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    QString dateError;
    SearchMessageResult result;
    result.items = readItems<SearchMessageItem>(reader, u"list", dateError, readSearchItem);
    // Checked after the list is read, since readItems() returns the good elements even when others
    // failed. A partly read list is not handed out.
    if (!reader.ok() || !dateError.isEmpty()) {
        if (error) {
            *error = reader.ok() ? dateError : reader.error();
        }
        return std::nullopt;
    }
    return result;
}

// ---- gallery -------------------------------------------------------------------------------

std::optional<ChatMediaCounts> ChatMediaCounts::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    ChatMediaCounts counts;
    counts.media = reader.integer(u"media");
    counts.file = reader.integer(u"file");
    counts.link = reader.integer(u"link");
    counts.voice = reader.integer(u"voice");
    // There are no dates in this record, so the reader holds the only possible error.
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return counts;
}

std::optional<ChatMediaItem> ChatMediaItem::fromJson(const QJsonObject& json, QString* error) {
    return readOne<ChatMediaItem>(json, error, readMediaItem);
}

// Looks at media.url, media.thumbnail, content.url and content.thumbnail in that order. A media
// map with only a thumbnail therefore wins over a url placed directly in the content.
std::optional<QString> ChatMediaItem::mediaUrl() const {
    if (const std::optional<QJsonObject> media = subMap(content, u"media")) {
        if (std::optional<QString> url = firstText(*media, {u"url", u"thumbnail"})) {
            return absolute(url);
        }
    }
    return absolute(firstText(content, {u"url", u"thumbnail"}));
}

// Prefers the thumbnail in the media map, then the one beside it in the content. When mediaUrl()
// is reached neither exists, so it can only find a "url", and the full address stands in for the
// preview.
std::optional<QString> ChatMediaItem::thumbnailUrl() const {
    if (const std::optional<QJsonObject> media = subMap(content, u"media")) {
        if (std::optional<QString> thumbnail = textIn(*media, u"thumbnail")) {
            return absolute(thumbnail);
        }
    }
    if (std::optional<QString> thumbnail = textIn(content, u"thumbnail")) {
        return absolute(thumbnail);
    }
    return mediaUrl();
}

// A voice map without a text "url" does not end the search; the url directly in the content is
// tried next.
std::optional<QString> ChatMediaItem::voiceUrl() const {
    if (const std::optional<QJsonObject> voice = subMap(content, u"voice")) {
        if (std::optional<QString> url = textIn(*voice, u"url")) {
            return absolute(url);
        }
    }
    return absolute(textIn(content, u"url"));
}

std::optional<QString> ChatMediaItem::fileUrl() const {
    if (const std::optional<QJsonObject> file = subMap(content, u"file")) {
        if (std::optional<QString> url = textIn(*file, u"url")) {
            return absolute(url);
        }
    }
    return absolute(textIn(content, u"url"));
}

// A "file" map, once present, is the only place searched. With {"file": {}, "name": "a.pdf"} the
// result is none, although fileUrl() would go on to the content for its address.
std::optional<QString> ChatMediaItem::fileName() const {
    const std::optional<QJsonObject> file = subMap(content, u"file");
    return firstText(file ? *file : content, {u"name", u"filename"});
}

std::optional<qint64> ChatMediaItem::fileSize() const {
    const std::optional<QJsonObject> file = subMap(content, u"file");
    // Follows fileName() in choosing the map: the content's own "size" is read only when there is
    // no "file" map.
    return integerIn(file ? *file : content, u"size");
}

// The first map present decides, voice before media, even if it holds no duration. The content's
// own value is used only when both maps are missing.
std::optional<qint64> ChatMediaItem::duration() const {
    if (const std::optional<QJsonObject> voice = subMap(content, u"voice")) {
        return integerIn(*voice, u"duration");
    }
    if (const std::optional<QJsonObject> media = subMap(content, u"media")) {
        return integerIn(*media, u"duration");
    }
    return integerIn(content, u"duration");
}

std::optional<QString> ChatMediaItem::text() const {
    return textIn(content, u"text");
}

std::optional<ChatMediaResult> ChatMediaResult::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    QString dateError;
    ChatMediaResult result;
    result.items = readItems<ChatMediaItem>(reader, u"list", dateError, readMediaItem);
    // Taken as sent and not compared with the number of items read. It must be read before the
    // check below so that a wrong kind is caught.
    result.total = reader.integer(u"total");
    if (!reader.ok() || !dateError.isEmpty()) {
        if (error) {
            *error = reader.ok() ? dateError : reader.error();
        }
        return std::nullopt;
    }
    return result;
}

// ---- announcements -------------------------------------------------------------------------

std::optional<AnnouncementItem> AnnouncementItem::fromJson(const QJsonObject& json, QString* error) {
    return readOne<AnnouncementItem>(json, error, readAnnouncement);
}

std::optional<AnnouncementListResult> AnnouncementListResult::fromJson(const QJsonObject& json,
                                                                       QString* error) {
    json::JsonReader reader(json);
    QString dateError;
    AnnouncementListResult result;
    result.items = readItems<AnnouncementItem>(reader, u"list", dateError, readAnnouncement);
    // Read before reader.ok() is tested, so that a bad total refuses the result like a bad item
    // does.
    result.total = reader.integer(u"total");
    if (!reader.ok() || !dateError.isEmpty()) {
        if (error) {
            *error = reader.ok() ? dateError : reader.error();
        }
        return std::nullopt;
    }
    return result;
}

// ---- scheduled messages --------------------------------------------------------------------

ChatAutoMessage ChatAutoMessage::fromJson(const QJsonValue& json) {
    // A value that is not a map is treated as an empty one, so the caller still gets a rule: id 0,
    // type 1, schedule "once", no times, enabled.
    const QJsonObject map = mapOrEmpty(json);
    ChatAutoMessage rule;
    rule.id = lenientInteger(map.value(u"id"), 0);
    rule.title = textForm(map.value(u"title"));
    rule.content = textForm(map.value(u"content"));
    rule.messageType = lenientInteger(map.value(u"message_type"), 1);
    rule.media = mapOrEmpty(map.value(u"media"));
    // "once" applies only when the key is missing or null; an empty schedule type stays empty.
    rule.scheduleType = textForm(map.value(u"schedule_type"), QStringLiteral("once"));
    rule.intervalSeconds = lenientInteger(map.value(u"interval_seconds"), 0);
    rule.sendAt = wire::parseOptionalServerDateTime(map.value(u"send_at"));
    rule.dailyTime = textForm(map.value(u"daily_time"));
    rule.nextRunAt = wire::parseOptionalServerDateTime(map.value(u"next_run_at"));
    // Only a literal false disables the rule. QJsonValues of different kinds are unequal, so a
    // missing key, null, 0 or the text "false" leaves it enabled.
    rule.enabled = map.value(u"enabled") != QJsonValue(false);
    return rule;
}

// Parts that were not given are left out of the body, while a given empty text or zero is sent.
// "enabled" has no such test and is part of each payload.
QJsonObject ChatAutoMessagePayload::toJson() const {
    QJsonObject body;
    if (title) {
        body.insert(QStringLiteral("title"), *title);
    }
    if (content) {
        body.insert(QStringLiteral("content"), *content);
    }
    if (messageType) {
        body.insert(QStringLiteral("message_type"), *messageType);
    }
    if (media) {
        body.insert(QStringLiteral("media"), *media);
    }
    if (scheduleType) {
        body.insert(QStringLiteral("schedule_type"), *scheduleType);
    }
    // The payload counts in minutes, but ChatAutoMessage reads "interval_seconds". Filling one
    // from the other needs a conversion: 1800 seconds read are 30 minutes sent.
    if (intervalMinutes) {
        body.insert(QStringLiteral("interval_minutes"), *intervalMinutes);
    }
    if (sendAt) {
        // The time is written in UTC, so the text does not depend on the local time zone.
        body.insert(QStringLiteral("send_at"), sendAt->toIso8601Utc());
    }
    if (dailyTime) {
        body.insert(QStringLiteral("daily_time"), *dailyTime);
    }
    body.insert(QStringLiteral("enabled"), enabled);
    return body;
}

// ---- global search -------------------------------------------------------------------------

bool isGlobalSearchInternalEmojiValue(const QString& text) {
    // Trimmed here as well, so that raw text with leading spaces is recognised: "
    // __custom_emoji__:x" counts as internal. Only the start matters; a marker in the middle of a
    // sentence does not.
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"__custom_emoji__:") || trimmed.startsWith(u"__custom_emoji_url__:");
}

std::optional<GlobalSearchItem> GlobalSearchItem::fromJson(const QJsonObject& json, QString* error) {
    QString failure;
    std::optional<GlobalSearchItem> item = readGlobalItem(json, QString(), failure);
    // `failure` starts empty, and readGlobalItem() returns none only when it has been set, so the
    // message is there whenever the item is not.
    if (!item && error) {
        *error = failure;
    }
    return item;
}

QString GlobalSearchItem::text() const {
    // The message's own text comes first, then the name in the "file" map. A text of spaces only
    // is not empty and is returned as it is.
    const QString own = textForm(content.value(u"text"));
    if (!own.isEmpty()) {
        return own;
    }
    const QJsonValue file = content.value(u"file");
    if (file.isObject()) {
        return textForm(file.toObject().value(u"name"));
    }
    return QString();
}

std::optional<GlobalSearchResult> GlobalSearchResult::fromJson(const QJsonObject& json, QString* error) {
    // One failure text runs through the page and the four lists, read in a fixed order. A bad page
    // number is thus reported ahead of a bad contact, and a bad contact ahead of a bad file.
    QString failure;
    GlobalSearchResult result;
    // A page of the wrong kind also yields 1 here, but `failure` is set and the result is refused
    // below.
    result.page = truncatedNumber(json, QStringLiteral("page"), QString(), failure).value_or(1);
    const QJsonObject hasMore = mapOrEmpty(json.value(u"has_more"));
    for (auto it = hasMore.begin(); it != hasMore.end(); ++it) {
        // Only a literal true means there is more; 1 or "true" counts as false. The keys are
        // copied as received, without a check against the four list names.
        result.hasMore.insert(it.key(), it.value() == QJsonValue(true));
    }
    result.contacts = readGlobalList(json, QStringLiteral("contacts"), failure);
    result.chats = readGlobalList(json, QStringLiteral("chats"), failure);
    result.messages = readGlobalList(json, QStringLiteral("messages"), failure);
    result.files = readGlobalList(json, QStringLiteral("files"), failure);
    if (!failure.isEmpty()) {
        if (error) {
            *error = failure;
        }
        return std::nullopt;
    }
    return result;
}

// ---- debug output --------------------------------------------------------------------------

namespace {

QString orDash(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("-"));
}

// Takes and returns the stream by reference so that the caller can go on writing to the same one
// after the value.
template <typename T>
QDebug& printOptional(QDebug& debug, const std::optional<T>& value) {
    if (value) {
        debug << *value;
    } else {
        debug << '-';
    }
    return debug;
}

}  // namespace

QDebug operator<<(QDebug debug, const SearchMessageItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "SearchMessageItem(" << item.id << ", " << orDash(item.senderName) << ", "
                    << orDash(item.senderAvatar) << ", " << item.content << ", " << item.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatMediaCounts& counts) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatMediaCounts(media " << counts.media << ", file " << counts.file << ", link "
                    << counts.link << ", voice " << counts.voice << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatMediaItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatMediaItem(" << item.id << ", " << orDash(item.senderName) << ", type "
                    << item.type << ", " << item.content << ", " << item.createdAt << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const AnnouncementItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AnnouncementItem(" << item.id << ", " << item.content << ", "
                    << orDash(item.authorName) << ", " << orDash(item.authorAvatar) << ", " << item.createdAt
                    << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ChatAutoMessage& rule) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChatAutoMessage(" << rule.id << ", " << rule.title << ", " << rule.content
                    << ", type " << rule.messageType << ", " << rule.media << ", " << rule.scheduleType
                    << ", " << rule.intervalSeconds << " s, send ";
    // The nospace() setting made above belongs to the stream, so it still holds in these separate
    // statements until the saver restores the old state on return.
    printOptional(debug, rule.sendAt) << ", daily " << rule.dailyTime << ", next ";
    printOptional(debug, rule.nextRunAt) << ", " << (rule.enabled ? "enabled" : "disabled") << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const GlobalSearchItem& item) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "GlobalSearchItem(" << item.id << ", " << item.kind << ", " << item.title << ", "
                    << item.subtitle << ", " << orDash(item.avatar) << ", chat " << orDash(item.chatId) << ' '
                    << orDash(item.chatName) << ' ';
    // The optional numbers and time go through printOptional() because orDash() handles texts
    // only. An absent one prints a bare dash, while an absent text prints a quoted one.
    printOptional(debug, item.chatType)
        << ", message " << orDash(item.messageId) << ", " << item.content << ", ";
    printOptional(debug, item.createdAt) << ", highlight " << orDash(item.highlightText) << ' ';
    printOptional(debug, item.highlightStart) << '-';
    printOptional(debug, item.highlightEnd) << ", " << orDash(item.emojiAvatar) << ", " << item.vip << ')';
    return debug;
}

}  // namespace zuvaro::app
