// The chat media cache: its rules for media references, and the disk cache downloading from
// the service double's media files.
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "tests/support/api_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::ChatMediaCache;
using zuvaro::app::ChatMediaCacheConfig;
using zuvaro::app::ChatMediaCacheManager;

namespace {

// The image is a single colour, so its size is what tells one picture from another. Tests that
// need to recognise a picture later give it its own dimensions.
QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file that is missing or cannot be opened gives an empty array, so a comparison with real
// content fails instead of stopping the run.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 60 × 24 × 3600 seconds. It has to equal the default stalePeriod that configuration() checks,
// because newCache leaves that default in place and the expiry test steps the clock just short of
// it and just past it.
constexpr std::chrono::seconds kSixtyDays{5'184'000};

}  // namespace

// Every test function, and every data row of one, runs between its own init and cleanup, so each
// starts with a new service, an empty folder and a new cache. Tests put media on the service with
// seed, fetch it through m_cache or the static manager, and then judge the outcome by the files in
// m_cacheDir and by the number of requests the service saw. The virtual clock belongs to the
// environment and moves only when a test advances it.
class TstChatMediaCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void configuration();
    void isLocalPath_data();
    void isLocalPath();
    void normalizeUrl_data();
    void normalizeUrl();

    void downloadsIntoHashedFilesAndKeepsThemAcrossRuns();
    void concurrentDownloadsShareOneRequest();
    void aRemovedFolderIsAMissAndIsMadeAgain();
    void refusesWhatItMustNotFetch_data();
    void refusesWhatItMustNotFetch();
    void keepsAtMostTheLimitLeastRecentlyUsedGoFirst();
    void objectsUnusedForTheStalePeriodGo();
    void strayFilesAreRemovedAtStart();
    void scaledCopiesAreObjectsOfTheirOwn();
    void aLookupAloneWritesNoIndex();

    void prefetchImageFillsDiskAndPixmapCaches();
    void prefetchLeavesLocalAndDataAlone_data();
    void prefetchLeavesLocalAndDataAlone();
    void prefetchFileDownloads();

private:
    // A file the double serves; its address as a message would carry it ("/uploads/...").
    QString seed(const QString& name, const QByteArray& bytes, const QString& contentType = u"image/png"_s);
    // The cache is called directly with full addresses, while seed returns a path without a host.
    // The manager's functions take the bare path and complete it themselves.
    QString absolute(const QString& path) const { return zuvaro::api::ApiConfig::getMediaUrl(path); }
    int mediaRequests() const;
    std::unique_ptr<ChatMediaCache> newCache(int maxObjects = 1200);
    // The next run of the app: the cache goes (saving what it holds), a new one reads it.
    void restart(int maxObjects = 1200) {
        // The old cache must be gone before the new one is built. A plain assignment would run
        // newCache first, so the new cache would read the index before the old one had saved its
        // last changes, and both would work on one folder for a moment.
        m_cache.reset();
        m_cache = newCache(maxObjects);
    }
    // Blocks the test while an event loop runs, until the coroutine has finished. An empty
    // optional means the download was refused or failed.
    std::optional<QString> download(const QString& url) { return QCoro::waitFor(m_cache->downloadFile(url)); }

    // Declared before m_cache so that it is destroyed after it: the cache still writes its index
    // on the way out, into a folder inside the environment's directory.
    std::unique_ptr<ApiEnvironment> m_env;
    QString m_cacheDir;
    std::unique_ptr<ChatMediaCache> m_cache;
};

void TstChatMediaCache::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    // The token has to be set before any seed call, since the uploads go through this client.
    m_env->client().setToken(m_env->signedInToken());
    m_cacheDir = m_env->dir.filePath(u"cache/chatMediaCache"_s);
    m_cache = newCache();
    // The pixmap cache is shared by the whole process. Without this, a picture left by an earlier
    // test could pass for one that a prefetch has just loaded.
    QPixmapCache::clear();
}

