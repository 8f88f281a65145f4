/*
 * Checks the path a media reference takes from plain text to pixels: the policy allows or refuses
 * it, the views load the bytes, and the result is a playing animation, a still picture or an error
 * view. The sticker and custom emoji folders are filled once before the tests and emptied after
 * them, so tests can add files there under names of their own. Loading and decoding finish later
 * than the constructor, so tests poll with the QTRY macros. Tests about frame times install a
 * virtual clock before they make a view and then move time by hand.
 */
#include "app/core/services/api/api_config.h"
#include "app/shared/views/animated_gif_image.h"
#include "app/shared/views/animated_sticker_image.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_image.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/sticker_image.h"
#include "app/shared/views/sticker_pack.h"
#include "app/shared/views/still_image.h"
#include "app/shared/views/visible_lottie.h"
#include "framework/clock.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

using namespace zuvaro;
using namespace zuvaro::app;
using views_test::gif;

// Makes the optional kind known to the meta-type system, so it can be a column of test data. The
// macro has to stand outside any namespace, hence the full spelling of the type.
Q_DECLARE_METATYPE(std::optional<zuvaro::app::MediaSource::Kind>)

using zuvaro::testing::FakeReply;

namespace {

// Replaces a file that is already there, and makes missing parent folders first. The bytes are on
// disk when this returns, because the local QFile closes on the way out. A failed open marks the
// running test as failed but leaves just this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// How many pixels of `image` are mostly red.
int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Bounds instead of an exact colour, so slightly blended red still counts while
            // half-transparent edge pixels do not.
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++count;
        }
    }
    return count;
}

// An error builder that shows a label and remembers the error.
ErrorBuilder recordingErrors(QStringList* errors) {
    // The builder keeps the bare pointer, so the list has to be declared before the view and
    // outlive it.
    return [errors](QWidget* parent, const QString& error) {
        errors->append(error);
        auto* label = new QLabel(QStringLiteral("error"), parent);
        // damagedGzipShowsTheErrorView looks the label up by this name.
        label->setObjectName(QStringLiteral("errorView"));
        return label;
    };
}

// Gives a box of 100 x 100 that repeats. Without a builder a failed load shows nothing and can be
// read just from the view's error().
StickerViewOptions options(const QString& source, ErrorBuilder errors = {}, bool repeat = true) {
    StickerViewOptions o;
    o.source = source;
    o.width = 100;
    o.height = 100;
    o.repeat = repeat;
    o.errorBuilder = std::move(errors);
    return o;
}

