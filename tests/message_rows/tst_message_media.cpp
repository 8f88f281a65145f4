// Picture rows (single pictures and albums) over the service double, the gallery and local
// viewers, and saving a picture into the album.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_image_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_media.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_state.h"
#include "app/shared/views/zoomable_gallery.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "plugins/gallery_saver/gallery_saver_plugin.h"
#include "tests/message_rows/rows_fixture.h"
#include "tests/shared_views/views_test_support.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QCborMap>
#include <QDir>
#include <QImage>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro::testing;
using views_test::ChannelDouble;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

namespace {

// Gives a picture row without pixel dimensions; tests that need a known box set mediaWidth and
// mediaHeight on the result. Passing std::nullopt as mediaUrl makes a row with no server address,
// which is how the placeholder and the skipped album tile are tested.
MessageItem pictureMessage(const QString& id, const std::optional<QString>& mediaUrl, bool outgoing = false) {
    MessageItem item = messageFixture(u"[Photo]"_s, outgoing, MessageItemType::image);
    item.id = id;
    item.mediaUrl = mediaUrl;
    return item;
}

// The search goes through the bubble's whole widget tree, so an album gives one entry per tile
// shown and a row without a source gives an empty list.
QList<MediaPictureView*> picturesOf(MessageBubble* bubble) {
    return bubble->findChildren<MediaPictureView*>();
}

// Null has two meanings here: the bubble has no picture view, or the first view's inner widget is
// not a CachedNetworkImage. Callers check the result before they read its status.
CachedNetworkImage* imageOf(MessageBubble* bubble) {
    const QList<MediaPictureView*> pictures = picturesOf(bubble);
    return pictures.isEmpty() ? nullptr : qobject_cast<CachedNetworkImage*>(pictures.first()->inner());
}

// Encodes a plain coloured picture in memory. The bytes are a real JPEG whatever name they are
// served under, and the save test uses that by serving them as photo.bin.
QByteArray jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x34, 0x78, 0xF6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

}  // namespace

// Runs picture rows against a RowsWorld made anew for the test: show() puts a bubble in a window,
// the service double answers its media requests, and topViewer() builds the page that a tap pushed
// on the router. Two kinds of waiting are mixed. Loads finish through the event loop, so they are
// awaited with QTRY macros, while presses, rings and return animations follow the world's clock
// and move when a test advances it.
class MessageMediaTest : public QObject {
    Q_OBJECT

private:
    // Holds the container, router, clock and service double that bubbles and viewers work with, so
    // it has to outlive both.
    std::unique_ptr<RowsWorld> m_world;
    // Owns the bubble through the widget tree. A further show() replaces the window, which
    // destroys the earlier bubble and leaves pointers into it dangling.
    std::unique_ptr<QWidget> m_window;

    // Valid between init() and cleanup(), while m_world is set.
    FakeService& service() { return m_world->env.service; }

