// Generates the application's packaged assets into an asset folder (the build puts them in
// bin/data/assets): every animation and picture is drawn here from code, nothing is copied.
// Usage: zuvaro_make_assets <asset folder>
//
// Each group below writes one family of files; add a group for new kinds of assets.

#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/lottie_json.h"
#include "app/shared/views/sticker_pack.h"
#include "artwork.h"
#include "asset_groups.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

using zuvaro::app::BuiltInStickerPacks;
using zuvaro::app::EmojiAnimations;
using zuvaro::app::EmojiCategory;

bool writeFile(const QDir& root, const QString& relativePath, const QByteArray& bytes, QString* error) {
    const QString path = root.filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool writeJson(const QDir& root, const QString& relativePath, const QJsonObject& object, QString* error) {
    return writeFile(root, relativePath, zuvaro::app::lottieJsonText(object), error);
}

QString categoryName(EmojiCategory category) {
    switch (category) {
        case EmojiCategory::faces:
            return QStringLiteral("faces");
        case EmojiCategory::animals:
            return QStringLiteral("animals");
        case EmojiCategory::nature:
            return QStringLiteral("nature");
        case EmojiCategory::food:
            return QStringLiteral("food");
        case EmojiCategory::activities:
            return QStringLiteral("activities");
        case EmojiCategory::gestures:
            return QStringLiteral("gestures");
        case EmojiCategory::symbols:
            return QStringLiteral("symbols");
    }
    return {};
}

// "emoji/lottie/<file>" for each of the 117 animated emoji.
bool makeEmojiAnimations(const QDir& root, QString* error) {
    for (const auto& emoji : EmojiAnimations::emojis()) {
        const QString key = EmojiAnimations::assetFolder() + emoji.file;  // "assets/emoji/lottie/..."
        if (!writeJson(root, key.mid(7), artwork::emojiAnimation(emoji.file, categoryName(emoji.category)),
                       error))
            return false;
    }
    return true;
}

// "stickers/<pack>/<pack>_<nn>.json" for the numbered built-in packs.
bool makeStickerAnimations(const QDir& root, QString* error) {
    for (const auto& pack : BuiltInStickerPacks::all()) {
        for (qsizetype i = 0; i < pack.stickerFiles.size(); ++i) {
            const QString& key = pack.stickerFiles[i];
            if (!key.startsWith(u"assets/stickers/"))
                continue;  // the emoji packs reuse the emoji animations
            if (!writeJson(root, key.mid(7), artwork::stickerAnimation(pack.id, int(i) + 1), error))
                return false;
        }
    }
    return true;
}

struct AssetGroup {
    const char* name;
    bool (*make)(const QDir& root, QString* error);
};

constexpr AssetGroup kGroups[] = {
    {"emoji animations", &makeEmojiAnimations},
    {"sticker animations", &makeStickerAnimations},
    {"brand pictures", &makeBrandPictures},
    {"wallet pictures", &makeWalletPictures},
    {"vip pictures", &makeVipPictures},
    {"rail icons", &makeRailIcons},
    {"background patterns", &makeBackgroundPatterns},
    {"attachment icons", &makeAttachmentIcons},
};

}  // namespace

int main(int argc, char** argv) {
    // Pictures are drawn with fonts, which need a GUI application; no screen is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zuvaro_make_assets <asset folder>\n");
        return 2;
    }
    const QDir root(arguments[1]);
    for (const AssetGroup& group : kGroups) {
        QString error;
        if (!group.make(root, &error)) {
            std::fprintf(stderr, "zuvaro_make_assets: %s: %s\n", group.name, qUtf8Printable(error));
            return 1;
        }
    }
    return 0;
}
