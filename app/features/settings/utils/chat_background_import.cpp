/*
 * Copies a picked picture into the chat-background folder under a name built from a fresh UUID.
 * The folder is created first, then the source is checked to be a file, and only then is the copy
 * made. A failure at any of these steps gives nullopt, so a returned path means that the copy
 * succeeded.
 */
#include "app/features/settings/utils/chat_background_import.h"

#include "app/shared/views/media_source_policy.h"
#include "framework/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The picked file's suffix when it is a plain picture suffix, else "img".
QString cleanPictureSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const QString& known : {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s, u"bmp"_s}) {
        if (suffix == known) {
            return suffix;
        }
    }
    return u"img"_s;
}

}  // namespace

std::optional<QString> importChatBackgroundImage(const QString& pickedPath) {
    const QString folder = MediaSourcePolicy::chatBackgroundFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        debugPrint(u"[ChatSettings] No folder for chat backgrounds"_s);
        return std::nullopt;
    }
    const QFileInfo source(pickedPath);
    if (!source.isFile()) {
        return std::nullopt;
    }
    const QString suffix = cleanPictureSuffix(pickedPath);
    // Only a name that is already taken goes round again; a failed copy returns at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString target =
            folder + u"/bg_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + suffix;
        if (QFileInfo::exists(target)) {
            continue;
        }
        // QFile::copy never replaces an existing file.
        if (QFile::copy(pickedPath, target)) {
            // QFile::copy carries the source's permissions over, so a read-only picture would give
            // a read-only copy without this.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
            return target;
        }
        debugPrint(u"[ChatSettings] Could not copy the picked picture"_s);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace zuvaro::app
