// The cached network image view off screen, loading from the service double's media files
// through the chat media disk cache: sharing the cache, the size it decodes at, the addresses it
// refuses, its placeholder, error look and fade-in, and keeping a picture across an address
// change.
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Lets the fit be a column of the decode size table. It has to stand at global scope, so it names
// the type in full.
Q_DECLARE_METATYPE(zuvaro::app::BoxFit)

namespace {

// PNG is lossless and Format_RGB32 has no transparency, so the tests can compare a painted pixel
// with the fill colour exactly.
QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the picture in its own address, so a view can load it without a request to the service
// double.
QString dataUrl(const QByteArray& bytes) {
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Renders the widget as it looks at this moment, including a fade that is still running. The point
// is in pixels of the grabbed image, which equal widget coordinates at a device pixel ratio of 1.
QColor pixel(QWidget& widget, QPoint at) {
    return widget.grab().toImage().pixelColor(at);
}

}  // namespace

// Each test seeds a picture or builds a data address, opens it with view() and waits on status()
// until the load has ended. The request count then tells whether the picture came from the double
// or from a cache.
class TstCachedNetworkImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadsThroughTheSharedDiskCache();
    void loadsWithoutACacheWhenNoneIsInstalled();
    void decodesAtTheShownSize_data();
    void decodesAtTheShownSize();
    void onlyWebAndDataAddressesLoad_data();
    void onlyWebAndDataAddressesLoad();
    void placeholderThenFadeIn();
    void failedDownloadShowsTheErrorLook();
    void keepsThePreviousPictureOnlyWhenAsked_data();
    void keepsThePreviousPictureOnlyWhenAsked();
    void circleClipsThePicture();

private:
    QString seed(const QString& name, const QByteArray& bytes);
    int mediaRequests() const;
    std::unique_ptr<CachedNetworkImage> view(const QString& url, QSize size, CachedImageOptions options = {});

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ChatMediaCache> m_cache;
};

void TstCachedNetworkImage::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    m_env->client().setToken(m_env->signedInToken());
    m_cache = std::make_unique<ChatMediaCache>(m_env->dir.filePath(u"cache/chatMediaCache"_s));
    // The manager gets a plain pointer and the fixture keeps ownership, so cleanup() has to
    // uninstall it before the cache is destroyed.
    ChatMediaCacheManager::install(m_cache.get());
    // QPixmapCache belongs to the whole process. A decoded picture left by an earlier test could
    // make a view start as loaded and skip the states under test.
    QPixmapCache::clear();
}

void TstCachedNetworkImage::cleanup() {
    // Uninstalled first, so nothing can reach the cache while it goes. The environment goes after
    // the cache because the cache folder lies inside its directory.
    ChatMediaCacheManager::install(nullptr);
    m_cache.reset();
    m_env.reset();
    QPixmapCache::clear();
}

// Uploads the picture through the client and returns the media address for the path in the answer,
// so the double really holds the file that a view then asks for.
QString TstCachedNetworkImage::seed(const QString& name, const QByteArray& bytes) {
    const api::ApiResponse<QJsonValue> answer = QCoro::waitFor(m_env->client().upload(
        u"/upload/image"_s, api::MultipartForm::fromBytes(bytes, name, u"image/png"_s)));
    if (!answer.isSuccess()) {
        qWarning("seeding %s failed", qPrintable(name));
    }
    // After a failed upload the null value becomes an empty object and then an empty string, so
    // nothing crashes here and the test fails later at its own checks.
    return api::ApiConfig::getMediaUrl(
        answer.data().value_or(QJsonValue()).toObject().value(u"url"_s).toString());
}

// Counts only paths under /media/, which leaves out the upload requests that seed() makes.
int TstCachedNetworkImage::mediaRequests() const {
    int count = 0;
    for (const auto& request : m_env->service.requests()) {
        count += request.path.startsWith(u"/media/") ? 1 : 0;
    }
    return count;
}

std::unique_ptr<CachedNetworkImage> TstCachedNetworkImage::view(const QString& url, QSize size,
                                                                CachedImageOptions options) {
    auto image = std::make_unique<CachedNetworkImage>(url, std::move(options));
    // The size is set before the widget is shown, because the expected decode size depends on it.
    image->resize(size);
    image->show();
    return image;
}

