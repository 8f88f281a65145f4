// The moments' media viewers off screen: the picture viewer and preview over data and refused
// addresses (counter, dots, zoom limits, closing, a failing picture among loading ones), and the
// inline video view on a scripted player (its three looks, the controls, the slider, the times)
// and on the real one (an address the double answers with 404, and a local path that never
// reaches it); with screenshots.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/moments/pages/moment_media_viewers.h"
#include "app/features/moments/pages/moment_video_player.h"
#include "app/shared/views/zoomable_picture_page.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/completion.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::app::moments::ImagePreviewPage;

namespace {

// Builds a plain 64 by 48 picture in memory and returns it as a base64 PNG data URL, so that a
// picture can load without a server. The buffer writes into bytes through a pointer, so bytes is
// declared first and outlives it.
QString pictureData(QColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// The order matters to a reader of the screenshots: page 0 is red, page 2 blue, page 4 cyan. Each
// call encodes the pictures anew.
QStringList fivePictures() {
    return {pictureData(Qt::red), pictureData(Qt::green), pictureData(Qt::blue), pictureData(Qt::yellow),
            pictureData(Qt::cyan)};
}

// A player the test drives: initialisation ends when the test says, and every call is noted.
class ScriptedPlayback : public VideoPlayback {
public:
    // The state of one player, kept outside it. The view owns the player and destroys it, so
    // counters such as disposed can only be read afterwards because they live here.
    struct Script {
        // Holds initialize() back until complete() is called. A test may complete it before the
        // view is built, and the player then becomes ready without a further step, or later, to
        // look at the loading state first.
        Completion ready;
        // What initialize() returns: nothing means success, a text means that the player could not
        // start.
        std::optional<QString> failure;
        Duration duration{0};
        Duration position{0};
        bool playing = false;
        // Every position asked for, in order. A seek is only noted here and does not move
        // position.
        QList<Duration> seeks;
        int plays = 0;
        int pauses = 0;
        int disposed = 0;
        // Set by the player's constructor and cleared by Qt when the player is destroyed. Tests
        // reach the live player through it to call report().
        QPointer<ScriptedPlayback> player;
        QImage frame;
    };
    explicit ScriptedPlayback(Script& script) : m_script(&script) { script.player = this; }

    QCoro::Task<std::optional<QString>> initialize() override {
        // The script outlives the player, which its view may destroy while this waits.
        Script* script = m_script;
        Completion::Awaiter done = script->ready.wait();
        co_await done;
        // The failure is read only after the wait, so a test may set it at any time before it
        // completes ready.
        co_return script->failure;
    }
    Duration position() const override { return m_script->position; }
    Duration duration() const override { return m_script->duration; }
    bool isPlaying() const override { return m_script->playing; }
    // The new state is written before the signal goes out, because a listener that asks
    // isPlaying() while handling changed() must get the new answer. pause() keeps the same order.
    void play() override {
        ++m_script->plays;
        m_script->playing = true;
        Q_EMIT changed();
    }
    void pause() override {
        ++m_script->pauses;
        m_script->playing = false;
        Q_EMIT changed();
    }
    void seekTo(Duration position) override { m_script->seeks.append(position); }
    QImage frame() const override { return m_script->frame; }
    void dispose() override { ++m_script->disposed; }
    // Writing to the script's fields sends no signal. After changing position or duration a test
    // calls this so that the view reads them again.
    void report() { Q_EMIT changed(); }

private:
    Script* m_script;
};

// Makes a factory whose players all use the given script, whatever the address. It holds the
// script by reference and made as a bare pointer, so both must outlive the factory and the players
// it makes. If made is given, it counts the calls, which shows whether the view asked for a player
// at all.
VideoPlaybackFactory scripted(ScriptedPlayback::Script& script, int* made = nullptr) {
    return [&script, made](const QUrl&) {
        if (made) {
            ++*made;
        }
        return std::make_unique<ScriptedPlayback>(script);
    };
}

// Runs a fixed number of event rounds without waiting for a condition. It serves checks that
// nothing more happens, where there is no change a QTRY macro could wait for.
void settleViews() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

class TstMomentViewers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and around each of its data
    // rows.
    void init();
    void cleanup();

    void viewerOpensOnTheThirdOfFive();
    void onePictureShowsNoCounterNorDots();
    void pagesTurnAndZoomStaysWithinLimits();
    void aClickOrTheCloseButtonCloses();
    void aFailingPictureAmongLoadingOnes();
    void previewPlacesItsButtonAndPill();
    void openersPushFadingPagesThatClose();

    void videoLooksWithTheScriptedPlayer();
    void videoControls();
    void sliderBeforeAndAfterTheLength();
    void durationTexts_data();
    void durationTexts();
    void aFailedInitialisationShowsTheFailedLook();
    void realPlayerRefusesWhatItCannotPlay();

    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
};

void TstMomentViewers::init() {
    // The tests compare and picture texts of the interface, so the language is fixed before a
    // widget is built.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // A new recorder for each test, so that one test's haptic calls do not show up in the next
    // one's record.
    m_haptics = std::make_unique<testing::HapticsRecorder>();
}

void TstMomentViewers::cleanup() {
    m_haptics.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstMomentViewers::viewerOpensOnTheThirdOfFive() {
    ImageViewerPage viewer(fivePictures(), 2, u"m9"_s, {});
    viewer.resize(400, 700);
    viewer.show();
    // The index counts from 0 and the counter text from 1, so index 2 reads "3 / 5".
    QCOMPARE(viewer.pager()->currentIndex(), 2);
    QCOMPARE(viewer.counterText(), u"3 / 5"_s);
    const QList<QRect> dots = viewer.dotRects();
    QCOMPARE(dots.size(), 5);
    // The dot of the current page is drawn as a bar 20 wide, the other four as dots 8 wide.
    QCOMPARE(dots.at(2).width(), 20);
    for (int i : {0, 1, 3, 4}) {
        QCOMPARE(dots.at(i).width(), 8);
    }
    QCOMPARE(dots.at(0).height(), 8);
    // QRect::right() is the last pixel inside the rectangle, so one more has to be taken off to
    // get the free pixels between two dots. With a first dot from 168 to 175 and the second from
    // 179, that is 179 - 175 - 1 = 3.
    QCOMPARE(dots.at(1).left() - dots.at(0).right() - 1, 3);
    // bottom() + 1 is the first row below the dots, which leaves 24 pixels to the window's lower
    // edge.
    QCOMPARE(dots.at(0).bottom() + 1, 700 - 24);
    // Centred.
    QCOMPARE(dots.first().left() + dots.last().right() + 1, 400);
    // The pictures carry their hero names.
    QVERIFY(viewer.findChild<CachedNetworkImage*>(u"media_m9_2"_s));
    // The name is made of the moment's id and the picture's index. The last picture, two pages
    // away from the one shown, already has its widget too.
    QVERIFY(viewer.findChild<CachedNetworkImage*>(u"media_m9_4"_s));
    // "more" does nothing.
    auto* more = qobject_cast<QAbstractButton*>(viewer.moreButton());
    QVERIFY(more);
    QTest::mouseClick(more, Qt::LeftButton);
    QCOMPARE(viewer.pager()->currentIndex(), 2);
    QVERIFY(viewer.isVisible());
}

// With a single picture there is nothing to count or to turn to, so both pages leave out their
// position marks. The widgets are not shown, as these values can be asked for without a visible
// window.
void TstMomentViewers::onePictureShowsNoCounterNorDots() {
    ImageViewerPage viewer({pictureData(Qt::red)}, 0, u"m1"_s, {});
    viewer.resize(400, 700);
    QVERIFY(!viewer.showsCounter());
    QCOMPARE(viewer.counterText(), QString());
    QVERIFY(viewer.dotRects().isEmpty());
    ImagePreviewPage preview({pictureData(Qt::red)}, 0, {});
    preview.resize(400, 700);
    QVERIFY(!preview.showsCounter());
    QVERIFY(preview.pillRect().isNull());
}

void TstMomentViewers::pagesTurnAndZoomStaysWithinLimits() {
    ImageViewerPage viewer(fivePictures(), 0, u"m"_s, {});
    viewer.resize(400, 700);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTest::keyClick(viewer.pager(), Qt::Key_Right);
    QCOMPARE(viewer.pager()->currentIndex(), 1);
    QCOMPARE(viewer.counterText(), u"2 / 5"_s);
    QCOMPARE(viewer.dotRects().at(1).width(), 20);
    QTest::keyClick(viewer.pager(), Qt::Key_Left);
    QTest::keyClick(viewer.pager(), Qt::Key_Left);  // nothing before the first
    QCOMPARE(viewer.pager()->currentIndex(), 0);

    // A horizontal drag turns the page.
    ZoomablePicturePage* page = viewer.pager()->page(0);
    // The pointer travels 200 pixels to the left and drifts only 10 down. It still counts as
    // horizontal, and a drag to the left leads to the next page.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(page, QPoint(200, 305));
    QTest::mouseMove(page, QPoint(100, 310));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 310));
    QCOMPARE(viewer.pager()->currentIndex(), 1);

