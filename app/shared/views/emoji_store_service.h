#pragma once

#include "app/shared/views/emoji_store_data.h"
#include "app/shared/views/sticker_pack.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// The emoji and sticker store of the signed-in account: installed sticker packs, favourite
// codes ("emoji:" + emoji, "custom:" + custom emoji id), recent emoji and custom emoji, kept in
// the preferences under keys scoped to the account (storageKey) and, except the recent emoji,
// in step with the account's cloud document. With nobody signed in it answers the defaults and
// writes and syncs nothing. Also the sticker pack catalog, the remote sticker send text and
// the sticker path rules, which the sticker views, the message conversions and the chat list
// use: a sticker reference comes from another user, so it reaches the file system only in
// checked forms. UI thread only; cloud failures are never reported, the change stays local.
class EmojiStoreService {
public:
    EmojiStoreService() = delete;

    // Preference key bases; only ever used through storageKey.
    static const QString kInstalledPacksKey;  // "installed_sticker_packs": string list
    static const QString kFavoriteCodesKey;   // "favorite_emoji_codes": string list
    static const QString kRecentEmojisKey;    // "recent_emojis": string list, newest first
    static const QString kCustomEmojisKey;    // "custom_emoji_items": JSON array text
    static const QString kCloudUpdatedAtKey;  // "emoji_store_cloud_updated_at": normalised stamp

    // The signed-in account's key for `base` (base + "_" + uuid); "" when nobody is signed in,
    // and then nothing may be read or written. Every reader and writer of these lists (the
    // stickers screen too) goes through it, so that all keep one list per account.
    static QString storageKey(const QString& base);

    // The local snapshot, replaced by the cloud snapshot (and stored, not synced back) when the
    // cloud document can be fetched.
    static QCoro::Task<EmojiStoreData> loadAll();
    // Catalog packs followed by the built-in ones; the built-in list on any failure. The first
    // answer is kept for the rest of the run.
    static QCoro::Task<QList<StickerPack>> loadPackCatalog();
    // Displayable items of the stored list, as stored.
    static QList<CustomEmojiItem> loadCustomEmojis();
    // Each writes the sanitised list, then syncs when asked to (and awaits the sync).
    static QCoro::Task<void> saveCustomEmojis(QList<CustomEmojiItem> items, bool syncRemote = true);
    static QCoro::Task<void> setFavoriteCodes(QStringList codes, bool syncRemote = true);
    // The default packs are not added here; the next local snapshot adds them.
    static QCoro::Task<void> setInstalledPackIds(QStringList packIds, bool syncRemote = true);
    static QCoro::Task<void> addPack(QString packId);
    // A default pack comes back at the end of the list.
    static QCoro::Task<void> removePack(QString packId);
    static QCoro::Task<void> toggleFavoriteEmoji(QString emoji);
    static QCoro::Task<void> toggleFavoriteCustom(QString customEmojiId);

    static QString favoriteCodeForEmoji(const QString& emoji);
    static QString favoriteCodeForCustom(const QString& customEmojiId);
    static bool isEmojiFavoriteCode(const QString& code);
    static bool isCustomFavoriteCode(const QString& code);
    static QString emojiFromFavoriteCode(const QString& code);
    static QString customIdFromFavoriteCode(const QString& code);

    // Moves the emoji to the front of the recent list (at most 30); never synced.
    static void addRecentEmoji(const QString& emoji);

    // Copies the file into the custom-emoji folder under a new name, uploads it and saves it at
    // the head of the list (synced). None when there is no such file, nobody is signed in or the
    // copy fails; a failed upload still saves the local copy.
    static QCoro::Task<std::optional<CustomEmojiItem>> addCustomEmojiFromPath(QString sourcePath);
    // Removes the items, their files inside the custom-emoji folder and their favourite codes,
    // then syncs once.
    static QCoro::Task<void> deleteCustomEmojis(QSet<QString> ids);

    // "__remote_sticker__:" + {"pack_id","sticker_id","url","emoji":"gif"}.
    static QString encodeRemoteStickerSend(const QString& packId, const QString& stickerId,
                                           const QString& url);
    // None for anything but a well-formed remote sticker send text.
    static std::optional<RemoteStickerPayload> decodeRemoteStickerSend(const QString& text);
    // Trimmed, backslashes made "/", "/" put before "uploads/".
    static QString canonicalRemoteStickerUrl(const QString& urlOrPath);
    // The file's base name without its last extension; "001"-style from the position when the
    // file names nothing.
    static QString stickerIdFromFile(const QString& file, int position);
    // An http(s) address or an upload path.
    static bool isRemoteStickerFile(const QString& file);

    // Forgets the catalog kept in memory; for tests, which need a fresh run's first call.
    static void clearPackCatalogCache();

    // A displayable path or address for a sticker reference; never fails. A built-in sticker
    // becomes its asset path, anything else goes through resolveStickerFilePath.
    static QString resolveStickerDisplayPath(const QString& path);

    // The asset path ("assets/stickers/<pack>/...") of a reference to a sticker of one of the
    // built-in packs ("cubigator", "duck", "premium_gifts"), under "uploads/stickers/" or
    // "assets/stickers/", also inside an address; none for anything else. Every segment must
    // be made of letters, digits, "_", "-" and "." and be neither "." nor "..".
    static std::optional<QString> resolveBundledStickerAssetPath(const QString& path);

    // An http(s) address stays; an upload path becomes an address on the media host; a bare
    // file name (letters, digits, "_", "-", ".") names an emoji animation; a local path is
    // kept only inside the asset folder (a relative "assets/" path) or the custom-emoji
    // folder. Anything else gives "", so the view shows its placeholder.
    static QString resolveStickerFilePath(const QString& path);

    // Whether the reference is a path under "/uploads/" or "uploads/".
    static bool isUploadRelativeUrl(const QString& path);

    // The user's own custom emoji: the documents folder + "/custom_emojis"; "" without one.
    static QString customEmojiFolder();
};

}  // namespace zuvaro::app
