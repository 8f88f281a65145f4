/*
 * Cleans, merges and converts the emoji store's data without keeping state between calls, apart
 * from a constant list of default pack ids. Text limits all rest on trimAndClampRunes, and the
 * pack and favourite lists share mergeAndSanitizeStringList. Cloud data enters through
 * readCloudDocument, which only gives it a shape and leaves the limits to the sanitisers, while
 * catalogPackFromJson clamps as it reads. cloudDocumentBody goes the other way and writes the
 * lists as given, so they must be sanitised before. Only liesInsideFolder looks at the file
 * system.
 */
#include "app/shared/views/emoji_store_rules.h"

#include "framework/json.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace zuvaro::app::emoji_store_rules {

QString textOf(const QJsonValue& value) {
    return value.isUndefined() || value.isNull() ? QString() : json::asText(value);
}

bool isHttpUrl(const QString& text) {
    return text.startsWith(u"http://") || text.startsWith(u"https://");
}

namespace {

// A member that is missing or not an array gives an empty list. Null elements become "" and keep
// their place, to be dropped by the sanitisers.
QStringList textArray(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& element : value.toArray()) {
        texts.append(textOf(element));
    }
    return texts;
}

}  // namespace

const QStringList& defaultInstalledPackIds() {
    // Built on the first call and never destroyed before exit, so callers may hold the reference.
    // The order here is the order in which missing defaults are appended.
    static const QStringList ids{QStringLiteral("cubigator"), QStringLiteral("duck"),
                                 QStringLiteral("premium_gifts")};
    return ids;
}

qsizetype codePointCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        // A surrogate pair takes one extra step of i but a single step of count. A lone surrogate
        // counts as one, so broken text is still counted to its end.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        }
    }
    return count;
}

QString trimAndClampRunes(const QString& text, int maxCodePoints) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    // i walks UTF-16 units while taken counts code points, so the cut never splits a pair.
    // Example: a letter, a two-unit emoji and a letter with a limit of 2 move i to 1, then 3, and
    // the first 3 units are kept.
    for (int taken = 0; i < trimmed.size() && taken < maxCodePoints; ++i, ++taken) {
        if (trimmed[i].isHighSurrogate() && i + 1 < trimmed.size() && trimmed[i + 1].isLowSurrogate()) {
            ++i;
        }
    }
    return i >= trimmed.size() ? trimmed : trimmed.left(i);
}

bool isFavoriteCode(const QString& code) {
    return code.startsWith(u"emoji:") || code.startsWith(u"custom:");
}

QStringList mergeAndSanitizeStringList(const QStringList& first, const QStringList& second, int maxCount,
                                       int maxCodePoints, const std::function<bool(const QString&)>& filter) {
    QStringList result;
    QSet<QString> taken;
    for (const QStringList* list : {&first, &second}) {
        for (const QString& entry : *list) {
            // Checked before each entry, so a limit of zero or less gives an empty list and
            // rejected entries do not use up places.
            if (result.size() >= maxCount) {
                return result;
            }
            // Filtering and the search for repeats see the clamped text, so two entries that
            // differ only beyond maxCodePoints count as one. Example: "a", " a ", "b" followed by
            // "b", "c" gives "a", "b", "c".
            const QString text = trimAndClampRunes(entry, maxCodePoints);
            if (text.isEmpty() || (filter && !filter(text)) || taken.contains(text)) {
                continue;
            }
            taken.insert(text);
            result.append(text);
        }
    }
    return result;
}

// There is no filter: any id that is not empty after trimming is kept, whether or not a pack of
// that name exists.
QStringList sanitizeInstalledPackIds(const QStringList& ids) {
    return mergeAndSanitizeStringList(ids, {}, kMaxInstalledPackIds, kMaxPackIdLength);
}

QStringList sanitizeFavoriteCodes(const QStringList& codes) {
    return mergeAndSanitizeStringList(codes, {}, kMaxFavoriteCodes, kMaxFavoriteCodeLength, isFavoriteCode);
}

