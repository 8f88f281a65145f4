#pragma once

#include "framework/timestamp.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zuvaro::app {

struct ChatMediaCacheConfig {
    QString cacheKey = QStringLiteral("chatMediaCache");
    // An object not used for this long is stale: it is no longer served and is removed.
    std::chrono::seconds stalePeriod{5'184'000};  // 60 days
    int maxObjects = 1200;
};

// A bounded disk cache of media files, keyed by their address. Each object is one file in
// the cache folder named after a hash of its key (never after the address), listed in an
// index file there with the time it was last used. Beyond maxObjects the least recently
// used objects go; stale ones go when the cache next looks at them. Only http and https
// addresses are downloaded. UI thread only; the index is written by a worker, after a change
// (a lookup's use time goes with the next write, or with the cache's end).
class ChatMediaCache : public QObject {
    Q_OBJECT

public:
    // `directory` is created when missing and belongs to the cache alone.
    explicit ChatMediaCache(QString directory, ChatMediaCacheConfig config = {}, QObject* parent = nullptr);
    ~ChatMediaCache() override;

    // The cache key's folder in the app's own cache folder.
    static QString defaultDirectory(const QString& cacheKey);

    const ChatMediaCacheConfig& config() const { return m_config; }
    QString directory() const { return m_directory; }
    int objectCount() const { return int(m_entries.size()); }

    // The cached file of `url` when it is there and not stale; counts as a use.
    std::optional<QString> getFileFromCache(const QString& url);
    // Downloads `url` into the cache (replacing what it held for it) and gives the file, or
    // nothing when the address is not http/https or the download failed. Calls for one
    // address while its download runs share it.
    QCoro::Task<std::optional<QString>> downloadFile(QString url);
    // The cached file, else a download.
    QCoro::Task<std::optional<QString>> getSingleFile(QString url);
    // A copy of the image at `url` scaled down, keeping its shape, to fit the given maximum
    // width and height (either may be left open), kept as an object of its own; the original
    // when it already fits or no maximum is given; nothing when it cannot be had or decoded.
    QCoro::Task<std::optional<QString>> getImageFile(QString url, std::optional<int> maxWidth,
                                                     std::optional<int> maxHeight);

    void removeFile(const QString& url);
    void emptyCache();

    // Waits until the index holds every change made so far, use times included.
    void flushIndex();

private:
    struct Entry {
        QString fileName;
        Timestamp touched;
        qint64 size = 0;
    };
    struct Download;
    struct IndexWriter;

    QCoro::Task<void> fetch(std::shared_ptr<Download> download, QString url);
    QCoro::Task<std::optional<QString>> scaledCopy(QString url, QString key, int maxWidth, int maxHeight);
    std::optional<QString> lookup(const QString& key);
    QString put(const QString& key, qint64 size);
    void removeEntry(const QString& key);
    void enforceLimits();
    bool isStale(const Entry& entry) const;
    QString filePath(const QString& fileName) const;
    void load();
    void scheduleSave();
    void save();

    static QString fileNameFor(const QString& key);
    static void writeIndex(const QString& directory, const QHash<QString, Entry>& entries);

    QString m_directory;
    ChatMediaCacheConfig m_config;
    QHash<QString, Entry> m_entries;
    QHash<QString, std::shared_ptr<Download>> m_downloads;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<IndexWriter> m_writer;
    bool m_savePending = false;
    // Lookups moved use times since the last snapshot handed to the writer.
    bool m_touchesUnsaved = false;
};

}  // namespace zuvaro::app
