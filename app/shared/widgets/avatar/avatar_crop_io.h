#pragma once

#include <QByteArray>
#include <QString>

namespace zuvaro::app {

// The bytes of a file, or why they could not be read.
struct FileBytes {
    QByteArray bytes;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// A written file's path, or why it could not be written.
struct SavedFile {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty() && !path.isEmpty(); }
};

// The whole file at `path`.
FileBytes readFileBytes(const QString& path);

// Writes the cropped picture to a new file of its own ("cropped_avatar_<unique>.png") in the
// app's private folder, created exclusively so that nothing planted there is followed or
// overwritten; the file stays after this returns.
SavedFile saveCroppedFile(const QByteArray& bytes);

// Where the cropped pictures go: "cropped_avatars" in the app's local data folder.
QString croppedAvatarFolder();

}  // namespace zuvaro::app
