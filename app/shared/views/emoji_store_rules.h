#pragma once

#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/sticker_pack.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zuvaro::json {
class OrderedJson;
}

// The emoji store's pure rules: limits, sanitisers, merges, the stamp form and the cloud
// document's shape. Lengths count Unicode code points, so an emoji of two UTF-16 units is one.
namespace zuvaro::app::emoji_store_rules {

// Text of a JSON member; missing and null read as "".
QString textOf(const QJsonValue& value);
bool isHttpUrl(const QString& text);

inline constexpr int kMaxInstalledPackIds = 200;
inline constexpr int kMaxPackIdLength = 64;
inline constexpr int kMaxFavoriteCodes = 500;
inline constexpr int kMaxFavoriteCodeLength = 128;
inline constexpr int kMaxCustomEmojis = 300;
inline constexpr int kMaxCustomEmojiIdLength = 64;
inline constexpr int kMaxCustomEmojiPathLength = 1024;
inline constexpr int kMaxRecentEmojis = 30;
inline constexpr int kMaxCatalogIdLength = 64;
inline constexpr int kMaxCatalogNameLength = 100;
inline constexpr int kMaxCatalogDescriptionLength = 255;
inline constexpr int kMaxCatalogPreviewEmojiLength = 16;
inline constexpr int kMaxCatalogFileLength = 100;
inline constexpr int kMaxCatalogStickerFiles = 1000;

// "cubigator", "duck", "premium_gifts": always installed, appended when missing.
const QStringList& defaultInstalledPackIds();

// Trimmed and cut to its first `maxCodePoints` code points; "" when nothing is left.
QString trimAndClampRunes(const QString& text, int maxCodePoints);
qsizetype codePointCount(QStringView text);

bool isFavoriteCode(const QString& code);  // "emoji:..." or "custom:..."

QStringList sanitizeInstalledPackIds(const QStringList& ids);
QStringList sanitizeFavoriteCodes(const QStringList& codes);
QList<CustomEmojiItem> sanitizeCustomEmojis(const QList<CustomEmojiItem>& items);
// Appends the missing default packs in their order, then sanitises.
QStringList withDefaultInstalledPackIds(const QStringList& ids);
// `first` then `second`, clamped, without empty, rejected or repeated entries, at most `maxCount`.
QStringList mergeAndSanitizeStringList(const QStringList& first, const QStringList& second, int maxCount,
                                       int maxCodePoints,
                                       const std::function<bool(const QString&)>& filter = {});
// Which side's order a merge of custom emoji keeps: the cloud document's on a load, the pushed
// list's when a push meets a conflict.
enum class CustomEmojiOrder { ofServer, ofLocal };
// Server items by id, local ones laid over them (a local path or address wins, the server's
// time stays). The items of the side named by `order` keep that side's order; the items only
// the other side has come before them, newest first. Sanitised.
QList<CustomEmojiItem> mergeCustomEmojis(const QList<CustomEmojiItem>& local,
                                         const QList<CustomEmojiItem>& server,
                                         CustomEmojiOrder order = CustomEmojiOrder::ofServer);

// ISO 8601 with milliseconds, three more digits when there are microseconds, and "Z" in UTC.
QString isoText(Timestamp time, bool utc);
// Parsed (no zone = local time) and written in UTC as isoText; none for blank or unreadable text.
std::optional<QString> normalizeUpdatedAtString(const QString& value);
std::optional<QString> normalizeUpdatedAtString(const QJsonValue& value);

// The cloud document as a GET reply or a 409 carries it.
struct CloudDocument {
    QStringList installedPackIds;
    QStringList favoriteCodes;
    QList<CustomEmojiItem> customEmojis;
    std::optional<QString> updatedAt;  // normalised
};
CloudDocument readCloudDocument(const QJsonObject& data);
// The PUT body: "installed_pack_ids", "favorite_codes", "custom_emojis", then
// "base_updated_at" only with a non-empty stamp.
json::OrderedJson cloudDocumentBody(const QStringList& installedPackIds, const QStringList& favoriteCodes,
                                    const QList<CustomEmojiItem>& customEmojis,
                                    const std::optional<QString>& baseUpdatedAt);

// One pack of the catalog reply, clamped; none without an id, a name or a sticker file.
std::optional<StickerPack> catalogPackFromJson(const QJsonObject& json);
// Clamped again, without repeated ids (the first wins) or packs left without stickers.
QList<StickerPack> sanitizeCatalogPacks(const QList<StickerPack>& packs);
// The catalog packs, then the built-in packs whose id the catalog does not use.
QList<StickerPack> mergeBuiltInCatalog(const QList<StickerPack>& catalog, const QList<StickerPack>& builtIn);

// Whether `path` names an existing file below `folder` once links are resolved; its
// canonical path then goes to `canonical`.
bool liesInsideFolder(const QString& path, const QString& folder, QString* canonical = nullptr);

}  // namespace zuvaro::app::emoji_store_rules
