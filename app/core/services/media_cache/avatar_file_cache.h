#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace zuvaro::app {

// A cached file, or why there is none.
struct AvatarFile {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty() && !path.isEmpty(); }
};

// Downloaded avatar files on disk, keyed by their address, with an index beside them so that
// they survive restarts. A file not used for the stale period is dropped; beyond the maximum
// number of files the least recently used go first. File names are our own (a hash of the
// key), never taken from the address. Use from the UI thread.
class AvatarFileCache : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kStalePeriod{2'592'000};  // 30 days
    static constexpr int kMaxFiles = 500;

    // `folder` is created when missing; an index found there is read back.
    explicit AvatarFileCache(QString folder, std::chrono::seconds stalePeriod = kStalePeriod,
                             int maxFiles = kMaxFiles, QObject* parent = nullptr);
    ~AvatarFileCache() override;

    // The folder of the container's avatar cache (avatarFileCacheProvider): "avatarCache" in
    // the user's cache folder.
    static QString defaultFolder();

    QString folder() const { return m_folder; }

    // The file of `key` when it is cached and fresh (that counts as a use); else empty.
    QString fileFromCache(const QString& key);
    // The cached file, or else one download of `url` (http or https only) stored under it.
    // Concurrent calls for one address share that download. Never throws.
    QCoro::Task<AvatarFile> getSingleFile(QString url);
    // Stores `bytes` as the file of `key`, replacing an older one; empty on failure.
    QString putFile(const QString& key, const QByteArray& bytes);
    void removeFile(const QString& key);
    void clear();

    int fileCount() const { return int(m_entries.size()); }
    bool contains(const QString& key) const { return m_entries.contains(key); }
    // Keys, most recently used first.
    QStringList keysByRecentUse() const;

Q_SIGNALS:
    // A download of `url` ended (shared ones once).
    void downloadFinished(const QString& url, bool ok);

private:
    struct Entry {
        QString fileName;
        qint64 touchedMs = 0;
        quint64 useOrder = 0;  // breaks ties between uses within one millisecond
    };
    class Flight;

    QCoro::Task<AvatarFile> download(QString url);
    void loadIndex();
    void saveIndex();
    void scheduleIndexSave();
    // Drops stale entries and the least recently used beyond the bound; deletes their files.
    void enforceBounds();
    void dropEntry(const QString& key);
    void touch(Entry& entry);
    bool isStale(const Entry& entry, qint64 nowMs) const;
    QString filePath(const QString& fileName) const;

    QString m_folder;
    std::chrono::seconds m_stalePeriod;
    int m_maxFiles;
    QHash<QString, Entry> m_entries;
    quint64 m_useCounter = 0;
    bool m_saveScheduled = false;
    QNetworkAccessManager* m_network;
    QHash<QString, std::shared_ptr<Flight>> m_flights;
};

}  // namespace zuvaro::app