    // The lambda below captures page by reference, so page has to point at the page now in view
    // before the first wheel event is sent.
    page = viewer.pager()->page(1);
    // Sends a wheel turn about the middle of the page, with an angle and no pixel distance, as an
    // ordinary mouse does. One notch is 120, so 240 stands for two notches. sendEvent() delivers
    // at once, so the scale can be read right after the loop.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(200, 350), page->mapToGlobal(QPointF(200, 350)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page, &event);
    };
    // More turns than are needed to reach the upper limit. The scale has to stop at 4.0 and not go
    // on growing.
    for (int i = 0; i < 20; ++i) {
        wheel(240);
    }
    QCOMPARE(page->scale(), 4.0);
    // Twice as many turns the other way, since the scale must come down from 4.0 through 1.0 to
    // the lower limit.
    for (int i = 0; i < 40; ++i) {
        wheel(-240);
    }
    QCOMPARE(page->scale(), 0.5);
    // The picture's box follows the zoom.
    QCOMPARE(page->image()->width(), 200);
    // Zoomed in, a drag pans instead of turning the page.
    page->zoomTo(2, QPointF(200, 350));
    // Read after zoomTo(), which itself moves the picture, so that only the drag accounts for the
    // difference checked below.
    const QPoint before = page->image()->pos();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(page, QPoint(200, 300));
    QTest::mouseMove(page, QPoint(100, 300));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 300));
    // The same leftward distance turned the page above, when the picture was not enlarged. At
    // scale 2 it moves the picture to the left instead.
    QCOMPARE(viewer.pager()->currentIndex(), 1);
    QVERIFY(page->image()->pos().x() < before.x());
}