QList<CustomEmojiItem> sanitizeCustomEmojis(const QList<CustomEmojiItem>& items) {
    QList<CustomEmojiItem> result;
    QSet<QString> taken;
    for (const CustomEmojiItem& item : items) {
        if (result.size() >= kMaxCustomEmojis) {
            break;
        }
        const QString id = trimAndClampRunes(item.id, kMaxCustomEmojiIdLength);
        if (id.isEmpty() || taken.contains(id)) {
            continue;
        }
        const QString path = trimAndClampRunes(item.path, kMaxCustomEmojiPathLength);
        QString url = trimAndClampRunes(item.remoteUrl.value_or(QString()), kMaxCustomEmojiPathLength);
        // Anything but an http(s) address is cleared rather than rejecting the item, which can
        // still live on its path.
        if (!isHttpUrl(url)) {
            url.clear();
        }
        if (path.isEmpty() && url.isEmpty()) {
            continue;
        }
        // The id is claimed only once the item has proved usable, so an entry with neither path
        // nor address does not block a later one with the same id.
        taken.insert(id);
        CustomEmojiItem clean = item;
        clean.id = id;
        // An item known only by its address gets that address as its path too, so path is never
        // empty in the result. Fields not touched here, such as createdAt, come over with the
        // copy.
        clean.path = path.isEmpty() ? url : path;
        clean.remoteUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        result.append(clean);
    }
    return result;
}

QStringList withDefaultInstalledPackIds(const QStringList& ids) {
    QStringList completed = ids;
    for (const QString& id : defaultInstalledPackIds()) {
        if (!completed.contains(id)) {
            completed.append(id);
        }
    }
    return sanitizeInstalledPackIds(completed);
}

QList<CustomEmojiItem> mergeCustomEmojis(const QList<CustomEmojiItem>& local,
                                         const QList<CustomEmojiItem>& server, CustomEmojiOrder order) {
    // merged holds one entry per id and indexById its position. Positions stay valid while the
    // list grows, which references or iterators into it would not.
    QList<CustomEmojiItem> merged;
    QHash<QString, qsizetype> indexById;
    for (const CustomEmojiItem& item : server) {
        const auto found = indexById.constFind(item.id);
        if (found != indexById.cend()) {
            // A repeated id on the server side keeps its first position but takes the later
            // content.
            merged[*found] = item;
        } else {
            indexById.insert(item.id, merged.size());
            merged.append(item);
        }
    }
    for (const CustomEmojiItem& item : local) {
        const auto found = indexById.constFind(item.id);
        if (found == indexById.cend()) {
            indexById.insert(item.id, merged.size());
            merged.append(item);
            continue;
        }
        CustomEmojiItem& entry = merged[*found];
        // A local item without a path does not erase the server's; the same goes for a missing
        // address on the next line.
        entry.path = item.path.isEmpty() ? entry.path : item.path;
        entry.remoteUrl = item.remoteUrl ? item.remoteUrl : entry.remoteUrl;
        // The server's time stays, so that every device orders alike.
    }
    // The list that leads keeps the order the user gave it (by dragging, on any device); what
    // only the other side has is new to it and goes first, newest first.
    const QList<CustomEmojiItem>& leading = order == CustomEmojiOrder::ofServer ? server : local;
    QSet<QString> leadingIds;
    QList<CustomEmojiItem> ordered;
    for (const CustomEmojiItem& item : leading) {
        if (leadingIds.contains(item.id))
            continue;
        leadingIds.insert(item.id);
        // The order comes from the leading list, the content from merged. Both lists have been
        // entered in indexById by now, so the lookup always finds the id and never falls back to
        // position 0.
        ordered.append(merged[indexById.value(item.id)]);
    }
    QList<CustomEmojiItem> newcomers;
    for (const CustomEmojiItem& item : merged) {
        if (!leadingIds.contains(item.id))
            newcomers.append(item);
    }
    // The sort is stable, so newcomers with equal times keep their order in merged. Example:
    // server A, B and local C (time 5), B, D (time 9), ordered by the server, gives D, C, A, B.
    std::stable_sort(
        newcomers.begin(), newcomers.end(),
        [](const CustomEmojiItem& a, const CustomEmojiItem& b) { return a.createdAt > b.createdAt; });
    // Newcomers stand in front when the limit is applied, so an overfull list loses entries from
    // the end of the leading side. With 300 usable server items and 2 new local ones, the last 2
    // of the server's go.
    return sanitizeCustomEmojis(newcomers + ordered);
}

