/*
 * Exercises the avatar view in two layers: data-driven checks of its static calculations, then
 * live widgets judged by display state, rendered pixels, request counts and cached files. One file
 * cache in a temporary folder serves the whole run; it is installed before the first test and
 * emptied after each one, so no test finds another's pictures. Tests that fetch pictures first
 * start a fake media service and seed it, then build the widget, because loading begins on
 * construction. Pictures arrive asynchronously, so the tests wait for the final state with the
 * QTRY macros before they count requests or files.
 */
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/avatar/avatar_cache_manager.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "tests/avatar/avatar_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::seedFakeMediaFile;

// QTest carries table cells by metatype, and cornerRadius_data has a column of this type.
Q_DECLARE_METATYPE(std::optional<qreal>)

using avatar_test::mediaRequestPath;

// Qt Test runs the private slots in declaration order and pairs a slot with its rows by the _data
// suffix, so both names of a pair must change together. initTestCase, cleanup and cleanupTestCase
// are also found by name.
class AvatarWidgetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The views reach this test's cache as they reach the runtime's.
    void initTestCase() {
        // Redirects the standard locations to test folders, so this has to run before any code
        // asks for one of them.
        QStandardPaths::setTestModeEnabled(true);
        // A failure here in initTestCase makes Qt Test skip the test functions, so none runs
        // without a usable folder.
        QVERIFY(m_cacheDir.isValid());
        m_cache = std::make_unique<AvatarFileCache>(m_cacheDir.path());
        // The manager is handed a plain pointer; this class keeps the ownership and has to
        // uninstall the cache before destroying it.
        AvatarCacheManager::install(m_cache.get());
    }

    // Runs after each test function and each data row, failed ones included. Installing again
    // undoes loadsWithoutCacheWhenNoneIsInstalled even if that test stops halfway, and clearing
    // lets later tests count files from zero.
    void cleanup() {
        AvatarCacheManager::install(m_cache.get());
        m_cache->clear();
    }

    // The order matters: uninstalling first means the manager does not keep a pointer to a
    // destroyed cache.
    void cleanupTestCase() {
        AvatarCacheManager::install(nullptr);
        m_cache.reset();
    }

    // The placeholder's initial is the whole first user-perceived character, in upper case.
    void initialIsFirstGrapheme_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << QStringLiteral("alice") << QStringLiteral("A");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("han") << QStringLiteral("张三") << QStringLiteral("张");
        // Two code points, one grapheme: only the e changes case, and the accent U+0301 must stay
        // attached to it.
        QTest::newRow("combining mark") << QStringLiteral("e\u0301mile") << QStringLiteral("E\u0301");
        // Both code points lie outside the BMP, so this one character takes four UTF-16 units;
        // cutting after the first QChar or the first code point would lose the skin tone.
        QTest::newRow("emoji with skin tone")
            << QStringLiteral("\U0001F44D\U0001F3FDbob") << QStringLiteral("\U0001F44D\U0001F3FD");
        // Three emoji joined by two U+200D make eight UTF-16 units, and all eight must be kept
        // together.
        QTest::newRow("zwj family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467x")
                                    << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // A flag is a pair of regional indicators; either one alone would be drawn as a letter
        // symbol.
        QTest::newRow("flag") << QStringLiteral("\U0001F1E8\U0001F1F3 team")
                              << QStringLiteral("\U0001F1E8\U0001F1F3");
        // A single letter stored as a surrogate pair. It is already upper case, so the row tests
        // that the pair is not split.
        QTest::newRow("astral letter") << QStringLiteral("\U00010400abc") << QStringLiteral("\U00010400");
    }

    void initialIsFirstGrapheme() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(AvatarWidget::initialFor(name), initial);
    }

    // All rows use size 40. The default is 40 * 0.22 = 8.8; the cap is 40 * 0.28 = 11.2, which
    // cuts 20 down but leaves 5 alone; a circle ignores the given 5 and takes half the size, 20.
    void cornerRadius_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<std::optional<qreal>>("radius");
        QTest::addColumn<bool>("circle");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("default 22 %") << 40.0 << std::optional<qreal>() << false << 8.8;
        QTest::newRow("given radius capped at 28 %") << 40.0 << std::optional<qreal>(20) << false << 11.2;
        QTest::newRow("given radius below the cap") << 40.0 << std::optional<qreal>(5) << false << 5.0;
        QTest::newRow("circle") << 40.0 << std::optional<qreal>(5) << true << 20.0;
    }

    void cornerRadius() {
        QFETCH(qreal, size);
        QFETCH(std::optional<qreal>, radius);
        QFETCH(bool, circle);
        QFETCH(qreal, expected);
        // The comparison is relative, which absorbs the rounding in products such as 40 * 0.22. It
        // suits these rows because none expects zero, where even a tiny error would fail.
        QVERIFY(qFuzzyCompare(AvatarWidget::cornerRadiusFor(size, radius, circle), expected));
    }

    // The result is the logical size times the device pixel ratio in whole pixels, held between 1
    // and 512: 40 * 1.5 = 60, 400 * 2 = 800 becomes 512, and 0.2 would round to 0 but is raised to
    // 1.
    void decodeSize_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("expected");
        QTest::newRow("40 at 1.5") << 40.0 << 1.5 << 60;
        QTest::newRow("400 at 2 is capped") << 400.0 << 2.0 << 512;
        QTest::newRow("33.3 at 1 rounds") << 33.3 << 1.0 << 33;
        QTest::newRow("tiny stays one pixel") << 0.2 << 1.0 << 1;
    }

    void decodeSize() {
        QFETCH(qreal, size);
        QFETCH(qreal, ratio);
        QFETCH(int, expected);
        QCOMPARE(AvatarWidget::decodeSizeFor(size, ratio), expected);
    }

    // Slate without an avatar; the colour of the user id (else the name) when there is one,
    // which is what a failed picture falls back to.
    void placeholderColour_data() {
        QTest::addColumn<std::optional<QString>>("avatar");
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<QColor>("expected");
        const QColor slate(0xFF374151);
        // A user id alone does not colour the placeholder; without an avatar value it stays slate.
        QTest::newRow("no avatar") << std::optional<QString>() << std::optional<QString>(QStringLiteral("u1"))
                                   << slate;
        // The optional holds a value here, but an empty one, and that must count as having no
        // avatar.
        QTest::newRow("empty avatar")
            << std::optional<QString>(QString()) << std::optional<QString>(QStringLiteral("u1")) << slate;
        QTest::newRow("avatar and user id")
            << std::optional<QString>(QStringLiteral("/uploads/avatar/x.png"))
            << std::optional<QString>(QStringLiteral("u1")) << AppColors::getAvatarColor(u"u1");
        // With no user id the colour comes from the name, which placeholderColour passes as alice
        // for each row.
        QTest::newRow("avatar, no user id")
            << std::optional<QString>(QStringLiteral("/uploads/avatar/x.png")) << std::optional<QString>()
            << AppColors::getAvatarColor(u"alice");
    }

    void placeholderColour() {
        QFETCH(std::optional<QString>, avatar);
        QFETCH(std::optional<QString>, userId);
        QFETCH(QColor, expected);
        QCOMPARE(AvatarWidget::placeholderColorFor(avatar, userId, QStringLiteral("alice")), expected);
    }

    // No avatar and the name alice: a slate gradient square with a white capital A, clipped to
    // its rounded corners.
    void placeholderIsDrawn() {
        AvatarWidget avatar(QStringLiteral("alice"), std::nullopt, std::nullopt, 40);
        // Checked without waiting: with nothing to load, the placeholder is there as soon as the
        // widget is built.
        QCOMPARE(avatar.display(), AvatarWidget::Display::placeholder);
        QCOMPARE(avatar.size(), QSize(40, 40));
        const QImage image = avatar_test::render(&avatar);
        // The corner arc is centred on (8.8, 8.8), and the middle of this pixel is about 11.7 away
        // from it, beyond the radius of 8.8.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);  // outside the 8.8 corner
        // The sample sits near the start of the gradient, clear of the rounded corner; the
        // tolerance of 12 leaves room for the slight fade already present there. Pixel (33, 33)
        // below is its mirror image in a 40 pixel square.
        QVERIFY(avatar_test::near(image.pixelColor(6, 6), QColor(0xFF374151), 12));
        // The far corner fades to 80 % opacity.
        QVERIFY(image.pixelColor(33, 33).alpha() < image.pixelColor(6, 6).alpha());
        // Counts bright pixels instead of comparing a glyph, since the letter's shape depends on
        // the font. The slate's channels are at most 0x51 = 81, so the background cannot pass the
        // 230 threshold.
        QVERIFY(avatar_test::countPixels(
                    image, [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }) > 10);
    }

    // A display download goes straight to the avatar file cache (not through the prefetch
    // queue) and covers the whole shape.
    void showsDownloadedAvatar() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("red.png"),
                          avatar_test::png(QSize(80, 40), Qt::red));
        // Holds the answer back so that the grey loading state can be checked before the picture
        // arrives.
        env.service.scriptDelay(mediaRequestPath(QStringLiteral("red.png")), 100);
        // Attached before the widget exists, so that its download cannot finish unseen.
        QSignalSpy downloads(m_cache.get(), &AvatarFileCache::downloadFinished);
        AvatarWidget avatar(QStringLiteral("alice"), QStringLiteral("/uploads/avatar/red.png"),
                            QStringLiteral("u1"), 40, std::nullopt, true);
        QCOMPARE(avatar.displayUrl(), api::ApiConfig::getMediaUrl(QStringLiteral("/uploads/avatar/red.png")));
        QCOMPARE(avatar.display(), AvatarWidget::Display::loading);
        QVERIFY(avatar_test::near(avatar_test::render(&avatar).pixelColor(20, 20), QColor(0xFFE0E0E0), 2));

        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::image);
        const QImage image = avatar_test::render(&avatar);
        QVERIFY(avatar_test::near(image.pixelColor(20, 20), Qt::red, 4));
        QVERIFY(avatar_test::near(image.pixelColor(3, 20), Qt::red, 40));  // covered, not letterboxed
        // The middle of this pixel is about 26 from the centre (20, 20), beyond the circle's
        // radius of 20.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);                       // outside the circle
        // The cache is asked by the full media address, not by the server path given to the
        // constructor.
        QVERIFY(m_cache->contains(avatar.displayUrl()));
        QCOMPARE(downloads.size(), 1);

        // A second view of the same address needs no request.
        AvatarWidget again(QStringLiteral("alice"), QStringLiteral("/uploads/avatar/red.png"),
                           QStringLiteral("u1"), 40);
        QTRY_COMPARE(again.display(), AvatarWidget::Display::image);
        // Read only after the second view shows its picture; by then a request of its own would
        // have been counted.
        QCOMPARE(env.service.requestsTo(mediaRequestPath(QStringLiteral("red.png"))).size(), 1);
    }

    // With no cache installed (no runtime, or one that ended) a view still downloads its
    // picture, or shows the placeholder when that fails, and no file is kept anywhere.
    void loadsWithoutCacheWhenNoneIsInstalled() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("blue.png"),
                          avatar_test::png(QSize(40, 40), Qt::blue));
        // Only uninstalls the cache; m_cache itself lives on, so the spy and the file count below
        // can show that the views did not reach it another way. cleanup installs it again.
        AvatarCacheManager::install(nullptr);
        QVERIFY(!AvatarCacheManager::current());
        QSignalSpy downloads(m_cache.get(), &AvatarFileCache::downloadFinished);

        AvatarWidget avatar(QStringLiteral("carol"), QStringLiteral("/uploads/avatar/blue.png"),
                            QStringLiteral("u3"), 40);
        // This file is not seeded, so its request fails and the view has to fall back.
        AvatarWidget missing(QStringLiteral("dan"), QStringLiteral("/uploads/avatar/nowhere.png"),
                             QStringLiteral("u4"), 40);
        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::image);
        QTRY_COMPARE(missing.display(), AvatarWidget::Display::placeholder);
        QVERIFY(avatar_test::near(avatar_test::render(&avatar).pixelColor(20, 20), Qt::blue, 4));
        QCOMPARE(env.service.requestsTo(mediaRequestPath(QStringLiteral("blue.png"))).size(), 1);
        QCOMPARE(env.service.requestsTo(mediaRequestPath(QStringLiteral("nowhere.png"))).size(), 1);
        QCOMPARE(downloads.size(), 0);
        QCOMPARE(m_cache->fileCount(), 0);
    }

    // A failure shows the placeholder in the colour of the user id, not the slate.
    void failedDownloadShowsColouredPlaceholder() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        AvatarWidget avatar(QStringLiteral("bob"), QStringLiteral("/uploads/avatar/missing.png"),
                            QStringLiteral("u7"), 40);
        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::placeholder);
        // One request shows that the placeholder follows a real failed attempt, which is not
        // repeated.
        QCOMPARE(env.service.requestsTo(mediaRequestPath(QStringLiteral("missing.png"))).size(), 1);
        const QImage image = avatar_test::render(&avatar);
        QVERIFY(avatar_test::near(image.pixelColor(6, 6), AppColors::getAvatarColor(u"u7"), 12));
    }

    // Values from the server load only as web or data addresses on the media rules: anything
    // else never reaches the disk and ends in the placeholder.
    void unsafeAvatarValuesFallBack_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("file scheme") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("absolute path") << QStringLiteral("/etc/hostname");
        QTest::newRow("dot dot") << QStringLiteral("../../../../etc/hostname");
        QTest::newRow("other scheme") << QStringLiteral("ftp://example.com/a.png");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\etc\\hostname");
    }

    void unsafeAvatarValuesFallBack() {
        QFETCH(QString, value);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        AvatarWidget avatar(QStringLiteral("eve"), value, QStringLiteral("u9"), 40);
        // Whatever the value, what is loaded is an address on the media host.
        QVERIFY2(avatar.displayUrl().startsWith(env.service.mediaBaseUrl().toString() + u'/'),
                 qPrintable(avatar.displayUrl()));
        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::placeholder);
        // Checked once the view has settled, so a stored file would already be visible in the
        // count.
        QCOMPARE(m_cache->fileCount(), 0);
    }

    // The picture's bytes are inside the address itself, so no service is started, and the file
    // cache must stay empty.
    void dataAddressIsShownWithoutDownload() {
        const QByteArray bytes = avatar_test::png(QSize(10, 10), Qt::blue);
        AvatarWidget avatar(QStringLiteral("d"),
                            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()),
                            std::nullopt, 40);
        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::image);
        QVERIFY(avatar_test::near(avatar_test::render(&avatar).pixelColor(20, 20), Qt::blue, 4));
        QCOMPARE(m_cache->fileCount(), 0);
    }

    // While a changed address loads, the previous picture stays (no grey box, no flash).
    void keepsPreviousPictureWhileChangedAddressLoads() {
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("r.png"),
                          avatar_test::png(QSize(8, 8), Qt::red));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("g.png"),
                          avatar_test::png(QSize(8, 8), Qt::green));
        AvatarWidget avatar(QStringLiteral("a"), QStringLiteral("/uploads/avatar/r.png"), std::nullopt, 40);
        // The first picture must be on screen before the address changes, otherwise there would be
        // nothing to keep.
        QTRY_COMPARE(avatar.display(), AvatarWidget::Display::image);
        // Delays the green picture so that the red one can still be sampled after setAvatar.
        env.service.scriptDelay(mediaRequestPath(QStringLiteral("g.png")), 200);
        // Created after the first load, so it records only what the changes below cause.
        QSignalSpy changes(&avatar, &AvatarWidget::displayChanged);
        avatar.setAvatar(QStringLiteral("/uploads/avatar/g.png"));
        QCOMPARE(avatar.display(), AvatarWidget::Display::image);
        QVERIFY(avatar_test::near(avatar_test::render(&avatar).pixelColor(20, 20), Qt::red, 4));
        QTRY_VERIFY(avatar_test::near(avatar_test::render(&avatar).pixelColor(20, 20), Qt::green, 4));
        // The display stays at image throughout the swap, so no signal announces the new picture.
        // That is why the wait above renders and samples pixels instead of watching the state.
        QCOMPARE(changes.size(), 0);

        // Taking the avatar away shows the slate placeholder at once.
        avatar.setAvatar(std::nullopt);
        // No waiting macro here: the change must have happened by the time setAvatar returns.
        QCOMPARE(avatar.display(), AvatarWidget::Display::placeholder);
    }

    void screenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void screenshots() {
        QFETCH(Brightness, brightness);
        ApiEnvironment env;
        QVERIFY(avatar_test::startWithMedia(env));
        seedFakeMediaFile(env.service, QStringLiteral("avatar"), QStringLiteral("photo.png"),
                          avatar_test::portrait());
        // Lives until the end of the function and is declared before page, so the widgets are
        // destroyed before it.
        const testing::ClientAppearance appearance(brightness == Brightness::dark);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&page);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        // The layout already belongs to page, so each widget added becomes a child of page and is
        // deleted with it.
        row->addWidget(new AvatarWidget(QStringLiteral("alice"), std::nullopt, std::nullopt, 48));
        row->addWidget(new AvatarWidget(QStringLiteral("张三"), QStringLiteral("/uploads/avatar/none.png"),
                                        QStringLiteral("u2"), 48, std::nullopt, true));
        // The given radius of 12 stays below the cap for this size, 48 * 0.28 = 13.44, so it is
        // used as it is.
        row->addWidget(new AvatarWidget(QStringLiteral("\U0001F44D\U0001F3FD fan"),
                                        QStringLiteral("/uploads/avatar/none.png"), QStringLiteral("u3"), 48,
                                        12.0));
        auto* photo = new AvatarWidget(QStringLiteral("photo"), QStringLiteral("/uploads/avatar/photo.png"),
                                       std::nullopt, 64, std::nullopt, true);
        row->addWidget(photo);
        // The same picture without the circle flag, so its corners take the default radius, 64 *
        // 0.22 = 14.08.
        auto* square = new AvatarWidget(QStringLiteral("photo"), QStringLiteral("/uploads/avatar/photo.png"),
                                        std::nullopt, 64);
        row->addWidget(square);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(photo->display(), AvatarWidget::Display::image);
        QTRY_COMPARE(square->display(), AvatarWidget::Display::image);
        // The brightness is part of the file name, so the dark row does not replace the picture of
        // the light one.
        QVERIFY(avatar_test::saveScreenshot(
            page.grab().toImage(),
            QStringLiteral("avatars_%1.png")
                .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

private:
    // Declared before m_cache on purpose: members are destroyed in reverse order, so the cache
    // goes before the folder it writes to is removed.
    QTemporaryDir m_cacheDir;
    std::unique_ptr<AvatarFileCache> m_cache;
};

ZUVARO_TEST_MAIN(AvatarWidgetTest)
#include "tst_avatar_widget.moc"