void TstCachedNetworkImage::loadsThroughTheSharedDiskCache() {
    const QString url = seed(u"shared.png"_s, png(400, 300, Qt::red));
    auto first = view(url, QSize(40, 40));
    // Checked before any event loop has run, so the download cannot have finished yet.
    QCOMPARE(first->status(), CachedNetworkImage::Status::loading);
    QTRY_COMPARE(first->status(), CachedNetworkImage::Status::loaded);
    QCOMPARE(mediaRequests(), 1);
    // The file sits in the chat media cache the other media views use.
    QVERIFY(ChatMediaCacheManager::current()->getFileFromCache(url));

    // Decoded already: the next view shows it at once, without fading.
    auto second = view(url, QSize(40, 40));
    // No waiting here: the status has to be loaded as soon as view() returns.
    QCOMPARE(second->status(), CachedNetworkImage::Status::loaded);
    QCOMPARE(second->imageOpacity(), 1.0);

    // Only on disk (the decoded copies are gone): read from the cache, not fetched again.
    QPixmapCache::clear();
    auto third = view(url, QSize(40, 40));
    QTRY_COMPARE(third->status(), CachedNetworkImage::Status::loaded);
    QCOMPARE(mediaRequests(), 1);
}

// Outside a running app, or once its container went, no cache is installed: the picture is
// fetched and shown all the same, and nothing lands in a cache that is no longer the app's.
void TstCachedNetworkImage::loadsWithoutACacheWhenNoneIsInstalled() {
    const QString url = seed(u"uncached.png"_s, png(400, 300, Qt::blue));
    // Installs and then removes a cache that still exists. The count of 0 objects below shows that
    // the view did not write to it through an older pointer.
    ChatMediaCacheManager::install(m_cache.get());
    ChatMediaCacheManager::install(nullptr);
    QVERIFY(!ChatMediaCacheManager::current());
    auto first = view(url, QSize(40, 40));
    QTRY_COMPARE(first->status(), CachedNetworkImage::Status::loaded);
    const QImage shown = first->pixmap().toImage();
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
    QCOMPARE(mediaRequests(), 1);
    QCOMPARE(m_cache->objectCount(), 0);

    // A cache that is installed and then destroyed is no longer reached either.
    auto gone = std::make_unique<ChatMediaCache>(m_env->dir.filePath(u"cache/gone"_s));
    ChatMediaCacheManager::install(gone.get());
    // The cache is destroyed without being uninstalled, and current() must still become null
    // rather than point at freed memory.
    gone.reset();
    QVERIFY(!ChatMediaCacheManager::current());
    // Without this the second view could take the decoded picture of the first one, and the second
    // request counted below would not happen.
    QPixmapCache::clear();
    auto second = view(url, QSize(40, 40));
    QTRY_COMPARE(second->status(), CachedNetworkImage::Status::loaded);
    QCOMPARE(mediaRequests(), 2);
}

void TstCachedNetworkImage::decodesAtTheShownSize_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<BoxFit>("fit");
    QTest::addColumn<std::optional<QSize>>("decodeSize");
    QTest::addColumn<QSize>("decoded");

    // To cover 40x40, the 400x300 picture is scaled by the larger ratio, 40/300. The width becomes
    // 53.3, kept as 53, and the height 40.
    QTest::newRow("cover fills the box")
        << QSize(400, 300) << QSize(40, 40) << BoxFit::cover << std::optional<QSize>() << QSize(53, 40);
    // To fit inside, the smaller ratio 40/400 applies, which gives 40x30.
    QTest::newRow("contain fits inside")
        << QSize(400, 300) << QSize(40, 40) << BoxFit::contain << std::optional<QSize>() << QSize(40, 30);
    // Covering 400x400 would need about 533x400, but the source has only 40x30 pixels, so it is
    // decoded at its own size.
    QTest::newRow("never enlarged") << QSize(40, 30) << QSize(400, 400) << BoxFit::cover
                                    << std::optional<QSize>() << QSize(40, 30);
    // The size given in the options wins over the 100x100 at which the view is shown.
    QTest::newRow("a decode size of its own") << QSize(300, 300) << QSize(100, 100) << BoxFit::cover
                                              << std::optional<QSize>(QSize(20, 20)) << QSize(20, 20);
}

void TstCachedNetworkImage::decodesAtTheShownSize() {
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    QFETCH(BoxFit, fit);
    QFETCH(std::optional<QSize>, decodeSize);
    QFETCH(QSize, decoded);

    CachedImageOptions options;
    options.fit = fit;
    options.decodeSize = decodeSize;
    auto image = view(dataUrl(png(source.width(), source.height(), Qt::blue)), shown, options);
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
    // The expected sizes are logical, the pixmap has device pixels: at a ratio of 2, 53x40 would
    // have to be 106x80.
    QCOMPARE(image->pixmap().size(), decoded * image->devicePixelRatioF());
    QCOMPARE(mediaRequests(), 0);
}

void TstCachedNetworkImage::onlyWebAndDataAddressesLoad_data() {
    QTest::addColumn<QString>("url");

    QTest::newRow("file address") << u"file:///etc/hosts"_s;
    QTest::newRow("local path") << u"/etc/hosts"_s;
    QTest::newRow("packaged asset") << u"assets/images/vip_badges/vip.png"_s;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/a.png"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s;
    QTest::newRow("empty") << QString();
    // The comma that separates the header from the data is missing, so there is no picture to
    // decode.
    QTest::newRow("malformed data") << u"data:image/png;base64"_s;
}