void TstMomentViewers::aClickOrTheCloseButtonCloses() {
    int closed = 0;
    // The callback only counts, so the same viewer can take both clicks: 1 after the click on the
    // page, 2 after the one on the button.
    ImageViewerPage viewer(fivePictures(), 1, u"m"_s, [&] { ++closed; });
    viewer.resize(400, 700);
    viewer.show();
    QTest::mouseClick(viewer.pager()->page(1), Qt::LeftButton, {}, QPoint(50, 600));
    QCOMPARE(closed, 1);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(viewer.closeButton()), Qt::LeftButton);
    QCOMPARE(closed, 2);

    int previewClosed = 0;
    ImagePreviewPage preview(fivePictures(), 0, [&] { ++previewClosed; });
    preview.resize(400, 700);
    preview.show();
    QTest::mouseClick(preview.pager()->page(0), Qt::LeftButton, {}, QPoint(200, 350));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(preview.closeButton()), Qt::LeftButton);
    // Checked once after both clicks, so a missing or a doubled call from either of them shows up
    // here.
    QCOMPARE(previewClosed, 2);
}

void TstMomentViewers::aFailingPictureAmongLoadingOnes() {
    QStringList urls = fivePictures();
    // This address is expected to end as failed. The other four pictures are data URLs, so their
    // loading does not depend on a network.
    urls[1] = u"ftp://media.example/broken.png"_s;
    ImageViewerPage viewer(urls, 1, u"m"_s, {});
    viewer.resize(400, 700);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    CachedNetworkImage* broken = viewer.pager()->page(1)->image();
    // The status changes after the widget has been built, so it is waited for and not read once.
    QTRY_COMPARE(broken->status(), CachedNetworkImage::Status::failed);
    // Its neighbours load all the same.
    QTRY_COMPARE(viewer.pager()->page(0)->image()->status(), CachedNetworkImage::Status::loaded);
    QTRY_COMPARE(viewer.pager()->page(2)->image()->status(), CachedNetworkImage::Status::loaded);
    // The broken mark: white at 54 % in the middle of the page's picture, over the barrier.
    const QImage picture = viewer.grab().toImage();
    bool lightPixel = false;
    // Searches a square of 48 by 48 around the page's middle at (200, 350), because the mark is a
    // shape and no single pixel is sure to lie on it. White at 54 % over black gives a grey of
    // about 138, well above the 100 asked for. The coordinates are those of a picture with a
    // device pixel ratio of 1.
    for (int x = 176; x < 224 && !lightPixel; ++x) {
        for (int y = 326; y < 374 && !lightPixel; ++y) {
            lightPixel = qGray(picture.pixel(x, y)) > 100;
        }
    }
    QVERIFY(lightPixel);
    // Around it, the dark barrier.
    QVERIFY(qGray(picture.pixel(20, 300)) < 60);
}

