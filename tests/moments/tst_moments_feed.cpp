// The moments feed off screen against the service double with a signed-in client: the masonry
// grid and its column rule, the footer, paging near the end, the bell's dot and last read time,
// publishing, the card menu's placement and actions, the failed first load, the desktop panels,
// a like changing only its own card, and nothing loaded while signed out; with screenshots.
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notifications_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/fake_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

using zuvaro::testing::MomentRoutesState;

// Each private slot is a test that Qt Test finds by itself. The base class supplies the service
// double, the container with the signed-in client and the helpers that run tasks, while this class
// adds opening the page and filling the feed.
class TstMomentsFeed : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void gridPlacesEachCardInTheShorterColumn();
    void footerStates();
    void wholeFeedLiesOnThePageColour_data();
    void wholeFeedLiesOnThePageColour();
    void scrollingNearTheEndAsksOnePage();
    void bellDot_data();
    void bellDot();
    void bellTapStoresNowAndRouteReloadsOnClose();
    void signOutRemovesTheLastReadTime();
    void publish_data();
    void publish();
    void menuPlacement_data();
    void menuPlacement();
    void menuActions_data();
    void menuActions();
    void nothingShowsAfterTheScreenIsGone();
    void failedFirstLoadShowsTheErrorWithRetry();
    void failedRefreshKeepsThePosts();
    void desktopPanels();
    void likeChangesOnlyItsCard();
    void signedOutLoadsNothing();

    void screenshots_data();
    void screenshots();

private:
    // The helpers stand outside the slots section, because Qt Test would otherwise run them as
    // tests. The host is filled by openFeed() and owns the window, so the returned page is valid
    // only as long as the host is.
    MomentsPage* openFeed(ScreenHost& host, bool embedded = false, QSize size = QSize(420, 820));
    void seedMixed(int count, qint64 author = kBo);
    // Counts the requests for the feed made so far. Tests compare it with an earlier count, since
    // opening the page has already made one.
    int feedRequests() const { return int(requestsTo(m_env->service, u"/moment/list"_s, "GET").size()); }
};

// Puts a new page into a window, waits until the first load has ended and returns the page.
MomentsPage* TstMomentsFeed::openFeed(ScreenHost& host, bool embedded, QSize size) {
    host = hostScreen(new MomentsPage(*m_container, embedded, !embedded), size);
    auto* page = host.as<MomentsPage>();
    // Both conditions are needed: isLoading is also false before the load has begun. If the feed
    // is already loaded in this container, the wait is over at once.
    if (!QTest::qWaitFor([&] { return moments().state().isInitialized && !moments().state().isLoading; },
                         10000)) {
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer,
        // so a load that does not end gives a warning and the test goes on to its own checks.
        qWarning("the first load did not end");
    }
    // Lets the page handle events still waiting after the last state change before the test looks
    // at its widgets.
    QCoreApplication::processEvents();
    return page;
}

// Posts of every shape: text only, one picture, several pictures, a video, long text.
void TstMomentsFeed::seedMixed(int count, qint64 author) {
    for (int i = 0; i < count; ++i) {
        QJsonObject fields{{u"content"_s, QString(u"post "_s + QString::number(i))}};
        switch (i % 5) {
            case 1:
                fields.insert(u"media_urls"_s, QJsonArray{u"https://cdn.example/a.png"_s});
                break;
            case 2:
                fields.insert(u"media_urls"_s,
                              QJsonArray{u"https://cdn.example/a.png"_s, u"https://cdn.example/b.png"_s});
                break;
            case 3:
                fields.insert(u"content_type"_s, 3);
                fields.insert(u"media_urls"_s, QJsonArray{u"https://cdn.example/v.mp4"_s});
                break;
            case 4:
                // insert() replaces the short text set above, as an object holds a key only once.
                fields.insert(u"content"_s,
                              u"a much longer post that runs over two lines of the narrow card"_s);
                break;
            default:
                break;
        }
        testing::addFakeMoment(service(), author, fields);
    }
}

// ---- The grid ---------------------------------------------------------------------------------