void TstChatMediaCache::cleanup() {
    // The manager was given a bare pointer to m_cache, so it is made to let go before the cache is
    // destroyed. This is done after every test, whether or not it installed one.
    ChatMediaCacheManager::install(nullptr);
    m_cache.reset();
    m_env.reset();
}

// Only the object limit varies between tests; the stale period stays at its default. The folder is
// passed in, so tests never touch the user's real cache folder.
std::unique_ptr<ChatMediaCache> TstChatMediaCache::newCache(int maxObjects) {
    ChatMediaCacheConfig config;
    config.maxObjects = maxObjects;
    return std::make_unique<ChatMediaCache>(m_cacheDir, config);
}

// Uploads through the API as the app would and takes the address from the "url" field of the
// answer. A failed upload is only logged here; with no data in the answer the result is an empty
// string, and the calling test then fails at its download.
QString TstChatMediaCache::seed(const QString& name, const QByteArray& bytes, const QString& contentType) {
    const zuvaro::api::ApiResponse<QJsonValue> answer = QCoro::waitFor(m_env->client().upload(
        u"/upload/image"_s, zuvaro::api::MultipartForm::fromBytes(bytes, name, contentType)));
    if (!answer.isSuccess()) {
        qWarning("seeding %s failed", qPrintable(name));
    }
    return answer.data().value_or(QJsonValue()).toObject().value(u"url"_s).toString();
}

// Counts downloads only, as the uploads made by seed do not go to "/media/". The count runs from
// init and carries on over restart(), because the service outlives the cache. Requests answered
// with an error count too.
int TstChatMediaCache::mediaRequests() const {
    int count = 0;
    for (const auto& request : m_env->service.requests()) {
        count += request.path.startsWith(u"/media/") ? 1 : 0;
    }
    return count;
}