void TstMomentViewers::previewPlacesItsButtonAndPill() {
    ImagePreviewPage preview(fivePictures(), 3, {});
    preview.resize(400, 700);
    preview.show();
    const QRect close = preview.closeButton()->geometry();
    QCOMPARE(close.size(), QSize(36, 36));
    // right() + 1 is the first column past the button, so the button ends at 384 and keeps 16
    // pixels to the right edge, the same as above it.
    QCOMPARE(400 - (close.right() + 1), 16);
    QCOMPARE(close.top(), 16);
    QVERIFY(preview.showsCounter());
    QCOMPARE(preview.counterText(), u"4 / 5"_s);
    const QRect pill = preview.pillRect();
    QCOMPARE(700 - (pill.bottom() + 1), 40);
    // The pill's width follows its text and may be odd, which cannot be centred exactly in 400. A
    // width of 61 would start at 169 and end at 229, and the sum is then one short.
    QVERIFY(qAbs(pill.left() + pill.right() + 1 - 400) <= 1);  // centred, to the pixel
    // No hero names here.
    QVERIFY(!preview.findChild<CachedNetworkImage*>(u"media__0"_s));

    // Two pictures are the fewest for which the counter appears, next to the test above with a
    // single one.
    ImagePreviewPage two({pictureData(Qt::red), pictureData(Qt::blue)}, 0, {});
    two.resize(400, 700);
    QVERIFY(two.showsCounter());
    QCOMPARE(two.counterText(), u"1 / 2"_s);
}

void TstMomentViewers::openersPushFadingPagesThatClose() {
    ProviderContainer container;
    // Replaces the app's router with one that knows only a home page. The openers push onto it,
    // and the test reads the result from its stack. The override stands before the read that asks
    // for the router.
    container.overrideProvider(appRouterProvider, [](ProviderContainer&) {
        router::Route home;
        home.path = u"/"_s;
        home.name = u"home"_s;
        home.page = [](const router::RouterState&) {
            router::Page page;
            page.view = [](const router::RouterState&) -> QWidget* { return new QWidget(); };
            return page;
        };
        router::RouterConfig config;
        config.routes = {home};
        return std::make_unique<router::Router>(config);
    });
    router::Router& router = container.read(appRouterProvider);
    QCOMPARE(router.topName(), u"home"_s);

    openImageViewer(container, fivePictures(), 2, u"m5"_s);
    QCOMPARE(router.topName(), u"momentImageViewer"_s);
    const router::Page& page = router.stack().last().page;
    // The fade and the page being not opaque belong together: what lies underneath stays visible
    // behind the viewer.
    QCOMPARE(page.kind, router::PageKind::fade);
    QVERIFY(!page.opaque);
    // No window shows the router's pages here, so the test builds the view itself and owns it.
    // That also keeps the widget alive after its close button has taken the page off the stack.
    std::unique_ptr<QWidget> view(page.view(router.state()));
    auto* viewer = qobject_cast<ImageViewerPage*>(view.get());
    QVERIFY(viewer);
    QCOMPARE(viewer->pager()->currentIndex(), 2);
    QVERIFY(viewer->findChild<CachedNetworkImage*>(u"media_m5_0"_s));
    // The close button's callback goes through the router, so the top of the stack is home again
    // without the test popping anything.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(viewer->closeButton()), Qt::LeftButton);
    QCOMPARE(router.topName(), u"home"_s);

    openImagePreview(container, fivePictures(), 1);
    QCOMPARE(router.topName(), u"momentImagePreview"_s);
    QVERIFY(!router.stack().last().page.opaque);
    // The same steps for the preview, which has a page name of its own and opens on the index it
    // was given.
    std::unique_ptr<QWidget> previewView(router.stack().last().page.view(router.state()));
    auto* preview = qobject_cast<ImagePreviewPage*>(previewView.get());
    QVERIFY(preview);
    QCOMPARE(preview->pager()->currentIndex(), 1);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(preview->closeButton()), Qt::LeftButton);
    QCOMPARE(router.topName(), u"home"_s);
}

