// The photo and video viewers of the profiles' media list: the drag-to-close table, the taps,
// the zoom range, pictures that load and those that may not; the video page over a scripted
// player (start, labels and slider, controls, failure, release) and once over the real player
// with a clip the double serves.
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_media_viewers.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/viewer_image.h"
#include "app/shared/views/zoomable_gallery.h"
#include "framework/diagnostics.h"
#include "tests/profile_media/profile_media_world.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/png_bytes.h"
#include "tests/support/scripted_video_playback.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace profile_media_test;
using testing::ScriptedVideoPlayback;

namespace {

// Paints a plain picture of a known size and returns it as a data: address, so that a page can
// load it with no server and the zoom and decode tests can work out exact figures from its sides.
QString pngDataAddress(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0x40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Most tests open a page in a window made anew for each row and drive it directly; the video page
// gets a scripted player through a factory. Tests that need a server open their page in the window
// of a MediaWorld instead.
class ProfileMediaViewersTest : public QObject {
    Q_OBJECT

private:
    // Parent of the pages that preview() and video() create, so resetting it deletes whichever of
    // them a test has left open.
    std::unique_ptr<QWidget> m_window;
    // Players in the order the pages asked for them. The pointers do not own anything: a player
    // belongs to its page and is gone with it, so an entry must not be used after the page is
    // deleted.
    QList<ScriptedVideoPlayback*> m_players;

    // No layout manages the page, so it is given the window's size by hand. The picture is decoded
    // on a worker thread, and a caller that needs it has to wait for isLoaded().
    profiles::ImagePreviewPage* preview(const QString& address) {
        auto* page = new profiles::ImagePreviewPage(address, m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }
    // The factory runs only when the page asks for a player. An address the page refuses therefore
    // leaves m_players empty, which aForeignAddressReachesNoPlayer relies on.
    profiles::VideoPlayerPage* video(bool ink = false,
                                     const QString& address = u"https://cdn.example/v.mp4"_s) {
        auto* page = new profiles::VideoPlayerPage(
            address, ink,
            [this](const QUrl& source) {
                auto player = std::make_unique<ScriptedVideoPlayback>(source);
                // Recorded before the move below hands the player over; afterwards the local
                // pointer would be null.
                m_players.append(player.get());
                return std::unique_ptr<VideoPlayback>(std::move(player));
            },
            m_window.get());
        page->resize(m_window->size());
        page->show();
        return page;
    }
    // Each move is a step added to the offset so far, not a position: 60 and then 40 make 100.
    // Whether the page closes is decided at the end of the drag.
    static void drag(profiles::ImagePreviewPage* page, const QList<qreal>& moves) {
        for (qreal move : moves)
            page->verticalDragUpdate(move);
        page->verticalDragEnd();
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the asset root is in place before any page is
    // opened.
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    // The window has to be shown, as isVisible() is false for the children of a hidden one. The
    // tap positions and the zoom limit in the tests count on 400 x 700. Clearing the list drops
    // pointers to players of the test before.
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 700);
        m_window->show();
        m_players.clear();
    }
    // Called after each row, also after a failed one, so that pages and their players do not reach
    // into the next test.
    void cleanup() { m_window.reset(); }

    // ---- the image preview ----

    void dragToClose_data() {
        // The page closes when the offset at release is more than 100 in either direction. The sum
        // counts and not the furthest point: 120 and then -80 leave 40, which springs back.
        // Exactly 100 is not enough.
        QTest::addColumn<QList<qreal>>("moves");
        QTest::addColumn<bool>("closes");
        QTest::newRow("exactly 100 springs back") << QList<qreal>{60, 40} << false;
        QTest::newRow("100.5 closes") << QList<qreal>{100.5} << true;
        QTest::newRow("150 upwards closes") << QList<qreal>{-90, -60} << true;
        QTest::newRow("120 and back to 40 springs back") << QList<qreal>{120, -80} << false;
        QTest::newRow("a short flick springs back") << QList<qreal>{30} << false;
    }
    void dragToClose() {
        QFETCH(QList<qreal>, moves);
        QFETCH(bool, closes);
        auto* page = preview(pngDataAddress(40, 30));
        QSignalSpy closed(page, &profiles::ImagePreviewPage::closeRequested);
        drag(page, moves);
        QCOMPARE(closed.size(), closes ? 1 : 0);
        // Springing back is checked without running the event loop, so the values must be reset as
        // soon as the drag ends.
        if (!closes) {
            QCOMPARE(page->dragOffset(), 0.0);
            QCOMPARE(page->dragScale(), 1.0);
            QCOMPARE(page->backgroundOpacity(), 1.0);
        }
    }

    // The rows follow two straight lines over the distance, whatever its sign. The scale is 1 - d
    // / 500 and stops at 0.5: 150 gives 0.7, and 280 would give 0.44 but stays at 0.5. The opacity
    // is 1 - d / 300 and stops at 0, so it keeps falling after the scale has stopped.
    void dragShrinksAndFades_data() {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("150") << qreal(150) << qreal(0.7) << qreal(0.5);
        QTest::newRow("250: half size") << qreal(250) << qreal(0.5) << qreal(1 - 250.0 / 300);
        QTest::newRow("280 stays at half size") << qreal(280) << qreal(0.5) << qreal(1 - 280.0 / 300);
        QTest::newRow("300: transparent") << qreal(300) << qreal(0.5) << qreal(0);
        QTest::newRow("-400") << qreal(-400) << qreal(0.5) << qreal(0);
    }
    void dragShrinksAndFades() {
        QFETCH(qreal, offset);
        QFETCH(qreal, scale);
        QFETCH(qreal, opacity);
        auto* page = preview(pngDataAddress(40, 30));
        // The drag is not ended, since its end would close the page or reset the values read
        // below.
        page->verticalDragUpdate(offset);
        // qFuzzyCompare compares relative to the size of its arguments and is of no use next to
        // zero, which the opacity reaches in the last rows; adding 1 to both sides avoids that.
        QVERIFY(qFuzzyCompare(1 + page->dragScale(), 1 + scale));
        QVERIFY(qFuzzyCompare(1 + page->backgroundOpacity(), 1 + opacity));
        QCOMPARE(page->dragOffset(), offset);
    }

    void aMouseDragOfThePictureCloses() {
        auto* page = preview(pngDataAddress(40, 30));
        QTRY_VERIFY(page->isLoaded());
        QSignalSpy closed(page, &profiles::ImagePreviewPage::closeRequested);
        ZoomableGallery* zoom = page->zoomView();
        const QPoint start(200, 300);
        QTest::mousePress(zoom, Qt::LeftButton, {}, start);
        for (int y = 20; y <= 160; y += 20) {
            // A move during a drag has no button of its own but reports the left one as held, so
            // the event is built with both. sendEvent() delivers it at once, and the offset can be
            // read right after the loop.
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, y)),
                             zoom->mapToGlobal(QPointF(start + QPoint(0, y))), Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(zoom, &move);
        }
        // The pointer travels 160 pixels. Only the closing distance is asked for, so the test does
        // not fix how much of the way the view passes on to the page.
        QVERIFY(page->dragOffset() > 100);
        QTest::mouseRelease(zoom, Qt::LeftButton, {}, start + QPoint(0, 160));
        QCOMPARE(closed.size(), 1);
    }