void TstChatMediaCache::configuration() {
    const ChatMediaCacheConfig config;
    QCOMPARE(config.cacheKey, u"chatMediaCache"_s);
    QCOMPARE(config.stalePeriod, std::chrono::seconds(60 * 24 * 3600));
    QCOMPARE(config.maxObjects, 1200);
    // In the app's own cache folder.
    QCOMPARE(ChatMediaCache::defaultDirectory(config.cacheKey),
             QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/chatMediaCache"_s);
    // Readable by the user alone.
    QCOMPARE(QFileInfo(m_cacheDir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

// The rule behind these rows: a path is local when it starts with "/" but not with "/uploads". The
// second check is a plain prefix, which is why "/uploadsX/a.jpg" is not local either, and a drive
// path fails for lack of the leading slash.
void TstChatMediaCache::isLocalPath_data() {
    QTest::addColumn<std::optional<QString>>("path");
    QTest::addColumn<bool>("local");
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << false;
    QTest::newRow("https") << std::optional<QString>(u"https://cdn.example/a.jpg"_s) << false;
    QTest::newRow("http") << std::optional<QString>(u"http://cdn.example/a.jpg"_s) << false;
    QTest::newRow("data") << std::optional<QString>(u"data:image/png;base64,AA=="_s) << false;
    QTest::newRow("upload path") << std::optional<QString>(u"/uploads/image/a.jpg"_s) << false;
    QTest::newRow("upload-like path") << std::optional<QString>(u"/uploadsX/a.jpg"_s) << false;
    QTest::newRow("absolute path") << std::optional<QString>(u"/home/me/Pictures/a.jpg"_s) << true;
    QTest::newRow("drive path") << std::optional<QString>(u"C:\\Users\\me\\a.jpg"_s) << false;
    QTest::newRow("relative path") << std::optional<QString>(u"pictures/a.jpg"_s) << false;
}

void TstChatMediaCache::isLocalPath() {
    QFETCH(std::optional<QString>, path);
    QFETCH(bool, local);
    QCOMPARE(ChatMediaCacheManager::isLocalPath(path), local);
}

void TstChatMediaCache::normalizeUrl_data() {
    // "<media>" is the double's media base.
    QTest::addColumn<std::optional<QString>>("reference");
    // Where QString() is expected, an empty string passes as well, since Qt treats null and empty
    // strings as equal.
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << std::optional<QString>() << QString();
    QTest::newRow("empty") << std::optional<QString>(u""_s) << QString();
    QTest::newRow("blanks") << std::optional<QString>(u"  \t "_s) << QString();
    QTest::newRow("upload path") << std::optional<QString>(u" /uploads/image/a.jpg "_s)
                                 << u"<media>/uploads/image/a.jpg"_s;
    QTest::newRow("upload path without slash")
        << std::optional<QString>(u"uploads/a.jpg"_s) << u"<media>/uploads/a.jpg"_s;
    QTest::newRow("local path trimmed")
        << std::optional<QString>(u"  /home/me/a.jpg\n"_s) << u"/home/me/a.jpg"_s;
    QTest::newRow("data address") << std::optional<QString>(u" data:image/png;base64,AA== "_s)
                                  << u"data:image/png;base64,AA=="_s;
    QTest::newRow("foreign host") << std::optional<QString>(u"https://cdn.example/p/a.jpg?x=1"_s)
                                  << u"https://cdn.example/p/a.jpg?x=1"_s;
    // It starts with "/" and not "/uploads", so it counts as a local path.
    QTest::newRow("protocol-relative counts as local")
        << std::optional<QString>(u"//cdn.example/a.jpg"_s) << u"//cdn.example/a.jpg"_s;
    // Host and port are replaced by those of the media base, while the path and the "#t=2"
    // fragment stay as they were.
    QTest::newRow("loopback moves onto the media base")
        << std::optional<QString>(u"http://localhost:1/uploads/v/a.mp4#t=2"_s)
        << u"<media>/uploads/v/a.mp4#t=2"_s;
    QTest::newRow("text null") << std::optional<QString>(u" NULL "_s) << QString();
}

void TstChatMediaCache::normalizeUrl() {
    QFETCH(std::optional<QString>, reference);
    QFETCH(QString, expected);
    // The data function runs before init, when there is no service yet to ask for its address. The
    // rows therefore carry a placeholder that is filled in here.
    expected.replace(u"<media>"_s, m_env->service.mediaBaseUrl().toString());
    QCOMPARE(ChatMediaCacheManager::normalizeUrl(reference), expected);
}

void TstChatMediaCache::downloadsIntoHashedFilesAndKeepsThemAcrossRuns() {
    const QByteArray bytes = pngBytes(8, 8);
    const QString url = absolute(seed(u"photo.png"_s, bytes));
    // A lookup only reports what is on disk. The request count of 1 further down shows that this
    // miss did not start a download.
    QCOMPARE(m_cache->getFileFromCache(url), std::nullopt);

    const std::optional<QString> file = download(url);
    QVERIFY(file);
    QCOMPARE(QFileInfo(*file).absolutePath(), QDir(m_cacheDir).absolutePath());
    // The name is derived from the address, never taken from it.
    QVERIFY2(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(QFileInfo(*file).fileName()).hasMatch(),
             qPrintable(*file));
    QCOMPARE(fileBytes(*file), bytes);
    QCOMPARE(m_cache->getFileFromCache(url), file);
    QCOMPARE(QCoro::waitFor(m_cache->getSingleFile(url)), file);
    // One request covers the download, the lookup and getSingleFile, which returns the stored file
    // when there is one.
    QCOMPARE(mediaRequests(), 1);
    QCOMPARE(m_cache->objectCount(), 1);

    // Another run finds it without asking the network.
    restart();
    QCOMPARE(m_cache->objectCount(), 1);
    QCOMPARE(m_cache->getFileFromCache(url), file);
    QCOMPARE(QCoro::waitFor(m_cache->getSingleFile(url)), file);
    QCOMPARE(mediaRequests(), 1);
}

// Clearing the app's cache removes the folder, index and all, while the cache runs: what it
// held is fetched again into a folder made anew, readable by the user alone.
void TstChatMediaCache::aRemovedFolderIsAMissAndIsMadeAgain() {
    const QByteArray bytes = pngBytes(8, 8);
    const QString url = absolute(seed(u"gone.png"_s, bytes));
    QVERIFY(download(url));
    // The folder goes while the cache still remembers the object, so the next lookup has to notice
    // that the file is gone rather than return its old path.
    QVERIFY(QDir(m_cacheDir).removeRecursively());
    QCOMPARE(m_cache->getFileFromCache(url), std::nullopt);
    const std::optional<QString> again = QCoro::waitFor(m_cache->getSingleFile(url));
    QVERIFY(again);
    QCOMPARE(fileBytes(*again), bytes);
    // The first download plus the one after the folder was removed.
    QCOMPARE(mediaRequests(), 2);
    QCOMPARE(QFileInfo(m_cacheDir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // Finding the file after a restart proves that the index was written again as well. A file the
    // index does not list would be deleted at start.
    restart();
    QCOMPARE(m_cache->getFileFromCache(url), again);
}

void TstChatMediaCache::concurrentDownloadsShareOneRequest() {
    const QString url = absolute(seed(u"shared.png"_s, pngBytes(4, 4)));
    // No event loop runs between the two starts, so the second call arrives while the first is
    // still waiting for its answer. Using both functions shows that they share the same running
    // download.
    auto first = startTask(m_cache->downloadFile(url));
    auto second = startTask(m_cache->getSingleFile(url));
    QTRY_VERIFY(first->done() && second->done());
    // Checked before the comparison, because two failed downloads would also compare equal.
    QVERIFY(*first->value);
    QCOMPARE(*second->value, *first->value);
    QCOMPARE(mediaRequests(), 1);
}

void TstChatMediaCache::refusesWhatItMustNotFetch_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("requests");
    QTest::newRow("local file") << u"file:///etc/passwd"_s << 0;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/a.png"_s << 0;
    QTest::newRow("data") << u"data:image/png;base64,AA=="_s << 0;
    QTest::newRow("no host") << u"http:///a.png"_s << 0;
    // The only row that reaches the service. The expected count separates an address refused
    // beforehand (0) from a request that was sent and failed (1).
    QTest::newRow("missing on the server") << u"<media>/uploads/image/none.png"_s << 1;
}

void TstChatMediaCache::refusesWhatItMustNotFetch() {
    QFETCH(QString, url);
    QFETCH(int, requests);
    url.replace(u"<media>"_s, m_env->service.mediaBaseUrl().toString());
    QCOMPARE(download(url), std::nullopt);
    QCOMPARE(mediaRequests(), requests);
    QCOMPARE(m_cache->objectCount(), 0);
    // Nothing half-written stays behind.
    m_cache->flushIndex();
    // The flush writes an index even when there are no objects, so it must be the only file.
    // Anything left over from a failed download would show up in this list.
    QCOMPARE(QDir(m_cacheDir).entryList(QDir::Files), QStringList{u"index.json"_s});
}

void TstChatMediaCache::keepsAtMostTheLimitLeastRecentlyUsedGoFirst() {
    restart(3);
    QStringList urls;
    QStringList files;
    for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s, u"d.png"_s}) {
        // The name is appended to the picture so that the four uploads differ in content; the
        // cache stores the bytes without needing a valid image.
        urls.append(absolute(seed(name, pngBytes(2, 2) + name.toUtf8())));
    }
    for (int i = 0; i < 3; ++i) {
        files.append(download(urls[i]).value_or(QString()));
        // Each use needs its own time, or there would be no oldest object to pick. Counting from
        // the first download, a is stored at 0 s, b at 1 s and c at 2 s; a is looked up at 3 s and
        // d arrives at 4 s. That leaves b, last used at 1 s, as the one to go.
        m_env->clock.advance(1s);
    }
    QVERIFY(m_cache->getFileFromCache(urls[0]));  // "a" is now used more recently than "b"
    m_env->clock.advance(1s);
    QVERIFY(download(urls[3]));

    QCOMPARE(m_cache->objectCount(), 3);
    QCOMPARE(m_cache->getFileFromCache(urls[1]), std::nullopt);
    QVERIFY(!QFile::exists(files[1]));
    m_cache->flushIndex();
    QCOMPARE(QDir(m_cacheDir).entryList(QDir::Files).size(), 3 + 1);  // objects and the index
    // Sets a new order of use for the restart below: a at 5 s, c at 6 s, d at 7 s. With room for
    // two, a is then the one removed.
    for (int i : {0, 2, 3}) {
        m_env->clock.advance(1s);
        QVERIFY(m_cache->getFileFromCache(urls[i]));
    }

    // The order of use survives a restart: with room for two, the last two used stay.
    restart(2);
    QCOMPARE(m_cache->objectCount(), 2);
    QCOMPARE(m_cache->getFileFromCache(urls[0]), std::nullopt);
    QVERIFY(!QFile::exists(files[0]));
    QVERIFY(m_cache->getFileFromCache(urls[2]));
    QVERIFY(m_cache->getFileFromCache(urls[3]));
}

void TstChatMediaCache::objectsUnusedForTheStalePeriodGo() {
    const QString used = absolute(seed(u"used.png"_s, pngBytes(3, 3)));
    const QString unused = absolute(seed(u"unused.png"_s, pngBytes(5, 5)));
    QVERIFY(download(used));
    const std::optional<QString> unusedFile = download(unused);
    QVERIFY(unusedFile);

    // One second short of the limit, so both objects are still valid and the lookup of "used"
    // restarts its period. Two seconds later "unused" is 60 days and 1 second old, while "used"
    // was last touched 2 seconds ago.
    m_env->clock.advance(kSixtyDays - 1s);
    QVERIFY(m_cache->getFileFromCache(used));  // a use renews it
    m_env->clock.advance(2s);
    QCOMPARE(m_cache->getFileFromCache(unused), std::nullopt);
    // The file is already gone when the failed lookup returns; no restart or flush is needed.
    QVERIFY(!QFile::exists(*unusedFile));
    QVERIFY(m_cache->getFileFromCache(used));

    // A stale object is fetched again.
    QVERIFY(QCoro::waitFor(m_cache->getSingleFile(unused)));
    // Two first downloads and the repeated one for the expired object.
    QCOMPARE(mediaRequests(), 3);

    // Stale objects also go at start.
    m_env->clock.advance(kSixtyDays + 1s);
    restart();
    QCOMPARE(m_cache->objectCount(), 0);
    m_cache->flushIndex();
    QCOMPARE(QDir(m_cacheDir).entryList(QDir::Files), QStringList{u"index.json"_s});
}

void TstChatMediaCache::strayFilesAreRemovedAtStart() {
    const QString url = absolute(seed(u"kept.png"_s, pngBytes(2, 2)));
    const std::optional<QString> kept = download(url);
    QVERIFY(kept);
    // Ends the cache so that its index is saved and the extra files are planted while no cache is
    // running.
    m_cache.reset();
    // This name has the same 64-digit form as a real object's file. Only an entry in the index
    // keeps a file, not the look of its name.
    const QString stray = m_cacheDir + u'/' + QString(64, u'a');
    const QString partial = m_cacheDir + u'/' + QString(64, u'b') + u".Xy12Ab"_s;
    for (const QString& path : {stray, partial}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_cache = newCache();
    QVERIFY(!QFile::exists(stray));
    QVERIFY(!QFile::exists(partial));
    QCOMPARE(m_cache->getFileFromCache(url), kept);

    // An object whose file went missing is forgotten.
    QVERIFY(QFile::remove(*kept));
    // The index still lists the object here; the new cache drops the entry because its file no
    // longer exists.
    restart();
    QCOMPARE(m_cache->objectCount(), 0);
}

void TstChatMediaCache::scaledCopiesAreObjectsOfTheirOwn() {
    const QString url = absolute(seed(u"wide.png"_s, pngBytes(400, 200)));
    const std::optional<QString> scaled = QCoro::waitFor(m_cache->getImageFile(url, 100, 100));
    QVERIFY(scaled);
    // The copy fits inside the box and keeps its proportions: 400×200 into 100×100 scales by the
    // smaller ratio, 100/400, giving 100×50.
    QCOMPARE(QImageReader(*scaled).size(), QSize(100, 50));
    // Asking for a scaled copy stored the original too, so a plain lookup finds it. Together they
    // make the two objects counted below.
    const std::optional<QString> original = m_cache->getFileFromCache(url);
    QVERIFY(original && *original != *scaled);
    QCOMPARE(QImageReader(*original).size(), QSize(400, 200));
    QCOMPARE(m_cache->objectCount(), 2);

    QCOMPARE(QCoro::waitFor(m_cache->getImageFile(url, 100, 100)), scaled);
    // With no width given, the height alone decides: 40/200 is one fifth, so 400 becomes 80. This
    // copy is made from the stored original, which is why the request count stays at 1.
    QCOMPARE(QImageReader(*QCoro::waitFor(m_cache->getImageFile(url, std::nullopt, 40))).size(),
             QSize(80, 40));
    // An image that already fits is served as it is.
    QCOMPARE(QCoro::waitFor(m_cache->getImageFile(url, 800, 800)), original);
    QCOMPARE(mediaRequests(), 1);
}

// A lookup moves the object's use time without writing the index: the time goes with the next
// change's write, or with the cache's end.
void TstChatMediaCache::aLookupAloneWritesNoIndex() {
    const QString url = absolute(seed(u"looked.png"_s, pngBytes(2, 2)));
    const QString other = absolute(seed(u"other.png"_s, pngBytes(3, 3)));
    QVERIFY(download(url));
    // Brings the file up to date first, so that any later difference from "written" must come from
    // the lookups.
    m_cache->flushIndex();
    const QString index = m_cacheDir + u"/index.json"_s;
    const QByteArray written = fileBytes(index);
    QVERIFY(written.contains(url.toUtf8()));
    // Reads the use time from the file on disk, not from the running cache. A key that is not
    // listed gives an empty string, which matches no time.
    const auto touchedOf = [&](const QString& key) {
        const QJsonArray objects =
            QJsonDocument::fromJson(fileBytes(index)).object().value(u"objects"_s).toArray();
        for (const QJsonValue& object : objects) {
            if (object[u"key"_s].toString() == key)
                return object[u"touched"_s].toString();
        }
        return QString();
    };

    // Without this step the lookups would record the same time as the download, and a rewritten
    // index could look unchanged.
    m_env->clock.advance(1h);
    QVERIFY(m_cache->getFileFromCache(url));
    QVERIFY(m_cache->getFileFromCache(url));
    bool turned = false;
    // Queued calls to an object are delivered in order, so once this one has run, a write that the
    // lookups had queued on the cache would have run before it. Only then does comparing the file
    // mean anything.
    QMetaObject::invokeMethod(
        m_cache.get(), [&turned] { turned = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(turned);
    QCoreApplication::processEvents();
    QCOMPARE(fileBytes(index), written);

    // The next change writes the use too.
    const QString usedAt = zuvaro::Clock::current().now().toIso8601Utc();
    QVERIFY(download(other));
    // The index may be written some time after the download returns, so the test waits until the
    // new address appears in it.
    QTRY_VERIFY(fileBytes(index).contains(other.toUtf8()));
    m_cache->flushIndex();
    QCOMPARE(touchedOf(url), usedAt);

    // A use with no change after it is kept by the cache's end.
    m_env->clock.advance(1h);
    QVERIFY(m_cache->getFileFromCache(other));
    const QString otherUsedAt = zuvaro::Clock::current().now().toIso8601Utc();
    // No flush comes before this, so the cache's destruction is what has to save the last use. The
    // earlier object must keep its own time.
    m_cache.reset();
    QCOMPARE(touchedOf(other), otherUsedAt);
    QCOMPARE(touchedOf(url), usedAt);
}

void TstChatMediaCache::prefetchImageFillsDiskAndPixmapCaches() {
    ChatMediaCacheManager::install(m_cache.get());
    const QString path = seed(u"thumb.png"_s, pngBytes(16, 9));
    // The pixmap is stored under a key made from the full address, so the test needs the
    // normalized form even though prefetchImage accepts the bare path.
    const QString url = ChatMediaCacheManager::normalizeUrl(path);
    ChatMediaCacheManager::prefetchImage(path);
    QPixmap pixmap;
    // prefetchImage gives nothing to wait on, so the test polls until the decoded picture turns
    // up.
    QTRY_VERIFY(QPixmapCache::find(ChatMediaCacheManager::imageCacheKey(url), &pixmap));
    QCOMPARE(pixmap.size(), QSize(16, 9));
    QVERIFY(m_cache->getFileFromCache(url));
    QCOMPARE(mediaRequests(), 1);
}

void TstChatMediaCache::prefetchLeavesLocalAndDataAlone_data() {
    QTest::addColumn<std::optional<QString>>("reference");
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("blank") << std::optional<QString>(u"  "_s);
    QTest::newRow("data") << std::optional<QString>(u"data:image/png;base64,AA=="_s);
    QTest::newRow("local path") << std::optional<QString>(u"/home/me/a.png"_s);
    QTest::newRow("other scheme") << std::optional<QString>(u"ftp://127.0.0.1/a.png"_s);
}

void TstChatMediaCache::prefetchLeavesLocalAndDataAlone() {
    QFETCH(std::optional<QString>, reference);
    ChatMediaCacheManager::install(m_cache.get());
    ChatMediaCacheManager::prefetchImage(reference);
    // Both prefetch functions get the same reference, so the zero counts below hold for each of
    // them.
    ChatMediaCacheManager::prefetchFile(reference);
    // Whatever would start, starts before the next event turn.
    QCoreApplication::processEvents();
    QCOMPARE(m_cache->objectCount(), 0);
    QCOMPARE(mediaRequests(), 0);
}

void TstChatMediaCache::prefetchFileDownloads() {
    ChatMediaCacheManager::install(m_cache.get());
    // Not an image, and large enough that comparing the content below would reveal a file handed
    // out before it was complete.
    const QString path = seed(u"clip.mp4"_s, QByteArray(200'000, 'm'), u"video/mp4"_s);
    ChatMediaCacheManager::prefetchFile(path);
    ChatMediaCacheManager::prefetchFile(path);  // while the first runs: the same download
    QTRY_VERIFY(m_cache->getFileFromCache(ChatMediaCacheManager::normalizeUrl(path)));
    QCOMPARE(fileBytes(*m_cache->getFileFromCache(ChatMediaCacheManager::normalizeUrl(path))),
             QByteArray(200'000, 'm'));
    // The second call was made before the event loop could run, so it had to join the first
    // download rather than send a request of its own.
    QCOMPARE(mediaRequests(), 1);
}

// Supplies the main function and the application object, which QPixmap and the event-driven waits
// above depend on.
QTEST_MAIN(TstChatMediaCache)
#include "tst_chat_media_cache.moc"
