#pragma once

#include "app/core/i18n/app_language.h"

#include <QList>
#include <QString>
#include <QStringList>

class QDebug;

namespace zuvaro::app {

// A sticker pack: the built-in ones below, and the store's catalogue entries of the same shape.
struct StickerPack {
    QString id;
    QString name;
    QString description;
    QString previewEmoji;
    QString previewFile;
    QStringList stickerFiles;
    bool isBuiltIn = false;

    int count() const { return int(stickerFiles.size()); }
    QString previewPath() const;

    // The built-in packs' names and descriptions in the interface language; a pack of another id
    // keeps what it stores.
    QString localizedName(AppLanguage language) const;
    QString localizedDescription(AppLanguage language) const;

    friend bool operator==(const StickerPack&, const StickerPack&) = default;
};

QDebug operator<<(QDebug debug, const StickerPack& pack);

class BuiltInStickerPacks {
public:
    BuiltInStickerPacks() = delete;

    // The eight packs, in display order; built once.
    static const QList<StickerPack>& all();

    // "assets/stickers/<folder>/<prefix>_<nn>.json" for nn from 1 to count, two digits at least.
    static QStringList numberedFiles(const QString& folder, const QString& prefix, int count);
};

}  // namespace zuvaro::app
