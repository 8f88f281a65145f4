/*
 * Reads a service's JSON object into a ContactItem, and gives a contact its search text, its
 * changed copies and its debug line. fromJson fills the whole item through one JsonReader and asks
 * that reader for failures once, at the end; the last-seen text is parsed only after that.
 * Searching works on five fields joined into one lower-cased text, which matchesQuery keeps beside
 * the fields it was made from. Copies carry that cache along, so copyWith has no reset step.
 */
#include "app/features/contacts/models/contact_item.h"

#include "app/core/services/api/api_config.h"
#include "framework/json.h"

#include <QDebug>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Any kind as text; absent and null give nothing.
std::optional<QString> anyText(const QJsonObject& json, QStringView key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return json::asText(value);
}

void appendPart(QStringList& parts, const std::optional<QString>& value) {
    if (!value) {
        return;
    }
    const QString part = value->trimmed().toLower();
    if (!part.isEmpty()) {
        parts.append(part);
    }
}

}  // namespace

std::optional<ContactItem> ContactItem::fromJson(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    ContactItem item;
    // An absent or null id becomes the empty string and does not fail the read; the reader is not
    // asked here, so it has no say over the id's kind.
    item.id = anyText(json, u"id").value_or(QString());
    item.uuid = anyText(json, u"uuid");
    // "name" wins over "nickname"; a null one falls through to the next.
    std::optional<QString> name = reader.optionalString(u"name");
    if (!name) {
        name = reader.optionalString(u"nickname");
    }
    item.name = name.value_or(QString());
    item.remark = anyText(json, u"remark");
    item.username = reader.optionalString(u"username");
    item.avatar = reader.optionalString(u"avatar");
    if (item.avatar && !item.avatar->isEmpty()) {
        item.avatar = api::ApiConfig::getMediaUrl(item.avatar);
    }
    item.phone = reader.optionalString(u"phone");
    item.bio = reader.optionalString(u"bio");
    item.isOnline = reader.boolean(u"is_online", false);
    // Held as text until the reader has been checked, so a value of the wrong kind is reported by
    // the reader before any date parsing.
    const std::optional<QString> lastSeen = reader.optionalString(u"last_seen");
    item.emojiAvatar = reader.optionalString(u"emoji_avatar");
    item.nicknameColor = reader.optionalString(u"nickname_color");
    item.vip = VipProfileSummary::fromJson(json.value(u"vip"));
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    if (lastSeen) {
        item.lastSeen = Timestamp::parseIso8601(*lastSeen);
        if (!item.lastSeen) {
            if (error) {
                *error = u"last_seen: not a date-time: "_s + *lastSeen;
            }
            return std::nullopt;
        }
    }
    return item;
}

QString ContactItem::searchText() const {
    QStringList parts;
    appendPart(parts, name);
    appendPart(parts, remark);
    appendPart(parts, username);
    appendPart(parts, phone);
    appendPart(parts, bio);
    return parts.join(u' ');
}

bool ContactItem::matchesQuery(const QString& query) const {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    const SearchTextCache* cache = searchTextCache.get();
    // The fields are compared by value because there is no setter that could drop the cache. A
    // copy with a new bio still points at the old text until this test fails; it then gets a cache
    // of its own, and the other copies keep theirs.
    if (!cache || cache->name != name || cache->remark != remark || cache->username != username ||
        cache->phone != phone || cache->bio != bio) {
        searchTextCache = std::make_shared<const SearchTextCache>(
            SearchTextCache{name, remark, username, phone, bio, searchText()});
        cache = searchTextCache.get();
    }
    // The text is one joined string, so a query can match across two fields: name "Ann" and remark
    // "Lee" give "ann lee", which "n l" matches.
    return cache->text.contains(needle);
}

ContactItem ContactItem::copyWith(const ContactChange& change) const {
    ContactItem copy = *this;
    // Assigns only when the change holds a value. Fields that ContactChange lacks, such as id,
    // uuid and phone, come over from the first copy unchanged.
    const auto keep = [](auto& field, const auto& value) {
        if (value) {
            field = *value;
        }
    };
    keep(copy.name, change.name);
    keep(copy.remark, change.remark);
    keep(copy.username, change.username);
    keep(copy.avatar, change.avatar);
    keep(copy.bio, change.bio);
    keep(copy.isOnline, change.isOnline);
    keep(copy.lastSeen, change.lastSeen);
    keep(copy.emojiAvatar, change.emojiAvatar);
    keep(copy.nicknameColor, change.nicknameColor);
    keep(copy.vip, change.vip);
    return copy;
}

QDebug operator<<(QDebug debug, const ContactItem& c) {
    // Puts the stream's spacing back on return, so nospace() does not reach what the caller prints
    // next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ContactItem(" << c.id << ", uuid " << c.uuid.value_or(u"-"_s) << ", " << c.name;
    const auto optional = [&](const char* label, const std::optional<QString>& value) {
        if (value) {
            debug << ", " << label << ' ' << *value;
        }
    };
    optional("remark", c.remark);
    optional("username", c.username);
    optional("avatar", c.avatar);
    optional("phone", c.phone);
    optional("bio", c.bio);
    debug << ", online " << c.isOnline;
    if (c.lastSeen) {
        debug << ", lastSeen " << c.lastSeen->toIso8601Utc();
    }
    optional("emoji", c.emojiAvatar);
    optional("color", c.nicknameColor);
    debug << ", " << c.vip << ')';
    return debug;
}

}  // namespace zuvaro::app
