/*
 * Sorts a media reference by its form and either returns a source to read from or a refusal with
 * its reason. decide() and decideChatBackground() test the text for an address, an asset key or a
 * local path; network addresses go through networkAddress(), and asset keys are turned into paths
 * under assetRoot(). Local paths are resolved to canonical form before they are compared with the
 * allowed folders, which localFile() does for assets, custom emoji and stickers. The one piece of
 * shared state is the asset root override, read afresh at each decision.
 */
#include "app/shared/views/media_source_policy.h"

#include "app/shared/views/emoji_store_service.h"

#include "app/core/services/media_cache/media_reference.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zuvaro::app {

namespace {

// An empty string means no override is set; assetRoot() then falls back to the folder beside the
// program.
QString& assetRootOverride() {
    static QString root;
    return root;
}

QString appDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

MediaSourceDecision refuse(const QString& why) {
    return MediaSourceDecision{std::nullopt, why};
}

MediaSourceDecision networkAddress(const QString& address) {
    if (!isValidNetworkMediaAddress(address))
        return refuse(QStringLiteral("Invalid media address"));
    return MediaSourceDecision{MediaSource{MediaSource::Kind::network, address}, {}};
}

// Whether `path` (canonical) is `folder` (canonical) or lies below it.
bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    // The closing slash makes the match end at a folder name: with folder "/d/stickers",
    // "/d/stickers/a.png" is inside but "/d/stickers_old/a.png" is not.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

// A folder that does not exist has an empty canonical path, and isInside() then lets nothing in.
QString canonicalFolder(const QString& folder) {
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

// A regular file inside one of the allowed folders, after every link is resolved.
MediaSourceDecision localFile(const QString& path, bool assetsOnly) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A missing file has no canonical path, so its place is judged from the text alone, with ".."
    // steps folded away. That result only sets notFound; the reference is refused either way.
    if (canonical.isEmpty()) {
        MediaSourceDecision missing = refuse(QStringLiteral("File not found"));
        const QString cleaned = QDir::cleanPath(info.absoluteFilePath());
        const auto lexicallyInside = [&cleaned](const QString& folder) {
            return !folder.isEmpty() &&
                   isInside(cleaned, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        };
        missing.notFound = lexicallyInside(MediaSourcePolicy::assetRoot()) ||
                           (!assetsOnly && (lexicallyInside(MediaSourcePolicy::customEmojiFolder()) ||
                                            lexicallyInside(MediaSourcePolicy::stickerFolder())));
        return missing;
    }
    // Both sides are canonical: a link inside a folder that points out of it is refused, and a
    // folder that is itself reached through a link still matches its own files.
    bool inside = isInside(canonical, canonicalFolder(MediaSourcePolicy::assetRoot()));
    if (!assetsOnly) {
        inside = inside || isInside(canonical, canonicalFolder(MediaSourcePolicy::customEmojiFolder())) ||
                 isInside(canonical, canonicalFolder(MediaSourcePolicy::stickerFolder()));
    }
    if (!inside)
        return refuse(QStringLiteral("File outside the app's folders"));
    // Follows the link already resolved: devices, pipes and folders are not pictures.
    if (!QFileInfo(canonical).isFile())
        return refuse(QStringLiteral("Not a regular file"));
    // The canonical path is handed on rather than the caller's text, so the reader gets the path
    // that was compared.
    return MediaSourceDecision{MediaSource{MediaSource::Kind::file, canonical}, {}};
}

}  // namespace

QDebug operator<<(QDebug debug, const MediaSource& source) {
    QDebugStateSaver saver(debug);
    const char* kind = source.kind == MediaSource::Kind::network ? "network"
                       : source.kind == MediaSource::Kind::data  ? "data"
                                                                 : "file";
    debug.nospace() << "MediaSource(" << kind << ", " << source.location << ')';
    return debug;
}

MediaSourceDecision MediaSourcePolicy::decide(QStringView reference) {
    const QString text = normalizedMediaReference(reference);
    if (text.isEmpty())
        return refuse(QStringLiteral("Empty media reference"));
    // Nothing is decoded here; a malformed data address is allowed and fails later in
    // decodeDataUrl().
    if (text.startsWith(u"data:"))
        return MediaSourceDecision{MediaSource{MediaSource::Kind::data, text}, {}};
    if (isHttpMediaAddress(text))
        return networkAddress(text);
    // An asset key may resolve only inside the asset root: "assets/../x" is refused even if it
    // leads to the sticker folder.
    if (text.startsWith(u"assets/"))
        return localFile(assetFilePath(text), true);
    if (looksLikeLocalFilePath(text))
        return localFile(text, false);
    return refuse(QStringLiteral("Unsupported media reference"));
}

QString MediaSourcePolicy::assetRoot() {
    if (!assetRootOverride().isEmpty())
        return assetRootOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
}

void MediaSourcePolicy::setAssetRoot(const QString& path) {
    assetRootOverride() = path;
}

QString MediaSourcePolicy::assetFilePath(QStringView assetKey) {
    QStringView rest = assetKey;
    if (rest.startsWith(u"assets/"))
        rest = rest.mid(7);
    // With root "/opt/app/data/assets", "assets/emoji/joy.json" becomes
    // "/opt/app/data/assets/emoji/joy.json"; a key without the prefix is appended whole.
    return assetRoot() + u'/' + rest;
}

QString MediaSourcePolicy::customEmojiFolder() {
    // One folder for the store that writes custom emoji and the views that show them.
    return EmojiStoreService::customEmojiFolder();
}

QString MediaSourcePolicy::stickerFolder() {
    const QString base = appDataFolder();
    // An empty base must stay empty, or the result would be "/stickers" at the root of the file
    // system and count as an allowed folder.
    return base.isEmpty() ? QString() : base + QStringLiteral("/stickers");
}

QString MediaSourcePolicy::chatBackgroundFolder() {
    const QString base = appDataFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/chat_backgrounds");
}

// Narrower than decide(): data addresses are refused, and a local file must lie in the chat
// background folder, not among emoji or stickers. The text is only trimmed, not put through
// normalizedMediaReference().
MediaSourceDecision MediaSourcePolicy::decideChatBackground(QStringView reference) {
    const QString text = reference.trimmed().toString();
    if (text.isEmpty())
        return refuse(QStringLiteral("Empty media reference"));
    if (isHttpMediaAddress(text))
        return networkAddress(text);
    if (text.startsWith(u"assets/"))
        return localFile(assetFilePath(text), true);
    if (!looksLikeLocalFilePath(text))
        return refuse(QStringLiteral("Unsupported media reference"));
    const QString canonical = QFileInfo(text).canonicalFilePath();
    const QString folder = canonicalFolder(chatBackgroundFolder());
    if (canonical.isEmpty())
        return refuse(QStringLiteral("File not found"));
    if (!isInside(canonical, folder))
        return refuse(QStringLiteral("File outside the app's folders"));
    if (!QFileInfo(canonical).isFile())
        return refuse(QStringLiteral("Not a regular file"));
    return MediaSourceDecision{MediaSource{MediaSource::Kind::file, canonical}, {}};
}

bool MediaSourcePolicy::looksLikeLocalFilePath(QStringView text) {
    if (text.startsWith(u"assets/"))
        return false;
    if (text.startsWith(u'/'))
        return true;
    // Matches "C:/a.png" and "C:\a.png" but not "C:a.png", which has no slash after the drive.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return drive.match(text).hasMatch();
}

}  // namespace zuvaro::app
