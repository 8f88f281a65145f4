#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

// The sticker path rules of the emoji and sticker store, which the sticker views, the message
// conversions and the chat list use. A sticker reference comes from another user, so it
// reaches the file system only in checked forms.
class EmojiStoreService {
public:
    EmojiStoreService() = delete;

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