void TstCachedNetworkImage::onlyWebAndDataAddressesLoad() {
    QFETCH(QString, url);

    // Counts all requests and not just media ones, so a refused address may not cause traffic of
    // any kind.
    const qsizetype before = m_env->service.requests().size();
    auto image = view(url, QSize(30, 30));
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::failed);
    QVERIFY(image->pixmap().isNull());
    QVERIFY(!image->errorText().isEmpty());
    QCOMPARE(m_env->service.requests().size(), before);
}

void TstCachedNetworkImage::placeholderThenFadeIn() {
    const QString url = seed(u"fade.png"_s, png(20, 20, Qt::red));
    // The delayed answer leaves time to look at the placeholder before the picture arrives.
    m_env->service.scriptDelay(u"/media/uploads/image/fade.png"_s, 150);
    auto image = view(url, QSize(20, 20));
    QCOMPARE(image->status(), CachedNetworkImage::Status::loading);
    QCOMPARE(pixel(*image, {10, 10}), AppColors::inputBackgroundFor(image.get()));

    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
    // The fade follows the environment's clock, which moves only through advance(), so the opacity
    // is still exactly 0 however long the wait above took.
    QCOMPARE(image->imageOpacity(), 0.0);
    m_env->clock.advance(250ms);
    // A step of 250 ms has to land near the middle of the fade. The further 300 ms make 550 in
    // all, which has to be past its end.
    QVERIFY2(image->imageOpacity() > 0.4 && image->imageOpacity() < 0.6,
             qPrintable(QString::number(image->imageOpacity())));
    m_env->clock.advance(300ms);
    QCOMPARE(image->imageOpacity(), 1.0);
    QCOMPARE(pixel(*image, {10, 10}), QColor(Qt::red));
}

void TstCachedNetworkImage::failedDownloadShowsTheErrorLook() {
    // Nothing was seeded under this name, so the address is well formed but the double has no file
    // for it.
    const QString url = api::ApiConfig::getMediaUrl(u"/uploads/image/missing.png"_s);
    auto image = view(url, QSize(40, 40));
    // Connected after view() has started the load. It still sees the signal, because the download
    // can fail only once the event loop runs, in the wait below.
    QSignalSpy failures(image.get(), &CachedNetworkImage::failed);
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::failed);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(mediaRequests(), 1);
    // The error look: the light box with a dark mark in it.
    const QImage shot = image->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 2), AppColors::inputBackgroundFor(image.get()));
    bool marked = false;
    // Scans the row at half the height of the 40 pixel box and stops at the first pixel clearly
    // darker than the background, so the test does not depend on the exact shape or colour of the
    // mark.
    for (int x = 0; x < shot.width() && !marked; ++x) {
        marked =
            shot.pixelColor(x, 20).lightness() < AppColors::inputBackgroundFor(image.get()).lightness() - 40;
    }
    QVERIFY(marked);
}

void TstCachedNetworkImage::keepsThePreviousPictureOnlyWhenAsked_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("placeholder meanwhile") << false;
}

void TstCachedNetworkImage::keepsThePreviousPictureOnlyWhenAsked() {
    QFETCH(bool, keep);

    const QString red = seed(u"red.png"_s, png(10, 10, Qt::red));
    const QString blue = seed(u"blue.png"_s, png(10, 10, Qt::blue));
    CachedImageOptions options;
    options.keepOldImageOnUrlChange = keep;
    // Without a fade the new picture is fully opaque as soon as it is loaded, so the pixel can be
    // compared with the pure colour.
    options.fadeInDuration = 0ms;
    auto image = view(red, QSize(10, 10), options);
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);

    m_env->service.scriptDelay(u"/media/uploads/image/blue.png"_s, 150);
    image->setUrl(blue);
    QCOMPARE(image->status(), CachedNetworkImage::Status::loading);
    // The status is loading in both rows; only what is painted meanwhile differs.
    QCOMPARE(pixel(*image, {5, 5}), keep ? QColor(Qt::red) : AppColors::inputBackgroundFor(image.get()));
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
    QCOMPARE(pixel(*image, {5, 5}), QColor(Qt::blue));
}

void TstCachedNetworkImage::circleClipsThePicture() {
    CachedImageOptions options;
    options.circle = true;
    options.fadeInDuration = 0ms;
    auto image = view(dataUrl(png(30, 30, Qt::red)), QSize(30, 30), options);
    QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
    const QImage shot = image->grab().toImage();
    QCOMPARE(shot.pixelColor(15, 15), QColor(Qt::red));
    // The circle has a radius of 15 around the middle, and this corner pixel lies about 20 away
    // from it, so it must stay fully transparent.
    QCOMPARE(shot.pixelColor(1, 1).alpha(), 0);
}

ZUVARO_TEST_MAIN(TstCachedNetworkImage)
#include "tst_cached_network_image.moc"
