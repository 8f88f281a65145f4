/*
 * Keeps downloaded avatars as files in one folder, with an in-memory table of entries mirrored to
 * a JSON index. A request first looks in the table, then joins a running download of the same
 * address, and only then starts one, whose bytes are stored before the waiters are released. Each
 * use renews an entry's time and rank; entries too long unused are dropped, then the least
 * recently used above the file limit. Index writes after plain uses are gathered through the event
 * loop, while storing or removing a file writes the index at once.
 */
#include "app/core/services/media_cache/avatar_file_cache.h"

#include "app/core/services/media_cache/avatar_cache_provider.h"

#include "app/core/services/media_cache/media_reference.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/network_work.h"
#include "framework/state/provider_container.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <algorithm>

namespace zuvaro::app {

namespace {

const QString kAvatarIndexName = QStringLiteral("index.json");
constexpr int kAvatarIndexVersion = 1;

qint64 avatarNowMs() {
    return Clock::current().now().millisecondsSinceEpoch();
}

// Our own file names: the hex SHA-1 of the key. Anything else in the index is not ours.
QString avatarFileNameFor(const QString& key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Matches the 40 lower-case hex digits that avatarFileNameFor produces. The index file's own name
// does not match, which keeps it out of the clean-up in loadIndex.
bool isOwnAvatarFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}$"));
    return pattern.match(name).hasMatch();
}

AvatarFile avatarFailure(QString why) {
    return AvatarFile{{}, std::move(why)};
}

}  // namespace

// One download that every caller for the same address waits on.
class AvatarFileCache::Flight : public QObject {
    Q_OBJECT

public:
    // Set before finished is emitted. Signals are not replayed, so a caller that began waiting
    // after the emission would never resume; it checks this flag first.
    bool done = false;
    AvatarFile result;

Q_SIGNALS:
    void finished();
};

const Provider<AvatarFileCache> avatarFileCacheProvider(QStringLiteral("avatarFileCacheProvider"),
                                                        [](ProviderContainer&) {
                                                            return std::make_unique<AvatarFileCache>(
                                                                AvatarFileCache::defaultFolder());
                                                        });

AvatarFileCache::AvatarFileCache(QString folder, std::chrono::seconds stalePeriod, int maxFiles,
                                 QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_stalePeriod(stalePeriod)
    , m_maxFiles(maxFiles)
    , m_network(new QNetworkAccessManager(this)) {
    // Without an HTTP cache underneath, these files are the one stored copy, and removing an entry
    // makes the next request go to the network.
    m_network->setCache(nullptr);
    QDir().mkpath(m_folder);
    // The order matters: the bounds apply to what the index brings in, including entries that went
    // stale while the app was closed.
    loadIndex();
    enforceBounds();
}

AvatarFileCache::~AvatarFileCache() {
    // A queued save is discarded together with its context object, so uses recorded since the last
    // write must be written here.
    if (m_saveScheduled)
        saveIndex();
}

QString AvatarFileCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/avatarCache");
}

QString AvatarFileCache::filePath(const QString& fileName) const {
    return m_folder + u'/' + fileName;
}

// An entry exactly as old as the period already counts as stale: with 30 days, that is from
// 2,592,000,000 ms after its last use.
bool AvatarFileCache::isStale(const Entry& entry, qint64 now) const {
    return now - entry.touchedMs >=
           std::chrono::duration_cast<std::chrono::milliseconds>(m_stalePeriod).count();
}

void AvatarFileCache::touch(Entry& entry) {
    entry.touchedMs = avatarNowMs();
    // The counter, not the time, ranks uses, so two within the same millisecond still have an
    // order.
    entry.useOrder = ++m_useCounter;
    scheduleIndexSave();
}

QString AvatarFileCache::fileFromCache(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return {};
    const QString path = filePath(found->fileName);
    // The cache folder can be emptied from outside, so an entry alone proves nothing. A stale or
    // missing file loses its entry here, and the caller sees a plain miss.
    if (isStale(*found, avatarNowMs()) || !QFileInfo(path).isFile()) {
        dropEntry(key);
        saveIndex();
        return {};
    }
    touch(*found);
    return path;
}

