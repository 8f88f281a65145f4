/*
 * Builds picked files from a path or from bytes and reads their content back, with bytes in memory
 * taking precedence over the disk.
 */
#include "app/core/services/upload/picked_file.h"

#include <QFile>

namespace zuvaro::app {

PickedFile PickedFile::fromPath(const QString& path) {
    return PickedFile{path, baseFileName(path), std::nullopt};
}

PickedFile PickedFile::fromBytes(const QByteArray& bytes, const QString& name) {
    return PickedFile{QString(), name, bytes};
}

std::optional<QByteArray> PickedFile::readBytes(QString* error) const {
    // Held bytes win even when a path is set, and an empty array still counts as held.
    if (bytes) {
        return *bytes;
    }
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("the picked file has neither a path nor bytes");
        }
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read the picked file: ") + file.errorString();
        }
        return std::nullopt;
    }
    return file.readAll();
}

QString baseFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype backslash = path.lastIndexOf(u'\\');
    // With no separator both searches give -1, so the cut starts at 0 and keeps the whole text.
    return path.mid(std::max(slash, backslash) + 1);
}

}  // namespace zuvaro::app
