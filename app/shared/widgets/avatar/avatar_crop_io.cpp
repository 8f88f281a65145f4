/*
 * Reads a whole file and writes cropped pictures to uniquely named files, reporting failures as
 * text in the returned struct.
 */
#include "app/shared/widgets/avatar/avatar_crop_io.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace zuvaro::app {

QString croppedAvatarFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/cropped_avatars");
}

FileBytes readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileBytes{{}, file.errorString()};
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return only part of the file, so the error
    // state is checked before the bytes are accepted.
    if (file.error() != QFileDevice::NoError)
        return FileBytes{{}, file.errorString()};
    return FileBytes{std::move(bytes), {}};
}

SavedFile saveCroppedFile(const QByteArray& bytes) {
    const QString folder = croppedAvatarFolder();
    if (!QDir().mkpath(folder))
        return SavedFile{{}, QStringLiteral("Cannot create ") + folder};
    // The folder holds the user's pictures: readable by this user only.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryFile file(folder + QStringLiteral("/cropped_avatar_XXXXXX.png"));
    // Otherwise the file would be deleted when this object goes out of scope, leaving the caller a
    // path to nothing.
    file.setAutoRemove(false);
    if (!file.open())
        return SavedFile{{}, file.errorString()};
    const QString path = file.fileName();
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Copied before close, which can reset the error text. The incomplete file is then
        // removed.
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return SavedFile{{}, error};
    }
    file.close();
    return SavedFile{path, {}};
}

}  // namespace zuvaro::app