// The address is taken by value because the coroutine may outlive the caller's string. Failures
// are handed to everyone waiting but not remembered, so a later call tries again.
QCoro::Task<AvatarFile> AvatarFileCache::getSingleFile(QString url) {
    if (const QString cached = fileFromCache(url); !cached.isEmpty())
        co_return AvatarFile{cached, {}};
    if (const auto pending = m_flights.constFind(url); pending != m_flights.cend()) {
        // This copy keeps the flight alive during the wait, after the downloading call has removed
        // it from the table.
        const std::shared_ptr<Flight> flight = *pending;
        if (!flight->done)
            co_await qCoro(flight.get(), &Flight::finished);
        AvatarFile shared = flight->result;
        co_return shared;
    }
    const auto flight = std::make_shared<Flight>();
    // Registered before the first suspension, so that a second request for the address finds this
    // flight instead of starting another download.
    m_flights.insert(url, flight);
    const QPointer<AvatarFileCache> self(this);
    AvatarFile result = co_await download(url);
    flight->result = result;
    flight->done = true;
    // The cache may have been destroyed during the wait; only then are its members off limits. The
    // flight and the result are held by this coroutine, so waiters are released either way.
    if (self) {
        // Removed before any waiter resumes: one that asks again after a failure then starts a new
        // download instead of getting the old result.
        m_flights.remove(url);
        Q_EMIT downloadFinished(url, result.ok());
    }
    Q_EMIT flight->finished();
    co_return result;
}

QCoro::Task<AvatarFile> AvatarFileCache::download(QString url) {
    // Avatars are fetched only over the network, from an address the media rules give.
    const QString address = normalizedMediaReference(url);
    if (address.isEmpty())
        co_return avatarFailure(QStringLiteral("Empty media reference"));
    if (!isHttpMediaAddress(address))
        co_return avatarFailure(QStringLiteral("Not a network address"));
    if (!isValidNetworkMediaAddress(address))
        co_return avatarFailure(QStringLiteral("Invalid media address"));
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    QNetworkReply* reply = m_network->get(request);
    countNetworkReply(reply);
    // The network manager belongs to the cache and owns its replies, so destroying the cache
    // during the wait takes the reply along. Both pointers are checked before either object is
    // touched.
    const QPointer<QNetworkReply> guard(reply);
    const QPointer<AvatarFileCache> self(this);
    co_await reply;
    if (!guard || !self)
        co_return avatarFailure(QStringLiteral("Download cancelled"));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came, so the network error is the reason to report. A 404 also
    // sets an error but has a status, and is reported below as "HTTP 404".
    if (reply->error() != QNetworkReply::NoError && status == 0)
        co_return avatarFailure(QStringLiteral("Download failed: ") + reply->errorString());
    if (status != 200)
        co_return avatarFailure(QStringLiteral("Download failed: HTTP %1").arg(status));
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        co_return avatarFailure(QStringLiteral("Download failed: empty body"));
    // Stored under the address as the caller gave it, not the normalized one, since fileFromCache
    // looks it up by that same string.
    const QString path = putFile(url, bytes);
    if (path.isEmpty())
        co_return avatarFailure(QStringLiteral("Cannot store the avatar file"));
    co_return AvatarFile{path, {}};
}

QString AvatarFileCache::putFile(const QString& key, const QByteArray& bytes) {
    const QString fileName = avatarFileNameFor(key);
    // The folder may have been emptied away (clearing the app's cache) since it was made.
    QDir().mkpath(m_folder);
    // QSaveFile writes to a temporary file and puts it in place on commit. A failed write thus
    // leaves an earlier avatar intact, and the entry is touched only after success.
    QSaveFile file(filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        debugPrint(QString(QStringLiteral("[AvatarCache] cannot write a cache file: ") + file.errorString()));
        return {};
    }
    Entry& entry = m_entries[key];
    entry.fileName = fileName;
    touch(entry);
    enforceBounds();
    saveIndex();
    // The bounds can drop even the file just stored, for example with a limit of 0; an empty path
    // then tells download that nothing was kept.
    return m_entries.contains(key) ? filePath(fileName) : QString();
}

void AvatarFileCache::removeFile(const QString& key) {
    if (!m_entries.contains(key))
        return;
    dropEntry(key);
    saveIndex();
}

void AvatarFileCache::clear() {
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        QFile::remove(filePath(it->fileName));
    m_entries.clear();
    saveIndex();
}

QStringList AvatarFileCache::keysByRecentUse() const {
    QList<std::pair<quint64, QString>> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.append({it->useOrder, it.key()});
    // Highest counter first, so the tail holds the eviction candidates.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList keys;
    keys.reserve(order.size());
    for (const auto& [useOrder, key] : order)
        keys.append(key);
    return keys;
}

