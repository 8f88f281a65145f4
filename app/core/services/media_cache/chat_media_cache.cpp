/*
 * Keeps downloaded chat media and scaled image copies in one folder, together with a JSON index of
 * their keys, last uses and sizes. A request first looks in the in-memory entries; a miss goes
 * through a shared download, is streamed to a temporary file and is recorded only once that file
 * is committed. Scaled copies are made from the cached original and stored as entries of their
 * own. The entries change on the cache's own thread, while snapshots of them go to a background
 * writer. Loading drops unusable entries and deletes object files that no entry knows.
 */
#include "app/core/services/media_cache/chat_media_cache.h"

#include "framework/clock.h"
#include "framework/network_work.h"
#include "framework/single_flight.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Does not have the shape of an object file name, so the sweep in load leaves it alone.
const QString kIndexFile = u"index.json"_s;
// An index with another version is ignored by load, which then deletes the object files as
// unknown; changing this number empties existing caches.
constexpr int kIndexVersion = 1;

bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// An object file, or a partial one a crash left behind.
bool isObjectFileName(const QString& name) {
    // Matches 64 lowercase hex digits alone or followed by a dot, as in the temporary names
    // QSaveFile makes by adding a suffix to its target.
    static const QRegularExpression shape(u"^[0-9a-f]{64}($|\\.)"_s);
    return shape.match(name).hasMatch();
}

// Decodes `source` scaled to `size` and writes it to `target`; runs off the UI thread.
bool writeScaled(const QString& source, const QString& target, QSize size) {
    QImageReader reader(source);
    const QByteArray format = reader.format();
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull()) {
        return false;
    }
    // Some formats can be read but not written, GIF for one; their copies become PNG. Object names
    // carry no extension, so the change needs no other name.
    const QByteArray outFormat =
        QImageWriter::supportedImageFormats().contains(format) ? format : QByteArrayLiteral("png");
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, outFormat);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Makes the cache's folder, readable by the user alone, when it is missing: clearing the app's
// cache removes it while the cache runs.
bool ensureOwnDirectory(const QString& directory) {
    // A folder that already exists keeps its permissions; only one made here gets them set.
    if (QFileInfo(directory).isDir()) {
        return true;
    }
    if (!QDir().mkpath(directory)) {
        return false;
    }
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// The size that fits `original` into the maxima, keeping its shape; the original when it fits.
QSize fittedSize(QSize original, int maxWidth, int maxHeight) {
    // A maximum of 0 or less means no bound on that side. An original of 4000x3000 with a maximum
    // width of 800 and no height gets the bound 800x3000 and ends as 800x600.
    QSize bound(maxWidth > 0 ? maxWidth : original.width(), maxHeight > 0 ? maxHeight : original.height());
    if (original.width() <= bound.width() && original.height() <= bound.height()) {
        return original;
    }
    QSize scaled = original.scaled(bound, Qt::KeepAspectRatio);
    // Integer scaling can round a thin side to 0: 5000x1 at a width of 100 gives 100x0, which
    // becomes 100x1.
    return scaled.expandedTo(QSize(1, 1));
}

}  // namespace

// Writes the index off the UI thread, one write at a time and in order; a snapshot handed over
// while one is written replaces any that waits, as only the latest one counts.
struct ChatMediaCache::IndexWriter {
    // Guards the three fields below, which the cache's thread and the writing thread share.
    QMutex mutex;
    std::optional<QHash<QString, Entry>> waiting;
    bool running = false;
    QFuture<void> task;

    static void drain(const std::shared_ptr<IndexWriter>& writer, const QString& directory) {
        while (true) {
            QHash<QString, Entry> entries;
            {
                // The lock covers only taking the snapshot, so handing over a new one never waits
                // for the disk. Finding nothing and clearing running happen under the same lock;
                // otherwise a snapshot handed over in between would stay unwritten.
                const QMutexLocker lock(&writer->mutex);
                if (!writer->waiting) {
                    writer->running = false;
                    return;
                }
                entries = std::move(*writer->waiting);
                writer->waiting.reset();
            }
            ChatMediaCache::writeIndex(directory, entries);
        }
    }

    void hand(const std::shared_ptr<IndexWriter>& self, const QString& directory,
              QHash<QString, Entry> entries) {
        const QMutexLocker lock(&mutex);
        waiting = std::move(entries);
        if (!running) {
            running = true;
            // The closure holds the writer itself, keeping it alive until drain returns.
            task = QtConcurrent::run([self, directory] { drain(self, directory); });
        }
    }

