// Video rows over the service double: the tile's size and chips, its thumbnail sources and the
// tap through the media cache; the player page on a scripted playback in virtual time; and
// saving a video into the album.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/utils/video_thumbnailer.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_video.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "plugins/gallery_saver/gallery_saver_plugin.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_video_playback.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing::ScriptedVideoPlayback;
using views_test::ChannelDouble;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

namespace {

// The id is part of the media address, so messages with different ids never share a request or a
// cached file.
MessageItem videoMessage(const QString& id, bool outgoing = false) {
    MessageItem item = messageFixture(u"[Video]"_s, outgoing, MessageItemType::video);
    item.id = id;
    item.mediaUrl = u"/uploads/videos/"_s + id + u".mp4"_s;
    return item;
}

// The length 12 is given because the text starts with zero bytes, which would otherwise end it at
// once. The literal is split after `\x18` because a hex escape takes in each hex digit that
// follows, and the "f" of "ftyp" is one. With the filler the content is 2060 bytes.
QByteArray videoBytes() {
    // Not a playable video: the save path only copies bytes.
    return QByteArray(
               "\x00\x00\x00\x18"
               "ftypmp42",
               12) +
           QByteArray(2048, 'v');
}

}  // namespace

// Each row gets a world of its own with a service double and a virtual clock. Timeouts and
// animations move only when a test advances that clock, while results that pass through the event
// loop are awaited with the QTRY macros.
class VideoMessagesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RowsWorld> m_world;
    // Holds the bubble shown last. Another `show` replaces the window, so pointers to the earlier
    // bubble and its views are dead from then on.
    std::unique_ptr<QWidget> m_window;
    // Borrowed pointers in the order the players were made. Each page owns its player, so an entry
    // dangles once the page is gone.
    std::vector<ScriptedVideoPlayback*> m_players;
    std::vector<std::unique_ptr<QWidget>> m_pages;

    FakeService& service() { return m_world->env.service; }
    VirtualClock& clock() { return m_world->env.clock; }

    // Lays out one bubble in a window 420 pixels wide. The stretch below it takes the spare
    // height, so the bubble is not pulled taller. A window that is not exposed gives a warning and
    // does not fail the test.
    MessageBubble* show(const MessageItem& item) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MessageBubble* bubble = makeBubble(m_world->container(), bubbleOptions(item));
        layout->addWidget(bubble);
        layout->addStretch();
        m_window->resize(420, 700);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return bubble;
    }

    // Returns a snapshot, so the tests call it again after each change instead of keeping an old
    // result.
    static VideoBubbleFacts facts(MessageBubble* bubble) { return videoBubbleFacts(*bubble->content()); }

    // `m_pages` keeps ownership; the returned pointer is valid until that list is cleared. Opening
    // a page also adds its player to `m_players`.
    VideoPlayerPage* openPage(const QString& path, bool isLocal, const QString& thumbnail = {}) {
        auto page = std::make_unique<VideoPlayerPage>(path, isLocal, thumbnail);
        page->resize(400, 700);
        page->show();
        VideoPlayerPage* raw = page.get();
        m_pages.push_back(std::move(page));
        return raw;
    }

    // The page the router shows on top, built as the router view would.
    VideoPlayerPage* topPage() {
        // The entry holds a function that builds the page, so calling this twice would make two
        // pages, each with a player of its own.
        const router::Router::Entry& top = m_world->router().stack().last();
        if (!top.page.view)
            return nullptr;
        QWidget* view = top.page.view(top.state);
        auto* page = qobject_cast<VideoPlayerPage*>(view);
        if (!page) {
            // The view was built just for this call and has no other owner, so one of the wrong
            // type has to be deleted here.
            delete view;
            return nullptr;
        }
        m_pages.emplace_back(page);
        return page;
    }

    // Delivers the event directly and returns once it has been handled, so a check may follow at
    // once. On release no button is reported as still held, as with a real mouse.
    void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // A right swipe of `distance` pixels over `ms` milliseconds of the app's clock.
    void swipe(QWidget* target, qreal distance, int ms) {
        const QPointF from(60, 300);
        sendMouse(target, QEvent::MouseButtonPress, from);
        // Time passes between the press and the move, and none before the release. The speed is
        // therefore exact: 50 pixels in 100 ms are 500 px/s.
        clock().advance(std::chrono::milliseconds(ms));
        sendMouse(target, QEvent::MouseMove, from + QPointF(distance, 0));
        sendMouse(target, QEvent::MouseButtonRelease, from + QPointF(distance, 0));
    }