void AvatarFileCache::dropEntry(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    // Copied because erasing the entry destroys the string it holds.
    const QString fileName = found->fileName;
    m_entries.erase(found);
    // Two keys never share a file name unless their hashes collide; keep a shared file.
    const bool shared = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                    [&fileName](const Entry& other) { return other.fileName == fileName; });
    if (!shared)
        QFile::remove(filePath(fileName));
}

void AvatarFileCache::enforceBounds() {
    const qint64 now = avatarNowMs();
    // Keys are collected first because dropEntry erases from the table being walked.
    QStringList stale;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (isStale(*it, now))
            stale.append(it.key());
    }
    for (const QString& key : stale)
        dropEntry(key);
    if (m_entries.size() > m_maxFiles) {
        const QStringList keys = keysByRecentUse();
        // Stale entries are already gone, so the limit counts survivors. With a limit of 500 and
        // 503 entries, positions 500 to 502 go, the three least recently used.
        for (qsizetype i = m_maxFiles; i < keys.size(); ++i)
            dropEntry(keys.at(i));
    }
    if (!stale.isEmpty())
        scheduleIndexSave();
}

void AvatarFileCache::loadIndex() {
    QFile file(filePath(kAvatarIndexName));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonObject root = document.object();
        if (root.value(QStringLiteral("version")).toInt() == kAvatarIndexVersion) {
            for (const QJsonValue& value : root.value(QStringLiteral("entries")).toArray()) {
                const QJsonObject object = value.toObject();
                const QString key = object.value(QStringLiteral("key")).toString();
                const QString fileName = object.value(QStringLiteral("file")).toString();
                const QJsonValue touched = object.value(QStringLiteral("touched"));
                const QJsonValue useOrder = object.value(QStringLiteral("order"));
                // An entry that names a file we did not write is ignored.
                if (key.isEmpty() || !isOwnAvatarFileName(fileName) || !touched.isDouble() ||
                    !useOrder.isDouble())
                    continue;
                if (!QFileInfo(filePath(fileName)).isFile())
                    continue;
                Entry entry{fileName, qint64(touched.toDouble()), quint64(useOrder.toDouble())};
                // Continues the numbering of earlier runs: after loading orders 3 and 7, the next
                // use gets 8 and ranks as newest.
                m_useCounter = std::max(m_useCounter, entry.useOrder);
                m_entries.insert(key, entry);
            }
        }
    }
    // Files no entry names (a crash between writing a file and the index) are dropped.
    QSet<QString> named;
    for (const Entry& entry : std::as_const(m_entries))
        named.insert(entry.fileName);
    const QStringList present = QDir(m_folder).entryList(QDir::Files);
    for (const QString& name : present) {
        // With an unreadable index or another version no name is known, so all cached avatars are
        // deleted and the cache starts empty.
        if (isOwnAvatarFileName(name) && !named.contains(name))
            QFile::remove(filePath(name));
    }
}

void AvatarFileCache::scheduleIndexSave() {
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // Uses are frequent while a list scrolls; write the index once per turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct saveIndex in the meantime has cleared the flag and written everything, so
            // this queued call has nothing left to do.
            if (m_saveScheduled)
                saveIndex();
        },
        Qt::QueuedConnection);
}

void AvatarFileCache::saveIndex() {
    m_saveScheduled = false;
    QJsonArray entries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // JSON numbers are doubles, exact for whole numbers up to 2^53, which leaves ample room
        // for millisecond times.
        entries.append(QJsonObject{
            {QStringLiteral("key"), it.key()},
            {QStringLiteral("file"), it->fileName},
            {QStringLiteral("touched"), double(it->touchedMs)},
            {QStringLiteral("order"), double(it->useOrder)},
        });
    }
    const QJsonObject root{{QStringLiteral("version"), kAvatarIndexVersion},
                           {QStringLiteral("entries"), entries}};
    QDir().mkpath(m_folder);
    // Replaced only on commit, so a failed write leaves the previous index readable. The failure
    // is only logged; the table in memory stays in use.
    QSaveFile file(filePath(kAvatarIndexName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        debugPrint(QString(QStringLiteral("[AvatarCache] cannot write the index: ") + file.errorString()));
    }
}

}  // namespace zuvaro::app

#include "avatar_file_cache.moc"

#include "moc_avatar_file_cache.cpp"