    // Covers every snapshot handed over before the call, as a running drain goes on until none
    // waits. The future is copied and awaited without the lock, which drain needs to finish.
    void wait() {
        QFuture<void> last;
        {
            const QMutexLocker lock(&mutex);
            last = task;
        }
        last.waitForFinished();
    }
};

ChatMediaCache::ChatMediaCache(QString directory, ChatMediaCacheConfig config, QObject* parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_config(std::move(config))
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_writer(std::make_shared<IndexWriter>()) {
    // A redirect may not leave https for http; Qt follows none to other schemes.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The user's chat media: readable by the user alone.
    ensureOwnDirectory(m_directory);
    // Ends in a save, so the writer and the folder must be ready before it.
    load();
}

ChatMediaCache::~ChatMediaCache() {
    // Downloads still running end now, without a result.
    const QList<QNetworkReply*> replies = m_network->findChildren<QNetworkReply*>();
    // abort() makes the reply finish with an error, so fetch discards its partial file while the
    // members still exist. The replies are released with deleteLater, which keeps the pointers in
    // this list valid during the loop.
    for (QNetworkReply* reply : replies) {
        reply->abort();
    }
    if (m_savePending || m_touchesUnsaved) {
        save();
    }
    flushIndex();
}

// Blocks until the index is on disk or the attempt has failed. A save already queued on the event
// loop then finds its flag cleared and does nothing.
void ChatMediaCache::flushIndex() {
    if (m_savePending || m_touchesUnsaved) {
        save();
    }
    m_writer->wait();
}

QString ChatMediaCache::defaultDirectory(const QString& cacheKey) {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u'/' + cacheKey;
}

// The same key gives the same name in every run, which is why the index need not store it. The
// hash also keeps characters of an address out of the path.
QString ChatMediaCache::fileNameFor(const QString& key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ChatMediaCache::filePath(const QString& fileName) const {
    return m_directory + u'/' + fileName;
}

// An age exactly equal to the period is still fresh.
bool ChatMediaCache::isStale(const Entry& entry) const {
    return Clock::current().now() - entry.touched >
           std::chrono::duration_cast<Timestamp::Duration>(m_config.stalePeriod);
}

// A hit counts as a use and moves the entry back in the eviction order. A stale entry is deleted
// here, before any new download is tried, so a failed download does not bring the old file back.
std::optional<QString> ChatMediaCache::lookup(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    const QString path = filePath(found->fileName);
    if (isStale(*found) || !QFileInfo::exists(path)) {
        removeEntry(key);
        scheduleSave();
        return std::nullopt;
    }
    // A use alone is not worth a write of the whole index: it goes with the next one.
    found->touched = Clock::current().now();
    m_touchesUnsaved = true;
    return path;
}

std::optional<QString> ChatMediaCache::getFileFromCache(const QString& url) {
    return lookup(url);
}

// Only records the file: the caller must already have written it under the name derived from the
// key. An older entry of the same key is replaced.
QString ChatMediaCache::put(const QString& key, qint64 size) {
    Entry entry{fileNameFor(key), Clock::current().now(), size};
    const QString path = filePath(entry.fileName);
    m_entries.insert(key, entry);
    enforceLimits();
    scheduleSave();
    return path;
}

// Does not schedule a save; that is left to the caller. The entry goes even when its file cannot
// be deleted, and the sweep at the next load tries that file again.
void ChatMediaCache::removeEntry(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return;
    }
    QFile::remove(filePath(found->fileName));
    m_entries.erase(found);
}

void ChatMediaCache::enforceLimits() {
    // Keys are gathered first because removing entries during the walk would invalidate its
    // iterators.
    QStringList stale;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (isStale(it.value())) {
            stale.append(it.key());
        }
    }
    for (const QString& key : std::as_const(stale)) {
        removeEntry(key);
    }
    // Least recently used first.
    while (m_config.maxObjects >= 0 && m_entries.size() > m_config.maxObjects) {
        auto oldest = m_entries.cbegin();
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (it->touched < oldest->touched) {
                oldest = it;
            }
        }
        removeEntry(oldest.key());
    }
}

void ChatMediaCache::removeFile(const QString& url) {
    if (m_entries.contains(url)) {
        removeEntry(url);
        scheduleSave();
    }
}

// Running downloads are not stopped; one that ends later is stored as a new entry.
void ChatMediaCache::emptyCache() {
    const QStringList keys = m_entries.keys();
    for (const QString& key : keys) {
        removeEntry(key);
    }
    scheduleSave();
}