    // Returns a bubble that belongs to m_window, so the caller must not delete it. The event loop
    // runs while the window is being exposed, so a load may already have moved on when this
    // returns.
    MessageBubble* show(MessageBubble::Options options, int width = 420) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        MessageBubble* bubble = makeBubble(m_world->container(), std::move(options));
        layout->addWidget(bubble);
        // The stretch is there to take the spare height of the 700 high window, so that the bubble
        // stays at the top with its own height.
        layout->addStretch();
        m_window->resize(width, 700);
        m_window->show();
        // An unexposed window gives a warning and no failure; the test goes on and its own checks
        // decide.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return bubble;
    }

    // The viewer the router shows on top, built as the router view would.
    template <typename Page>
    Page* topViewer() {
        // The router holds a description of the page and no widget, so the view is built here from
        // the entry's builder and state. Two calls for the same entry give two separate pages.
        const router::Router::Entry& top = m_world->router().stack().last();
        if (!top.page.view)
            return nullptr;
        // The builder hands over a view without an owner. It is either deleted below, when it is
        // of another class than Page, or kept in m_viewers.
        QWidget* view = top.page.view(top.state);
        auto* page = qobject_cast<Page*>(view);
        if (!page) {
            delete view;
            return nullptr;
        }
        // Ownership moves to m_viewers, so the returned pointer stays good until cleanup().
        m_viewers.emplace_back(page);
        return page;
    }
    // Declared after m_world and m_window, so even plain member destruction drops the viewers
    // first, in the same order as cleanup().
    std::vector<std::unique_ptr<QWidget>> m_viewers;

    // Gives the relative address a message carries. The service double sees the same path behind
    // "/media", which is why request checks put that prefix in front.
    QString uploadsUrl(const QString& name) { return u"/uploads/images/chat/"_s + name; }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no scripts, requests or
    // routes carry over. A failed QVERIFY here makes Qt Test skip the test body.
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<RowsWorld>();
        QVERIFY(m_world->start());
    }

    // The order matters: viewers and the window hold widgets that use the world's container,
    // router and service, so the world goes last.
    void cleanup() {
        m_viewers.clear();
        m_window.reset();
        m_world.reset();
    }

    // ---- pure rules ----

    void sizeRule_data() {
        // An empty box stands for "no result". The factor that shrinks is the smaller of 280/width
        // and 400/height: 4000 x 3000 gives 0.07 and 0.133, so 0.07 and a box of 280 x 210.
        QTest::addColumn<std::optional<qint64>>("width");
        QTest::addColumn<std::optional<qint64>>("height");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("large landscape shrinks")
            << std::optional<qint64>(4000) << std::optional<qint64>(3000) << QSizeF(280, 210);
        QTest::newRow("tall portrait shrinks")
            << std::optional<qint64>(300) << std::optional<qint64>(1200) << QSizeF(100, 400);
        QTest::newRow("tiny grows to 100 wide")
            << std::optional<qint64>(50) << std::optional<qint64>(40) << QSizeF(100, 80);
        // Growing takes the larger factor, so that both minimums are met: 100/50 is 2 and 80/20 is
        // 4, so 4 gives 200 x 80.
        QTest::newRow("tiny grows to 80 high")
            << std::optional<qint64>(50) << std::optional<qint64>(20) << QSizeF(200, 80);
        // The width limit wins over the minimum height. Reaching 80 high would take a factor of 8
        // and a width of 720, so growth stops at 280 wide and the height stays near 31.1.
        QTest::newRow("growth stops at 280 wide")
            << std::optional<qint64>(90) << std::optional<qint64>(10) << QSizeF(280, 280.0 / 9);
        QTest::newRow("fits as it is")
            << std::optional<qint64>(200) << std::optional<qint64>(150) << QSizeF(200, 150);
        QTest::newRow("no height") << std::optional<qint64>(200) << std::optional<qint64>() << QSizeF();
        QTest::newRow("zero width") << std::optional<qint64>(0) << std::optional<qint64>(100) << QSizeF();
    }
    void sizeRule() {
        QFETCH(std::optional<qint64>, width);
        QFETCH(std::optional<qint64>, height);
        QFETCH(QSizeF, box);
        const std::optional<QSizeF> sized = media_rules::sizedMediaBox(width, height);
        // A missing or zero side must give no value at all, not a box of zero size. The row for
        // 200 without a height checks that one known side is not enough.
        QCOMPARE(sized.has_value(), !box.isEmpty());
        if (sized) {
            // Compared with a tolerance because a height such as 280/9 has no exact binary value.
            QVERIFY2(qAbs(sized->width() - box.width()) < 0.01 && qAbs(sized->height() - box.height()) < 0.01,
                     qPrintable(QStringLiteral("%1x%2").arg(sized->width()).arg(sized->height())));
        }
    }

    // Without a size the picture takes its own within 100-280 by 80-400.
    void ownSizeIsBounded_data() {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("shown");
        QTest::newRow("fits") << QSizeF(200, 150) << QSizeF(200, 150);
        // The larger factor counts here too: 100/20 is 5 and 80/20 is 4, so the square becomes 100
        // x 100.
        QTest::newRow("tiny") << QSizeF(20, 20) << QSizeF(100, 100);
        QTest::newRow("wide") << QSizeF(1000, 500) << QSizeF(280, 140);
        // Here the bounds beat the proportions. Scaling 1000 down to 400 would leave a width of
        // 40, below the minimum, so the width stays 100 and the box no longer has the picture's
        // ratio.
        QTest::newRow("tall") << QSizeF(100, 1000) << QSizeF(100, 400);
    }
    void ownSizeIsBounded() {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, shown);
        QCOMPARE(media_rules::constrainedOwnSize(picture), shown);
    }

    void albumGrid_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QRectF>>("tiles");
        QTest::addColumn<int>("overflow");
        // The gap between tiles is 2, so two columns share 278 of the 280 and get 139 each; the
        // second starts at 139 + 2 = 141.
        QTest::newRow("two side by side")
            << 2 << QSizeF(280, 150) << QList<QRectF>{QRectF(0, 0, 139, 150), QRectF(141, 0, 139, 150)} << 0;
        // The left tile takes two thirds of the 278 that remain after the gap, about 185.33. The
        // right column starts at about 187.33 and is about 92.67 wide.
        const qreal left = 278.0 * 2 / 3;
        QTest::newRow("three: a large left tile")
            << 3 << QSizeF(280, 280)
            << QList<QRectF>{QRectF(0, 0, left, 280), QRectF(left + 2, 0, 278 - left, 139),
                             QRectF(left + 2, 141, 278 - left, 139)}
            << 0;
        const QList<QRectF> four{QRectF(0, 0, 139, 139), QRectF(141, 0, 139, 139), QRectF(0, 141, 139, 139),
                                 QRectF(141, 141, 139, 139)};
        QTest::newRow("four in two rows") << 4 << QSizeF(280, 280) << four << 0;
        QTest::newRow("seven: +3 on the fourth") << 7 << QSizeF(280, 280) << four << 3;
    }
    void albumGrid() {
        QFETCH(int, items);
        QFETCH(QSizeF, size);
        QFETCH(QList<QRectF>, tiles);
        QFETCH(int, overflow);
        QCOMPARE(media_rules::albumSize(items), size);
        // The grid is asked for four tiles at most, since longer albums show four. The size above
        // comes from the full count, and seven pictures get the same 280 x 280 as four.
        QCOMPARE(media_rules::albumGrid(qMin(items, 4), size), tiles);
        // Built by prepending, so the album is newest first and album.first() is the picture with
        // the highest number. The row's options are made from that newest message.
        QList<MessageItem> album;
        for (int i = 0; i < items; ++i)
            album.prepend(pictureMessage(u"a"_s + QString::number(i), uploadsUrl(u"none.png"_s)));
        MessageBubble::Options options = bubbleOptions(album.first());
        options.albumItems = album;
        MessageBubble* bubble = show(options);
        QCOMPARE(bubble->contentView(), MessageContentView::album);
        QCOMPARE(bubble->contentRect().size(), size);
        // Pictures beyond the fourth get no view of their own, so an album of seven holds four
        // MediaPictureView widgets.
        QCOMPARE(bubble->findChildren<MediaPictureView*>().size(), qMin(items, 4));
        Q_UNUSED(overflow);
        QImage shot(bubble->size(), QImage::Format_ARGB32);
        // The white ground makes the later darkness check meaningful: a spot that nothing painted
        // would have the full lightness of 255.
        shot.fill(Qt::white);
        bubble->render(&shot);
        // The veil darkens the fourth tile only when pictures are hidden.
        if (items == 7) {
            // Tile rectangles are relative to the content rectangle, so they are moved by its
            // corner to reach bubble coordinates.
            const QRectF last = tiles.last().translated(bubble->contentRect().topLeft());
            // The fourth tile's top left corner lies in the middle of the grid, away from the
            // bubble's rounded corners. For a tile at 141,141 the sample is taken at 147,147
            // within the content.
            const QColor veil = shot.pixelColor(last.topLeft().toPoint() + QPoint(6, 6));
            QVERIFY2(veil.lightness() < 150, qPrintable(veil.name()));
        }
    }

    void decodeDataImage_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no comma") << u"data:image/png;base64"_s << false << QByteArray();
        // An empty payload counts as a failure, although base64 itself would accept it as zero
        // bytes.
        QTest::newRow("nothing after the comma") << u"data:image/png;base64,"_s << false << QByteArray();
        QTest::newRow("invalid base64") << u"data:image/png;base64,@@@!"_s << false << QByteArray();
        QTest::newRow("valid") << u"data:image/png;base64,aGVsbG8="_s << true << QByteArray("hello");
        // Cut at the first comma, the payload is "aGk=," and its trailing comma is not base64.
        // Code that took just the piece between the commas would decode "hi" and fail this row.
        QTest::newRow("only the first comma counts") << u"data:a,aGk=,"_s << false << QByteArray();
    }
    void decodeDataImage() {
        QFETCH(QString, url);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> decoded = media_rules::decodeDataImage(url);
        QCOMPARE(decoded.has_value(), decodes);
        if (decoded)
            QCOMPARE(*decoded, bytes);
    }

    void decodeSizeRule_data() {
        QTest::addColumn<QSizeF>("bound");
        QTest::addColumn<QSize>("decode");
        // Each side is doubled and then limited on its own, so the ratio may change: 50 becomes
        // 100 and is raised to 200, while 400 becomes 800 and is cut to 560. A side of zero or
        // less gives 280.
        QTest::newRow("twice the bound") << QSizeF(150, 120) << QSize(300, 240);
        QTest::newRow("kept within 200-560") << QSizeF(50, 400) << QSize(200, 560);
        QTest::newRow("no bound") << QSizeF(0, -1) << QSize(280, 280);
    }
    void decodeSizeRule() {
        QFETCH(QSizeF, bound);
        QFETCH(QSize, decode);
        QCOMPARE(CachedNetworkImage::decodeSizeFor(bound), decode);
    }

    // ---- picture rows over HTTP ----

    // A cached load that fails is tried once more without the cache, and shown.
    void failedCachedLoadIsRetriedOnceDirectly() {
        // The seeded picture answers whatever the script below does not. The script has one
        // failure to give, so the first request gets 500 and the second gets the picture.
        seedFakeMediaPicture(service(), uploadsUrl(u"retry.png"_s), 40, 32);
        Script script;
        script.method = "GET";
        script.path = u"/media"_s + uploadsUrl(u"retry.png"_s);
        script.reply = FakeReply::failure(500, u"busy"_s, 500);
        script.times = 1;
        service().addScript(script);
        // Has to exist before the bubble is shown, since the first load may fail while show() is
        // still waiting for the window.
        DiagnosticCapture diagnostics;
        MessageItem item = pictureMessage(u"p1"_s, uploadsUrl(u"retry.png"_s));
        item.mediaWidth = 40;
        item.mediaHeight = 32;
        MessageBubble* bubble = show(bubbleOptions(item));
        CachedNetworkImage* image = imageOf(bubble);
        QVERIFY(image);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
        // The pair of checks tells the two attempts apart: the cached one reported a failure and
        // the direct one did not.
        QVERIFY(diagnostics.contains(u"[MessageImage] cached image failed: "));
        QVERIFY(!diagnostics.contains(u"native image failed"));
        // Exactly two requests: one would mean the retry never ran, three that it was repeated.
        QCOMPARE(service().requestsTo(u"/media"_s + uploadsUrl(u"retry.png"_s), "GET").size(), 2);
        // The box comes from the message's own 40 x 32, where both factors are 2.5, giving 100 x
        // 80. It does not depend on the load.
        QCOMPARE(bubble->contentRect().size(), QSizeF(100, 80));
    }

    // A second failure shows the broken-image box and says so.
    void secondFailureShowsTheBrokenBox() {
        failFakeMedia(service(), uploadsUrl(u"gone.png"_s), 404);
        DiagnosticCapture diagnostics;
        MessageBubble* bubble = show(bubbleOptions(pictureMessage(u"p2"_s, uploadsUrl(u"gone.png"_s))));
        CachedNetworkImage* image = imageOf(bubble);
        QVERIFY(image);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::failed);
        QVERIFY(diagnostics.contains(u"[MessageImage] cached image failed: "));
        QVERIFY(diagnostics.contains(u"[MessageImage] native image failed: "));
        // Both attempts reach the server and no third follows, even though the address goes on
        // failing.
        QCOMPARE(service().requestsTo(u"/media"_s + uploadsUrl(u"gone.png"_s), "GET").size(), 2);
        QVERIFY(picturesOf(bubble).first()->hasFailed());
        // Neither the message nor a decoded picture gives a size, so the row keeps the 200 x 150
        // box that a row without a source has too.
        QCOMPARE(bubble->contentRect().size(), QSizeF(200, 150));
    }

    // A server value that looks like a path is an address on the media host, never a file here.
    void serverPathIsAskedOfTheMediaHost() {
        // The path is one that exists on many Unix systems, so code that tested for a local file
        // first could really open it.
        MessageBubble* bubble = show(bubbleOptions(pictureMessage(u"p3"_s, u"/etc/hostname"_s)));
        CachedNetworkImage* image = imageOf(bubble);
        QVERIFY(image);
        QVERIFY2(image->url().startsWith(service().mediaBaseUrl().toString()), qPrintable(image->url()));
        QVERIFY(!picturesOf(bubble).first()->isLocal());
        // Two requests are expected because the address fails on the double, once for the cached
        // load and once for the direct one. Waiting for the second also shows that the retry stays
        // on the media host.
        QTRY_COMPARE(service().requestsTo(u"/media/etc/hostname"_s, "GET").size(), 2);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::failed);
        // The viewer opens the same address, not the file.
        const std::optional<PreviewImageItem> target = media_rules::imageUrlOf(bubble->item());
        QVERIFY(target);
        QVERIFY(!target->isLocal);
        QCOMPARE(target->url, image->url());
    }

    // A deleted local file falls back to mediaUrl (albums then to the thumbnail); an upload path
    // in localPath is no local path.
    void missingLocalFileFallsBack() {
        QTemporaryDir dir;
        const QString gone = dir.filePath(u"gone.png"_s);
        MessageItem item = pictureMessage(u"p4"_s, uploadsUrl(u"fallback.png"_s));
        // The file has not been written yet, so this first part checks a local path that points at
        // nothing.
        item.localPath = gone;
        QCOMPARE(media_rules::mediaSourceOf(item).text, uploadsUrl(u"fallback.png"_s));
        QVERIFY(!media_rules::mediaSourceOf(item).isLocal);
        // The "/uploads/" form marks a server address even in localPath, so it must not be treated
        // as a file.
        item.localPath = u"/uploads/images/chat/x.png"_s;
        QVERIFY(!media_rules::mediaSourceOf(item).isLocal);

        // Now the file exists, and the same message gives a local source. The rule looks at the
        // disk when it is called, so the answer can change between two calls for one message.
        QFile file(gone);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fakePicturePng(10, 10, 0xFF0000));
        file.close();
        item.localPath = gone;
        QCOMPARE(media_rules::mediaSourceOf(item).text, gone);
        QVERIFY(media_rules::mediaSourceOf(item).isLocal);
        // Removed again so that the album tile and the row shown below meet the missing file.
        QFile::remove(gone);

        // With the file gone and no mediaUrl the thumbnail is used. Once mediaUrl is set it comes
        // before the thumbnail, so the order is local file, mediaUrl, thumbnail.
        MessageItem tile = pictureMessage(u"t1"_s, std::nullopt);
        tile.localPath = gone;
        tile.thumbnail = u"/uploads/images/chat/thumb.png"_s;
        QCOMPARE(media_rules::albumImageSource(tile).text, u"/uploads/images/chat/thumb.png"_s);
        tile.mediaUrl = uploadsUrl(u"full.png"_s);
        QCOMPARE(media_rules::albumImageSource(tile).text, uploadsUrl(u"full.png"_s));

        seedFakeMediaPicture(service(), uploadsUrl(u"fallback.png"_s), 30, 20);
        MessageBubble* bubble = show(bubbleOptions(item));
        CachedNetworkImage* image = imageOf(bubble);
        QVERIFY(image);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
        // One request means the fallback address loaded at the first attempt; the missing local
        // file cost no request to the server.
        QCOMPARE(service().requestsTo(u"/media"_s + uploadsUrl(u"fallback.png"_s), "GET").size(), 1);
        // Without a size the row takes the picture's own size, within the bounds.
        QTRY_COMPARE(bubble->contentRect().size(), QSizeF(120, 80));
    }

    // A picture the message list prefetched is shown from the pixmap cache at once; a file of
    // this device is read off the UI thread.
    void prefetchedAndLocalPictures() {
        seedFakeMediaPicture(service(), uploadsUrl(u"pre.png"_s), 60, 40);
        ChatMediaCacheManager::prefetchImage(uploadsUrl(u"pre.png"_s));
        // The pixmap cache is keyed by the normalized address, not by the relative path in the
        // message, so the test has to build the key the same way.
        const QString address = ChatMediaCacheManager::normalizeUrl(uploadsUrl(u"pre.png"_s));
        // Waits until the prefetch has stored its pixmap. Showing the row earlier would test an
        // ordinary load.
        QTRY_VERIFY(QPixmapCache::find(ChatMediaCacheManager::imageCacheKey(address), nullptr));
        MessageItem item = pictureMessage(u"p7"_s, uploadsUrl(u"pre.png"_s));
        item.mediaWidth = 60;
        item.mediaHeight = 40;
        MessageBubble* bubble = show(bubbleOptions(item));
        CachedNetworkImage* image = imageOf(bubble);
        QVERIFY(image);
        // Checked without a retry loop: a cached pixmap must be in place by the time show()
        // returns.
        QCOMPARE(image->status(), CachedNetworkImage::Status::loaded);
        // The single request is the prefetch's own; the row added none.
        QCOMPARE(service().requestsTo(u"/media"_s + uploadsUrl(u"pre.png"_s), "GET").size(), 1);

        QTemporaryDir dir;
        const QString path = dir.filePath(u"mine.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fakePicturePng(30, 30, 0x00FF00));
        file.close();
        // Carries both a file and a server address, to show that the existing file wins. The
        // address is not seeded, and the check below proves it was not requested.
        MessageItem own = pictureMessage(u"p8"_s, uploadsUrl(u"never-asked.png"_s), true);
        own.localPath = path;
        // This replaces m_window and destroys the previous bubble, so both bubble and image have
        // to be fetched again.
        bubble = show(bubbleOptions(own));
        QVERIFY(picturesOf(bubble).first()->isLocal());
        image = imageOf(bubble);
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
        QVERIFY(service().requestsTo(u"/media"_s + uploadsUrl(u"never-asked.png"_s)).isEmpty());
        // The viewer's target follows the same choice as the row: the plain file path, marked as
        // local.
        const std::optional<PreviewImageItem> target = media_rules::imageUrlOf(own);
        QCOMPARE(target->url, path);
        QVERIFY(target->isLocal);
    }

    // A tap on the third tile, the second picture having no source, opens the viewer at 1.
    void albumTapSkipsPicturesWithoutSource() {
        // Listed newest first, but tiles run oldest first: a, b, c. The third tile is therefore c,
        // the first entry here.
        QList<MessageItem> album{pictureMessage(u"c"_s, uploadsUrl(u"c.png"_s)),
                                 pictureMessage(u"b"_s, std::nullopt),
                                 pictureMessage(u"a"_s, uploadsUrl(u"a.png"_s))};
        MessageBubble::Options options = bubbleOptions(album.first());
        options.albumItems = album;  // newest first
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        auto* content = bubble->content();
        QVERIFY(content);
        // The click position is taken from the same layout rule the bubble is tested against, then
        // moved by the content's corner, so the test holds no pixel numbers of its own.
        const QList<QRectF> tiles = media_rules::albumGrid(3, media_rules::albumSize(3));
        const QPoint third = (tiles.at(2).center() + bubble->contentRect().topLeft()).toPoint();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, third);
        QCOMPARE(m_world->router().topName(), u"imagePreview"_s);
        auto* viewer = topViewer<ImagePreviewPage>();
        QVERIFY(viewer);
        // The message without a source is left out, so the viewer holds a and c. Tile index 2
        // becomes viewer index 1, and passing the tile index on unchanged would be out of range.
        QCOMPARE(viewer->items().size(), 2);
        QCOMPARE(viewer->currentIndex(), 1);
        QVERIFY(viewer->currentItem().url.endsWith(u"/c.png"));
        // The row is tappable, yet the picture handles the click itself, so the row's tap must
        // stay silent.
        QCOMPARE(taps.size(), 0);
    }

    void albumPreviewList() {
        const QString png = views_test::dataUrl(fakePicturePng(4, 4, 0x00FF00), u"image/png"_s);
        // The first two have no usable picture, one being blank and the other undecodable base64.
        // Both are dropped, which leaves messages 3 and 4 at indexes 0 and 1.
        QList<MessageItem> sendOrder{
            pictureMessage(u"1"_s, u"  "_s), pictureMessage(u"2"_s, u"data:image/png;base64,@@"_s),
            pictureMessage(u"3"_s, png), pictureMessage(u"4"_s, uploadsUrl(u"4.png"_s))};
        // The tapped message is itself one of the dropped ones, so it has no index in the result
        // and the viewer starts at 0.
        const std::optional<PreviewRequest> tappedSkipped = media_rules::albumPreview(sendOrder, u"2"_s);
        QVERIFY(tappedSkipped);
        QCOMPARE(tappedSkipped->items.size(), 2);
        QCOMPARE(tappedSkipped->initialIndex, 0);
        QCOMPARE(tappedSkipped->items.first().url, png);
        const std::optional<PreviewRequest> last = media_rules::albumPreview(sendOrder, u"4"_s);
        QCOMPARE(last->initialIndex, 1);
        // The request also names its starting picture directly, and that address has to agree with
        // the item at initialIndex.
        QCOMPARE(last->imageUrl, last->items.at(1).url);
        QVERIFY(!last->isLocal);
        // When nothing usable remains there is no request at all, so callers must be ready for an
        // empty result.
        QVERIFY(!media_rules::albumPreview({sendOrder.at(0), sendOrder.at(1)}, u"1"_s));
    }

    // A tap on a picture opens the viewer instead of the row's tap; holding still opens the menu.
    void pictureTapOpensTheViewerAndHoldOpensTheMenu() {
        MessageItem item = pictureMessage(u"p5"_s, uploadsUrl(u"tap.png"_s), true);
        item.mediaWidth = 200;
        item.mediaHeight = 100;
        MessageBubble::Options options = bubbleOptions(item);
        options.tappable = true;
        options.optionsOnPress = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QSignalSpy menus(bubble, &MessageBubble::optionsRequested);
        const QPoint inside = bubble->contentRect().center().toPoint();
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        // The hold is measured on the app's clock, so it is over at once without real waiting. The
        // menu must come once, and the release that follows must not count as a tap: the stack
        // stays at one entry.
        m_world->env.clock.advance(std::chrono::milliseconds(MessageBubble::kLongPressMs));
        QTest::mouseRelease(bubble, Qt::LeftButton, {}, inside);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(m_world->router().stack().size(), 1);
        // The right button opens the same menu without a hold.
        QTest::mouseClick(bubble, Qt::RightButton, {}, inside);
        QCOMPARE(menus.size(), 2);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, inside);
        QCOMPARE(m_world->router().topName(), u"imagePreview"_s);
        // Gives a delayed tap signal time to appear before the check that there was none.
        m_world->env.clock.advance(1s);
        QCOMPARE(taps.size(), 0);
        auto* viewer = topViewer<ImagePreviewPage>();
        QVERIFY(viewer);
        QCOMPARE(viewer->items().size(), 1);
        // A single picture has no counter, so the text is empty rather than "1/1".
        QCOMPARE(viewer->counterText(), QString());
        QVERIFY(!viewer->currentItem().isLocal);
        // Closing pops the viewer.
        QTest::keyClick(viewer, Qt::Key_Escape);
        QCOMPARE(m_world->router().stack().size(), 1);
    }

    // The loading box's ring and the gallery's spinner turn on the app's clock while the
    // picture loads, and stop once it is there.
    void loadingRingsTurnOnTheClock() {
        seedFakeMediaPicture(service(), uploadsUrl(u"slow.png"_s), 40, 32);
        service().scriptHoldAnswer(u"/media"_s + uploadsUrl(u"slow.png"_s), 2);
        MessageBubble* bubble = show(bubbleOptions(pictureMessage(u"p7"_s, uploadsUrl(u"slow.png"_s))));
        MediaPictureView* picture = picturesOf(bubble).value(0);
        QVERIFY(picture);
        CachedNetworkImage* image = imageOf(bubble);
        // Waits until the request is really being held, so the row is surely in its loading state
        // for the checks that follow.
        QTRY_COMPARE(service().heldAnswerCount(), 1);
        QCOMPARE(image->status(), CachedNetworkImage::Status::loading);
        QVERIFY(picture->isSpinning());
        const qreal before = picture->spinnerTurn();
        const QImage firstFrame = image->grab().toImage();
        m_world->env.clock.advance(250ms);
        // The turn is a fraction that wraps from 1 to 0. Adding 1 before the remainder keeps it
        // positive: from 0.9 to 0.15 the difference is -0.75, which becomes 0.25. A quarter turn
        // in 250 ms means one turn a second.
        const qreal moved = std::fmod(picture->spinnerTurn() - before + 1.0, 1.0);
        QVERIFY2(qAbs(moved - 0.25) < 0.03, qPrintable(QString::number(moved)));
        // Comparing two grabs shows that the ring is repainted, not just that its number changed.
        QVERIFY(image->grab().toImage() != firstFrame);
        m_world->env.clock.advance(500ms);
        // Measured from the same start, 250 ms and 500 ms add up to three quarters of a turn.
        QVERIFY(qAbs(std::fmod(picture->spinnerTurn() - before + 1.0, 1.0) - 0.75) < 0.03);
        service().releaseHeldAnswers();
        QTRY_COMPARE(image->status(), CachedNetworkImage::Status::loaded);
        QVERIFY(!picture->isSpinning());

        seedFakeMediaPicture(service(), u"/uploads/images/chat/slow-view.png"_s, 40, 32);
        service().scriptHoldAnswer(u"/media/uploads/images/chat/slow-view.png"_s, 2);
        // The page is given a complete address, so the media host is put in front here; a message
        // row takes the relative form.
        ImagePreviewPage page(service().mediaBaseUrl().toString() + u"/uploads/images/chat/slow-view.png"_s,
                              false, {}, 0);
        page.resize(400, 600);
        page.show();
        ZoomableGallery* gallery = page.gallery();
        QCOMPARE(gallery->pageState(0), ZoomableGallery::PageState::loading);
        QVERIFY(gallery->isSpinning());
        const qreal galleryBefore = gallery->spinnerTurn();
        m_world->env.clock.advance(400ms);
        QVERIFY(qAbs(std::fmod(gallery->spinnerTurn() - galleryBefore + 1.0, 1.0) - 0.4) < 0.03);
        // The request has to be held at the double before the answers are released, so its arrival
        // is awaited first.
        QTRY_VERIFY(service().heldAnswerCount() >= 1);
        service().releaseHeldAnswers();
        QTRY_COMPARE(gallery->pageState(0), ZoomableGallery::PageState::loaded);
        QVERIFY(!gallery->isSpinning());
    }

    // A GIF picture is clipped to the bubble's corners as a still one is: a corner pixel is
    // not the picture, its middle is.
    void gifIsClippedToTheCorners() {
        seedFakeMediaDownload(service(), u"uploads/images/chat/corner.gif"_s, views_test::gif({10}, 16),
                              "image/gif");
        MessageItem item = pictureMessage(u"p8"_s, uploadsUrl(u"corner.gif"_s));
        // 160 x 160 lies within the size bounds, so the box has exactly the picture's proportions
        // and the frame could reach every corner if it were not clipped.
        item.mediaWidth = 160;
        item.mediaHeight = 160;
        MessageBubble* bubble = show(bubbleOptions(item));
        MediaPictureView* picture = picturesOf(bubble).value(0);
        QVERIFY(picture);
        QCOMPARE(picture->kind(), MediaPictureView::Kind::gif);
        // The size is known once the GIF has been decoded; grabbing earlier would show the loading
        // box.
        QTRY_VERIFY(picture->pictureSize().has_value());
        const QColor frame = views_test::frameColor(0);
        const QImage shot = picture->grab().toImage();
        // The middle must have the frame's colour first. Without this check the corner test would
        // also pass on a picture that was not drawn at all.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), frame.rgb());
        // These are the last pixel indexes, taken from the grab itself so that they hold at any
        // device pixel ratio. The probes sit one pixel inside, for example at 158 when the grab is
        // 160 wide.
        const int w = shot.width() - 1;
        const int h = shot.height() - 1;
        for (const QPoint corner : {QPoint(1, 1), QPoint(w - 1, 1), QPoint(1, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(shot.pixelColor(corner).rgb() != frame.rgb(),
                     qPrintable(u"corner %1,%2"_s.arg(corner.x()).arg(corner.y())));
    }

    // A row without any source shows the placeholder and takes no tap of its own.
    void noSourceGivesThePlaceholder() {
        MessageBubble::Options options = bubbleOptions(pictureMessage(u"p6"_s, std::nullopt));
        options.tappable = true;
        MessageBubble* bubble = show(options);
        QSignalSpy taps(bubble, &MessageBubble::tapped);
        QVERIFY(picturesOf(bubble).isEmpty());
        QCOMPARE(bubble->contentRect().size(), QSizeF(200, 150));
        // With no picture to open, the click goes on to the row: the router stays at one entry and
        // the row's tap is sent once.
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->contentRect().center().toPoint());
        QCOMPARE(m_world->router().stack().size(), 1);
        QCOMPARE(taps.size(), 1);
    }

    // The state holder: a row built anew for the message takes the state over; it goes one turn
    // after the last row went.
    void messageStateOutlivesOneRow() {
        BubbleStateRegistry registry;
        int made = 0;
        // Counts how often a state is really made, which shows whether a second acquire reused the
        // first.
        const auto factory = [&made] {
            ++made;
            return std::make_unique<QObject>();
        };
        // Kept in a unique_ptr so that reset() below destroys the handle itself, as happens when a
        // row is deleted.
        auto first = std::make_unique<BubbleStateHandle>(
            registry.acquire(u"acc"_s, u"chat"_s, u"m1"_s, u"file"_s, factory));
        QObject* state = first->state();
        QVERIFY(state);
        first.reset();
        // Acquired before the event loop has run, so the state is still there although its last
        // handle has gone. This is the moment when a row is rebuilt for the same message.
        BubbleStateHandle second = registry.acquire(u"acc"_s, u"chat"_s, u"m1"_s, u"file"_s, factory);
        QCOMPARE(second.state(), state);
        // Lets the removal that was due after the first handle run. It has to notice the new
        // handle and leave the state alone.
        QCoreApplication::processEvents();
        QCOMPARE(second.state(), state);
        QCOMPARE(made, 1);
        // Differs from the first key in one part, and that is enough for a separate state.
        BubbleStateHandle other = registry.acquire(u"acc2"_s, u"chat"_s, u"m1"_s, u"file"_s, factory);
        QVERIFY(other.state() != state);
        // The handle lets go through its own reset() here. The state must still be held right
        // after, and be gone after one turn of the event loop.
        second.reset();
        QVERIFY(registry.holds(u"acc"_s, u"chat"_s, u"m1"_s, u"file"_s));
        QCoreApplication::processEvents();
        QVERIFY(!registry.holds(u"acc"_s, u"chat"_s, u"m1"_s, u"file"_s));
        // The other handle is still in scope, so its state must survive the turn that removed the
        // first one.
        QVERIFY(registry.holds(u"acc2"_s, u"chat"_s, u"m1"_s, u"file"_s));
    }

    // ---- the gallery viewer ----

    void viewerItemsAndCounter_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("counter");
        // The counter counts from one, so index 2 of three reads "3/3". Starting indexes outside
        // the list are brought to its nearest end, as the rows with 9 and -3 show.
        QTest::newRow("three on the last") << QStringList{u"a"_s, u"b"_s, u"c"_s} << 2 << 3 << 2 << u"3/3"_s;
        QTest::newRow("one picture has no counter") << QStringList{u"a"_s} << 0 << 1 << 0 << QString();
        QTest::newRow("beyond the end opens the last")
            << QStringList{u"a"_s, u"b"_s} << 9 << 2 << 1 << u"2/2"_s;
        QTest::newRow("negative opens the first") << QStringList{u"a"_s, u"b"_s} << -3 << 2 << 0 << u"1/2"_s;
        QTest::newRow("blank items are left out")
            << QStringList{u" "_s, u"b"_s, u""_s} << 0 << 1 << 0 << QString();
        // With no usable item left, the page falls back to its imageUrl argument, and a starting
        // index of 1 becomes 0.
        QTest::newRow("all blank shows imageUrl") << QStringList{u" "_s, u""_s} << 1 << 1 << 0 << QString();
    }
    void viewerItemsAndCounter() {
        QFETCH(QStringList, urls);
        QFETCH(int, initial);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QString, counter);
        QList<PreviewImageItem> items;
        // Blank entries are passed on untouched so that the page has to filter them; the others
        // become complete addresses on the media host.
        for (const QString& url : urls)
            items.append(PreviewImageItem{
                url.trimmed().isEmpty() ? url : service().mediaBaseUrl().toString() + u'/' + url, false});
        // Differs from the list's addresses, so the last check can tell that the fallback was
        // used.
        const QString single = service().mediaBaseUrl().toString() + u"/single.png"_s;
        ImagePreviewPage page(single, false, items, initial);
        QCOMPARE(page.items().size(), count);
        QCOMPARE(page.currentIndex(), index);
        QCOMPARE(page.counterText(), counter);
        if (urls.join(QString()).trimmed().isEmpty())
            QCOMPARE(page.currentItem().url, single);
    }

    // Dragging shrinks the picture and fades the background; far or fast closes.
    void viewerDrag() {
        ImagePreviewPage page(service().mediaBaseUrl().toString() + u"/x.png"_s, false, {}, 0);
        page.resize(400, 700);
        QSignalSpy closes(&page, &ImagePreviewPage::closeRequested);
        page.onVerticalDragStart();
        QVERIFY(!page.topBarVisible());
        // Updates are steps that add up, not positions. At 300 the scale is 0.7 and the background
        // opacity 0.46, half of the 0.92 it has at rest.
        page.onVerticalDragUpdate(300);
        QCOMPARE(page.pictureScale(), 0.7);
        QVERIFY(qAbs(page.backgroundOpacity() - 0.46) < 1e-9);
        // 300 - 220 leaves the drag at 80, which together with a speed of 100 is too little to
        // close.
        page.onVerticalDragUpdate(-220);  // at 80
        page.onVerticalDragEnd(100);
        QCOMPARE(closes.size(), 0);
        QVERIFY(page.topBarVisible());
        // The return is animated on the app's clock, so the picture is still reduced here and is
        // back at full size after the 250 ms below.
        QVERIFY(page.pictureScale() < 1);
        m_world->env.clock.advance(250ms);
        QCOMPARE(page.dragOffset(), 0.0);
        QCOMPARE(page.pictureScale(), 1.0);
        QVERIFY(qAbs(page.backgroundOpacity() - 0.92) < 1e-9);

        page.onVerticalDragStart();
        // Distance counts in both directions: 150 upwards closes even with no speed at the end.
        page.onVerticalDragUpdate(-150);
        page.onVerticalDragEnd(0);
        QCOMPARE(closes.size(), 1);

        // A fresh page keeps this count apart from the close signal already sent above.
        ImagePreviewPage flick(service().mediaBaseUrl().toString() + u"/x.png"_s, false, {}, 0);
        QSignalSpy flickCloses(&flick, &ImagePreviewPage::closeRequested);
        flick.onVerticalDragStart();
        flick.onVerticalDragUpdate(20);
        // Speed alone is enough after a drag of just 20, even when it points against the drag.
        flick.onVerticalDragEnd(-600);
        QCOMPARE(flickCloses.size(), 1);
    }

    // The local viewer: half size at 250, a fast flick closes, a short slow drag returns at once.
    void localViewerDrag() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"pic.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fakePicturePng(64, 48, 0x00AA00));
        file.close();
        LocalImagePreviewPage page(path, u"pic.png"_s);
        page.resize(400, 600);
        QSignalSpy closes(&page, &LocalImagePreviewPage::closeRequested);
        page.onVerticalDragUpdate(250);
        QCOMPARE(page.pictureScale(), 0.5);
        // Now at 450, yet the scale stays at 0.5, so that is the lower limit.
        page.onVerticalDragUpdate(200);
        QCOMPARE(page.pictureScale(), 0.5);
        // 250 + 200 - 420 leaves 30. Unlike the other viewer, this one is back at offset 0 and
        // scale 1 without the clock being advanced.
        page.onVerticalDragUpdate(-420);  // at 30
        page.onVerticalDragEnd(100);
        QCOMPARE(closes.size(), 0);
        QCOMPARE(page.dragOffset(), 0.0);
        QCOMPARE(page.pictureScale(), 1.0);
        page.onVerticalDragUpdate(20);
        page.onVerticalDragEnd(700);
        QCOMPARE(closes.size(), 1);
        QTRY_COMPARE(page.gallery()->pageState(0), ZoomableGallery::PageState::loaded);
        QVERIFY(!page.failedToLoad());

        // The file does not exist. The failure is reported through failedToLoad() after a while,
        // not by the constructor.
        LocalImagePreviewPage broken(dir.filePath(u"none.png"_s), u"none.png"_s);
        QTRY_VERIFY(broken.failedToLoad());
    }

    // The wheel zooms up to four times the size that covers the page, no further; Escape closes.
    void viewerZoomAndEscape() {
        const QString png = views_test::dataUrl(fakePicturePng(200, 100, 0x0000FF), u"image/png"_s);
        ImagePreviewPage page(png, false, {}, 0);
        page.resize(400, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ZoomableGallery* gallery = page.gallery();
        QTRY_COMPARE(gallery->pageState(0), ZoomableGallery::PageState::loaded);
        // At rest the picture fits inside the page: 200 x 100 doubled is 400 x 200, limited by the
        // width.
        QCOMPARE(gallery->pictureRect().size(), QSizeF(400, 200));
        // Forty notches of 120 are meant to go well past the limit, so the final size shows the
        // cap and not the zoom step.
        for (int i = 0; i < 40; ++i) {
            QWheelEvent wheel(QPointF(200, 200), page.mapToGlobal(QPointF(200, 200)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(gallery, &wheel);
        }
        // Covering 400 x 400 takes 800 x 400; four times that is 3200 x 1600.
        QCOMPARE(gallery->pictureRect().size(), QSizeF(3200, 1600));
        QSignalSpy closes(&page, &ImagePreviewPage::closeRequested);
        QTest::keyClick(&page, Qt::Key_Escape);
        QCOMPARE(closes.size(), 1);
        // A tap flips the controls.
        QVERIFY(page.showsControls());
        // Called directly instead of through a click; the top bar must follow the flag.
        page.toggleControls();
        QVERIFY(!page.topBarVisible());
    }

    // ---- saving ----

    void saves_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("a 2xx png") << u"png"_s << true << u"png"_s;
        // The file is served as photo.bin, so the suffix cannot come from the address.
        QTest::newRow("a jpeg keeps jpg") << u"jpeg"_s << true << u"jpg"_s;
        QTest::newRow("a 404 page") << u"404"_s << false << QString();
        QTest::newRow("an invalid data address") << u"badData"_s << false << QString();
        QTest::newRow("a refused permission") << u"refused"_s << false << QString();
    }
    void saves() {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        QFETCH(QString, suffix);
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Deletes the platform's whole pictures folder, so the file counts below start at zero for
        // each data row.
        QDir(pictures).removeRecursively();
        const QString temporary =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/tmp"_s;
        // Stands in for the platform's permission answer. The "refused" row differs from the png
        // row in this reply alone, so its failure can be traced to the permission.
        ChannelDouble permissions(u"permissions"_s, [kind](const MethodCall&) {
            return MethodResult::success(kind == u"refused" ? u"denied"_s : u"granted"_s);
        });
        // The copy itself is done by the plugin's own copyInto(), so file names and suffixes are
        // those the real plugin gives. An empty path means the copy failed and is turned into an
        // error reply.
        ChannelDouble gallery(u"gallery_saver"_s, [pictures](const MethodCall& call) {
            const QCborMap arguments = call.arguments.toMap();
            const QString path = zuvaro::plugins::GallerySaverPlugin::copyInto(
                pictures, arguments.value(u"path"_s).toString(), arguments.value(u"name"_s).toString());
            return path.isEmpty() ? MethodResult::error(u"save-failed"_s) : MethodResult::success(path);
        });
        QString url;
        if (kind == u"png" || kind == u"refused") {
            seedFakeMediaPicture(service(), uploadsUrl(u"save.png"_s), 8, 8);
            url = service().mediaBaseUrl().toString() + uploadsUrl(u"save.png"_s);
        } else if (kind == u"jpeg") {
            seedFakeMediaFile(service(), u"images"_s, u"photo.bin"_s, jpegBytes(16, 16), "image/jpeg");
            url = service().mediaBaseUrl().toString() + u"/uploads/images/photo.bin"_s;
        } else if (kind == u"404") {
            // This address is not seeded, so the download ends without a picture to save.
            url = service().mediaBaseUrl().toString() + uploadsUrl(u"missing.png"_s);
        } else {
            url = u"data:image/png;base64,@@@"_s;
        }
        QWidget window;
        window.resize(400, 700);
        // The page is a child of the window, and the message bars are looked up on the window, not
        // on the page.
        auto* page = new ImagePreviewPage(url, false, {}, 0, &window);
        page->resize(400, 700);
        window.show();
        // Attached before saving starts, because an undecodable address can finish before
        // saveImage() returns.
        QSignalSpy finished(page, &ImagePreviewPage::saveFinished);
        page->saveImage();
        if (kind != u"badData")  // decoding fails before the first wait
            QCOMPARE(PlainSnackBar::current(&window)->text(), preview_texts::saving());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), saved);
        PlainSnackBar* bar = PlainSnackBar::current(&window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), saved ? preview_texts::saved() : preview_texts::saveFailed());
        QCOMPARE(bar->background(),
                 saved ? PlainSnackBar::successBackground() : PlainSnackBar::failureBackground());
        QCOMPARE(bar->mark(), saved ? PlainSnackBar::Mark::check : PlainSnackBar::Mark::error);
        const QStringList files = QDir(pictures).entryList(QDir::Files);
        QCOMPARE(files.size(), saved ? 1 : 0);
        if (saved)
            QVERIFY2(files.first().endsWith(u'.' + suffix), qPrintable(files.first()));
        // Hidden files are listed too, so no temporary download may remain, whether the save
        // worked or failed.
        QCOMPARE(QDir(temporary).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (!saved)
            return;
        // A second press saves a second copy.
        page->saveImage();
        // The second file must get a name of its own: overwriting the first would leave the count
        // at one.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(QDir(pictures).entryList(QDir::Files).size(), 2);
    }

    // A save that ends after the viewer closed shows no bar.
    void saveAfterCloseShowsNothing() {
        ChannelDouble permissions(u"permissions"_s,
                                  [](const MethodCall&) { return MethodResult::success(u"granted"_s); });
        ChannelDouble gallery(u"gallery_saver"_s,
                              [](const MethodCall&) { return MethodResult::success(u"/x"_s); });
        seedFakeMediaPicture(service(), uploadsUrl(u"late.png"_s), 8, 8);
        QWidget window;
        window.resize(400, 700);
        // Made with new because the test deletes it in the middle of the save, while the window
        // lives on.
        auto* page = new ImagePreviewPage(service().mediaBaseUrl().toString() + uploadsUrl(u"late.png"_s),
                                          false, {}, 0, &window);
        window.show();
        page->saveImage();
        PlainSnackBar* saving = PlainSnackBar::current(&window);
        QVERIFY(saving);
        // The save has started and is still waiting, as the bar checked above shows. What follows
        // must not touch the deleted page.
        delete page;
        // The save runs on to the album, then finds the viewer gone.
        QTRY_COMPARE(gallery.calls.size(), 1);
        QCoreApplication::processEvents();
        // The bar from the start of the save may still be there or may have gone; both are
        // accepted. A bar with the saved or failed text is not.
        QVERIFY(!PlainSnackBar::current(&window) ||
                PlainSnackBar::current(&window)->text() == preview_texts::saving());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated .moc has to be included
// here, after the class, or the meta-object code is missing at link time.
ZUVARO_TEST_MAIN(MessageMediaTest)
#include "tst_message_media.moc"