void TstMomentsFeed::gridPlacesEachCardInTheShorterColumn() {
    // Twelve posts fit into the first page of 20, so the whole feed is there without scrolling.
    seedMixed(12);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    const QList<Moment>& feed = moments().state().moments;
    QCOMPARE(feed.size(), 12);
    const MomentMasonry& masonry = page->masonry();
    QCOMPARE(masonry.items().size(), 12);
    const int width = masonry.columnWidth();
    // The side margins and the gap between the columns are 8 each. A viewport 420 wide gives (420
    // - 24) / 2 = 198 for a column.
    QCOMPARE(width, (page->scrollArea()->viewport()->width() - 8 - 8 - 8) / 2);
    const QFontMetrics metrics = MomentMasonry::textMetrics();
    // The test repeats the placing on its own: these are the heights filled so far in the two
    // columns, and each card adds its height and a gap of 8.
    int left = 0;
    int right = 0;
    for (int i = 0; i < feed.size(); ++i) {
        const MomentMasonry::Item& item = masonry.items().at(i);
        QCOMPARE(item.id, feed.at(i).id);
        // The right column is taken only if it is strictly shorter, so a tie goes left. The first
        // card goes left at 0 against 0, the second goes right.
        const int column = right < left ? 1 : 0;
        QCOMPARE(item.column, column);
        const int height = MomentMasonry::cardHeight(feed.at(i), width, metrics);
        // With a column width of 198 the left column starts at 8 and the right one at 8 + 198 + 8
        // = 214. The first card of each column lies 8 below the top.
        QCOMPARE(item.rect, QRect(8 + column * (width + 8), 8 + (column ? right : left), width, height));
        (column ? right : left) += height + 8;
    }
    // Covers follow their aspect, text-only cards have none.
    QVERIFY(MomentMasonry::cardHeight(feed.at(0), width, metrics) >
                MomentMasonry::cardHeight(feed.at(1), width, metrics) ||
            !feed.at(0).media_urls.isEmpty() || !feed.at(1).media_urls.isEmpty());
    // Live cards sit where the grid put them, keyed by the post.
    WaterfallMomentCard* first = page->card(feed.first().id);
    QVERIFY(first);
    QCOMPARE(first->geometry(), masonry.items().first().rect);
    QCOMPARE(first->moment(), feed.first());
    // An upper bound only: the page may hold widgets for fewer posts than the grid has places for.
    QVERIFY(page->liveCardCount() <= 12);
}

void TstMomentsFeed::footerStates() {
    seedMixed(3);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    // Three posts are fewer than a page of 20, so the first load already knows that nothing
    // follows.
    QCOMPARE(page->footer(), MomentsPage::Footer::allLoaded);
    QCOMPARE(page->footerText(), u"— All moments loaded —"_s);
    // An empty feed after a load shows the empty state and no footer line.
    fakeMoments(service()).posts.clear();
    // Comes before a further load so that it counts as a new one and is not held back for
    // following too closely on the last.
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QCOMPARE(page->footer(), MomentsPage::Footer::none);
    QVERIFY(page->emptyView()->isVisible());
    QCOMPARE(page->emptyView()->findChild<QLabel*>(u"moments_empty_text"_s)->text(), u"No moments yet"_s);
    QVERIFY(!page->errorView()->isVisible());
    // While a further page loads: the spinner and "Loading...".
    seedMixed(25);
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QCOMPARE(page->footer(), MomentsPage::Footer::none);
    passThrottle();
    // The answer is held back for 300 ms, otherwise the loading footer could be over before the
    // test sees it.
    service().scriptDelay(u"/api/v1/moment/list"_s, 300);
    // Starts the load and goes on, unlike run(), which waits for the end. The handle tells later
    // when the load is done.
    const auto more = started(moments().loadMoreMoments());
    QTRY_VERIFY(moments().state().isLoadingMore);
    QCOMPARE(page->footer(), MomentsPage::Footer::loadingMore);
    QCOMPARE(page->footerText(), u"Loading..."_s);
    QTRY_VERIFY(more->done());
    QCOMPARE(page->footer(), MomentsPage::Footer::allLoaded);
}