QCoro::Task<std::optional<QString>> ChatMediaCache::getSingleFile(QString url) {
    if (std::optional<QString> cached = lookup(url)) {
        co_return cached;
    }
    co_return co_await downloadFile(std::move(url));
}

// One running download and the callers that share it. The file is kept here rather than
// passed through the flight, so that every caller gets its own copy of it.
struct ChatMediaCache::Download {
    SingleFlight<void> flight;
    // Set by fetch only after the file is committed and recorded; empty means the download failed.
    std::optional<QString> file;
};

// Does not look in the cache, so a direct call downloads again. If that fails, an older file and
// its entry stay as they were.
QCoro::Task<std::optional<QString>> ChatMediaCache::downloadFile(QString url) {
    if (!isWebAddress(QUrl(url, QUrl::StrictMode))) {
        co_return std::nullopt;
    }
    std::shared_ptr<Download> download = m_downloads.value(url);
    // A finished flight is not joined: its result belongs to earlier callers, so a new download
    // takes its place in the map.
    if (!download || !download->flight.isRunning()) {
        download = std::make_shared<Download>();
        m_downloads.insert(url, download);
    }
    QPointer<ChatMediaCache> self(this);
    // A named factory: g++ 12 destroys a closure temporary of a co_await expression twice.
    SingleFlight<void>::Factory factory = [this, download, url] { return fetch(download, url); };
    co_await download->flight.run(std::move(factory));
    // A later caller may have put a newer download under this address, so only our own is removed.
    if (self && m_downloads.value(url) == download && !download->flight.isRunning()) {
        m_downloads.remove(url);
    }
    // A copy: QCoro moves from any other value given to co_return.
    std::optional<QString> file = download->file;
    co_return file;
}

// Streams the reply into a temporary file and sets the shared result at the very end; each early
// return leaves that result empty.
QCoro::Task<void> ChatMediaCache::fetch(std::shared_ptr<Download> download, QString url) {
    QPointer<ChatMediaCache> self(this);
    const QString target = filePath(fileNameFor(url));
    ensureOwnDirectory(m_directory);
    auto file = std::make_unique<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) {
        co_return;
    }
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    // The coroutine can resume from inside the reply's own signal, so the reply must not be
    // deleted directly.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network->get(request), [](QNetworkReply* r) { r->deleteLater(); });
    countNetworkReply(reply.get());
    // Written as it arrives, so a large video never sits whole in memory.
    bool writeFailed = false;
    QSaveFile* out = file.get();
    QObject::connect(reply.get(), &QNetworkReply::readyRead, out, [&writeFailed, out, r = reply.get()] {
        const QByteArray chunk = r->readAll();
        if (!writeFailed && out->write(chunk) != chunk.size()) {
            // Set before abort(), which can resume fetch at once; nothing captured is used after
            // that call.
            writeFailed = true;
            r->abort();
        }
    });
    // A reply that has already finished would not emit the signal again.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    // From here the remaining bytes are read below, and the handler can no longer reach this
    // coroutine's locals.
    QObject::disconnect(reply.get(), nullptr, out, nullptr);
    if (!self) {
        file->cancelWriting();
        co_return;
    }
    // A reply without an HTTP status yields 0, which the range check rejects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || writeFailed) {
        file->cancelWriting();
        co_return;
    }
    // Bytes that arrived after the last readyRead was handled.
    const QByteArray rest = reply->readAll();
    if (out->write(rest) != rest.size()) {
        file->cancelWriting();
        co_return;
    }
    const qint64 size = out->size();
    if (!file->commit()) {
        co_return;
    }
    download->file = put(url, size);
}

QCoro::Task<std::optional<QString>> ChatMediaCache::getImageFile(QString url, std::optional<int> maxWidth,
                                                                 std::optional<int> maxHeight) {
    // A missing maximum counts as 0, meaning no bound; without any bound the original is served.
    const int width = maxWidth.value_or(0);
    const int height = maxHeight.value_or(0);
    if (width <= 0 && height <= 0) {
        co_return co_await getSingleFile(std::move(url));
    }
    // A width of 800 without a height gives "scaled:800x0:" followed by the address. The prefix
    // keeps these keys apart from web addresses, and appending the address last keeps its percent
    // signs away from arg().
    const QString key = u"scaled:%1x%2:"_s.arg(width).arg(height) + url;
    if (std::optional<QString> cached = lookup(key)) {
        co_return cached;
    }
    co_return co_await scaledCopy(std::move(url), key, width, height);
}

