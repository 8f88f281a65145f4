// The emoji store's lists in the preferences: keys, the local snapshot, the list writers and
// the operations that change one list.
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/emoji_store_session.h"

#include "framework/json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuvaro::app {

namespace rules = emoji_store_rules;
using emoji_store_detail::StoreSession;

const QString EmojiStoreService::kInstalledPacksKey = QStringLiteral("installed_sticker_packs");
const QString EmojiStoreService::kFavoriteCodesKey = QStringLiteral("favorite_emoji_codes");
const QString EmojiStoreService::kRecentEmojisKey = QStringLiteral("recent_emojis");
const QString EmojiStoreService::kCustomEmojisKey = QStringLiteral("custom_emoji_items");
const QString EmojiStoreService::kCloudUpdatedAtKey = QStringLiteral("emoji_store_cloud_updated_at");

namespace emoji_store_detail {

// Only the default packs are filled in; the other lists stay empty and there is no cloud stamp.
// Nothing is written, so this answer leaves no trace in the preferences.
EmojiStoreData defaultSnapshot() {
    EmojiStoreData data;
    data.installedPackIds = rules::defaultInstalledPackIds();
    return data;
}

QList<CustomEmojiItem> loadCustomEmojis(const StoreSession& session) {
    const QString text = session.readString(EmojiStoreService::kCustomEmojisKey);
    // Blank text, as from a list never saved, means no items and is not handed to the JSON parser.
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QList<CustomEmojiItem> items;
    // QJsonDocument::array() is empty when parsing failed or the top level is not an array, so
    // damaged text reads as an empty list instead of an error.
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) {
            continue;
        }
        CustomEmojiItem item = CustomEmojiItem::fromJson(element.toObject());
        // An item that cannot be shown is left out of the answer only. The stored text is not
        // rewritten here, and ids, lengths and the count are not checked until writeCustomEmojis
        // runs.
        if (item.isDisplayable()) {
            items.append(item);
        }
    }
    return items;
}

void writeCustomEmojis(const StoreSession& session, const QList<CustomEmojiItem>& items) {
    std::vector<json::OrderedJson> elements;
    // Limits are applied on the way in, so the stored text never holds a repeated or empty id,
    // whatever list the caller passes.
    for (const CustomEmojiItem& item : rules::sanitizeCustomEmojis(items)) {
        elements.push_back(item.toJson());
    }
    session.writeString(EmojiStoreService::kCustomEmojisKey,
                        json::writeJson(json::OrderedJson::array(std::move(elements))));
}

// Codes with neither the "emoji:" nor the "custom:" prefix are dropped here without notice, as are
// those past kMaxFavoriteCodes.
void writeFavoriteCodes(const StoreSession& session, const QStringList& codes) {
    session.writeList(EmojiStoreService::kFavoriteCodesKey, rules::sanitizeFavoriteCodes(codes));
}

void writeInstalledPackIds(const StoreSession& session, const QStringList& ids) {
    session.writeList(EmojiStoreService::kInstalledPacksKey, rules::sanitizeInstalledPackIds(ids));
}

std::optional<QString> cloudUpdatedAt(const StoreSession& session) {
    return rules::normalizeUpdatedAtString(session.readString(EmojiStoreService::kCloudUpdatedAtKey));
}

// A blank or unreadable stamp is ignored and the stored one stays; this function therefore cannot
// be used to clear it.
void setCloudUpdatedAt(const StoreSession& session, const QString& value) {
    if (const std::optional<QString> normalized = rules::normalizeUpdatedAtString(value)) {
        session.writeString(EmojiStoreService::kCloudUpdatedAtKey, *normalized);
    }
}

EmojiStoreData loadLocalOnly(const StoreSession& session) {
    if (!session.isSignedIn()) {
        return defaultSnapshot();
    }
    EmojiStoreData data;
    const QStringList stored = session.readList(EmojiStoreService::kInstalledPacksKey);
    // Example: a stored list of just "duck" becomes "duck", "cubigator", "premium_gifts", because
    // missing defaults are appended behind what the user has.
    data.installedPackIds = rules::withDefaultInstalledPackIds(rules::sanitizeInstalledPackIds(stored));
    // The comparison is with the raw stored list, so a repair by the sanitiser is saved as well as
    // an added default. An unchanged list costs no write. The other lists are cleaned in memory
    // only.
    if (data.installedPackIds != stored) {
        session.writeList(EmojiStoreService::kInstalledPacksKey, data.installedPackIds);
    }
    data.favoriteCodes = rules::sanitizeFavoriteCodes(session.readList(EmojiStoreService::kFavoriteCodesKey));
    data.customEmojis = loadCustomEmojis(session);
    // Taken as stored: addRecentEmoji already keeps this list short and free of repeats when it
    // writes.
    data.recentEmojis = session.readList(EmojiStoreService::kRecentEmojisKey);
    data.cloudUpdatedAt = cloudUpdatedAt(session);
    return data;
}

}  // namespace emoji_store_detail