void TstMomentsFeed::wholeFeedLiesOnThePageColour_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Under the client's theme, the end of a short feed ("— All moments loaded —" and the band
// after it) and the space below it show one colour, the page's.
void TstMomentsFeed::wholeFeedLiesOnThePageColour() {
    QFETCH(bool, dark);
    // Set before the page is built and kept in a named object, so that it lasts until the last
    // comparison of this test.
    testing::ClientAppearance appearance(dark);
    seedMixed(3);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QCOMPARE(page->footer(), MomentsPage::Footer::allLoaded);
    QWidget* viewport = page->scrollArea()->viewport();
    const QWidget* content = page->scrollArea()->widget();
    // A precondition of the two samples below. With at least 41 free pixels under the content, the
    // lower sample at 4 pixels from the viewport's end lies outside the content for certain.
    QVERIFY2(content->height() < viewport->height() - 40, "the feed ends above the viewport's end");
    const QImage shot = page->grab().toImage();
    // Two pixels from the left edge is inside the 8 pixel margin, so no card is hit, and 20 pixels
    // above the content's end lies in the band under the footer. mapTo() turns the point into the
    // page's coordinates, which are those of the shot.
    const QColor onContent = shot.pixelColor(viewport->mapTo(page, QPoint(2, content->height() - 20)));
    const QColor below = shot.pixelColor(viewport->mapTo(page, QPoint(2, viewport->height() - 4)));
    QCOMPARE(onContent, below);
    // The comparison above only shows that both places are alike. This one ties them to the page's
    // own colour, so a shared wrong colour fails too.
    QCOMPARE(below, page->palette().color(QPalette::Window));
    // The bar that floats over the feed lies on the same colour.
    const QWidget* bar = page->findChild<QWidget*>(u"moments_bar"_s);
    QVERIFY(bar);
    // Sampled in the middle of the bar, three pixels below its upper edge.
    QCOMPARE(shot.pixelColor(bar->mapTo(page, QPoint(bar->width() / 2, 3))), below);
}

void TstMomentsFeed::scrollingNearTheEndAsksOnePage() {
    // Gives pages of 20, 20 and 5, so a third page remains that a second, unwanted request would
    // fetch.
    seedMixed(45);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QCOMPARE(moments().state().moments.size(), 20);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The steps below count back from the end by up to 600 pixels, so the feed must be much longer
    // than the viewport.
    QVERIFY(bar->maximum() > 1000);
    passThrottle();
    const int before = feedRequests();
    // Short of 500 pixels from the end: nothing.
    bar->setValue(bar->maximum() - 600);
    QCoreApplication::processEvents();
    QCOMPARE(feedRequests(), before);
    // Keeps the request open for 400 ms, so that the further scrolling below happens while it is
    // still running.
    service().scriptDelay(u"/api/v1/moment/list"_s, 400);
    bar->setValue(bar->maximum() - 400);
    // Checked without running events: moving the bar to 400 pixels from the end starts the load
    // straight away.
    QVERIFY(page->isLoadingMore());
    // Scrolling on during that load asks nothing more.
    bar->setValue(bar->maximum() - 100);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(moments().state().moments.size(), 40);
    // One request for three scroll steps inside the last 500 pixels, so the steps made during the
    // load were ignored.
    QCOMPARE(feedRequests(), before + 1);
    QCOMPARE(requestsTo(service(), u"/moment/list"_s, "GET").last().query.queryItemValue(u"page"_s), u"2"_s);
    QTRY_VERIFY(!page->isLoadingMore());
}

// ---- The bell ---------------------------------------------------------------------------------