QCoro::Task<std::optional<QString>> ChatMediaCache::scaledCopy(QString url, QString key, int maxWidth,
                                                               int maxHeight) {
    QPointer<ChatMediaCache> self(this);
    const std::optional<QString> original = co_await getSingleFile(url);
    if (!self || !original) {
        co_return std::nullopt;
    }
    // Asks for the size without decoding the whole picture; a file that is not a readable image
    // ends here without a result.
    const QSize size = QImageReader(*original).size();
    if (!size.isValid()) {
        co_return std::nullopt;
    }
    const QSize fitted = fittedSize(size, maxWidth, maxHeight);
    // No entry is stored under the scaled key, so later calls come this way again and reuse the
    // original.
    if (fitted == size) {
        co_return original;
    }
    const QString target = filePath(fileNameFor(key));
    ensureOwnDirectory(m_directory);
    QFuture<bool> writing = QtConcurrent::run(writeScaled, *original, target, fitted);
    const bool written = co_await writing;
    // If the cache went away meanwhile, the copy stays unrecorded and the next load deletes it.
    if (!self || !written) {
        co_return std::nullopt;
    }
    co_return put(key, QFileInfo(target).size());
}

void ChatMediaCache::load() {
    QFile index(filePath(kIndexFile));
    if (index.open(QIODevice::ReadOnly)) {
        const QJsonObject document = QJsonDocument::fromJson(index.readAll()).object();
        // A missing or unreadable document gives version 0 and is skipped like any other mismatch.
        if (document.value(u"version"_s).toInt() == kIndexVersion) {
            const QJsonArray objects = document.value(u"objects"_s).toArray();
            for (const QJsonValue& value : objects) {
                const QJsonObject object = value.toObject();
                const QString key = object.value(u"key"_s).toString();
                const std::optional<Timestamp> touched =
                    Timestamp::parseIso8601(object.value(u"touched"_s).toString());
                Entry entry{fileNameFor(key), touched.value_or(Timestamp()),
                            object.value(u"size"_s).toInteger()};
                // An entry without a key, a readable time or its file is left out; a file left
                // behind that way is deleted by the sweep below.
                if (!key.isEmpty() && touched && QFileInfo::exists(filePath(entry.fileName))) {
                    m_entries.insert(key, entry);
                }
            }
        }
    }
    // Runs before the known names are gathered, so files of evicted entries are not counted as
    // known.
    enforceLimits();
    // Files the index does not know (a crash before a save) would never be removed.
    QSet<QString> known;
    for (const Entry& entry : std::as_const(m_entries)) {
        known.insert(entry.fileName);
    }
    const QStringList present = QDir(m_directory).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : present) {
        if (isObjectFileName(name) && !known.contains(name)) {
            QFile::remove(filePath(name));
        }
    }
    save();
}

void ChatMediaCache::scheduleSave() {
    // Lookups touch the index all the time; one write per turn of the event loop.
    if (m_savePending) {
        return;
    }
    m_savePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // flushIndex may have saved in the meantime. Passing the cache as context drops the
            // call if the cache is destroyed first.
            if (m_savePending) {
                save();
            }
        },
        Qt::QueuedConnection);
}

void ChatMediaCache::save() {
    m_savePending = false;
    m_touchesUnsaved = false;
    // A shared copy: the writer reads it while the cache goes on changing its own.
    m_writer->hand(m_writer, m_directory, m_entries);
}

// Runs on the writing thread and uses only its arguments. The old index stays in place until
// commit, so a failed write loses recent changes but not the index.
void ChatMediaCache::writeIndex(const QString& directory, const QHash<QString, Entry>& entries) {
    QJsonArray objects;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        objects.append(QJsonObject{
            {u"key"_s, it.key()}, {u"touched"_s, it->touched.toIso8601Utc()}, {u"size"_s, it->size}});
    }
    ensureOwnDirectory(directory);
    QSaveFile index(directory + u'/' + kIndexFile);
    if (!index.open(QIODevice::WriteOnly)) {
        return;
    }
    index.write(QJsonDocument(QJsonObject{{u"version"_s, kIndexVersion}, {u"objects"_s, objects}})
                    .toJson(QJsonDocument::Compact));
    index.commit();
}

}  // namespace zuvaro::app

#include "moc_chat_media_cache.cpp"