private Q_SLOTS:
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        QVERIFY(m_world->start());
        m_players.clear();
        // Has to be set before a page is opened, since a page asks for its player as soon as it is
        // made.
        VideoPlayerPage::setPlaybackFactoryForTesting([this](const QUrl& source) {
            auto player = std::make_unique<ScriptedVideoPlayback>(source);
            // The pointer is noted before ownership passes to the page.
            m_players.push_back(player.get());
            return player;
        });
    }

    // The pages and the window go first, while the world they use still exists. The factory is
    // emptied because its lambda refers to this test object.
    void cleanup() {
        m_pages.clear();
        m_window.reset();
        VideoPlayerPage::setPlaybackFactoryForTesting({});
        m_world.reset();
    }

    // ---- the tile ----

    void tileSize_data() {
        QTest::addColumn<std::optional<qint64>>("width");
        QTest::addColumn<std::optional<qint64>>("height");
        QTest::addColumn<QSizeF>("size");
        // At the full width of 280 the height is 280 x 1080 / 1920 = 157.5. The upright video in
        // the next row is limited by its height instead: 400 x 1080 / 1920 = 225.
        QTest::newRow("1920 x 1080") << std::optional<qint64>(1920) << std::optional<qint64>(1080)
                                     << QSizeF(280, 157.5);
        QTest::newRow("1080 x 1920") << std::optional<qint64>(1080) << std::optional<qint64>(1920)
                                     << QSizeF(225, 400);
        // At a height of 400 the true width would be 40, so the least width of 180 applies and the
        // tile no longer has the shape of the video.
        QTest::newRow("100 x 1000") << std::optional<qint64>(100) << std::optional<qint64>(1000)
                                    << QSizeF(180, 400);
        QTest::newRow("missing") << std::optional<qint64>() << std::optional<qint64>() << QSizeF(280, 157.5);
        // A zero height counts as a missing one and gives the default 16:9 tile; there must be no
        // division by it.
        QTest::newRow("a zero height")
            << std::optional<qint64>(640) << std::optional<qint64>(0) << QSizeF(280, 157.5);
        // At a width of 280 the true height would be 35, so the least height of 100 applies.
        QTest::newRow("very wide") << std::optional<qint64>(4000) << std::optional<qint64>(500)
                                   << QSizeF(280, 100);
    }
    void tileSize() {
        QFETCH(std::optional<qint64>, width);
        QFETCH(std::optional<qint64>, height);
        QFETCH(QSizeF, size);
        QCOMPARE(video_rules::tileSize(width, height), size);
    }

    void durationsAndSizes_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("tile 0") << u"tile"_s << qint64(0) << u"0:00"_s;
        // This row and the next fix the rounding of the tile: to the nearest second, with 1500 ms
        // going up to 2.
        QTest::newRow("tile 1499 ms") << u"tile"_s << qint64(1499) << u"0:01"_s;
        QTest::newRow("tile 1500 ms") << u"tile"_s << qint64(1500) << u"0:02"_s;
        QTest::newRow("tile 61000 ms") << u"tile"_s << qint64(61000) << u"1:01"_s;
        // The page pads minutes to two digits and adds hours only when there are some: 425 s is 7
        // x 60 + 5, and 3723 s is 3600 + 2 x 60 + 3.
        QTest::newRow("page 7 min 5 s") << u"page"_s << qint64(425000) << u"07:05"_s;
        QTest::newRow("page 1 h 2 min 3 s") << u"page"_s << qint64(3723000) << u"01:02:03"_s;
        QTest::newRow("page 0") << u"page"_s << qint64(0) << u"00:00"_s;
        // A size of 0 gives no text, which is how the tile comes to show no chip for it.
        QTest::newRow("size 0") << u"size"_s << qint64(0) << QString();
        // Units change at 1024, not at 1000, and plain bytes have no decimal. 1572864 is 1.5 x
        // 1024 x 1024.
        QTest::newRow("size 1023 B") << u"size"_s << qint64(1023) << u"1023 B"_s;
        QTest::newRow("size 1 KB") << u"size"_s << qint64(1024) << u"1.0 KB"_s;
        QTest::newRow("size 1.5 MB") << u"size"_s << qint64(1572864) << u"1.5 MB"_s;
        QTest::newRow("size 1 GB") << u"size"_s << qint64(1073741824) << u"1.0 GB"_s;
    }
    void durationsAndSizes() {
        QFETCH(QString, rule);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        if (rule == u"tile")
            QCOMPARE(video_rules::formatTileDuration(value), text);
        else if (rule == u"page")
            QCOMPARE(video_rules::formatPageDuration(value), text);
        else
            QCOMPARE(video_rules::formatTileFileSize(value), text);
    }

    void uploadAndChips() {
        MessageItem uploading = videoMessage(u"vu"_s, true);
        uploading.status = MessageStatus::sending;
        // 0.999 must read as 99%: the figure is cut, not rounded, so 100% does not appear before
        // the upload is complete.
        uploading.uploadProgress = 0.999;
        uploading.mediaDuration = 61000;
        uploading.mediaSize = 1572864;
        MessageBubble* bubble = show(uploading);
        QVERIFY(facts(bubble).showsUploadRing);
        QCOMPARE(facts(bubble).percentText, u"99%"_s);
        QCOMPARE(facts(bubble).durationChip, u"1:01"_s);
        QCOMPARE(facts(bubble).sizeChip, u"1.5 MB"_s);
        QCOMPARE(bubble->findChild<QWidget*>(u"message_video_bubble"_s) != nullptr, true);
        // Sending without a progress: the play disc; no chips for 0 or nothing.
        MessageItem plain = videoMessage(u"vv"_s, true);
        plain.status = MessageStatus::sending;
        plain.mediaDuration = 0;
        // Destroys the first window, so `bubble` must not be used below this line.
        MessageBubble* second = show(plain);
        QVERIFY(!facts(second).showsUploadRing);
        // The duration is 0 and the size was never set. Both have to give an empty chip text.
        QCOMPARE(facts(second).durationChip, QString());
        QCOMPARE(facts(second).sizeChip, QString());
    }

    // The press scales the tile toward 0.95 and back on release.
    void pressEffect() {
        MessageBubble* bubble = show(videoMessage(u"vpress"_s));
        const QPoint inside = bubble->contentRect().center().toPoint();
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        QVERIFY(facts(bubble).pressed);
        // 200 ms of virtual time is enough for the scaling to finish, so the end value can be
        // compared directly.
        clock().advance(200ms);
        QCOMPARE(facts(bubble).scale, 0.95);
        // The press ends as soon as the pointer is 200 pixels away, while the button is still
        // down; the tile does not wait for the release.
        sendMouse(bubble, QEvent::MouseMove, QPointF(inside) + QPointF(200, 0));
        QVERIFY(!facts(bubble).pressed);
        clock().advance(200ms);
        QCOMPARE(facts(bubble).scale, 1.0);
        // Ends the mouse sequence begun by `mousePress`, away from the tile.
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, inside + QPoint(200, 0));
    }

    // A server thumbnail is asked of the media host whatever it looks like; only this device's
    // own still (in the thumbnailer's folder) is read from the disk.
    void thumbnailSources() {
        const std::optional<video_rules::ThumbnailSource> foreign =
            video_rules::thumbnailSource(u"/etc/x.jpg"_s);
        QVERIFY(foreign);
        QVERIFY(!foreign->isLocal);
        QCOMPARE(QUrl(foreign->location).host(), service().mediaBaseUrl().host());
        QVERIFY(foreign->location.endsWith(u"/etc/x.jpg"_s));
        // The folder may not exist yet, and the image could not be saved without it.
        QDir().mkpath(VideoThumbnailer::outputFolder());
        const QString still = VideoThumbnailer::outputFolder() + u"/own.jpg"_s;
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(still, "JPEG"));
        const std::optional<video_rules::ThumbnailSource> own = video_rules::thumbnailSource(still);
        QVERIFY(own);
        QVERIFY(own->isLocal);
        // The rule answers with the canonical path, in which links and ".." are resolved, so the
        // expected value is put into the same form.
        QCOMPARE(own->location, QFileInfo(still).canonicalFilePath());
        // A path that only climbs out of the folder is a media address too.
        const std::optional<video_rules::ThumbnailSource> escape =
            video_rules::thumbnailSource(VideoThumbnailer::outputFolder() + u"/../../x.jpg"_s);
        QVERIFY(escape && !escape->isLocal);
        // The tiles: the own still shows from its file, a server value loads from the host.
        MessageItem mine = videoMessage(u"vt1"_s, true);
        // Uses the still saved above, so that file has to stay in place until the view has loaded
        // it.
        mine.thumbnail = still;
        MessageBubble* bubble = show(mine);
        auto* view = qobject_cast<CachedNetworkImage*>(facts(bubble).thumbnailView.data());
        QVERIFY(view);
        QVERIFY(view->options().localFile);
        QTRY_COMPARE(view->status(), CachedNetworkImage::Status::loaded);
        MessageItem theirs = videoMessage(u"vt2"_s);
        theirs.thumbnail = u"/etc/x.jpg"_s;
        MessageBubble* other = show(theirs);
        auto* remote = qobject_cast<CachedNetworkImage*>(facts(other).thumbnailView.data());
        QVERIFY(remote);
        QVERIFY(!remote->options().localFile);
        // The address is made from the media base, whose path starts with "/media". A request
        // arriving there proves that the file of this name on the disk was not used.
        QTRY_VERIFY(!service().requestsTo(u"/media/etc/x.jpg"_s).isEmpty());
        // No thumbnail: the placeholder, no picture view.
        MessageBubble* bare = show(videoMessage(u"vt3"_s));
        QVERIFY(!facts(bare).thumbnailView);
    }

    void tapOpensThePlayer_data() {
        QTest::addColumn<QString>("cache");  // "hit", "miss", "none"
        QTest::newRow("a cached copy plays locally") << u"hit"_s;
        QTest::newRow("without one the address plays and a prefetch starts") << u"miss"_s;
        QTest::newRow("a failing lookup counts as a miss") << u"none"_s;
    }
    void tapOpensThePlayer() {
        QFETCH(QString, cache);
        seedFakeMediaFile(service(), u"videos"_s, u"tap.mp4"_s, videoBytes(), "video/mp4");
        // The same address the tile works out from the message's relative media address; the
        // cached copy is found only if the two agree.
        const QString address = service().mediaBaseUrl().toString() + u"/uploads/videos/tap.mp4"_s;
        std::optional<QString> cached;
        // Downloads the file through the cache manager before the tap, so that the tile's own
        // lookup finds it.
        if (cache == u"hit") {
            auto pending = startTask(ChatMediaCacheManager::current()->downloadFile(address));
            QTRY_VERIFY(pending->done());
            cached = *pending->value;
            QVERIFY(cached);
        } else if (cache == u"none") {
            // With no manager installed the lookup cannot succeed, and the tap must still open the
            // player.
            ChatMediaCacheManager::install(nullptr);
        }
        MessageItem item = videoMessage(u"tap"_s);
        item.thumbnail = u"/uploads/videos/tap.jpg"_s;
        MessageBubble* bubble = show(item);
        // Counted just before the tap, so that the prefetch has to show as a new request.
        const int before = int(service().requestsTo(u"/media/uploads/videos/tap.mp4"_s).size());
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        // Checked without waiting: the page must be on the router by the time the click returns.
        QCOMPARE(m_world->router().topName(), u"videoPlayer"_s);
        VideoPlayerPage* page = topPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), u"message_video_player_page"_s);
        QVERIFY(page->thumbnailUrl().endsWith(u"/uploads/videos/tap.jpg"_s));
        if (cache == u"hit") {
            QVERIFY(page->isLocal());
            QCOMPARE(page->videoPath(), *cached);
            QCOMPARE(m_players.back()->source(), QUrl::fromLocalFile(*cached));
            // The rest is about playing from the address, which a cached copy makes needless.
            return;
        }
        QVERIFY(!page->isLocal());
        QCOMPARE(page->videoPath(), address);
        // In the "none" row there is no cache manager to prefetch with, so no request is expected.
        if (cache == u"miss")
            QTRY_VERIFY(service().requestsTo(u"/media/uploads/videos/tap.mp4"_s).size() > before);
    }

    // A message of someone else whose address looks like a path of this machine plays from the
    // media host; only `localPath` names a file here.
    void serverPathIsNeverAFile() {
        MessageItem item = videoMessage(u"vh"_s);
        item.mediaUrl = u"/home/u/x.mp4"_s;
        const std::optional<video_rules::VideoTarget> target = video_rules::videoTargetOf(item);
        QVERIFY(target);
        QVERIFY(!target->isLocal);
        QCOMPARE(QUrl(target->address).host(), service().mediaBaseUrl().host());
        // Without an address there is nothing to play, and the rule gives no target instead of the
        // bare media host.
        item.mediaUrl = QString();
        QVERIFY(!video_rules::videoTargetOf(item));
    }

    // ---- the player page ----

    // Not ready within 30 s: the failure view; a tap loads again with a new player, and what
    // the old one reports changes nothing.
    void stallFailsAndRetries() {
        VideoPlayerPage* page = openPage(u"https://media.example.test/a.mp4"_s, false);
        QCOMPARE(m_players.size(), size_t(1));
        ScriptedVideoPlayback* first = m_players.front();
        // Must be announced before the clock moves. The warning is also required: Qt Test fails a
        // test whose announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, "视频初始化失败: timed out");
        // One millisecond short of the limit. Together with the step below this makes exactly
        // 30000 ms, so both sides of the limit are checked.
        clock().advance(29999ms);
        QVERIFY(!page->hasError());
        clock().advance(1ms);
        QVERIFY(page->hasError());
        const QPointF failure = page->failureRect().center();
        // Press and release on the same spot make the tap that starts the second attempt.
        sendMouse(page, QEvent::MouseButtonPress, failure);
        sendMouse(page, QEvent::MouseButtonRelease, failure);
        QCOMPARE(m_players.size(), size_t(2));
        QVERIFY(first->disposed);
        QVERIFY(!page->hasError());
        // The first player reports a position and then success, both too late. If the page still
        // listened to it, the position would be 9000 and the page would count as ready.
        first->report(VideoPlayback::Duration(9000));
        first->settle(std::nullopt);
        // Gives late results the chance to arrive; otherwise the checks below could pass too
        // early.
        QCoreApplication::processEvents();
        QCOMPARE(page->positionMs(), 0.0);
        QVERIFY(!page->isInitialized());
        m_players.back()->settle(std::nullopt);
        QTRY_VERIFY(page->isInitialized());
    }

    void initFailureShowsTheView() {
        VideoPlayerPage* page = openPage(u"https://media.example.test/b.mp4"_s, false);
        QTest::ignoreMessage(QtWarningMsg, "视频初始化失败: invalid media");
        // Settling with a text means failure, and settling with no value means ready. The text
        // ends up in the announced warning.
        m_players.front()->settle(u"invalid media"_s);
        QTRY_VERIFY(page->hasError());
        QVERIFY(!page->isInitialized());
    }

    // Ready: a seek to 0, then play 100 ms later.
    void autoPlayAfterTheSeek() {
        VideoPlayerPage* page = openPage(u"https://media.example.test/c.mp4"_s, false);
        ScriptedVideoPlayback* player = m_players.front();
        player->settle(std::nullopt);
        QTRY_VERIFY(page->isInitialized());
        QCOMPARE(player->seeks, QList<qint64>{0});
        // 65000 ms is the length the scripted player gives when a test names none; the slider test
        // relies on it as well.
        QCOMPARE(page->durationMs(), 65000.0);
        // Play must not come before the full 100 ms: none at 99 ms, one at 100 ms.
        clock().advance(99ms);
        QCOMPARE(player->plays, 0);
        clock().advance(1ms);
        QTRY_COMPARE(player->plays, 1);
        QVERIFY(page->isPlaying());
        // The centre disc pauses and plays.
        const QPointF disc = page->centreDiscRect().center();
        // Playback is running at this point, so one tap on the disc has to pause it.
        sendMouse(page, QEvent::MouseButtonPress, disc);
        sendMouse(page, QEvent::MouseButtonRelease, disc);
        QVERIFY(!page->isPlaying());
    }

    void controlsAndSlider() {
        VideoPlayerPage* page = openPage(u"https://media.example.test/d.mp4"_s, false);
        ScriptedVideoPlayback* player = m_players.front();
        // Before the length is known the maximum is 1, so the slider never has an empty range.
        QCOMPARE(page->sliderMax(), 1.0);  // no length yet
        player->settle(std::nullopt);
        QTRY_VERIFY(page->isInitialized());
        // Lets the delayed automatic play happen first, so that it does not fall into the middle
        // of the checks below.
        clock().advance(100ms);
        QVERIFY(page->showsControls());
        // The page is 400 x 700, so this point lies well above its middle and the tap is meant for
        // the picture, not the centre disc. Each such tap hides or shows the controls.
        sendMouse(page, QEvent::MouseButtonPress, QPointF(200, 150));
        sendMouse(page, QEvent::MouseButtonRelease, QPointF(200, 150));
        QVERIFY(!page->showsControls());
        QVERIFY(!page->backButton()->isVisible());
        sendMouse(page, QEvent::MouseButtonPress, QPointF(200, 150));
        sendMouse(page, QEvent::MouseButtonRelease, QPointF(200, 150));
        QVERIFY(page->showsControls());
        // A drag does not fight the position reports and seeks once, at its end.
        player->seeks.clear();
        const QRectF slider = page->sliderRect();
        // Six pixels in from the left edge, so that the press surely lands on the slider.
        sendMouse(page, QEvent::MouseButtonPress, QPointF(slider.left() + 6, slider.center().y()));
        QVERIFY(page->isDraggingSlider());
        sendMouse(page, QEvent::MouseMove, QPointF(slider.center().x(), slider.center().y()));
        // A position report in the middle of the drag must not move the slider. It stays where the
        // pointer is, at half of 65000 ms, which is 32500.
        player->report(VideoPlayback::Duration(1000));
        QCOMPARE(page->sliderValue(), 32500.0);
        QVERIFY(player->seeks.isEmpty());
        sendMouse(page, QEvent::MouseButtonRelease, QPointF(slider.center().x(), slider.center().y()));
        QCOMPARE(player->seeks, QList<qint64>{32500});
        QVERIFY(!page->isDraggingSlider());
        // With the drag over, position reports move the page again.
        player->report(VideoPlayback::Duration(32600));
        QCOMPARE(page->positionMs(), 32600.0);
    }

    // A length known to be 0 is treated like an unknown one. The range stays 0 to 1 with the value
    // at 0, so no position is divided by zero.
    void zeroLengthRange() {
        VideoPlayerPage* page = openPage(u"https://media.example.test/e.mp4"_s, false);
        m_players.front()->settle(std::nullopt, VideoPlayback::Duration(0));
        QTRY_VERIFY(page->isInitialized());
        QCOMPARE(page->sliderMax(), 1.0);
        QCOMPARE(page->sliderValue(), 0.0);
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape") << u"escape"_s << true;
        QTest::newRow("back button") << u"back"_s << true;
        // The speeds come from the distances and times in the test: 50 pixels in 100 ms are 500
        // px/s, 40 in 200 ms are 200 px/s, and -80 in 100 ms are 800 px/s the wrong way.
        QTest::newRow("a swipe at 500 px/s") << u"fast"_s << true;
        QTest::newRow("a swipe at 200 px/s") << u"slow"_s << false;
        QTest::newRow("a fast swipe to the left") << u"left"_s << false;
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        VideoPlayerPage* page = openPage(u"https://media.example.test/f.mp4"_s, false);
        QSignalSpy closed(page, &VideoPlayerPage::closeRequested);
        if (how == u"escape")
            QTest::keyClick(page, Qt::Key_Escape);
        else if (how == u"back")
            page->backButton()->click();
        else if (how == u"fast")
            swipe(page, 50, 100);
        else if (how == u"slow")
            swipe(page, 40, 200);
        else
            swipe(page, -80, 100);
        // The page only asks to be closed. It stays alive in `m_pages`, so the signals can still
        // be counted here.
        QCOMPARE(closed.size(), closes ? 1 : 0);
    }

    // Closing releases the player.
    void closeReleasesThePlayer() {
        openPage(u"https://media.example.test/g.mp4"_s, false);
        // The counter is shared by all players of the process, so the test compares the difference
        // and not the total.
        const int before = ScriptedVideoPlayback::disposals();
        m_pages.clear();
        // The pointer in this list died with the page.
        m_players.clear();
        QCOMPARE(ScriptedVideoPlayback::disposals(), before + 1);
    }

    // ---- saving ----

    void saves_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a local video is saved and kept") << u"local"_s;
        QTest::newRow("a remote 2xx is saved") << u"remote"_s;
        QTest::newRow("a 404 page") << u"404"_s;
        QTest::newRow("an HTML page answered 200") << u"html"_s;
        QTest::newRow("a refused permission") << u"refused"_s;
    }
    void saves() {
        QFETCH(QString, kind);
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // Empties the album, so that the file counts below concern this row alone.
        QDir(movies).removeRecursively();
        const QString temporary =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/video_saves"_s;
        ChannelDouble permissions(u"permissions"_s, [kind](const MethodCall&) {
            return MethodResult::success(kind == u"refused" ? u"denied"_s : u"granted"_s);
        });
        // Stands in for the channel but copies with the plug-in's own function, so a successful
        // save leaves a real file in the album. An empty path means the copy failed and is
        // answered as an error.
        ChannelDouble gallery(u"gallery_saver"_s, [movies](const MethodCall& call) {
            const QCborMap arguments = call.arguments.toMap();
            const QString path = zuvaro::plugins::GallerySaverPlugin::copyInto(
                movies, arguments.value(u"path"_s).toString(), arguments.value(u"name"_s).toString());
            return path.isEmpty() ? MethodResult::error(u"save-failed"_s) : MethodResult::success(path);
        });
        QString path;
        bool isLocal = false;
        if (kind == u"local") {
            path = m_world->env.dir.filePath(u"mine.mp4"_s);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(videoBytes());
            isLocal = true;
        } else if (kind == u"404") {
            // Nothing is seeded under this name, so the service answers with 404.
            path = service().mediaBaseUrl().toString() + u"/uploads/videos/missing.mp4"_s;
        } else if (kind == u"html") {
            // The download itself succeeds here, so the status alone cannot tell that this is no
            // video.
            seedFakeMediaFile(service(), u"videos"_s, u"page.mp4"_s, "<html><body>Sign in</body></html>",
                              "text/html");
            path = service().mediaBaseUrl().toString() + u"/uploads/videos/page.mp4"_s;
        } else {
            seedFakeMediaFile(service(), u"videos"_s, u"save.mp4"_s, videoBytes(), "video/mp4");
            path = service().mediaBaseUrl().toString() + u"/uploads/videos/save.mp4"_s;
        }
        // Declared after the channel doubles, so the window and the page inside it are destroyed
        // while the doubles still exist.
        QWidget window;
        window.resize(400, 700);
        auto* page = new VideoPlayerPage(path, isLocal, {}, {}, &window);
        page->resize(400, 700);
        window.show();
        fireAndForget(page->saveVideo());
        // Saving must have begun by the time the call returns. The disabled button keeps a second
        // press from starting another save.
        QVERIFY(page->isSaving());
        QVERIFY(!page->saveButton()->isEnabled());
        QTRY_VERIFY(!page->isSaving());
        PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
        QVERIFY(bar);
        QCOMPARE(bar->duration(), 2000ms);
        const QStringList album = QDir(movies).entryList(QDir::Files);
        // Whatever the outcome, no temporary file may remain. Hidden files are listed too, and a
        // folder that was never made also gives an empty list.
        QCOMPARE(QDir(temporary).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (kind == u"local" || kind == u"remote") {
            QCOMPARE(bar->text(), u"Video saved to album"_s);
            QCOMPARE(bar->mark(), PlainSnackBar::Mark::check);
            QVERIFY(page->isSaved());
            QCOMPARE(album.size(), 1);
            // Saving copies a local video, so the original has to be still in its place.
            if (isLocal)
                QVERIFY(QFileInfo::exists(path));
            // Saved is final: a second press does nothing.
            const int calls = int(gallery.calls.size());
            fireAndForget(page->saveVideo());
            // The second call ends at once without starting a save. The events are processed next,
            // so that a gallery call queued by mistake would be counted.
            QVERIFY(!page->isSaving());
            QCoreApplication::processEvents();
            QCOMPARE(gallery.calls.size(), calls);
            return;
        }
        QVERIFY(!page->isSaved());
        QCOMPARE(album.size(), 0);
        // A refused permission has a text and an orange bar of its own. The 404 and the HTML page
        // share the general failure bar.
        if (kind == u"refused") {
            QCOMPARE(bar->text(), u"Photo library permission is required to save videos"_s);
            QCOMPARE(bar->background(), QColor(0xFF, 0x98, 0x00));
        } else {
            QCOMPARE(bar->text(), u"Save failed. Restart the app and try again."_s);
            QCOMPARE(bar->background(), PlainSnackBar::failureBackground());
        }
    }

    // Closing during a save: the album write and the clean-up still happen, without a bar.
    void closingDuringASave() {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir(movies).removeRecursively();
        const QString temporary =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/video_saves"_s;
        ChannelDouble permissions(u"permissions"_s,
                                  [](const MethodCall&) { return MethodResult::success(u"granted"_s); });
        ChannelDouble gallery(u"gallery_saver"_s, [movies](const MethodCall& call) {
            const QCborMap arguments = call.arguments.toMap();
            return MethodResult::success(zuvaro::plugins::GallerySaverPlugin::copyInto(
                movies, arguments.value(u"path"_s).toString(), arguments.value(u"name"_s).toString()));
        });
        seedFakeMediaFile(service(), u"videos"_s, u"late.mp4"_s, videoBytes(), "video/mp4");
        // Holds back the answer, so that the download is surely unfinished when the page is
        // deleted.
        service().scriptHoldAnswer(u"/media/uploads/videos/late.mp4"_s);
        QWidget window;
        window.resize(400, 700);
        auto* page = new VideoPlayerPage(service().mediaBaseUrl().toString() + u"/uploads/videos/late.mp4"_s,
                                         false, {}, {}, &window);
        window.show();
        fireAndForget(page->saveVideo());
        // Waits until the request has reached the service; deleting the page earlier would test a
        // save that had not begun to download.
        QTRY_COMPARE(service().heldAnswerCount(), 1);
        delete page;
        service().releaseHeldAnswers();
        // The page is gone by now, so the rest of the save may not depend on it: the album gets
        // its one file and the temporary folder is emptied.
        QTRY_COMPARE(gallery.calls.size(), 1);
        QTRY_COMPARE(QDir(movies).entryList(QDir::Files).size(), 1);
        QTRY_COMPARE(QDir(temporary).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Looked up on the window, since the page that would have shown the bar no longer exists.
        QVERIFY(!PlainSnackBar::current(PlainSnackBar::defaultHost(&window)));
    }

    // ---- pictures ----

    void screenshots_data() { addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        const ClientAppearance appearance(dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString folder = screenshotFolder(u"message_voice"_s);
        seedFakeMediaPicture(service(), u"/uploads/videos/shot.jpg"_s, 320, 180);
        QWidget column;
        column.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&column);
        // Passes the bubble colours explicitly for the light or the dark look and leaves the other
        // options as the fixture gives them.
        const auto add = [&](const MessageItem& item) {
            MessageBubble::Options options = bubbleOptions(item);
            options.outgoingColor = dark ? QColor(0x2B, 0x52, 0x78) : QColor(0xDC, 0xF8, 0xC6);
            options.incomingColor = dark ? QColor(0x1F, 0x2A, 0x36) : QColor(Qt::white);
            layout->addWidget(makeBubble(m_world->container(), options));
        };
        MessageItem uploading = videoMessage(u"shot-up"_s, true);
        uploading.status = MessageStatus::sending;
        uploading.uploadProgress = 0.4;
        uploading.mediaWidth = 1920;
        uploading.mediaHeight = 1080;
        add(uploading);
        MessageItem chips = videoMessage(u"shot-chips"_s);
        chips.thumbnail = u"/uploads/videos/shot.jpg"_s;
        chips.mediaWidth = 1280;
        chips.mediaHeight = 720;
        // Shows as 1:23, and the size below as 5.2 MB, so the picture has both chips.
        chips.mediaDuration = 83000;
        chips.mediaSize = 5452595;
        add(chips);
        MessageItem missing = videoMessage(u"shot-missing"_s);
        // 720 x 1280 gives an upright tile of 225 x 400. No thumbnail is set, so this one shows
        // the placeholder.
        missing.mediaWidth = 720;
        missing.mediaHeight = 1280;
        add(missing);
        layout->addStretch();
        column.resize(420, 1000);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        const QList<CachedNetworkImage*> thumbnails =
            column.findChildren<CachedNetworkImage*>(u"message_video_thumbnail"_s);
        // Only the second of the three messages has a thumbnail, so exactly one picture view is
        // expected.
        QCOMPARE(thumbnails.size(), 1);
        // The picture loads through the event loop; a screenshot taken earlier could miss it.
        QTRY_COMPARE(thumbnails.first()->status(), CachedNetworkImage::Status::loaded);
        // Moves the virtual clock on, so that animations driven by it do not leave the tiles
        // halfway.
        clock().advance(1s);
        QVERIFY(!saveScreenshot(column, folder, u"video_tiles_"_s + tag).isEmpty());

        VideoPlayerPage* page = openPage(u"https://media.example.test/shot.mp4"_s, false);
        m_players.back()->settle(std::nullopt);
        QTRY_VERIFY(page->isInitialized());
        // Puts the slider at 20000 of 65000 ms, a little under a third of the way.
        m_players.back()->report(VideoPlayback::Duration(20000));
        QVERIFY(!saveScreenshot(*page, folder, u"video_player_"_s + tag).isEmpty());
        VideoPlayerPage* failed = openPage(u"https://media.example.test/broken.mp4"_s, false);
        QTest::ignoreMessage(QtWarningMsg, "视频初始化失败: broken");
        m_players.back()->settle(u"broken"_s);
        QTRY_VERIFY(failed->hasError());
        QVERIFY(!saveScreenshot(*failed, folder, u"video_player_failed_"_s + tag).isEmpty());
        // Puts the language back to English, which the other tests need for the texts they
        // compare.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

ZUVARO_TEST_MAIN(VideoMessagesTest)
#include "tst_video_messages.moc"