void TstMomentsFeed::bellDot_data() {
    // A variant, because a row must be able to say that no time has been stored, which no number
    // could express.
    QTest::addColumn<QVariant>("stored");  // ms since the epoch, or nothing
    QTest::addColumn<bool>("dot");
    QTest::newRow("no stored time: every item counts") << QVariant() << true;
    QTest::newRow("stored before the newest item")
        << QVariant(QDateTime(QDate(2024, 3, 3), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) << true;
    QTest::newRow("stored after every item")
        << QVariant(QDateTime(QDate(2024, 3, 9), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) << false;
}

void TstMomentsFeed::bellDot() {
    QFETCH(QVariant, stored);
    QFETCH(bool, dot);
    // The post belongs to the signed-in user, since the bell counts what others did to one's own
    // posts.
    testing::addFakeMomentWithId(service(), u"m1"_s, kAnn, {{u"content"_s, u"mine"_s}});
    MomentRoutesState::Post& post = fakeMoments(service()).posts.first();
    post.likedBy.insert(kBo);
    post.likedAt.insert(kBo, u"2024-03-05T08:00:00Z"_s);
    // One comment older than every stored time in the rows, and one whose time cannot be read.
    // They show what is counted with and without a stored time.
    fakeMoments(service()).receivedCommentExtras = {
        QJsonObject{{u"type"_s, u"received_comment"_s}, {u"created_at"_s, u"2024-03-01T00:00:00Z"_s}},
        QJsonObject{{u"type"_s, u"received_comment"_s}, {u"created_at"_s, u"not a time"_s}}};
    if (stored.isValid()) {
        // Stored before the page is opened, so that its first count already goes by this time.
        m_container->read(preferencesProvider).setInt(MomentsPage::kLastReadKey, stored.toLongLong());
    }
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    // Waits until the likes have been asked for. Without this the row that expects no dot would
    // pass before anything had been requested.
    QTRY_VERIFY(!requestsTo(service(), u"/moment/my/received-likes"_s, "GET").isEmpty());
    QTRY_COMPARE(page->bellDotShown(), dot);
    // Without a stored time all three items count, even the one with the unreadable time. With 3
    // March stored only the like of 5 March is newer, which gives 1, and with 9 March nothing is.
    QCOMPARE(page->notificationCount(), !stored.isValid() ? 3 : dot ? 1 : 0);
    QCOMPARE(requestsTo(service(), u"/moment/my/comments"_s, "GET").first().query.queryItemValue(u"type"_s),
             u"all"_s);
}

void TstMomentsFeed::bellTapStoresNowAndRouteReloadsOnClose() {
    testing::addFakeMomentWithId(service(), u"m1"_s, kAnn, {{u"content"_s, u"mine"_s}});
    // Older than the virtual clock's now: only what comes after the tap counts then.
    fakeMoments(service()).posts.first().likedAt.insert(kBo, u"2023-12-01T08:00:00Z"_s);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QTRY_VERIFY(page->bellDotShown());
    router::Router& router = m_container->read(appRouterProvider);
    // The depth and the haptic record are taken right before the tap, so that the checks measure
    // only what the tap adds.
    const qsizetype depth = router.stack().size();
    m_haptics->platform.clearRecord();
    page->bellButton()->click();
    QTRY_VERIFY(!page->bellDotShown());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::selectionClick), 1);
    // The clock is virtual and stands still unless the test moves it, so the stored time can be
    // compared to the millisecond.
    const qint64 now = Clock::current().now().millisecondsSinceEpoch();
    QCOMPARE(m_container->read(preferencesProvider).readInt(MomentsPage::kLastReadKey),
             std::optional<qint64>(now));
    // The page's own copy must agree with the stored value, as the next count goes by it.
    QCOMPARE(page->lastReadTime()->toMSecsSinceEpoch(), now);
    QTRY_COMPARE(router.stack().size(), depth + 1);
    QCOMPARE(router.topName(), u"momentNotifications"_s);
    // No window shows the router's pages here, so the test builds the view from the top entry and
    // owns it.
    std::unique_ptr<QWidget> notifications(router.stack().last().page.view(router.state()));
    QVERIFY(qobject_cast<MomentNotificationsPage*>(notifications.get()));
    QVERIFY(!qobject_cast<MomentNotificationsPage*>(notifications.get())->desktop());
    // A like newer than the stored time arrives; closing the page loads the count again.
    m_env->clock.advance(1h);
    const qint64 later = Clock::current().now().millisecondsSinceEpoch();
    // Another user id, so this is an additional like and does not replace the one from December.
    fakeMoments(service()).posts.first().likedAt.insert(
        kAnn + 100, QDateTime::fromMSecsSinceEpoch(later, Qt::UTC).toString(Qt::ISODateWithMs));
    passThrottle();
    // Counted before the pop, because opening the page has already asked for the likes and only a
    // rise shows that closing asks again.
    const int before = int(requestsTo(service(), u"/moment/my/received-likes"_s, "GET").size());
    // The pop is what the feed waits for. The widget is destroyed only afterwards, as it belongs
    // to the test and not to the router.
    router.pop();
    notifications.reset();
    QTRY_VERIFY(int(requestsTo(service(), u"/moment/my/received-likes"_s, "GET").size()) > before);
    QTRY_VERIFY(page->bellDotShown());
    // The like from December is older than the stored time and no longer counts, so only the new
    // one is left.
    QCOMPARE(page->notificationCount(), 1);
}

void TstMomentsFeed::signOutRemovesTheLastReadTime() {
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QVERIFY(run(page->_markNotificationsAsRead()));
    // Makes sure that there is something to remove, otherwise the missing key after the sign-out
    // would prove nothing.
    QVERIFY(m_container->read(preferencesProvider).contains(MomentsPage::kLastReadKey));
    QVERIFY(run(m_container->read(authServiceProvider).logout()));
    QVERIFY(!m_container->read(preferencesProvider).contains(MomentsPage::kLastReadKey));
}

// ---- Publishing -------------------------------------------------------------------------------