void TstMomentViewers::videoLooksWithTheScriptedPlayer() {
    // Without a thumbnail: the black box with the indicator while it loads.
    ScriptedPlayback::Script bare;
    {
        // The inner block destroys the view while its player is still waiting to become ready. The
        // script stands outside so that disposed can be read after that.
        VideoPlayerWidget video(u"https://media.example/v.mp4"_s, std::nullopt, nullptr, scripted(bare));
        video.resize(360, video.heightForWidth(360));
        video.show();
        QCOMPARE(video.look(), VideoPlayerWidget::Look::loading);
        // Until the player is ready the view asks for a fixed height of 200. Once ready it asks
        // for a square, as checked further down.
        QCOMPARE(video.heightForWidth(360), 200);
        QVERIFY(!video.thumbnail());
        QVERIFY(video.spinner()->isVisible());
        QVERIFY(!video.playButton()->isVisible());
        // Taps do nothing while it loads.
        QTest::mouseClick(&video, Qt::LeftButton, {}, QPoint(180, 100));
        QVERIFY(video.controlsShown());
        QCOMPARE(bare.plays, 0);
    }
    // Exactly one: the view disposes of its player even if initialisation never ended, and does
    // not do it twice.
    QCOMPARE(bare.disposed, 1);

    // With a thumbnail: it fills the box under the indicator.
    ScriptedPlayback::Script script;
    VideoPlayerWidget video(u"https://media.example/v.mp4"_s, pictureData(Qt::magenta), nullptr,
                            scripted(script));
    video.resize(360, 200);
    video.show();
    QVERIFY(video.thumbnail() && video.thumbnail()->isVisible());
    QCOMPARE(video.thumbnail()->geometry(), video.rect());
    QCOMPARE(video.thumbnail()->options().fit, BoxFit::cover);
    QCOMPARE(video.thumbnail()->options().decodeSize, QSize(400, 400));
    QVERIFY(video.spinner()->isVisible());

    // Ready: a square, paused, with the controls.
    script.duration = 65s;
    script.ready.complete();
    QTRY_COMPARE(video.look(), VideoPlayerWidget::Look::ready);
    QCOMPARE(video.heightForWidth(360), 360);
    // The thumbnail widget is kept after loading and only hidden, so it can still be asked for
    // here.
    QVERIFY(!video.thumbnail()->isVisible() && !video.spinner()->isVisible());
    QVERIFY(!video.isPlaying());
    QVERIFY(video.controlsShown());
    QVERIFY(video.playButton()->isVisible());
    // The slider's parent is the bar at the bottom. The bar is shown and hidden as a whole, so the
    // tests look at it and not at the slider alone.
    QVERIFY(video.slider()->parentWidget()->isVisible());
    QCOMPARE(script.plays, 0);  // never starts on its own
}