QString isoText(Timestamp time, bool utc) {
    const DateTimeFields f = utc ? time.toUtcFields() : time.toLocalFields();
    // The microsecond field covers the whole fraction of a second: 120045 is written as ".120" and
    // then "045", while 120000 stops at ".120". Local time gets no zone mark, which matches how
    // normalizeUpdatedAtString reads text without one.
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                                     f.minute, f.second, f.microsecond / 1000);
    if (f.microsecond % 1000 != 0) {
        text += QString::asprintf("%03d", f.microsecond % 1000);
    }
    if (utc) {
        text += u'Z';
    }
    return text;
}

std::optional<QString> normalizeUpdatedAtString(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Timestamp> time = Timestamp::parseIso8601(text);
    if (!time) {
        return std::nullopt;
    }
    // Writing in UTC gives one spelling per instant: stamps with different zone offsets for the
    // same moment become equal text.
    return isoText(*time, true);
}

std::optional<QString> normalizeUpdatedAtString(const QJsonValue& value) {
    return normalizeUpdatedAtString(textOf(value));
}

CloudDocument readCloudDocument(const QJsonObject& data) {
    CloudDocument document;
    document.installedPackIds = textArray(data.value(u"installed_pack_ids"));
    document.favoriteCodes = textArray(data.value(u"favorite_codes"));
    // Elements that are not objects are skipped. Items are not tested for being displayable and
    // repeated ids remain, so the result needs mergeCustomEmojis or sanitizeCustomEmojis before it
    // is stored.
    for (const QJsonValue& element : data.value(u"custom_emojis").toArray()) {
        if (element.isObject()) {
            document.customEmojis.append(CustomEmojiItem::fromJson(element.toObject()));
        }
    }
    document.updatedAt = normalizeUpdatedAtString(data.value(u"updated_at"));
    return document;
}

json::OrderedJson cloudDocumentBody(const QStringList& installedPackIds, const QStringList& favoriteCodes,
                                    const QList<CustomEmojiItem>& customEmojis,
                                    const std::optional<QString>& baseUpdatedAt) {
    const auto strings = [](const QStringList& list) {
        std::vector<json::OrderedJson> elements;
        elements.reserve(list.size());
        for (const QString& text : list) {
            elements.emplace_back(text);
        }
        return json::OrderedJson::array(std::move(elements));
    };
    std::vector<json::OrderedJson> items;
    items.reserve(customEmojis.size());
    for (const CustomEmojiItem& item : customEmojis) {
        items.push_back(item.toJson());
    }
    json::OrderedJson body = json::OrderedJson::object({
        {QStringLiteral("installed_pack_ids"), strings(installedPackIds)},
        {QStringLiteral("favorite_codes"), strings(favoriteCodes)},
        {QStringLiteral("custom_emojis"), json::OrderedJson::array(std::move(items))},
    });
    // With no stamp the member is left out altogether instead of being sent as null or "".
    if (baseUpdatedAt && !baseUpdatedAt->isEmpty()) {
        body.insert(QStringLiteral("base_updated_at"), *baseUpdatedAt);
    }
    return body;
}