void TstMomentsFeed::publish_data() {
    // Embedded is the desktop layout, which shows publishing in a side panel, while the other
    // layout pushes a route. The outcome column names the one of three results that the row
    // expects.
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("setting");  // "on", "off" or "refused"
    QTest::addColumn<QString>("outcome");  // "panel", "route" or "snack"
    QTest::newRow("desktop, allowed") << true << u"on"_s << u"panel"_s;
    QTest::newRow("route, allowed") << false << u"on"_s << u"route"_s;
    // If the settings cannot be read, posting stays allowed. Only an explicit false turns it off.
    QTest::newRow("settings refused: allowed") << false << u"refused"_s << u"route"_s;
    QTest::newRow("desktop, disabled") << true << u"off"_s << u"snack"_s;
    QTest::newRow("route, disabled") << false << u"off"_s << u"snack"_s;
}

void TstMomentsFeed::publish() {
    QFETCH(bool, embedded);
    QFETCH(QString, setting);
    QFETCH(QString, outcome);
    if (setting == u"off"_s) {
        // The document is read, changed in one key and written back, so the other settings keep
        // their values.
        QJsonObject settings = testing::settingsDocument(service());
        settings.insert(u"enable_moment_post"_s, false);
        testing::setSettingsDocument(service(), settings);
    } else if (setting == u"refused"_s) {
        // Scripted to persist, so the settings stay refused however often they are asked for in
        // this test.
        service().scriptCode(u"/api/v1/app/settings"_s, 500, u"down"_s, testing::Script::kPersistent);
    }
    ScreenHost host;
    MomentsPage* page = openFeed(host, embedded);
    router::Router& router = m_container->read(appRouterProvider);
    // Each outcome is checked both ways: what has to appear, and that the stack or the panel it
    // does not use is unchanged.
    const qsizetype depth = router.stack().size();
    QVERIFY(run(page->_openPublish()));
    if (outcome == u"snack"_s) {
        QCOMPARE(snackText(page), u"Posting is disabled. Browse only."_s);
        // This message floats, while the messages after a menu action are of the fixed kind, as
        // menuActions() checks.
        QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->behavior(),
                 PlainSnackBar::Behavior::floating);
        QCOMPARE(router.stack().size(), depth);
        QCOMPARE(m_container->read(desktopProfileProvider).value()->type, DesktopPanelType::none);
    } else if (outcome == u"panel"_s) {
        QCOMPARE(m_container->read(desktopProfileProvider).value()->type, DesktopPanelType::momentPublish);
        QCOMPARE(m_container->read(desktopProfileProvider).value()->id, u"publish"_s);
        QCOMPARE(router.stack().size(), depth);
    } else {
        QCOMPARE(router.stack().size(), depth + 1);
        QCOMPARE(router.topName(), u"momentPublish"_s);
        QCOMPARE(router.stack().last().page.kind, router::PageKind::fullScreenDialog);
        // Building the view shows that the pushed entry really leads to the publishing page and
        // does not only carry its name.
        std::unique_ptr<QWidget> shown(router.stack().last().page.view(router.state()));
        QVERIFY(qobject_cast<MomentPublishPage*>(shown.get()));
    }
}

// ---- The card menu ----------------------------------------------------------------------------

void TstMomentsFeed::menuPlacement_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("place");
    // Horizontally the menu starts 80 pixels left of the press and is held inside the window. A
    // press at 950 would give 870 and is held at 804, one at 50 would give -30 and is held at 16,
    // and one at 500 gives 420.
    QTest::newRow("near the right edge") << QPoint(950, 100) << QSize(1000, 700) << QPoint(804, 100);
    QTest::newRow("near the left edge") << QPoint(50, 100) << QSize(1000, 700) << QPoint(16, 100);
    // The height of the press is kept as long as the menu has room below it, as in the row with
    // 300. At 500 in a window 700 high it moves up to 340.
    QTest::newRow("near the bottom") << QPoint(500, 500) << QSize(1000, 700) << QPoint(420, 340);
    QTest::newRow("in the middle") << QPoint(500, 300) << QSize(1000, 700) << QPoint(420, 300);
}

void TstMomentsFeed::menuPlacement() {
    QFETCH(QPoint, press);
    QFETCH(QSize, window);
    QFETCH(QPoint, place);
    // The position depends only on the press and the window's size, so no page has to be opened.
    QCOMPARE(MomentsPage::menuPosition(press, window), place);
}

