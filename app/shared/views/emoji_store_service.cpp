/*
 * Turns a sticker reference, which may be an address, an upload path, a bare name or a local path,
 * into something a view can show. resolveStickerDisplayPath first looks for a built-in sticker and
 * only then hands over to resolveStickerFilePath; the other way round, an upload path of a
 * built-in pack would go to the media host instead of the bundled asset. Local paths end in
 * checkedLocalPath, which compares canonical paths with the two permitted folders. A reference
 * that fits no form becomes "". No state is kept between calls.
 */
#include "app/shared/views/emoji_store_service.h"

#include "app/core/services/api/api_config.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/media_source_policy.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace zuvaro::app {

namespace {

// Matched at the start of the path only, hence the forms with and without the leading slash. No
// entry is the beginning of another, so at most one can match.
constexpr QStringView kStickerPrefixes[] = {u"/uploads/stickers/", u"uploads/stickers/", u"/assets/stickers/",
                                            u"assets/stickers/"};
// Holds the same ids as emoji_store_rules::defaultInstalledPackIds. A pack missing here is not
// resolved to a bundled asset, even if it is installed by default.
constexpr QStringView kBuiltInPacks[] = {u"cubigator", u"duck", u"premium_gifts"};

// Trimmed, with every backslash made a slash.
QString normalise(const QString& path) {
    QString text = path.trimmed();
    // The later checks split on "/" only; without this, a ".." between backslashes would not be
    // seen as a segment.
    text.replace(u'\\', u'/');
    return text;
}

// The path of an address (query and fragment dropped), or the text itself.
QString pathComponent(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    QString path = url.isValid() ? url.path() : text;
    // QUrl::path() decodes percent escapes, so an escaped backslash appears only now and needs the
    // same replacement again.
    path.replace(u'\\', u'/');
    return path;
}

// ASCII only, so accented letters, spaces, ":" and "%" are all refused.
bool isNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-' || u == u'.';
}

// One path segment that can neither climb nor name anything but a plain file.
bool isSafeSegment(QStringView segment) {
    // The empty segment needs its own test because std::all_of is true for an empty range; "." and
    // ".." need theirs because a dot is a permitted character.
    if (segment.isEmpty() || segment == u"." || segment == u"..") {
        return false;
    }
    return std::all_of(segment.begin(), segment.end(), isNameCharacter);
}

bool isBuiltInPack(QStringView pack) {
    return std::find(std::begin(kBuiltInPacks), std::end(kBuiltInPacks), pack) != std::end(kBuiltInPacks);
}

bool hasDriveLetter(QStringView text) {
    return text.size() >= 2 && text[1] == u':' && text[0].isLetter();
}

// Only a whole segment counts: "a/../b" climbs, "a..b" does not.
bool climbs(QStringView text) {
    for (QStringView segment : text.split(u'/')) {
        if (segment == u"..") {
            return true;
        }
    }
    return false;
}

// Whether `canonicalPath` lies below `folder` once links are resolved.
bool liesInside(const QString& canonicalPath, const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}

// A local path kept only inside the asset folder or the custom-emoji folder; "" otherwise.
QString checkedLocalPath(const QString& text) {
    // Has to come before the "assets/" branch, which returns its text without looking at the disk;
    // otherwise "assets/../x" would leave the asset folder.
    if (climbs(text) || hasDriveLetter(text)) {
        return {};
    }
    if (text.startsWith(u"assets/")) {
        return text;  // resolved against the asset folder by whoever loads it
    }
    if (!text.startsWith(u'/')) {
        return {};
    }
    const QString canonical = QFileInfo(text).canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    if (liesInside(canonical, MediaSourcePolicy::assetRoot()) ||
        liesInside(canonical, EmojiStoreService::customEmojiFolder())) {
        // The canonical form is returned, not the text given, so the caller opens the very path
        // that was compared.
        return canonical;
    }
    return {};
}

}  // namespace

QString EmojiStoreService::resolveStickerDisplayPath(const QString& path) {
    const QString text = normalise(path);
    if (text.isEmpty()) {
        return text;
    }
    if (std::optional<QString> asset = resolveBundledStickerAssetPath(text)) {
        return *asset;
    }
    return resolveStickerFilePath(text);
}

std::optional<QString> EmojiStoreService::resolveBundledStickerAssetPath(const QString& path) {
    const QString text = normalise(path);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QString component = pathComponent(text);
    for (QStringView prefix : kStickerPrefixes) {
        if (!component.startsWith(prefix)) {
            continue;
        }
        const QStringList segments = component.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
        // At least a pack and a file are needed. Example: "/uploads/stickers/duck/001.gif?v=2"
        // loses its query, splits into "duck" and "001.gif" and becomes
        // "assets/stickers/duck/001.gif".
        if (segments.size() < 2 || !isBuiltInPack(segments.first()) ||
            !std::all_of(segments.begin(), segments.end(),
                         [](const QString& s) { return isSafeSegment(s); })) {
            return std::nullopt;
        }
        return QStringLiteral("assets/stickers/") + segments.join(u'/');
    }
    return std::nullopt;
}

QString EmojiStoreService::resolveStickerFilePath(const QString& path) {
    const QString text = normalise(path);
    if (text.isEmpty()) {
        return text;
    }
    if (text.startsWith(u"http://") || text.startsWith(u"https://")) {
        return text;
    }
    // Must precede the local path check: "/uploads/..." also looks like an absolute path and would
    // be refused there.
    if (isUploadRelativeUrl(text)) {
        return api::ApiConfig::getMediaUrl(text);
    }
    if (!text.contains(u'/')) {
        return isSafeSegment(text) ? EmojiAnimations::getPath(text) : QString();
    }
    return checkedLocalPath(text);
}

bool EmojiStoreService::isUploadRelativeUrl(const QString& path) {
    const QString text = normalise(path);
    return text.startsWith(u"/uploads/") || text.startsWith(u"uploads/");
}

QString EmojiStoreService::customEmojiFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder is only named, not created. An empty result makes liesInside answer false, so no
    // path is then accepted on its account.
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/custom_emojis");
}

}  // namespace zuvaro::app
