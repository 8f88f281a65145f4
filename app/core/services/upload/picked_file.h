#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zuvaro::app {

// A file the user picked (a dialog, a drop, a paste). It has a path on disk, or bytes held
// in memory with an empty path, or both.
struct PickedFile {
    QString path;  // may be empty
    QString name;
    std::optional<QByteArray> bytes;

    // A file on disk; its name is the path's last segment.
    static PickedFile fromPath(const QString& path);
    // Bytes without a file, such as a pasted picture.
    static PickedFile fromBytes(const QByteArray& bytes, const QString& name = {});

    // The bytes held, else the file's content; none (with the reason in `error`) when neither.
    std::optional<QByteArray> readBytes(QString* error = nullptr) const;

    friend bool operator==(const PickedFile&, const PickedFile&) = default;
};

// The last segment of a path: the text after its last "/" or "\", empty when the path ends
// with one. A file name sent to the server is never more than this.
QString baseFileName(const QString& path);

}  // namespace zuvaro::app