void TstMomentsFeed::menuActions_data() {
    QTest::addColumn<QString>("code");
    // Decides who wrote the post and with that which menu appears: own posts offer private and
    // delete, those of others hide, block and report.
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("private") << u"private"_s << true << false << u"Set to private"_s;
    QTest::newRow("private refused") << u"private"_s << true << true << u"Operation failed"_s;
    QTest::newRow("delete") << u"delete"_s << true << false << u"Moment deleted"_s;
    // Said only when the service accepted.
    QTest::newRow("delete refused") << u"delete"_s << true << true << u"Operation failed"_s;
    QTest::newRow("hide") << u"hide"_s << false << false << u"Blocked this moment"_s;
    QTest::newRow("hide refused") << u"hide"_s << false << true << u"Operation failed"_s;
    // The only message that names the author, because it concerns all of that user's posts and not
    // just this one.
    QTest::newRow("block") << u"block"_s << false << false << u"Blocked Nick bo's moments"_s;
    QTest::newRow("report") << u"report"_s << false << false
                            << u"Report submitted. Thanks for your feedback."_s;
    QTest::newRow("report refused") << u"report"_s << false << true << u"Operation failed"_s;
}

void TstMomentsFeed::menuActions() {
    QFETCH(QString, code);
    QFETCH(bool, own);
    QFETCH(bool, refused);
    QFETCH(QString, text);
    const QString id = testing::addFakeMoment(service(), own ? kAnn : kBo, {{u"content"_s, u"menu"_s}});
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    // A copy and not a reference, because most of the actions remove the post from the feed while
    // the test still needs it.
    const Moment moment = moments().state().moments.first();
    QCOMPARE(moment.id, id);
    // The long press opens the menu for own or other posts.
    page->_showCardPopupMenu(moment, host.window->mapToGlobal(QPoint(200, 300)));
    GlassPopupMenu* menu = page->currentMenu();
    QVERIFY(menu);
    QCOMPARE(menu->isOwnMoment(), own);
    QVERIFY(menu->codes().contains(code));
    passThrottle();
    if (refused) {
        // Setting to private and deleting go to the post's own address, hiding and reporting to
        // the one ending in block. The refusal has to be scripted for the address that the action
        // uses.
        const QString path = code == u"private"_s || code == u"delete"_s
                                 ? QString(u"/api/v1/moment/"_s + id)
                                 : QString(u"/api/v1/moment/"_s + id + u"/block"_s);
        service().scriptCode(path, 500, u"no"_s);
    }
    // For delete and report this ends with a dialog open and nothing sent yet. The other actions
    // have been carried out when it returns.
    QVERIFY(run(page->_handleMenuAction(code, moment)));
    if (code == u"delete"_s) {
        auto* dialog = host.window->findChild<RootDialog*>(u"moments_delete_dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), u"Delete Moment"_s);
        QCOMPARE(dialog->bodyText(), u"This cannot be undone. Delete this moment?"_s);
        // Nothing is announced while the question is still open.
        QVERIFY(snackText(page).isEmpty());
        dialog->button(u"delete"_s)->click();
    } else if (code == u"report"_s) {
        auto* dialog = host.window->findChild<RootDialog*>(u"moments_report_dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), u"Report Moment"_s);
        const QList<ReportOption*> reasons = dialog->content()->findChildren<ReportOption*>();
        QCOMPARE(reasons.size(), 5);
        QCOMPARE(reasons.first()->text(), u"Explicit or Inappropriate"_s);
        QCOMPARE(reasons.last()->text(), u"Other"_s);
        // A click on a reason is enough: it sends the report and closes the dialog, with no
        // further button to press.
        QTest::mouseClick(reasons.at(2), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
    }
    // Waited for, because after a dialog the request starts only with the click and its answer
    // comes later.
    QTRY_COMPARE(snackText(page), text);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->behavior(),
             PlainSnackBar::Behavior::fixed);
    // Setting a post to private leaves it in its author's feed. The other accepted actions take
    // the only post away, so the feed ends empty.
    if (!refused && code != u"private"_s) {
        QTRY_VERIFY(moments().state().moments.isEmpty());
    }
}

void TstMomentsFeed::nothingShowsAfterTheScreenIsGone() {
    testing::addFakeMoment(service(), kBo, {{u"content"_s, u"x"_s}});
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    const Moment moment = moments().state().moments.first();
    // Keeps the request open for 300 ms, so that the page can be deleted between the action's
    // start and its answer.
    service().scriptDelay(u"/api/v1/moment/"_s + moment.id + u"/block"_s, 300);
    // Started without waiting. run() would return only after the answer, when it is too late to
    // delete the page in between.
    fireAndForget(page->_handleMenuAction(u"hide"_s, moment));
    delete page;
    // The feed's state belongs to the container and not to the page, so the post still goes once
    // the service has accepted. This also shows that the answer has arrived before the check for a
    // message.
    QTRY_VERIFY(moments().state().moments.isEmpty());
    QCoreApplication::processEvents();
    // Looked for in the window, since the page that would have shown the message no longer exists.
    QVERIFY(snackText(host.window.get()).isEmpty());
}

// ---- Failures ---------------------------------------------------------------------------------

void TstMomentsFeed::failedFirstLoadShowsTheErrorWithRetry() {
    seedMixed(3);
    // Refuses one request only, so the retry below gets the three posts seeded before.
    service().scriptCode(u"/api/v1/moment/list"_s, 500, u"Feed unavailable"_s);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QVERIFY(moments().state().moments.isEmpty());
    QVERIFY(page->errorView()->isVisible());
    QVERIFY(!page->emptyView()->isVisible());
    // The comparison that follows would also hold for two empty texts, so the label is checked for
    // having one first.
    QVERIFY(!page->errorLabel()->text().isEmpty());
    QCOMPARE(page->errorLabel()->text(), *moments().state().error);
    QCOMPARE(page->footer(), MomentsPage::Footer::none);
    passThrottle();
    // The page itself stays. A successful retry replaces the error view with the cards.
    page->retryButton()->click();
    QTRY_COMPARE(moments().state().moments.size(), 3);
    QTRY_VERIFY(!page->errorView()->isVisible());
    QVERIFY(page->card(moments().state().moments.first().id));
}

void TstMomentsFeed::failedRefreshKeepsThePosts() {
    seedMixed(3);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    passThrottle();
    service().scriptCode(u"/api/v1/moment/list"_s, 500, u"busy"_s);
    // A refused refresh still ends normally and leaves its failure in the state.
    QVERIFY(run(moments().refresh()));
    QCOMPARE(moments().state().moments.size(), 3);
    // The error view is meant for a feed with nothing to show. With posts already there it stays
    // hidden.
    QVERIFY(!page->errorView()->isVisible());
    QVERIFY(page->card(moments().state().moments.first().id));
}

// ---- Desktop ----------------------------------------------------------------------------------

void TstMomentsFeed::desktopPanels() {
    seedMixed(2);
    ScreenHost host;
    MomentsPage* page = openFeed(host, true);
    QVERIFY(!page->backButton());
    QCOMPARE(page->titleLabel()->text(), u"Square"_s);
    // A reference to the cell, so each value() below gives the panel chosen last and not a copy
    // from the start.
    DesktopProfileCell& panel = m_container->read(desktopProfileProvider);
    page->searchButton()->click();
    QCOMPARE(panel.value()->type, DesktopPanelType::momentSearch);
    QCOMPARE(panel.value()->id, u"search"_s);
    page->bellButton()->click();
    // Search sets its panel during the click. The bell and the publish button have other work to
    // do first, such as storing the read time or reading the settings, so their panels are waited
    // for.
    QTRY_COMPARE(panel.value()->type, DesktopPanelType::momentNotifications);
    QCOMPARE(panel.value()->id, u"notifications"_s);
    page->publishButton()->click();
    QTRY_COMPARE(panel.value()->type, DesktopPanelType::momentPublish);
    QCOMPARE(panel.value()->id, u"publish"_s);
    const Moment moment = moments().state().moments.first();
    page->_openDetail(moment);
    QCOMPARE(panel.value()->type, DesktopPanelType::momentDetail);
    QCOMPARE(panel.value()->id, moment.id);
    // The panel carries the whole post along with its id, so the detail can start from the data
    // the feed already has.
    QCOMPARE(panel.value()->moment, std::optional<Moment>(moment));
    // By route the detail is pushed with the comments off.
    ScreenHost routed;
    // The second screen shares the container with the first, so it starts with a loaded feed and
    // must not depend on a load to build its cards.
    MomentsPage* route = openFeed(routed, false);
    // A screen built over a feed already loaded shows its cards at once.
    QVERIFY(QTest::qWaitForWindowExposed(routed.window.get()));
    QVERIFY(route->card(moment.id));
    QVERIFY(route->card(moment.id)->isVisible());
    router::Router& router = m_container->read(appRouterProvider);
    const qsizetype depth = router.stack().size();
    route->_openDetail(moment);
    QCOMPARE(router.stack().size(), depth + 1);
    std::unique_ptr<QWidget> detail(router.stack().last().page.view(router.state()));
    auto* shown = qobject_cast<MomentDetailPage*>(detail.get());
    // The entry builds the plain page, not the desktop one, although an embedded feed is open
    // beside it.
    QVERIFY(shown && !shown->showComments() && !shown->desktop());
}

void TstMomentsFeed::likeChangesOnlyItsCard() {
    seedMixed(4);
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    // A copy from before the like, so that ids and places stay fixed while the state changes.
    const QList<Moment> feed = moments().state().moments;
    // A QPointer turns null when its card is destroyed. If a card were rebuilt, even at the same
    // address in memory, the comparison below would fail, which a bare pointer could miss.
    QList<QPointer<WaterfallMomentCard>> cards;
    for (const Moment& moment : feed) {
        cards.append(page->card(moment.id));
        QVERIFY(cards.last());
    }
    passThrottle();
    cards.at(1)->_handleLike();
    QTRY_VERIFY(moments().state().moments.at(1).is_liked);
    QCoreApplication::processEvents();
    // Fetched again and not taken from the list, because the liked card may be a new widget. Only
    // its content is checked.
    WaterfallMomentCard* liked = page->card(feed.at(1).id);
    QVERIFY(liked);
    QVERIFY(liked->moment().is_liked);
    QCOMPARE(liked->likeText(), u"1"_s);
    for (int i = 0; i < feed.size(); ++i) {
        if (i != 1) {
            // The same widget and not just the same content: the like must leave the other cards
            // untouched.
            QVERIFY2(page->card(feed.at(i).id) == cards.at(i).data(), qPrintable(feed.at(i).id));
        }
    }
    // The card may change before the request has reached the service, so the count is waited for.
    QTRY_COMPARE(service().requestsTo(u"/api/v1/moment/"_s + feed.at(1).id + u"/like"_s, "POST").size(), 1);
}

void TstMomentsFeed::signedOutLoadsNothing() {
    QVERIFY(run(m_container->read(authServiceProvider).logout()));
    // Forgets the requests made up to and including the sign-out, so that the list checked below
    // starts with the page.
    service().clearRequests();
    // openFeed() is not used here, because it would wait 10 seconds for a load that does not come.
    ScreenHost host = hostScreen(new MomentsPage(*m_container, false, true));
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // Gives work that is timed by the virtual clock a chance to run as well, so that a load put
    // off for a moment would also be noticed.
    m_env->clock.advance(1s);
    QCoreApplication::processEvents();
    for (const RecordedRequest& request : service().requests()) {
        // Only addresses of the moments count. Other parts of the client may ask the service for
        // something.
        QVERIFY2(!request.path.startsWith(u"/api/v1/moment"_s), qPrintable(request.path));
    }
    QVERIFY(!moments().state().isInitialized);
}

// ---- Screenshots ------------------------------------------------------------------------------

void TstMomentsFeed::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentsFeed::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const bool en = language == AppLanguage::en;
    {
        // The inner block closes this window before the next one opens. The refusal holds for one
        // request, so the refresh further down succeeds.
        service().scriptCode(u"/api/v1/moment/list"_s, 500, en ? u"Network unavailable"_s : u"网络不可用"_s);
        ScreenHost host;
        openFeed(host);
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moments_feed_failed_"_s + row).isEmpty());
    }
    seedMixed(10);
    testing::addFakeMomentWithId(service(), u"own"_s, kAnn,
                                 {{u"content"_s, en ? u"My sunny walk"_s : u"晴天散步"_s}});
    // The dot needs a like on a post of the signed-in user, so the first post has to be the one
    // just added.
    fakeMoments(service()).posts.first().likedAt.insert(kBo, u"2024-03-05T08:00:00Z"_s);
    passThrottle();
    // The container still holds the failed load from the block above. The feed is therefore loaded
    // again before the new page is built on it.
    QVERIFY(run(moments().refresh()));
    ScreenHost host;
    MomentsPage* page = openFeed(host);
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    QTRY_VERIFY(page->bellDotShown());
    // Movements timed by the virtual clock do not advance by themselves, so it is moved on before
    // the picture is taken.
    m_env->clock.advance(300ms);
    QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moments_feed_"_s + row).isEmpty());
    page->_showCardPopupMenu(moments().state().moments.first(), host.window->mapToGlobal(QPoint(120, 260)));
    // The menu has only just been opened, so the clock is moved on once more to picture it in its
    // final state.
    m_env->clock.advance(300ms);
    QCoreApplication::processEvents();
    QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moments_feed_menu_"_s + row).isEmpty());
}

ZUVARO_TEST_MAIN(TstMomentsFeed)
#include "tst_moments_feed.moc"
