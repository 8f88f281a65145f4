/*
 * Measures the disk space the app takes, empties its cache folder and formats byte counts for
 * display. A measurement starts from a set of folders; one recursive walk hands each file to a
 * callback, which either sorts its size by kind or just adds it up. Walk errors are collected next
 * to the partial numbers instead of ending the measurement. The background variants run the same
 * functions on a worker thread with their own copies of the paths, so they share no state with the
 * caller.
 */
#include "app/features/settings/utils/storage_usage.h"

#include "app/shared/views/emoji_store_service.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Compares path text after cleaning and resolves no links. The added slash keeps "/data/app2" from
// passing as a part of "/data/app".
bool isWithinFolder(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path);
    const QString base = QDir::cleanPath(folder);
    return clean == base || clean.startsWith(base + u'/');
}

}  // namespace

QDebug operator<<(QDebug debug, const StorageInfo& info) {
    // Restores the stream's spacing when it goes out of scope, so nospace() does not leak into the
    // caller's output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "StorageInfo(total " << info.total << ", images " << info.images << ", videos "
                    << info.videos << ", files " << info.files << ", cache " << info.cache << ')';
    return debug;
}

StorageKind storageKindOf(const QString& path) {
    const QString lower = path.toLower();
    // The dot is part of each ending: "IMG.JPG" is an image, while a file named just "png" is
    // other.
    for (const QLatin1StringView end : {".jpg"_L1, ".jpeg"_L1, ".png"_L1, ".gif"_L1, ".webp"_L1}) {
        if (lower.endsWith(end))
            return StorageKind::image;
    }
    for (const QLatin1StringView end : {".mp4"_L1, ".mov"_L1, ".avi"_L1, ".mkv"_L1}) {
        if (lower.endsWith(end))
            return StorageKind::video;
    }
    return StorageKind::other;
}

StorageFolders StorageFolders::ofThisApp() {
    StorageFolders folders;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        folders.documents.append(data);
    const QString emoji = EmojiStoreService::customEmojiFolder();
    // An emoji folder inside the data folder is already covered by that walk; listing it again
    // would count its files twice.
    if (!emoji.isEmpty() && (data.isEmpty() || !isWithinFolder(emoji, data)))
        folders.documents.append(emoji);
    folders.cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folders;
}

QString calculateDirSize(const QString& folder, const std::function<void(const QString&, qint64)>& report) {
    const QFileInfo root(folder);
    if (!root.exists() || !root.isDir())
        return {};
    // A folder needs both rights: read to list the names, execute to reach the entries behind
    // them.
    if (!root.isReadable() || !root.isExecutable())
        return u"cannot list "_s + folder;
    QString error;
    // Links are neither listed nor followed; folders are listed only to see the unreadable ones.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            // Just the first unreadable folder is reported, and the walk goes on with the rest.
            if (error.isEmpty() && (!info.isReadable() || !info.isExecutable()))
                error = u"cannot list "_s + info.filePath();
            continue;
        }
        if (!info.isFile() || !info.exists())
            continue;
        report(info.filePath(), info.size());
    }
    return error;
}

qint64 getDirSize(const QString& folder, QString* error) {
    qint64 sum = 0;
    const QString failure = calculateDirSize(folder, [&sum](const QString&, qint64 size) { sum += size; });
    if (error)
        *error = failure;
    return sum;
}

StorageMeasurement measureStorage(const StorageFolders& folders) {
    StorageMeasurement result;
    // Both places must be known before any walk starts. When both are missing, the message names
    // the data folder.
    if (folders.documents.isEmpty() || folders.cache.isEmpty()) {
        result.failure = folders.documents.isEmpty() ? u"no data folder"_s : u"no cache folder"_s;
        return result;
    }
    StorageInfo& info = result.info;
    const auto count = [&info](const QString& path, qint64 size) {
        switch (storageKindOf(path)) {
            case StorageKind::image:
                info.images += size;
                break;
            case StorageKind::video:
                info.videos += size;
                break;
            case StorageKind::other:
                info.files += size;
                break;
        }
    };
    // An error in one folder does not keep the next from being counted.
    for (const QString& folder : folders.documents) {
        if (const QString error = calculateDirSize(folder, count); !error.isEmpty())
            result.walkErrors.append(error);
    }
    QString cacheError;
    info.cache = getDirSize(folders.cache, &cacheError);
    if (!cacheError.isEmpty())
        result.walkErrors.append(cacheError);
    // Summed after the walks have filled the three kinds: images 300, videos 500 and files 200
    // give 1000, whatever the cache holds.
    info.total = info.images + info.videos + info.files;
    return result;
}

QFuture<StorageMeasurement> measureStorageInBackground(StorageFolders folders) {
    // The lambda owns the moved paths, so the caller's folders may go away while the worker still
    // runs.
    return QtConcurrent::run([folders = std::move(folders)] { return measureStorage(folders); });
}

CacheClearOutcome clearCacheFolder(const QString& folder) {
    CacheClearOutcome outcome;
    // Checked first because an empty path does not exist and would otherwise pass below as a
    // successful "nothing to clear".
    if (folder.isEmpty()) {
        outcome.failure = u"no cache folder"_s;
        return outcome;
    }
    const QFileInfo root(folder);
    if (!root.exists())
        return outcome;
    if (!root.isDir() || !root.isReadable() || !root.isExecutable()) {
        outcome.failure = u"cannot list "_s + folder;
        return outcome;
    }
    // The list is complete before the first deletion, so removing entries cannot disturb the loop.
    // Hidden and system entries are asked for explicitly, since they are left out by default.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        bool removed = false;
        // This test must come before isDir(), which follows a link and is true for one that points
        // to a folder. Links enter neither counter.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            // Removes links inside as links; never follows them.
            removed = QDir(entry.filePath()).removeRecursively();
        else if (entry.isFile())
            removed = QFile::remove(entry.filePath());
        else
            continue;
        // Counts top-level entries, not files. A folder that could be emptied only in part returns
        // false and counts as one skipped entry, although some of its content is gone.
        if (removed)
            ++outcome.removed;
        else
            ++outcome.skipped;
    }
    return outcome;
}

QFuture<CacheClearOutcome> clearCacheFolderInBackground(QString folder) {
    return QtConcurrent::run([folder = std::move(folder)] { return clearCacheFolder(folder); });
}

QString formatSize(qint64 bytes) {
    // The unit is chosen from the exact byte count before rounding, so 1048575 stays in KB and
    // shows as "1024.0 KB". 1536 gives "1.5 KB", and 1610612736 gives "1.50 GB" with its second
    // decimal.
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + u" GB"_s;
}

}  // namespace zuvaro::app
