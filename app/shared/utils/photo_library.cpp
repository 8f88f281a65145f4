/*
 * Presents folders on disk as albums and their files as items, and produces thumbnails, bytes and
 * lengths for them. The listing and picture tasks copy their inputs into a lambda, run one of the
 * synchronous static readers on the global thread pool and await its future. Nothing is kept
 * between calls, so a page of items and a count are separate scans and can disagree when files
 * change in between. The permission is a process-wide flag that the listing code does not consult;
 * asking first is up to the caller.
 */
#include "app/shared/utils/photo_library.h"

#include "app/core/utils/video_thumbnailer.h"
#include "app/shared/views/video_playback.h"
#include "framework/diagnostics.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Atomic, so it can be set and read from different threads without a lock.
std::atomic_bool g_photoPermissionRefused{false};

void photoLibraryLog(const QString& line) {
    debugPrint(u"[PhotoLibrary] "_s + line);
}

bool kindFits(PhotoItemKind kind, PhotoRequestType type) {
    switch (type) {
        case PhotoRequestType::image:
            return kind == PhotoItemKind::image;
        case PhotoRequestType::video:
            return kind == PhotoItemKind::video;
        case PhotoRequestType::common:
            return kind == PhotoItemKind::image || kind == PhotoItemKind::video;
    }
    // Reached only for a value outside the enumerators; without a default case the compiler can
    // warn when a new one is not handled.
    return false;
}

// The canonical path is empty for something that does not exist. The cleaned path then stands in,
// so a missing file still gets an id, though a link or relative path may hash differently once the
// file is there.
QString canonicalOr(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Crops the middle of `image` to the shape of `size` and scales it there.
QImage coverCrop(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    // Expanding makes the scaled image cover `size` with the excess on one side, and the crop
    // takes that evenly from both ends: 400x200 into 100x100 becomes 200x100 and is copied from x
    // = 50.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    return scaled.copy(x, y, size.width(), size.height());
}

std::optional<QByteArray> encodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    // JPEG stores no alpha channel, so the pixels are brought to an opaque format first.
    QImage flat = image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(flat)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

PhotoLibrary::Roots PhotoLibrary::standardRoots() {
    Roots roots;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!pictures.isEmpty()) {
        roots.images << pictures;
    }
    if (!videos.isEmpty()) {
        roots.videos << videos;
    }
    return roots;
}

PhotoLibrary::PhotoLibrary(Roots roots) : m_roots(std::move(roots)) {}

QString PhotoLibrary::idForPath(const QString& path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalOr(path).toUtf8(), QCryptographicHash::Sha256).toHex());
}

PhotoItemKind PhotoLibrary::kindForMimeType(const QString& mimeType) {
    if (mimeType.startsWith(u"image/"_s)) {
        return PhotoItemKind::image;
    }
    if (mimeType.startsWith(u"video/"_s)) {
        return PhotoItemKind::video;
    }
    if (mimeType.startsWith(u"audio/"_s)) {
        return PhotoItemKind::audio;
    }
    return PhotoItemKind::other;
}

QList<PhotoAlbum> PhotoLibrary::listAlbums(const Roots& roots, PhotoRequestType type) {
    QStringList folders;
    if (type != PhotoRequestType::video) {
        folders << roots.images;
    }
    if (type != PhotoRequestType::image) {
        folders << roots.videos;
    }
    QList<PhotoAlbum> albums;
    // Canonical paths already listed. A folder reached twice, through a link or because one root
    // lies inside another, appears once, at the place where it was first found.
    QStringList seen;
    const auto add = [&](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) {
            return;
        }
        seen << canonical;
        // The album carries the requested type because listItems filters by it. The same folder
        // asked for as `image` and as `common` therefore has one id but can hold different items.
        albums.append(PhotoAlbum{idForPath(canonical), QFileInfo(canonical).fileName(), canonical, type});
    };
    for (const QString& root : std::as_const(folders)) {
        if (!QFileInfo(root).isDir()) {
            continue;
        }
        add(root);
        QStringList below;
        // Without the FollowSymlinks flag, linked folders are reported but not entered, so a cycle
        // of links cannot keep the walk going.
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            below << it.next();
        }
        // The iterator promises no order. Sorting by full path puts a folder before its own
        // sub-folders, as its path is a prefix of theirs.
        below.sort();
        for (const QString& folder : std::as_const(below)) {
            add(folder);
        }
    }
    return albums;
}

QList<PhotoItem> PhotoLibrary::listItems(const PhotoAlbum& album) {
    const QMimeDatabase mimes;
    QList<PhotoItem> items;
    // Looks at this folder alone; sub-folders are albums of their own.
    const QFileInfoList files = QDir(album.path).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& info : files) {
        // The type comes from the file's content, not its extension, so a picture renamed to .txt
        // is still listed. The price is that a scan has to read from the files, which is why it
        // belongs on a worker thread.
        const QString mime = mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent).name();
        const PhotoItemKind kind = kindForMimeType(mime);
        if (!kindFits(kind, album.type)) {
            continue;
        }
        const QString canonical = info.canonicalFilePath();
        items.append(
            PhotoItem{idForPath(canonical), canonical, mime, kind, info.lastModified().toMSecsSinceEpoch()});
    }
    // The path breaks ties between equal times. std::sort is not stable, so without it files
    // sharing a timestamp could move between pages from one scan to the next.
    std::sort(items.begin(), items.end(), [](const PhotoItem& a, const PhotoItem& b) {
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.path < b.path;
    });
    return items;
}