    // A tap can close the page only once the double-click interval has passed without a second
    // one. The virtual clock lets the test stand just before and just after that moment without
    // waiting.
    void aSingleTapClosesADoubleTapZooms() {
        ApiEnvironment env;  // the virtual clock
        auto* page = preview(pngDataAddress(80, 40));
        QTRY_VERIFY(page->isLoaded());
        QSignalSpy closed(page, &profiles::ImagePreviewPage::closeRequested);
        // The limit checked next comes to 10.5: fitting 80 x 40 into 400 x 700 enlarges it 5
        // times, filling the area takes 17.5 times, and 3 * 17.5 / 5 is 10.5 as a multiple of the
        // fitted size.
        ZoomableGallery* zoom = page->zoomView();
        // Twice the fitted size ... three times the size that fills 400 x 700 from 80 x 40.
        QVERIFY(qFuzzyCompare(zoom->maximumZoom(), 3.0 * (700.0 / 40) / (400.0 / 80)));
        QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(200, 350));
        QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(200, 350));
        // Goes past the interval to show that the second tap has cancelled the close the first one
        // had pending, and not merely come before it.
        env.clock.advance(std::chrono::milliseconds(QApplication::doubleClickInterval() + 1));
        QCOMPARE(closed.size(), 0);
        QVERIFY(zoom->zoom() > 1);
        QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(200, 350));
        // One millisecond short of the interval nothing may happen yet; the 2 ms added below end
        // one millisecond past it.
        env.clock.advance(std::chrono::milliseconds(QApplication::doubleClickInterval() - 1));
        QCOMPARE(closed.size(), 0);
        env.clock.advance(2ms);
        QCOMPARE(closed.size(), 1);
        // The close button closes too (once is enough).
        page->closeButton()->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(page->closeButton()->size(), QSize(36, 36));
        QCOMPARE(page->closeButton()->pos(), QPoint(16, 16));
    }

    void theDecodeSizeFollowsTheScreen_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("decoded");
        // To cover 1920 x 1080 the picture is scaled by the larger of 1920 / 6000 and 1080 / 4000,
        // which is 0.32 and gives 1920 x 1280. Twice that is the expected 3840 x 2560.
        QTest::newRow("a camera's picture: twice the covering size")
            << QSize(6000, 4000) << QSize(1920, 1080) << QSize(3840, 2560);
        // Covering the width alone takes 800 x 6400, and twice that is more than the source has.
        // So the source size is the bound, and the limit of 4096 on the longer side then leaves
        // 512 x 4096.
        QTest::newRow("a tall picture covers the width")
            << QSize(1000, 8000) << QSize(800, 600)
            << QSize(1000, 8000).scaled(4096, 4096, Qt::KeepAspectRatio);
        // Covering this screen would enlarge the picture 27 times; the decoded size never goes
        // above the source.
        QTest::newRow("a small picture stays whole") << QSize(80, 40) << QSize(1920, 1080) << QSize(80, 40);
        // Twice the covering size would be 17280 x 8640, so the limit on the longer side decides
        // and the shorter side follows in proportion.
        QTest::newRow("never past the largest side")
            << QSize(20000, 10000) << QSize(7680, 4320) << QSize(4096, 2048);
        QTest::newRow("no screen: the largest side") << QSize(8000, 6000) << QSize() << QSize(4096, 3072);
    }
    void theDecodeSizeFollowsTheScreen() {
        QFETCH(QSize, source);
        QFETCH(QSize, screen);
        QFETCH(QSize, decoded);
        QCOMPARE(viewerDecodeSize(source, screen, profiles::ImagePreviewPage::kDecodeZoom), decoded);
    }

    // A large picture reaches the page at the size its screen needs, never whole.
    void aLargePictureIsDecodedForTheScreen() {
        auto* page = preview(pngDataAddress(3000, 2000));
        QTRY_VERIFY(page->isLoaded());
        const QScreen* screen = page->screen();
        // The screen's size is in logical pixels and is multiplied by the pixel ratio, because the
        // decoded picture is measured in device pixels.
        const QSize expected =
            viewerDecodeSize(QSize(3000, 2000), screen->size() * screen->devicePixelRatio(),
                             profiles::ImagePreviewPage::kDecodeZoom);
        // On a large screen the picture would rightly be kept whole and the comparison below would
        // prove nothing. At 1920 x 1080 the wanted width is already 3840; at 800 x 600 it is 1800,
        // which suits the test.
        QVERIFY2(expected.width() < 3000, "the test screen is too large for this case");
        QCOMPARE(page->pictureSize(), expected);
        QVERIFY(!page->zoomView()->pictureRect().isEmpty());
    }

    // While the worker decodes, the page runs: its spinner turns, its close button answers, and
    // it can go; the decode that ends after it touches nothing of it.
    void aSlowDecodeLeavesThePageRunningAndMayOutliveIt() {
        ApiEnvironment env;  // the virtual clock
        // The worker releases "entered" when it reaches the gate and then blocks on "held" until
        // the test lets it go. Both are declared before the scope guard, so they still exist when
        // the guard runs.
        QSemaphore entered;
        QSemaphore held;
        profiles::ImagePreviewPage::setDecodeGateForTesting([&entered, &held] {
            entered.release();
            held.acquire();
        });
        // Also covers a check that fails and returns early. The order matters: blocked workers are
        // let go first, then waited for, as the gate refers to the semaphores of this function,
        // and only then is the gate taken away.
        const auto ungate = qScopeGuard([&held] {
            held.release(8);
            QThreadPool::globalInstance()->waitForDone();
            profiles::ImagePreviewPage::setDecodeGateForTesting({});
        });
        auto* page = preview(pngDataAddress(80, 40));
        // From here the worker stands at the gate, so the loading state cannot change under the
        // checks that follow.
        QTRY_COMPARE(entered.available(), 1);
        ZoomableGallery* zoom = page->zoomView();
        QCOMPARE(zoom->pageState(0), ZoomableGallery::PageState::loading);
        QVERIFY(zoom->isSpinning());
        const qreal turn = zoom->spinnerTurn();
        env.clock.advance(250ms);
        QVERIFY(zoom->spinnerTurn() != turn);
        QSignalSpy closed(page, &profiles::ImagePreviewPage::closeRequested);
        page->closeButton()->click();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!page->isLoaded() && !page->isFailed());
        // The page goes while the worker is still held, which makes certain that the decode ends
        // after it.
        delete page;
        held.release();
        QThreadPool::globalInstance()->waitForDone();
        // Delivers whatever the finished decode has posted. A result still aimed at the deleted
        // page would do its harm here, inside this test, and not in a later one.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The next page opens as usual.
        profiles::ImagePreviewPage::setDecodeGateForTesting({});
        auto* next = preview(pngDataAddress(80, 40));
        QTRY_VERIFY(next->isLoaded());
        QCOMPARE(next->pictureSize(), QSize(80, 40));
    }

    // "served", "missing" and "folded" are placeholders: the test body swaps them for addresses on
    // the fake host, known only once the world has started. The file: address is used as it
    // stands.
    void picturesThatMayNotOrCannotLoad_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loads");
        QTest::newRow("served") << u"served"_s << true;
        QTest::newRow("missing") << u"missing"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("qrc folded into the host") << u"folded"_s << false;
    }
    void picturesThatMayNotOrCannotLoad() {
        QFETCH(QString, address);
        QFETCH(bool, loads);
        MediaWorld world;
        QVERIFY(world.start());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray png = testing::pngBytes(image);
        testing::seedFakeMediaFile(world.service(), u"images"_s, u"big.png"_s, png);
        if (address == u"served")
            address = world.mediaAddress(u"/uploads/images/big.png"_s);
        else if (address == u"missing")
            address = world.mediaAddress(u"/uploads/images/none.png"_s);
        else if (address == u"folded")
            address = world.mediaAddress(u"/qrc:/icons/a.png"_s);
        auto* page = new profiles::ImagePreviewPage(address, world.window());
        page->resize(world.window()->size());
        page->show();
        // Waits for either outcome, so a wrong result fails at the comparison below and not by
        // running out of time.
        QVERIFY(world.settle([&] { return page->isLoaded() || page->isFailed(); }));
        QCOMPARE(page->isLoaded(), loads);
        // The zoom view is visible while a picture loads and after it has loaded; a failure hides
        // it.
        QCOMPARE(page->zoomView()->isVisible(), loads);
        // A foreign address is never fetched, not even from the media host.
        for (const testing::RecordedRequest& request : world.service().requests())
            QVERIFY2(!request.path.contains(u"qrc:"_s) && !request.path.contains(u"passwd"_s),
                     qPrintable(request.path));
    }

    // A picture the chat media cache holds is read from its file, with no request; one whose
    // file has gone from under the cache is fetched.
    void aCachedPictureIsReadFromItsFile_data() {
        QTest::addColumn<bool>("fileGone");
        QTest::newRow("cached") << false;
        QTest::newRow("the cached file gone") << true;
    }
    void aCachedPictureIsReadFromItsFile() {
        QFETCH(bool, fileGone);
        MediaWorld world;
        QVERIFY(world.start());
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = testing::pngBytes(image);
        testing::seedFakeMediaFile(world.service(), u"images"_s, u"kept.png"_s, png);
        const QString address = world.mediaAddress(u"/uploads/images/kept.png"_s);
        QTemporaryDir folder;
        ChatMediaCache cache(folder.filePath(u"media"_s));
        // The installed cache is reached through a process-wide manager that holds a pointer to
        // this local object. The guard below is declared after the cache, so it runs first and
        // takes the pointer away before the cache is destroyed.
        ChatMediaCacheManager::install(&cache);
        const auto uninstall = qScopeGuard([] { ChatMediaCacheManager::install(nullptr); });
        // The download puts the picture into the cache ahead of the page, and costs one request
        // itself.
        auto stored = startTask(cache.downloadFile(address));
        QTRY_VERIFY_WITH_TIMEOUT(stored->done(), 10000);
        QVERIFY(stored->value->has_value());
        // The first star reaches the task's result, the second the optional path inside it, which
        // was checked just above. Only the file is removed; the cache is not told.
        if (fileGone)
            QVERIFY(QFile::remove(**stored->value));
        const auto fetches = [&] {
            qsizetype count = 0;
            for (const testing::RecordedRequest& request : world.service().requests())
                count += request.path.endsWith(u"/kept.png"_s) ? 1 : 0;
            return count;
        };
        // The download that filled the cache is already among the requests, so the test compares
        // the difference: none for a kept file, one for a file that has gone.
        const qsizetype before = fetches();
        auto* page = new profiles::ImagePreviewPage(address, world.window());
        page->resize(world.window()->size());
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded() || page->isFailed(), 10000);
        QVERIFY(page->isLoaded());
        QCOMPARE(page->pictureSize(), QSize(64, 48));
        QCOMPARE(fetches() - before, fileGone ? 1 : 0);
        // The page is deleted while the cache is still installed, ahead of the scope guard.
        delete page;
    }

    // ---- the video page ----

    void initStartsPlaybackAndTheLabelsFollow() {
        auto* page = video();
        QCOMPARE(m_players.size(), 1);
        QCOMPARE(m_players.first()->source(), QUrl(u"https://cdn.example/v.mp4"_s));
        // The centre button and the close button are there from the start, the progress not.
        QVERIFY(page->playButton()->isVisible());
        QVERIFY(page->closeButton()->isVisible());
        QVERIFY(!page->slider()->isVisible());
        ScriptedVideoPlayback* player = m_players.first();
        // Plays the part of a player that finished opening: no error and a length of 65 seconds.
        // The slider counts in milliseconds, hence its maximum of 65000.
        player->settle(std::nullopt, 65s);
        QTRY_VERIFY(page->isInitialized());
        QCOMPARE(player->plays, 1);
        QVERIFY(page->slider()->isVisible());
        QCOMPARE(page->slider()->maximum(), 65000);
        QCOMPARE(page->durationLabel()->text(), u"1:05"_s);
        // A position past the end is held at the slider's maximum, while the label shows it as
        // reported: 80 seconds read "1:20".
        player->report(80s);
        QCOMPARE(page->slider()->value(), 65000);
        QCOMPARE(page->positionLabel()->text(), u"1:20"_s);
        // The slider seeks while dragged.
        page->slider()->setSliderDown(true);
        // QAbstractSlider emits sliderMoved from here only while the slider is held down, so
        // pressing it first is what makes this a drag.
        page->slider()->setSliderPosition(3000);
        page->slider()->setSliderDown(false);
        // The list holds the drag alone, so the slider's own movement after report() above did not
        // send a seek back to the player.
        QCOMPARE(player->seeks, QList<qint64>{3000});
        // The centre button goes straight to the player.
        page->playButton()->click();
        QVERIFY(!player->isPlaying());
        page->playButton()->click();
        QVERIFY(player->isPlaying());
        // The page owns the player: its disposal is read from the process count, as the
        // player is gone with the page.
        const int disposalsBefore = ScriptedVideoPlayback::disposals();
        delete page;
        QCOMPARE(ScriptedVideoPlayback::disposals(), disposalsBefore + 1);
    }

    // A length of zero would give the slider an empty range from 0 to 0; the page uses a maximum
    // of 1 instead and keeps the value at 0.
    void noDurationGivesASliderOfOne() {
        auto* page = video();
        m_players.first()->settle(std::nullopt, 0s);
        QTRY_VERIFY(page->isInitialized());
        QCOMPARE(page->slider()->minimum(), 0);
        QCOMPARE(page->slider()->maximum(), 1);
        QCOMPARE(page->slider()->value(), 0);
        QCOMPARE(page->durationLabel()->text(), u"0:00"_s);
        QCOMPARE(page->positionLabel()->text(), u"0:00"_s);
    }

    void aTapTogglesTheControls() {
        auto* page = video();
        m_players.first()->settle(std::nullopt, 10s);
        QTRY_VERIFY(page->isInitialized());
        // The point lies above the centre button, so the page itself gets the tap. Unlike in the
        // picture preview the effect is checked at once, with no double-click interval to wait
        // for.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 150));
        QVERIFY(!page->controlsShown());
        QVERIFY(!page->closeButton()->isVisible());
        QVERIFY(!page->playButton()->isVisible());
        QVERIFY(!page->slider()->isVisible());
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 150));
        QVERIFY(page->controlsShown());
        QVERIFY(page->closeButton()->isVisible());
        QVERIFY(page->slider()->isVisible());
        // A tap on the centre button does not toggle.
        QTest::mouseClick(page->playButton(), Qt::LeftButton);
        QVERIFY(page->controlsShown());
        QSignalSpy closed(page, &profiles::VideoPlayerPage::closeRequested);
        page->closeButton()->click();
        QCOMPARE(closed.size(), 1);
    }

    void aFailedInitShowsTheErrorAndTheDiagnosticLine() {
        QStringList lines;
        // Set before the page opens, so that a line written at the very start is caught too. The
        // text is copied because a string view does not own its characters.
        setDiagnosticSink([&lines](QStringView line) { lines.append(line.toString()); });
        auto* page = video();
        m_players.first()->settle(u"decoder missing"_s, 0s);
        QTRY_VERIFY(page->hasFailed());
        setDiagnosticSink({});
        QVERIFY(!page->isInitialized());
        QVERIFY(page->errorLabel()->isVisible());
        // The page shows a general text; the player's own message, "decoder missing", appears in
        // the diagnostic line checked below.
        QCOMPARE(page->errorLabel()->text(), u"Playback failed"_s);
        QVERIFY(lines.contains(u"[Video] Init error: decoder missing"_s));
        QSignalSpy closed(page, &profiles::VideoPlayerPage::closeRequested);
        page->closeButton()->click();
        QCOMPARE(closed.size(), 1);
    }

    void aForeignAddressReachesNoPlayer_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << u"file:///tmp/v.mp4"_s;
        QTest::newRow("qrc") << u"qrc:/v.mp4"_s;
        // Starts like an ordinary address of the media host but carries a file: address in its
        // path, so it is refused like the two rows above.
        QTest::newRow("file folded into the media host") << u"http://127.0.0.1:9/media/file:///tmp/v.mp4"_s;
    }
    void aForeignAddressReachesNoPlayer() {
        QFETCH(QString, address);
        auto* page = video(false, address);
        QTRY_VERIFY(page->hasFailed());
        // An empty list shows that the factory was never called: the address was refused before a
        // player was made, not by the player.
        QVERIFY(m_players.isEmpty());
        QVERIFY(page->errorLabel()->isVisible());
    }

    // The expected colours are asked for with the page itself as argument. No player is settled
    // here, so the colour must be known from the moment the page is made.
    void theGroupCopyColoursThePlayedPartInInk() {
        auto* plain = video(false);
        auto* ink = video(true);
        QCOMPARE(plain->playedColor(), AppColors::primaryFor(plain));
        QCOMPARE(ink->playedColor(), groupProfileInkFor(ink));
    }

    void theServedClipPlaysOnTheRealPlayer() {
        QTemporaryDir dir;
        QString error;
        const QString clip = makeTestVideo(dir.path(), &error);
        // Without a clip there is nothing to test, so the case is skipped with the maker's reason
        // rather than failed.
        if (clip.isEmpty())
            QSKIP(qPrintable(error));
        MediaWorld world;
        QVERIFY(world.start());
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        testing::seedFakeMediaFile(world.service(), u"videos"_s, u"clip.webm"_s, file.readAll(),
                                   "video/webm");
        // No factory is passed, so the page makes its own player. The page is declared after the
        // world and is therefore destroyed first, while the server it streams from still exists.
        profiles::VideoPlayerPage page(world.mediaAddress(u"/uploads/videos/clip.webm"_s), false);
        page.resize(400, 700);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.isInitialized() || page.hasFailed(), 30000);
        // Whether the clip can be decoded depends on the machine's media backend, so a failure to
        // open it skips the case. The page's handling of failures is tested above with the
        // scripted player.
        if (page.hasFailed())
            QSKIP("Qt Multimedia cannot play the clip here");
        QVERIFY(page.player());
        // The first frame comes some time after the player is ready, hence a second wait with a
        // limit of its own. The size of the frame shows that the served clip was really decoded.
        QTRY_VERIFY_WITH_TIMEOUT(!page.player()->frame().isNull(), 20000);
        QCOMPARE(page.player()->frame().size(), QSize(640, 360));
    }
};

ZUVARO_TEST_MAIN(ProfileMediaViewersTest)
#include "tst_profile_media_viewers.moc"
