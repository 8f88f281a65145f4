#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

class QDebug;

namespace zuvaro::app {

// How much disk the app uses, in bytes: its data folders by kind of file (total is their sum;
// the cache is not part of it) and its cache folder.
struct StorageInfo {
    qint64 total = 0;
    qint64 images = 0;
    qint64 videos = 0;
    qint64 files = 0;
    qint64 cache = 0;

    friend bool operator==(const StorageInfo&, const StorageInfo&) = default;
};

QDebug operator<<(QDebug debug, const StorageInfo& info);

enum class StorageKind { image, video, other };
// By the end of the whole path, lower-cased: a folder's name never decides.
StorageKind storageKindOf(const QString& path);

// The folders this app owns and measures. Only these: the user's other documents and the
// shared temporary folder belong to other programs too.
struct StorageFolders {
    // The app's data folder (the local database, its private pictures) and the custom-emoji
    // folder; never cleared.
    QStringList documents;
    // The app's cache folder (avatars, chat media); what clearing empties.
    QString cache;

    static StorageFolders ofThisApp();
};

// One measurement; the errors are logged by whoever reads it, on the UI thread.
struct StorageMeasurement {
    StorageInfo info;
    // Walks that stopped part way (what they counted is kept).
    QStringList walkErrors;
    // Why nothing could be walked; then every number is 0.
    QString failure;
};

// Walks `folder` recursively without following links and reports each plain file (not a
// folder, not a link) with its length; a file whose length cannot be read is skipped. A missing
// folder reports nothing. Returns the error that cut part of the walk short, else "".
QString calculateDirSize(const QString& folder, const std::function<void(const QString&, qint64)>& report);
// The sum of the lengths that walk reports.
qint64 getDirSize(const QString& folder, QString* error = nullptr);

// Measures on the calling thread.
StorageMeasurement measureStorage(const StorageFolders& folders);
// Measures on a worker thread, on copies of the paths.
QFuture<StorageMeasurement> measureStorageInBackground(StorageFolders folders);

struct CacheClearOutcome {
    // The folder could not be listed (or no cache folder is known).
    QString failure;
    int removed = 0;
    int skipped = 0;
};

// Deletes the cache folder's top-level entries: a file, a folder with everything in it; a link
// is left and never followed; an entry that cannot be removed is skipped. A missing folder
// has nothing to clear.
CacheClearOutcome clearCacheFolder(const QString& folder);
QFuture<CacheClearOutcome> clearCacheFolderInBackground(QString folder);

// "1023 B", "1.5 KB", "1024.0 KB", "1.0 MB", "1.00 GB": fixed-point, "." as the separator.
QString formatSize(qint64 bytes);

}  // namespace zuvaro::app