QCoro::Task<QList<PhotoAlbum>> PhotoLibrary::albums(PhotoRequestType type) const {
    // A copy, so the worker does not depend on this object, which may be gone before the listing
    // ends.
    const Roots roots = m_roots;
    auto work = [roots, type] { return listAlbums(roots, type); };
    QFuture<QList<PhotoAlbum>> future = QtConcurrent::run(work);
    QList<PhotoAlbum> albums = co_await future;
    co_return albums;
}

QCoro::Task<QList<PhotoItem>> PhotoLibrary::items(PhotoAlbum album, int start, int end) {
    auto work = [album, start, end] {
        const QList<PhotoItem> all = listItems(album);
        // Out-of-range bounds shrink to what exists: with 10 items, 8 to 20 gives the last two.
        // Clamping the end to at least `from` keeps the length from going negative, which mid()
        // would take as "everything to the end".
        const int from = std::clamp(start, 0, int(all.size()));
        const int to = std::clamp(end, from, int(all.size()));
        return all.mid(from, to - from);
    };
    QFuture<QList<PhotoItem>> future = QtConcurrent::run(work);
    QList<PhotoItem> items = co_await future;
    co_return items;
}

QCoro::Task<int> PhotoLibrary::count(PhotoAlbum album) {
    // Costs as much as listing the items, since each file's type must be known before it can be
    // counted.
    auto work = [album] { return int(listItems(album).size()); };
    QFuture<int> future = QtConcurrent::run(work);
    const int n = co_await future;
    co_return n;
}

std::optional<QByteArray> PhotoLibrary::squareJpeg(const QString& imagePath, QSize size, int quality) {
    QImageReader reader(imagePath);
    // Makes read() apply the orientation stored in the picture.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty() && !size.isEmpty()) {
        // Decode no larger than needed to cover the square.
        const QSize cover = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        // Only shrinks: 4000x2000 for a 200x200 thumbnail is decoded at 400x200. A smaller picture
        // is read as it is and enlarged by coverCrop, and one whose size is not known beforehand
        // is decoded in full.
        if (cover.width() < full.width()) {
            reader.setScaledSize(cover);
        }
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return encodeJpeg(coverCrop(image, size), quality);
}

QCoro::Task<std::optional<QByteArray>> PhotoLibrary::thumbnail(PhotoItem item, QSize size, int quality) {
    if (item.kind == PhotoItemKind::video) {
        // Passes twice the longer side, 400 for a 200x200 thumbnail, as the still is cropped,
        // scaled and encoded again below.
        const std::optional<QString> still = co_await VideoThumbnailer::frameAt(
            item.path, std::chrono::milliseconds(0), std::max(size.width(), size.height()) * 2, 90);
        if (!still) {
            co_return std::nullopt;
        }
        const QString stillPath = *still;
        // The still is removed in the same job, after squareJpeg has closed its reader, and also
        // when decoding failed, so no file is left for the caller.
        auto work = [stillPath, size, quality] {
            std::optional<QByteArray> bytes = squareJpeg(stillPath, size, quality);
            QFile::remove(stillPath);
            return bytes;
        };
        QFuture<std::optional<QByteArray>> future = QtConcurrent::run(work);
        std::optional<QByteArray> bytes = co_await future;
        co_return bytes;
    }
    const QString path = item.path;
    auto work = [path, size, quality] { return squareJpeg(path, size, quality); };
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(work);
    std::optional<QByteArray> bytes = co_await future;
    co_return bytes;
}

std::optional<QString> PhotoLibrary::file(const PhotoItem& item) {
    const QFileInfo info(item.path);
    if (item.path.isEmpty() || !info.isFile()) {
        return std::nullopt;
    }
    return info.absoluteFilePath();
}

std::optional<QByteArray> PhotoLibrary::bytes(const PhotoItem& item) {
    QFile file(item.path);
    // An empty file gives an empty array, not nullopt. The read blocks the calling thread and
    // holds the whole file in memory.
    if (item.path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QCoro::Task<std::optional<int>> PhotoLibrary::durationSeconds(PhotoItem item) {
    if (item.kind != PhotoItemKind::video) {
        co_return std::nullopt;
    }
    // The player is created and awaited in the caller's context, not on the thread pool.
    std::unique_ptr<VideoPlayback> playback = createMediaModulePlayback(QUrl::fromLocalFile(item.path));
    if (!playback) {
        co_return std::nullopt;
    }
    const std::optional<QString> failure = co_await playback->initialize();
    std::optional<int> seconds;
    if (failure) {
        photoLibraryLog(u"no length for a video: "_s + *failure);
    } else if (playback->duration().count() > 0) {
        // Rounds down: 1999 ms gives 1, and a 500 ms clip gives 0 rather than none.
        seconds = int(playback->duration().count() / 1000);
    }
    // This resumes inside the player's own signal: the player goes once that has returned.
    playback.release()->deleteLater();
    co_return seconds;
}

QCoro::Task<PhotoLibraryPermission::Status> PhotoLibraryPermission::request() {
    co_return g_photoPermissionRefused.load() ? Status::denied : Status::authorized;
}

// Stays in force until switched back, so a test that sets it must also clear it.
void PhotoLibraryPermission::setRefusedForTesting(bool refused) {
    g_photoPermissionRefused.store(refused);
}

}  // namespace zuvaro::app