namespace {

// The five texts clamped and the sticker files cleaned; none when a required part is missing.
std::optional<StickerPack> clampPack(StickerPack pack) {
    pack.id = trimAndClampRunes(pack.id, kMaxCatalogIdLength);
    pack.name = trimAndClampRunes(pack.name, kMaxCatalogNameLength);
    pack.description = trimAndClampRunes(pack.description, kMaxCatalogDescriptionLength);
    pack.previewEmoji = trimAndClampRunes(pack.previewEmoji, kMaxCatalogPreviewEmojiLength);
    pack.previewFile = trimAndClampRunes(pack.previewFile, kMaxCatalogFileLength);
    // Only the id and the name are required; the other texts may end up empty. stickerFiles passes
    // through as it came, and both callers replace it with the result of cleanStickerFiles.
    if (pack.id.isEmpty() || pack.name.isEmpty()) {
        return std::nullopt;
    }
    return pack;
}

// Order and repeats are kept, unlike in the other list sanitisers. Blank names are skipped and do
// not count towards the limit.
QStringList cleanStickerFiles(const QStringList& files) {
    QStringList clean;
    for (const QString& file : files) {
        if (clean.size() >= kMaxCatalogStickerFiles) {
            break;
        }
        const QString text = trimAndClampRunes(file, kMaxCatalogFileLength);
        if (!text.isEmpty()) {
            clean.append(text);
        }
    }
    return clean;
}

}  // namespace

std::optional<StickerPack> catalogPackFromJson(const QJsonObject& json) {
    StickerPack pack;
    pack.id = textOf(json.value(u"id"));
    pack.name = textOf(json.value(u"name"));
    pack.description = textOf(json.value(u"description"));
    pack.previewEmoji = textOf(json.value(u"preview_emoji"));
    pack.previewFile = textOf(json.value(u"preview_file"));
    // Only a JSON true counts; a number 1 or the text "true" reads as not built in.
    pack.isBuiltIn = json.value(u"is_built_in").isBool() && json.value(u"is_built_in").toBool();
    std::optional<StickerPack> clamped = clampPack(pack);
    if (!clamped) {
        return std::nullopt;
    }
    clamped->stickerFiles = cleanStickerFiles(textArray(json.value(u"sticker_files")));
    if (clamped->stickerFiles.isEmpty()) {
        return std::nullopt;
    }
    // Safe to call first() because an empty list has already returned. Both catalog functions give
    // a pack without a preview its first sticker file.
    if (clamped->previewFile.isEmpty()) {
        clamped->previewFile = clamped->stickerFiles.first();
    }
    return clamped;
}

QList<StickerPack> sanitizeCatalogPacks(const QList<StickerPack>& packs) {
    QList<StickerPack> result;
    QSet<QString> taken;
    for (const StickerPack& pack : packs) {
        std::optional<StickerPack> clean = clampPack(pack);
        if (!clean || taken.contains(clean->id)) {
            continue;
        }
        // The id is claimed before the stickers are looked at, so the first pack with an id
        // decides for it: a later one is skipped even if the first is then dropped for having no
        // files.
        taken.insert(clean->id);
        clean->stickerFiles = cleanStickerFiles(pack.stickerFiles);
        if (clean->stickerFiles.isEmpty()) {
            continue;
        }
        if (clean->previewFile.isEmpty()) {
            clean->previewFile = clean->stickerFiles.first();
        }
        result.append(*clean);
    }
    return result;
}

// The catalog is walked first, so its version of a pack hides the built-in one with the same id.
// Ids are compared as they are and nothing is clamped here.
QList<StickerPack> mergeBuiltInCatalog(const QList<StickerPack>& catalog, const QList<StickerPack>& builtIn) {
    QList<StickerPack> result;
    QSet<QString> seen;
    for (const QList<StickerPack>* list : {&catalog, &builtIn}) {
        for (const StickerPack& pack : *list) {
            if (!seen.contains(pack.id)) {
                seen.insert(pack.id);
                result.append(pack);
            }
        }
    }
    return result;
}

bool liesInsideFolder(const QString& path, const QString& folder, QString* canonical) {
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    // canonicalFilePath resolves links and ".." and is empty for something that does not exist, so
    // both the folder and the path must exist for a true answer.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // The added slash stops a sibling from matching: for a folder "/data/emojis", the path
    // "/data/emojis_old/a.png" fails. The folder itself does not count as inside either. On
    // failure, canonical is left untouched.
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty() ||
        !canonicalPath.startsWith(canonicalFolder + u'/')) {
        return false;
    }
    if (canonical) {
        *canonical = canonicalPath;
    }
    return true;
}

}  // namespace zuvaro::app::emoji_store_rules
