#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// What a library item holds.
enum class PhotoItemKind { other, image, video, audio };

// Which items an album lists: pictures, videos, or both.
enum class PhotoRequestType { image, video, common };

// One folder of the library: a root folder or one of its sub-folders, named after the folder.
struct PhotoAlbum {
    QString id;    // a hash of the folder's canonical path
    QString name;  // the folder's name
    QString path;  // the folder's canonical path
    PhotoRequestType type = PhotoRequestType::image;

    friend bool operator==(const PhotoAlbum&, const PhotoAlbum&) = default;
};

// One picture or video of an album.
struct PhotoItem {
    QString id;    // a hash of the file's canonical path, the same on every run
    QString path;  // the file's canonical path when it was listed
    QString mimeType;
    PhotoItemKind kind = PhotoItemKind::other;
    qint64 modifiedMs = 0;

    friend bool operator==(const PhotoItem&, const PhotoItem&) = default;
};

// The user's pictures and videos as a photo library: the Pictures folder (pictures) and the
// Videos folder (videos) with their sub-folders, each an album. Items are the files of the kind
// by their content, newest first. Listing and decoding run off the UI thread; the results are
// copies that share nothing with the reader. Every call reads the folders again.
class PhotoLibrary {
public:
    struct Roots {
        QStringList images;
        QStringList videos;
    };

    // The Pictures and Videos folders of this user.
    static Roots standardRoots();

    explicit PhotoLibrary(Roots roots = standardRoots());

    const Roots& roots() const { return m_roots; }

    // The albums of `type`: each root that exists, then its sub-folders (depth first, by name).
    QCoro::Task<QList<PhotoAlbum>> albums(PhotoRequestType type) const;
    // Items [start, end) of an album in the library's order (newest first, then by path).
    static QCoro::Task<QList<PhotoItem>> items(PhotoAlbum album, int start, int end);
    static QCoro::Task<int> count(PhotoAlbum album);

    // A square thumbnail, cropped to fill `size`, as JPEG bytes of `quality`; none when the item
    // cannot be decoded. Pictures are decoded at the size (never whole); a video's first frame
    // comes from the video thumbnailer, whose file is read and removed.
    static QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoItem item, QSize size, int quality);
    // The item's file when it still exists.
    static std::optional<QString> file(const PhotoItem& item);
    // The item's full bytes, or none when they cannot be read.
    static std::optional<QByteArray> bytes(const PhotoItem& item);
    // A video's length in whole seconds, read by the media module's player; none when unknown.
    static QCoro::Task<std::optional<int>> durationSeconds(PhotoItem item);

    // The id of a file or folder: a hex SHA-256 of its canonical path (else of the path given).
    static QString idForPath(const QString& path);
    static PhotoItemKind kindForMimeType(const QString& mimeType);

    // The synchronous readers behind the tasks, for the worker threads and benchmarks.
    static QList<PhotoItem> listItems(const PhotoAlbum& album);
    static QList<PhotoAlbum> listAlbums(const Roots& roots, PhotoRequestType type);
    static std::optional<QByteArray> squareJpeg(const QString& imagePath, QSize size, int quality);

private:
    Roots m_roots;
};

// The photo-library permission. This desktop has none to ask for: the check answers
// authorized, unless a test has switched it to refuse. Only full authorization lets a screen go on.
class PhotoLibraryPermission {
public:
    enum class Status { authorized, limited, denied };

    PhotoLibraryPermission() = delete;

    static QCoro::Task<Status> request();
    static bool isAuthorized(Status status) { return status == Status::authorized; }

    // Process-wide switch for tests.
    static void setRefusedForTesting(bool refused);
};

}  // namespace zuvaro::app