namespace {

// Removes the first occurrence of `code`, or appends it.
QStringList toggled(QStringList codes, const QString& code) {
    const qsizetype at = codes.indexOf(code);
    if (at >= 0) {
        codes.removeAt(at);
    } else {
        // A new code goes last. If the list already holds kMaxFavoriteCodes valid codes,
        // writeFavoriteCodes cuts the new one off again.
        codes.append(code);
    }
    return codes;
}

// The code is taken by value because a coroutine's reference parameter could dangle after the
// first co_await. The session is fetched once, so load, write and sync all work with the same one.
QCoro::Task<void> toggleFavoriteCode(QString code) {
    const StoreSession session = StoreSession::current();
    if (!session.isSignedIn()) {
        co_return;
    }
    const EmojiStoreData data = co_await emoji_store_detail::loadAll(session);
    // The write has to come before the sync: the sync is given only the session, not the new list.
    emoji_store_detail::writeFavoriteCodes(session, toggled(data.favoriteCodes, code));
    co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
}

}  // namespace

QString EmojiStoreService::storageKey(const QString& base) {
    return StoreSession::current().key(base);
}

QList<CustomEmojiItem> EmojiStoreService::loadCustomEmojis() {
    return emoji_store_detail::loadCustomEmojis(StoreSession::current());
}

// Without syncRemote nothing is awaited, so the list is stored and the task is finished when the
// call returns.
QCoro::Task<void> EmojiStoreService::saveCustomEmojis(QList<CustomEmojiItem> items, bool syncRemote) {
    const StoreSession session = StoreSession::current();
    emoji_store_detail::writeCustomEmojis(session, items);
    if (syncRemote) {
        co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
    }
}

QCoro::Task<void> EmojiStoreService::setFavoriteCodes(QStringList codes, bool syncRemote) {
    const StoreSession session = StoreSession::current();
    emoji_store_detail::writeFavoriteCodes(session, codes);
    if (syncRemote) {
        co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
    }
}

QCoro::Task<void> EmojiStoreService::setInstalledPackIds(QStringList packIds, bool syncRemote) {
    const StoreSession session = StoreSession::current();
    emoji_store_detail::writeInstalledPackIds(session, packIds);
    if (syncRemote) {
        co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
    }
}

QCoro::Task<void> EmojiStoreService::addPack(QString packId) {
    const StoreSession session = StoreSession::current();
    if (!session.isSignedIn()) {
        co_return;
    }
    QStringList ids = (co_await emoji_store_detail::loadAll(session)).installedPackIds;
    // A pack already installed keeps its place in the list; the write and the sync still run.
    if (!ids.contains(packId)) {
        ids.append(packId);
    }
    emoji_store_detail::writeInstalledPackIds(session, ids);
    co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
}

QCoro::Task<void> EmojiStoreService::removePack(QString packId) {
    const StoreSession session = StoreSession::current();
    if (!session.isSignedIn()) {
        co_return;
    }
    QStringList ids = (co_await emoji_store_detail::loadAll(session)).installedPackIds;
    // Removing "duck" from the three defaults stores "cubigator", "premium_gifts"; the next
    // loadLocalOnly appends "duck" again, which moves it to the end.
    ids.removeOne(packId);
    emoji_store_detail::writeInstalledPackIds(session, ids);
    co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
}

QCoro::Task<void> EmojiStoreService::toggleFavoriteEmoji(QString emoji) {
    co_await toggleFavoriteCode(favoriteCodeForEmoji(emoji));
}

QCoro::Task<void> EmojiStoreService::toggleFavoriteCustom(QString customEmojiId) {
    co_await toggleFavoriteCode(favoriteCodeForCustom(customEmojiId));
}

// Both kinds of favourite share one list and are told apart by this prefix. It must stay in step
// with rules::isFavoriteCode, or writeFavoriteCodes would discard the codes built here.
QString EmojiStoreService::favoriteCodeForEmoji(const QString& emoji) {
    return QStringLiteral("emoji:") + emoji;
}

QString EmojiStoreService::favoriteCodeForCustom(const QString& customEmojiId) {
    return QStringLiteral("custom:") + customEmojiId;
}

bool EmojiStoreService::isEmojiFavoriteCode(const QString& code) {
    return code.startsWith(u"emoji:");
}

bool EmojiStoreService::isCustomFavoriteCode(const QString& code) {
    return code.startsWith(u"custom:");
}

// The 6 is the length of "emoji:". Text without the prefix comes back unchanged, so the result
// alone does not tell whether it was an emoji code; isEmojiFavoriteCode does.
QString EmojiStoreService::emojiFromFavoriteCode(const QString& code) {
    QString text = code;
    const qsizetype at = text.indexOf(u"emoji:");
    return at >= 0 ? text.remove(at, 6) : text;
}

// Works as emojiFromFavoriteCode does, with 7 as the length of "custom:".
QString EmojiStoreService::customIdFromFavoriteCode(const QString& code) {
    QString text = code;
    const qsizetype at = text.indexOf(u"custom:");
    return at >= 0 ? text.remove(at, 7) : text;
}

void EmojiStoreService::addRecentEmoji(const QString& emoji) {
    const StoreSession session = StoreSession::current();
    if (!session.isSignedIn()) {
        return;
    }
    QStringList recent = session.readList(kRecentEmojisKey);
    // Removing before prepending moves a known emoji instead of repeating it: a, b, c with c used
    // again becomes c, a, b. When the list grows past the limit, resize drops the oldest from the
    // end.
    recent.removeOne(emoji);
    recent.prepend(emoji);
    if (recent.size() > rules::kMaxRecentEmojis) {
        recent.resize(rules::kMaxRecentEmojis);
    }
    session.writeList(kRecentEmojisKey, recent);
}

}  // namespace zuvaro::app