// Walks through the combinations of playing and controls. The button shows while the video is
// paused or the controls are shown, and the bar shows only with the controls. A click on the video
// turns the controls on or off, and a click on the button starts or pauses.
void TstMomentViewers::videoControls() {
    ScriptedPlayback::Script script;
    script.duration = 10s;
    // Completed before the view exists, so the view passes through loading without the test having
    // to step in.
    script.ready.complete();
    VideoPlayerWidget video(u"https://media.example/v.mp4"_s, std::nullopt, nullptr, scripted(script));
    video.resize(360, 360);
    video.show();
    QTRY_COMPARE(video.look(), VideoPlayerWidget::Look::ready);

    // Paused with the controls hidden: the play button still shows.
    QTest::mouseClick(&video, Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(!video.controlsShown());
    QVERIFY(video.playButton()->isVisible());
    QVERIFY(!video.slider()->parentWidget()->isVisible());

    // Play: one selection click.
    m_haptics->platform.clearRecord();
    QTest::mouseClick(video.playButton(), Qt::LeftButton);
    QCOMPARE(script.plays, 1);
    QCOMPARE(m_haptics->platform.record(), QList<Haptics::Kind>{Haptics::Kind::selectionClick});
    QVERIFY(video.isPlaying());
    // Playing with the controls hidden: only the video.
    QVERIFY(!video.playButton()->isVisible());
    QVERIFY(!video.slider()->parentWidget()->isVisible());

    // Controls back: the pause button and the bar.
    QTest::mouseClick(&video, Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(video.controlsShown() && video.playButton()->isVisible());
    QVERIFY(video.slider()->parentWidget()->isVisible());
    // The same button that started the video now pauses it, because the player reports that it is
    // playing.
    QTest::mouseClick(video.playButton(), Qt::LeftButton);
    QCOMPARE(script.pauses, 1);
    QVERIFY(!video.isPlaying());

    // The position follows the player's changes.
    script.position = 4500ms;
    script.player->report();
    QCOMPARE(video.positionLabel()->text(), u"0:04"_s);
    QCOMPARE(video.durationLabel()->text(), u"0:10"_s);
    QCOMPARE(video.slider()->value(), 4500);
}

// The script starts with a length of 0, which leaves the slider without a range, so it stays
// disabled even though the player is ready. It becomes usable when a change brings a length.
void TstMomentViewers::sliderBeforeAndAfterTheLength() {
    ScriptedPlayback::Script script;
    script.ready.complete();
    VideoPlayerWidget video(u"https://media.example/v.mp4"_s, std::nullopt, nullptr, scripted(script));
    video.resize(360, 360);
    video.show();
    QTRY_COMPARE(video.look(), VideoPlayerWidget::Look::ready);
    QVERIFY(!video.slider()->isEnabled());
    script.duration = 3s;
    script.player->report();
    QVERIFY(video.slider()->isEnabled());
    QCOMPARE(video.slider()->maximum(), 3000);
    // The fraction is cut off and not rounded: 1234.7 becomes 1234 ms.
    video.seekFromSlider(1234.7);
    QCOMPARE(script.seeks, QList<VideoPlayback::Duration>{1234ms});
    // A new slider value seeks as well, and the value is taken as milliseconds.
    video.slider()->setValue(2000);
    QCOMPARE(script.seeks.last(), 2000ms);
}

void TstMomentViewers::durationTexts_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // The casts are needed because Qt Test compares the type of each value with that of its
    // column, and a plain literal would be an int.
    QTest::newRow("0") << qint64(0) << u"0:00"_s;
    QTest::newRow("65 s") << qint64(65'000) << u"1:05"_s;
    // Whole seconds are cut, not rounded, otherwise this row would read 1:00.
    QTest::newRow("59.9 s") << qint64(59'999) << u"0:59"_s;
    // There is no field for hours, so the minutes simply go on past 59.
    QTest::newRow("3,600 s") << qint64(3'600'000) << u"60:00"_s;
    QTest::newRow("75 min") << qint64(75 * 60'000) << u"75:00"_s;
}

void TstMomentViewers::durationTexts() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(VideoPlayerWidget::formatDuration(std::chrono::milliseconds(ms)), text);
}

void TstMomentViewers::aFailedInitialisationShowsTheFailedLook() {
    ScriptedPlayback::Script script;
    script.failure = u"decoder missing"_s;
    VideoPlayerWidget video(u"https://media.example/v.mp4"_s, std::nullopt, nullptr, scripted(script));
    // The view is put on screen before ready completes, so it goes from the loading look to the
    // failed one.
    video.resize(360, 200);
    video.show();
    script.ready.complete();
    QTRY_COMPARE(video.look(), VideoPlayerWidget::Look::failed);
    QCOMPARE(video.heightForWidth(360), 200);
    QVERIFY(!video.playButton()->isVisible());
    QVERIFY(!video.spinner()->isVisible());

    // A view that goes while the player initialises is not touched afterwards.
    ScriptedPlayback::Script late;
    auto gone = std::make_unique<VideoPlayerWidget>(u"https://media.example/v.mp4"_s, std::nullopt, nullptr,
                                                    scripted(late));
    // The order is the point: the view and its player are gone before ready completes, so what
    // still waits in initialize() may use the script but not the player.
    gone.reset();
    late.ready.complete();
    settleViews();
    // Still one after the late completion, which must not dispose a second time.
    QCOMPARE(late.disposed, 1);
}

void TstMomentViewers::realPlayerRefusesWhatItCannotPlay() {
    // A local path never reaches the player.
    ScriptedPlayback::Script unused;
    int made = 0;
    VideoPlayerWidget local(u"file:///etc/passwd"_s, std::nullopt, nullptr, scripted(unused, &made));
    QTRY_COMPARE(local.look(), VideoPlayerWidget::Look::failed);
    // The factory was not called at all, so the address was turned down before a player was made.
    QCOMPARE(made, 0);
    // The same address with the view's own default factory ends in the same look.
    VideoPlayerWidget localDefault(u"file:///etc/passwd"_s, std::nullopt);
    QTRY_COMPARE(localDefault.look(), VideoPlayerWidget::Look::failed);

    // The real player on an address the double answers with 404.
    ApiEnvironment env;
    QVERIFY(env.start());
    const QString missing = env.service.baseUrl().toString() + u"/media/uploads/videos/missing.mp4"_s;
    VideoPlayerWidget video(missing, std::nullopt);
    video.resize(360, 200);
    video.show();
    // The real player goes through a request and its media backend before it reports the error, so
    // it gets far longer than the 5 seconds a QTRY macro waits by default.
    QTRY_VERIFY_WITH_TIMEOUT(video.look() == VideoPlayerWidget::Look::failed, 30000);
}

void TstMomentViewers::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentViewers::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    // The row's tag goes into each file name, so that the languages and themes do not overwrite
    // one another's pictures.
    const QString row = QString::fromLatin1(QTest::currentDataTag());

    ImageViewerPage viewer(fivePictures(), 2, u"m"_s, {});
    viewer.resize(400, 600);
    viewer.show();
    // Without this wait the shot could catch the picture while it is still loading.
    QTRY_COMPARE(viewer.pager()->page(2)->image()->status(), CachedNetworkImage::Status::loaded);
    QVERIFY(!testing::saveScreenshot(viewer, folder, u"image_viewer_"_s + row).isEmpty());

    ImagePreviewPage preview(fivePictures(), 0, {});
    preview.resize(400, 600);
    preview.show();
    QTRY_COMPARE(preview.pager()->page(0)->image()->status(), CachedNetworkImage::Status::loaded);
    QVERIFY(!testing::saveScreenshot(preview, folder, u"image_preview_"_s + row).isEmpty());

    QWidget page;
    page.setAutoFillBackground(true);
    page.resize(380, 880);
    ScriptedPlayback::Script failed, loading, ready;
    failed.failure = u"x"_s;
    failed.ready.complete();
    // With these values the bar stands at 1:05 of 1:15, so the picture shows a slider that is
    // neither at its start nor at its end.
    ready.duration = 75s;
    ready.position = 65s;
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(QColor(0x3F, 0x51, 0xB5));
    // A single coloured frame takes the place of decoded video, which keeps the picture the same
    // on every run.
    ready.frame = frame;
    ready.ready.complete();
    auto* failedView =
        new VideoPlayerWidget(u"https://m.example/a.mp4"_s, std::nullopt, &page, scripted(failed));
    failedView->setGeometry(10, 10, 360, 200);
    // The script of this view is left incomplete, so it stays in its loading look with the
    // thumbnail behind the indicator.
    auto* loadingView = new VideoPlayerWidget(u"https://m.example/b.mp4"_s, pictureData(Qt::darkCyan), &page,
                                              scripted(loading));
    loadingView->setGeometry(10, 220, 360, 200);
    auto* readyView =
        new VideoPlayerWidget(u"https://m.example/c.mp4"_s, std::nullopt, &page, scripted(ready));
    readyView->setGeometry(10, 430, 360, 360);
    page.show();
    // The three views settle independently of each other, so one condition waits until all of them
    // have reached the look to be pictured.
    QTRY_VERIFY(failedView->look() == VideoPlayerWidget::Look::failed &&
                readyView->look() == VideoPlayerWidget::Look::ready &&
                loadingView->thumbnail()->status() == CachedNetworkImage::Status::loaded);
    QTRY_COMPARE(loadingView->thumbnail()->imageOpacity(), 1.0);  // past the fade-in
    QVERIFY(!testing::saveScreenshot(page, folder, u"video_looks_"_s + row).isEmpty());
}

ZUVARO_TEST_MAIN(TstMomentViewers)
#include "tst_moment_viewers.moc"