// Status 200 with the given content type; tests that need a failure leave the route unregistered
// instead.
FakeReply rawBytes(const QByteArray& bytes, const QByteArray& type) {
    return FakeReply::raw(200, bytes, type);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot whose name ends in _data fills the table for the slot of the same
// name, which then runs once for each row.
class StickerViewsTest : public QObject {
    Q_OBJECT

private:
    // Folder the policy lets local stickers come from; set in initTestCase and shared by the
    // tests.
    QString m_stickers;
    // Second permitted folder, filled and emptied together with the first.
    QString m_customEmoji;
    // A valid animation in a place the policy does not permit, so a refusal must be due to where
    // it lies and not to its content.
    QString m_outside;
    // Holds the outside file and deletes it when the test object goes.
    QTemporaryDir m_temp;

private Q_SLOTS:
    void initTestCase() {
        // Test mode comes before the folder lookups, so that QStandardPaths answers with test
        // locations. The folders are emptied just below and must not be the user's own.
        QStandardPaths::setTestModeEnabled(true);
        MediaSourcePolicy::setAssetRoot(views_test::assetDir());
        m_stickers = MediaSourcePolicy::stickerFolder();
        m_customEmoji = MediaSourcePolicy::customEmojiFolder();
        // Leftovers of a run that was broken off would make the link and the pipe below fail,
        // since neither call replaces an existing entry.
        QDir(m_stickers).removeRecursively();
        QDir(m_customEmoji).removeRecursively();
        QVERIFY(QDir().mkpath(m_stickers));
        QVERIFY(QDir().mkpath(m_customEmoji));
        QVERIFY(m_temp.isValid());
        m_outside = m_temp.filePath(QStringLiteral("outside.json"));
        writeFile(m_outside, views_test::lottieJson());
        writeFile(m_stickers + QStringLiteral("/own.json"), views_test::lottieJson());
        // These three bytes are no real PNG. The policy still has to allow the file, which shows
        // that it judges the place and kind of a file and leaves decoding to the views.
        writeFile(m_customEmoji + QStringLiteral("/mine.png"), QByteArrayLiteral("png"));
        // The link lies inside the permitted folder and its target outside, so the two can be told
        // apart only by resolving the link.
        QVERIFY(QFile::link(m_outside, m_stickers + QStringLiteral("/link.json")));
        // A pipe with no writer would block whoever opens it for reading, so it has to be refused
        // before any open.
        QVERIFY(::mkfifo(QFile::encodeName(m_stickers + QStringLiteral("/pipe.json")).constData(), 0600) ==
                0);
    }

    void cleanupTestCase() {
        QDir(m_stickers).removeRecursively();
        QDir(m_customEmoji).removeRecursively();
    }

    // The one gate for media references from outside.
    void policyDecidesWhatMayLoad_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<std::optional<MediaSource::Kind>>("kind");
        using K = MediaSource::Kind;
        // Taking the kind as an optional gives the stream one fixed type. A bare K::file would not
        // match the column's declared type.
        const auto row = [](const char* name, const QString& reference, std::optional<K> kind) {
            QTest::newRow(name) << reference << kind;
        };
        row("https address", QStringLiteral("https://cdn.example.com/a.gif"), K::network);
        row("http address", QStringLiteral("http://cdn.example.com/a.tgs?x=1"), K::network);
        // The right scheme alone is not enough; an address needs a host.
        row("address without host", QStringLiteral("https://"), std::nullopt);
        row("data address", QStringLiteral("data:image/gif;base64,R0lG"), K::data);
        row("upload path becomes an address", QStringLiteral("uploads/stickers/a.tgs"), K::network);
        // Backslashes are turned into slashes; this row and the one before must end at the same
        // address.
        row("upload path with backslashes", QStringLiteral("\\uploads\\stickers\\a.tgs"), K::network);
        row("packaged asset", QStringLiteral("assets/emoji/lottie/joy.json"), K::file);
        // The form is right, but there is no such file, so an asset has to exist to be allowed.
        row("missing asset", QStringLiteral("assets/emoji/lottie/nothing.json"), std::nullopt);
        row("asset climbing out", QStringLiteral("assets/../../../../../../etc/passwd"), std::nullopt);
        row("file in the sticker folder", m_stickers + QStringLiteral("/own.json"), K::file);
        row("file in the custom emoji folder", m_customEmoji + QStringLiteral("/mine.png"), K::file);
        // The same asset as the relative row above, given as an absolute path; both spellings are
        // accepted.
        row("file inside the assets by path",
            views_test::assetDir() + QStringLiteral("/emoji/lottie/joy.json"), K::file);
        row("file elsewhere on disk", m_outside, std::nullopt);
        row("system file", QStringLiteral("/etc/passwd"), std::nullopt);
        row("link out of the sticker folder", m_stickers + QStringLiteral("/link.json"), std::nullopt);
        row("pipe in the sticker folder", m_stickers + QStringLiteral("/pipe.json"), std::nullopt);
        row("the folder itself", m_stickers, std::nullopt);
        // The text begins with the permitted folder, so comparing raw prefixes would let it
        // through. The dots must be resolved before the comparison.
        row("dot-dot out of the sticker folder", m_stickers + QStringLiteral("/../../../../etc/passwd"),
            std::nullopt);
        row("device", QStringLiteral("/dev/zero"), std::nullopt);
        // Must not be taken for an address whose scheme is "C".
        row("drive letter path", QStringLiteral("C:\\Users\\me\\sticker.json"), std::nullopt);
        row("file url", QStringLiteral("file:///etc/passwd"), std::nullopt);
        row("bare name", QStringLiteral("joy.json"), std::nullopt);
        row("other scheme", QStringLiteral("javascript:alert(1)"), std::nullopt);
        // Three blanks count as no reference at all.
        row("empty", QStringLiteral("   "), std::nullopt);
    }
    void policyDecidesWhatMayLoad() {
        QFETCH(QString, reference);
        QFETCH(std::optional<MediaSource::Kind>, kind);
        const MediaSourceDecision decision = MediaSourcePolicy::decide(reference);
        // Allowed exactly when the row names a kind; an empty kind in the table stands for a
        // refusal.
        QCOMPARE(decision.isAllowed(), kind.has_value());
        if (!kind) {
            // A refusal carries a reason, and the early return keeps the checks below from reading
            // a source that a refused reference lacks.
            QVERIFY(!decision.error.isEmpty());
            return;
        }
        QCOMPARE(decision.source->kind, *kind);
        if (*kind == MediaSource::Kind::file) {
            // The canonical path is what gets opened.
            QCOMPARE(decision.source->location, QFileInfo(decision.source->location).canonicalFilePath());
        }
        // Both upload rows meet here: with or without the leading slash, and with either kind of
        // slash, they give the address of /uploads/stickers/a.tgs.
        if (*kind == MediaSource::Kind::network && reference.contains(u"uploads")) {
            QCOMPARE(decision.source->location,
                     api::ApiConfig::getMediaUrl(QStringLiteral("/uploads/stickers/a.tgs")));
        }
    }

    void sourceTests_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("gif");
        QTest::addColumn<bool>("tgs");
        QTest::addColumn<bool>("lottie");
        // Upper case on purpose: the ending is compared without regard to case.
        QTest::newRow("gif") << QStringLiteral("a/b.GIF") << true << false << false;
        // Query and fragment are cut off before the ending is read, so "x.gif?size=2#top" is
        // judged as "x.gif".
        QTest::newRow("gif address with query")
            << QStringLiteral("https://h/x.gif?size=2#top") << true << false << false;
        // A packed animation answers yes to two questions, since it is a Lottie animation inside
        // gzip.
        QTest::newRow("tgs") << QStringLiteral("uploads/s.tgs") << false << true << true;
        QTest::newRow("json") << QStringLiteral("assets/stickers/duck/duck_01.json") << false << false
                              << true;
        // The opposite case: "a.gif" stands in the query while the path ends in ".png", so none of
        // the three tests may say yes.
        QTest::newRow("query looks like gif")
            << QStringLiteral("https://h/x.png?name=a.gif") << false << false << false;
        QTest::newRow("empty") << QString() << false << false << false;
    }
    void sourceTests() {
        QFETCH(QString, source);
        QFETCH(bool, gif);
        QFETCH(bool, tgs);
        QFETCH(bool, lottie);
        QCOMPARE(AnimatedGifImage::isGifSource(source), gif);
        QCOMPARE(AnimatedStickerImage::isTgsSource(source), tgs);
        QCOMPARE(AnimatedStickerImage::isLottieSource(source), lottie);
    }

    // Every packaged animation is allowed, decodes and draws something.
    void everyPackagedAnimationPlays() {
        // Paths come from the emoji table and from the built-in packs, and both lists may name the
        // same file.
        QStringList keys;
        for (const AnimatedEmoji& emoji : EmojiAnimations::emojis())
            keys.append(emoji.path());
        for (const StickerPack& pack : BuiltInStickerPacks::all()) {
            for (const QString& file : pack.stickerFiles)
                keys.append(EmojiAnimations::getPath(file));
        }
        keys.removeDuplicates();
        // 206 distinct paths after duplicates are dropped. Adding or removing a packaged animation
        // means changing this sum.
        QCOMPARE(keys.size(), 117 + 89);
        for (const QString& key : std::as_const(keys)) {
            // Goes through the policy as a view would, so the location opened below is the
            // resolved one.
            const MediaSourceDecision decision = MediaSourcePolicy::decide(key);
            QVERIFY2(decision.isAllowed(), qPrintable(key));
            QFile file(decision.source->location);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString error;
            const auto composition = LottieComposition::fromJson(file.readAll(), &error);
            QVERIFY2(composition, qPrintable(key + u' ' + error));
            QCOMPARE(composition->size(), QSize(512, 512));
            QVERIFY(composition->totalFrames() > 1);
            // The middle frame is taken because an animation may begin or end with nothing drawn.
            // With 30 frames that is frame 15.
            const QImage frame = composition->render(composition->totalFrames() / 2, QSize(64, 64));
            int painted = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    painted += qAlpha(frame.pixel(x, y)) > 0 ? 1 : 0;
            // More than 200 of the 64 x 64 = 4096 pixels, about a twentieth, must have some
            // opacity; a stray dot is not enough.
            QVERIFY2(painted > 200, qPrintable(key));
        }
    }

    // A ".tgs" file is gunzipped and rendered by the vector renderer.
    void gzipAnimationRendersAFrame() {
        const QString path = m_stickers + QStringLiteral("/square.tgs");
        writeFile(path, views_test::gzip(views_test::lottieJson(30, 30, 100)));
        QStringList errors;
        AnimatedStickerImage image(options(path, recordingErrors(&errors)));
        image.resize(100, 100);
        image.show();
        // A sticker view is a shell; the widget that plays the animation is its player, and for
        // ".tgs" that is a LottieImage set to unpack gzip.
        auto* player = qobject_cast<LottieImage*>(image.player());
        QVERIFY(player);
        QCOMPARE(player->packing(), LottieImage::Packing::gzip);
        // Nothing yet while the file is read and unpacked off the UI thread; on a quiet machine
        // the view can have come already.
        if (!player->view())
            QCOMPARE(player->sizeHint(), QSize(0, 0));
        // Polling runs the event loop, which lets the result of the background work reach the
        // view.
        QTRY_VERIFY(player->view() != nullptr);
        QVERIFY(errors.isEmpty());
        QCOMPARE(player->view()->composition()->totalFrames(), 30);
        const QImage frame = player->view()->renderedFrame();
        // Frames are rendered in device pixels: at a ratio of 2 the 100 x 100 view needs a frame
        // of 200 x 200.
        QCOMPARE(frame.size(), QSize(100, 100) * image.devicePixelRatioF());
        // At a ratio of 1 the square covers 2500 pixels, so 1000 leaves ample room for soft edges
        // and still rules out an empty frame.
        QVERIFY(redPixels(frame) > 1000);  // the 50 x 50 square
        QVERIFY(player->view()->isPlaying());
    }

    void damagedGzipShowsTheErrorView_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The content is a good animation, but the ".tgs" name calls for gzip and there is no
        // falling back to plain JSON.
        QTest::newRow("plain json named tgs") << views_test::lottieJson();
        // Forty bytes keep the gzip header and lose the end of the stream.
        QTest::newRow("cut short") << views_test::gzip(views_test::lottieJson()).left(40);
        // Unpacking succeeds here, so the failure has to come from reading the animation.
        QTest::newRow("gzip of something else") << views_test::gzip(QByteArrayLiteral("not an animation"));
        // 30 frames at 1e-30 per second: no millisecond duration or frame interval holds that.
        QTest::newRow("frame rate too low to time")
            << views_test::gzip(views_test::lottieJson().replace("\"fr\":30,", "\"fr\":1e-30,"));
    }
    void damagedGzipShowsTheErrorView() {
        QFETCH(QByteArray, bytes);
        const QString path = m_stickers + QStringLiteral("/bad.tgs");
        writeFile(path, bytes);
        QStringList errors;
        AnimatedStickerImage image(options(path, recordingErrors(&errors)));
        image.show();
        // Exactly one error per failed load; the builder must not be called again for the same
        // failure.
        QTRY_COMPARE(errors.size(), 1);
        auto* player = qobject_cast<LottieImage*>(image.player());
        QVERIFY(player->view() == nullptr);
        // The error view is a child of the player and takes the place of the animation, which was
        // never made.
        QVERIFY(player->findChild<QLabel*>(QStringLiteral("errorView")));
    }

    // An upload path ending in ".tgs" is fetched from the media host, inflated and played.
    void uploadedTgsIsDownloaded() {
        ApiEnvironment env;
        QVERIFY(env.start());
        const QByteArray tgs = views_test::gzip(views_test::lottieJson());
        // The media address may or may not carry a /media prefix, so both routes are served and
        // the test does not depend on that setting.
        for (const QString& pattern :
             {QStringLiteral("/uploads/stickers/{name}"), QStringLiteral("/media/uploads/stickers/{name}")}) {
            env.service.registerRoute("GET", pattern, [tgs](const auto&) {
                // The content type says nothing about an animation, so the view has to go by the
                // name in the address.
                return rawBytes(tgs, QByteArrayLiteral("application/octet-stream"));
            });
        }
        QStringList errors;
        AnimatedStickerImage image(
            options(QStringLiteral("uploads/stickers/hello.tgs"), recordingErrors(&errors)));
        image.resize(100, 100);
        image.show();
        auto* player = qobject_cast<LottieImage*>(image.player());
        QVERIFY(player);
        // The relative upload path has already become a full address on the local service, before
        // any bytes arrive.
        QVERIFY(player->source().startsWith(u"http://127.0.0.1:"));
        QTRY_VERIFY(player->view() != nullptr);
        QVERIFY(errors.isEmpty());
        QVERIFY(redPixels(player->view()->renderedFrame()) > 1000);
    }

    void missingDownloadGoesToErrorBuilder() {
        ApiEnvironment env;
        QVERIFY(env.start());
        QStringList errors;
        // No route answers this path, so the service replies 404. The view is never shown, and the
        // load still runs: it does not wait for show().
        AnimatedStickerImage image(
            options(QStringLiteral("/uploads/stickers/none.tgs"), recordingErrors(&errors)));
        QTRY_COMPARE(errors.size(), 1);
        // The HTTP status has to survive into the text handed to the builder.
        QVERIFY(errors.first().contains(u"404"));
    }

    // Frames last as long as the file says; zero gives 100 ms.
    void gifFrameTiming_data() {
        QTest::addColumn<int>("delayCs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("zero delay falls back to 100 ms") << 0 << 100;
        // GIF delays count in hundredths of a second, so 3 means 30 ms.
        QTest::newRow("30 ms frames") << 3 << 30;
    }
    void gifFrameTiming() {
        QFETCH(int, delayCs);
        QFETCH(int, expectedMs);
        // The clock is replaced before the view exists so that its frame timer runs on virtual
        // time, and both are declared first so that they outlive the view.
        VirtualClock clock;
        ScopedClock scoped(clock);
        AnimatedGifImage image(
            options(views_test::dataUrl(gif({delayCs, delayCs, delayCs}), QStringLiteral("image/gif"))));
        // Decoding takes real time and is polled for, while virtual time stands still, so the
        // first frame cannot run out during the wait.
        QTRY_COMPARE(image.framesShown(), 1);
        QCOMPARE(image.frameCount(), 3);
        QCOMPARE(image.currentFrame().pixelColor(0, 0), views_test::frameColor(0));
        // One millisecond short of the delay nothing may change; the next millisecond must bring
        // the second frame. Together the two steps fix the delay exactly.
        clock.advance(std::chrono::milliseconds(expectedMs - 1));
        QCOMPARE(image.framesShown(), 1);
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(image.framesShown(), 2);
        QCOMPARE(image.currentFrame().pixelColor(0, 0), views_test::frameColor(1));
        // framesShown counts every frame put up, repeats included: 2 so far plus 2 more gives 4,
        // and the fourth of three frames is the first again.
        clock.advance(std::chrono::milliseconds(2 * expectedMs));
        // Round again to the first frame.
        QCOMPARE(image.framesShown(), 4);
        QCOMPARE(image.currentFrame().pixelColor(0, 0), views_test::frameColor(0));
    }

    void gifWithoutRepeatKeepsItsLastFrame() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        AnimatedGifImage image(
            options(views_test::dataUrl(gif({2, 2, 2}), QStringLiteral("image/gif")), {}, /*repeat=*/false));
        QTRY_COMPARE(image.framesShown(), 1);
        // Three frames of 20 ms are over after 60 ms; the rest of the second shows that no further
        // round begins.
        clock.advance(std::chrono::milliseconds(1000));
        QCOMPARE(image.framesShown(), 3);
        QCOMPARE(image.currentFrame().pixelColor(0, 0), views_test::frameColor(2));
        // A finished animation must leave no timer behind to wake the program.
        QVERIFY(!image.isFrameTimerActive());
    }

    void unreadableGifShowsTheError_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The signature alone, with no screen size and no frame after it.
        QTest::newRow("header only") << QByteArrayLiteral("GIF89a");
        // Frames of 4 x 4 on a logical screen of 4096 x 4096.
        QByteArray wide = gif({2, 2}, 4);
        // Bytes 6 to 9 hold the width and height of the logical screen, low byte first, so 0x10 in
        // a high byte is worth 16 x 256 = 4096 pixels. The frames stay tiny; the canvas alone has
        // to cause the refusal.
        wide[7] = 0x10;
        wide[9] = 0x10;
        QTest::newRow("canvas beyond the bound") << wide;
        // Found by fuzzing: a canvas of 1273 x 23808 pixels, copied for each of its many frames.
        QTest::newRow("tall canvas of many frames") << QByteArray::fromHex(
            "474946383961f904005d0000002c000000000400040000020d340cc3304c010021f904c330050021f904000ad000002c"
            "00000000040000000400002c000000000400040000020d340cc3304c010021f904c330050021f904000ad000002c0000"
            "00000400040000020d144551144580000000000000000021f90400140000002c0000ff21f90400034000002c00000000"
            "1ce7711c5d020d144551144580711cc7711c020d144551144580000000000000000021f90400140000002c0000ff21f9"
            "050021f904000ad000002c000000000400040000020d144551144580000000000000000021f90400140000002c0000ff"
            "21f90400034000002c000000001ce7711c5d020d144551144580711cc7711c020d144551144580000000000000000021"
            "f90400140000002c0000ff21f90400034000002c0400034000002c000000000300030000007114c7711cc77105fe3b");
    }
    void unreadableGifShowsTheError() {
        QFETCH(QByteArray, bytes);
        VirtualClock clock;
        ScopedClock scoped(clock);
        AnimatedGifImage image(options(views_test::dataUrl(bytes, QStringLiteral("image/gif"))));
        // The error is the only outcome: no frame has been shown before it and no timer has been
        // started.
        QTRY_VERIFY(!image.error().isEmpty());
        QCOMPARE(image.framesShown(), 0);
        QVERIFY(!image.isFrameTimerActive());
    }

    void singleFrameImageRunsNoTimer() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        AnimatedGifImage image(options(views_test::dataUrl(gif({5}), QStringLiteral("image/gif"))));
        QTRY_COMPARE(image.framesShown(), 1);
        QVERIFY(!image.isFrameTimerActive());
        // Goes further than the view's own answer and asks the clock, where a forgotten timer of
        // any kind would show up.
        QCOMPARE(clock.pendingTimerCount(), 0);
    }

    void changingRepeatRestartsFromTheFirstFrame() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        AnimatedGifImage image(options(views_test::dataUrl(gif({2, 2, 2}), QStringLiteral("image/gif"))));
        QTRY_COMPARE(image.framesShown(), 1);
        // A delay of 2 is 20 ms, just enough for the second frame, so a restart can be told from
        // doing nothing.
        clock.advance(std::chrono::milliseconds(20));
        QCOMPARE(image.framesShown(), 2);
        image.setRepeat(false);
        // The count starts anew with the restart, which is why it falls from 2 to 1.
        QTRY_COMPARE(image.framesShown(), 1);
        QCOMPARE(image.currentFrame().pixelColor(0, 0), views_test::frameColor(0));
    }

    // A slow download of the old source never replaces the new source's frames.
    void newSourceWinsOverASlowOldDownload() {
        ApiEnvironment env;
        QVERIFY(env.start());
        // The two files differ in size, 16 against 8 pixels a side, so the size of the current
        // frame tells which source it came from.
        const QByteArray slow = gif({2, 2}, 16);
        const QByteArray fast = gif({2, 2}, 8);
        for (const QString& prefix : {QString(), QStringLiteral("/media")}) {
            env.service.registerRoute("GET", prefix + QStringLiteral("/uploads/slow.gif"),
                                      [slow](const auto&) { return rawBytes(slow, "image/gif"); });
            env.service.registerRoute("GET", prefix + QStringLiteral("/uploads/fast.gif"),
                                      [fast](const auto&) { return rawBytes(fast, "image/gif"); });
            env.service.scriptDelay(prefix + QStringLiteral("/uploads/slow.gif"), 300, 2);
        }
        const QString slowUrl = api::ApiConfig::getMediaUrl(QStringLiteral("/uploads/slow.gif"));
        const QString fastUrl = api::ApiConfig::getMediaUrl(QStringLiteral("/uploads/fast.gif"));
        AnimatedGifImage image(options(slowUrl));
        // The old request must have reached the service before the source changes; otherwise there
        // might be no late answer to drop.
        QTRY_COMPARE(env.service.requests().size(), 1);
        image.setSource(fastUrl);
        QTRY_COMPARE(image.framesShown(), 1);
        QCOMPARE(image.currentFrame().size(), QSize(8, 8));
        // A second view asks for the slow source after the first did; once it has its frames,
        // the first view's old answer has arrived too, and was dropped.
        AnimatedGifImage probe(options(slowUrl));
        QTRY_COMPARE(probe.framesShown(), 1);
        QCOMPARE(probe.currentFrame().size(), QSize(16, 16));
        // Still 8 x 8 after the old answer came in: a late result is matched against the present
        // source and not simply shown.
        QCOMPARE(image.currentFrame().size(), QSize(8, 8));
        QCOMPARE(image.framesShown(), 1);
    }

    void undecodableGifGoesToErrorBuilder() {
        QStringList errors;
        AnimatedGifImage image(options(views_test::dataUrl("GIF89a-broken", QStringLiteral("image/gif")),
                                       recordingErrors(&errors)));
        QTRY_COMPARE(errors.size(), 1);
        // No part of a broken picture may be left as the current frame.
        QVERIFY(image.currentFrame().isNull());
        // Without an error builder nothing shows.
        AnimatedGifImage silent(options(views_test::dataUrl("GIF89a-broken", QStringLiteral("image/gif"))));
        QTRY_VERIFY(!silent.error().isEmpty());
        // An empty size hint means that the failed view takes no room in a layout.
        QCOMPARE(silent.sizeHint(), QSize(0, 0));
    }

    // The general entry picks the view for each kind of reference.
    void stickerImageChoosesTheView_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("displayPath");
        QTest::addColumn<QString>("view");
        // An upload path that names a built-in sticker is turned into the packaged asset, so no
        // download is needed.
        QTest::newRow("built-in numbered sticker") << QStringLiteral("/uploads/stickers/duck/duck_01.json")
                                                   << QStringLiteral("assets/stickers/duck/duck_01.json")
                                                   << QStringLiteral("zuvaro::app::LottieImage");
        // The policy refuses a bare name, as a row above shows, so StickerImage has to complete it
        // to an asset path before it asks.
        QTest::newRow("bare emoji file")
            << QStringLiteral("joy.json") << QStringLiteral("assets/emoji/lottie/joy.json")
            << QStringLiteral("zuvaro::app::LottieImage");
        QTest::newRow("gif address") << QStringLiteral("https://cdn.example.com/x.gif")
                                     << QStringLiteral("https://cdn.example.com/x.gif")
                                     << QStringLiteral("zuvaro::app::AnimatedGifImage");
        QTest::newRow("png address") << QStringLiteral("https://cdn.example.com/x.png")
                                     << QStringLiteral("https://cdn.example.com/x.png")
                                     << QStringLiteral("zuvaro::app::StillImage");
    }
    void stickerImageChoosesTheView() {
        QFETCH(QString, source);
        QFETCH(QString, displayPath);
        QFETCH(QString, view);
        // What the load brings does not matter here; the view is chosen in the constructor and can
        // be checked at once.
        StickerImage image(options(source, [](QWidget* p, const QString&) { return new QLabel(p); }));
        QCOMPARE(image.displayPath(), displayPath);
        QWidget* chosen = image.content();
        // Animated stickers sit inside a shell, so the table names the player within it.
        if (auto* animated = qobject_cast<AnimatedStickerImage*>(chosen))
            chosen = animated->player();
        QCOMPARE(QString::fromLatin1(chosen->metaObject()->className()), view);
    }

    void builtInStickerPlaysFromTheAssets() {
        // No service is started, so this plays only if the upload path is answered from the
        // packaged assets.
        StickerImage image(options(QStringLiteral("uploads/stickers/duck/duck_01.json")));
        image.resize(100, 100);
        image.show();
        auto* animated = qobject_cast<AnimatedStickerImage*>(image.content());
        QVERIFY(animated);
        auto* player = qobject_cast<LottieImage*>(animated->player());
        QTRY_VERIFY(player->view() != nullptr);
        QCOMPARE(player->view()->composition()->size(), QSize(512, 512));
    }

    void stillImageFromTheCustomEmojiFolder() {
        QImage picture(20, 10, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        const QString path = m_customEmoji + QStringLiteral("/red.png");
        QVERIFY(picture.save(path));
        StickerViewOptions o = options(path);
        // With the width left open it follows from the picture: 20 x 10 drawn 30 high becomes 60
        // wide.
        o.width.reset();
        o.height = 30;
        StillImage image(o);
        QTRY_VERIFY(!image.image().isNull());
        QCOMPARE(image.sizeHint(), QSize(60, 30));
        QStringList errors;
        // A refused reference ends at the same builder as a failed load.
        StillImage outside(options(m_outside, recordingErrors(&errors)));
        QTRY_COMPARE(errors.size(), 1);
    }

    // A vector animation in a message list plays only while a tenth of it shows.
    void visibleLottieStopsOutOfView() {
        VirtualClock clock;
        ScopedClock scoped(clock);
        QScrollArea area;
        area.setFixedSize(220, 200);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hidden scroll bars keep the viewport's height fixed, and the sums below depend on it.
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the content in setWidget, and the content owns the
        // animation, so neither is deleted by hand.
        auto* content = new QWidget;
        content->setFixedSize(200, 1000);
        auto* lottie = new VisibleLottie(QStringLiteral("assets/emoji/lottie/joy.json"), 100, 100, content);
        lottie->setGeometry(0, 300, 100, 100);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Loading does not wait for visibility; only playing does.
        QTRY_VERIFY(lottie->isLoaded());
        QVERIFY(!lottie->isPlaying());  // below the viewport

        const int viewport = area.viewport()->height();
        // Puts the lower edge of the viewport `rows` below the animation's top at 300. With a
        // viewport 198 high, 10 rows means scrolling to 112, which shows content rows 112 to 310.
        const auto showRows = [&](int rows) { area.verticalScrollBar()->setValue(300 + rows - viewport); };
        // Exactly a tenth is enough, so the limit itself counts as visible.
        showRows(10);  // 10 % shows
        QTRY_VERIFY(lottie->isPlaying());
        showRows(5);  // 5 %
        QTRY_VERIFY(!lottie->isPlaying());
        // Time goes on while the animation stands still; one that took its frame from the time
        // elapsed would jump on resuming.
        clock.advance(std::chrono::milliseconds(500));
        const int stoppedAt = lottie->view()->currentFrame();
        showRows(50);
        QTRY_VERIFY(lottie->isPlaying());
        // Safe to compare exactly, because the virtual clock does not move while the line above
        // polls.
        QCOMPARE(lottie->view()->currentFrame(), stoppedAt);  // goes on from where it stood
        clock.advance(std::chrono::milliseconds(200));
        QVERIFY(lottie->view()->currentFrame() != stoppedAt);
        area.verticalScrollBar()->setValue(0);
        QTRY_VERIFY(!lottie->isPlaying());
        QVERIFY(lottie->visibilityKey().startsWith(u"visible_lottie_"));
        // Same asset, second widget: the key belongs to the widget and not to its source, so two
        // copies in one list are tracked apart.
        VisibleLottie other(QStringLiteral("assets/emoji/lottie/joy.json"), 10, 10);
        QVERIFY(other.visibilityKey() != lottie->visibilityKey());
    }

    void hiddenWindowStopsTheAnimation() {
        QWidget window;
        window.resize(200, 200);
        // Fully inside its window, so only hiding the window can stop it.
        auto* lottie = new VisibleLottie(QStringLiteral("assets/emoji/lottie/joy.json"), 100, 100, &window);
        lottie->setGeometry(0, 0, 100, 100);
        window.show();
        QTRY_VERIFY(lottie->isPlaying());
        window.hide();
        QTRY_VERIFY(!lottie->isPlaying());
    }
};

// The include after the macro brings in the meta-object code, which a Q_OBJECT class defined in a
// .cpp file needs.
ZUVARO_TEST_MAIN(StickerViewsTest)
#include "tst_stickers.moc"
