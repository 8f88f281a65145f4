// The moment notifications screen against the service double with a signed-in client: the four
// lists and their order, the merge of what others did, the tiles by type, the own-moment sheet
// with its visibility change and deletion, refusals in each language, clearing, opening the
// detail and reloading when it closes, and the media a tile shows.
#include "app/core/router/app_router.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_notification_tiles.h"
#include "app/features/moments/pages/moment_notifications_page.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/router/router.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include "app/core/router/page_route.h"
#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QtMath>

namespace {

// A mouse pull on `area` far enough to refresh, let go; the snap run on the virtual clock.
void pullDown(QAbstractScrollArea* area, PullToRefresh* gesture, VirtualClock& clock) {
    // The events go to the viewport, because a scroll area receives its mouse input there. Each
    // one carries both the local point and its global counterpart.
    QWidget* viewport = area->viewport();
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // A move names no button of its own in Qt; the held button shows only in `buttons`. The
        // release is the reverse: it names the left button while `buttons` is already empty.
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // The arm distance is rounded up, then the drag slop and a margin of 4 pixels are added, so
    // the pull ends past the arming point. With an arm distance of 60.2 and a slop of 10, arm
    // would be 61 + 10 + 4 = 75, and the two moves would go to y 77 and y 115.
    const int arm = qCeil(gesture->armDistance()) + PullToRefresh::kDragSlop + 4;
    send(QEvent::MouseButtonPress, QPoint(100, 40), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm / 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40 + arm), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 40 + arm), Qt::NoButton);
    clock.advance(PullToRefresh::kSnapDuration + 10ms);
}

}  // namespace

using zuvaro::testing::MomentRoutesState;

// Each test seeds the service double first, opens a page through openPage(), and then checks the
// page's accessors against the requests the double recorded. Seeding has to come first because
// opening the page starts its first load. Tests that count requests also depend on when
// clearRequests() was last called.
class TstMomentNotifications : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, not just once per function, so no
    // row sees the posts, scripts or requests of the row before it.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void loadsTheFourListsInOrderAndMergesReceived();
    void receivedTiles_data();
    void receivedTiles();
    void refusalsKeepOrEmptyTheLists();
    void aListOfAnotherKindEndsTheLoad();
    void visibilityToggle_data();
    void visibilityToggle();
    void deleteReloadsAndRefreshesTheFeed();
    void refusals_data();
    void refusals();
    void unreadCountIsClearedAfterOpening();
    void clearAllIsLocal();
    void openingDetailsAndReloadingWhenTheyClose();
    void validUrls_data();
    void validUrls();
    void tileMedia_data();
    void tileMedia();
    void backArrow();

    void screenshots_data();
    void screenshots();

private:
    // The page is handed to hostScreen() and fetched back out of `host`, so a caller keeps the
    // host alive for as long as it uses the returned pointer.
    MomentNotificationsPage* openPage(ScreenHost& host, bool desktop = false);
    QStringList requestedPaths() const;
    QWidget* rowWidget(MomentNotificationsPage* page, int tab, int index);
    void seedNotifications();
    // Counts loads by their first request, the one for My Moments. The number therefore rises when
    // a load begins, not when it ends, which is why tests wait for isLoading() to turn false
    // before they read the lists. clearRequests() sets the count back to zero.
    int loads() const { return int(requestsTo(m_env->service, u"/moment/my/moments"_s, "GET").size()); }
};

MomentNotificationsPage* TstMomentNotifications::openPage(ScreenHost& host, bool desktop) {
    host = hostScreen(new MomentNotificationsPage(*m_container, desktop));
    auto* page = host.as<MomentNotificationsPage>();
    // Waits up to ten seconds for the first load. A timeout only logs a warning, since QVERIFY
    // returns without a value and cannot be used in a function that returns a pointer; the
    // caller's own checks then have to fail.
    if (!QTest::qWaitFor([&] { return !page->isLoading(); }, 10000)) {
        qWarning("the first load did not end");
    }
    return page;
}

QStringList TstMomentNotifications::requestedPaths() const {
    QStringList paths;
    for (const RecordedRequest& request : m_env->service.requests()) {
        // Cuts off the seven characters of the API prefix by length alone, without checking that
        // the path starts with them. "/api/v1/moment/my/likes" becomes "/moment/my/likes".
        QString path = request.path.mid(QStringLiteral("/api/v1").size());
        // The query is kept so that the expected list can tell requests apart by parameter: the
        // comments request reads "GET /moment/my/comments?type=all".
        if (!request.query.isEmpty()) {
            path += u'?' + request.query.toString();
        }
        paths.append(QString::fromLatin1(request.method) + u' ' + path);
    }
    return paths;
}

// Brings one row into existence and returns its widget. The list builds rows on demand, so the tab
// has to be shown and the row scrolled to before it can be asked for. The page is left on that tab
// and at that scroll position. The result is null when the tab has no list.
QWidget* TstMomentNotifications::rowWidget(MomentNotificationsPage* page, int tab, int index) {
    page->setCurrentTab(tab);
    LazyListView* list = page->list(tab);
    if (!list) {
        return nullptr;
    }
    // Events are processed before scrolling, so the newly shown tab can be laid out, and again
    // afterwards, so the rows at the new position can be built.
    QCoreApplication::processEvents();
    list->scrollToIndex(index, 0);
    QCoreApplication::processEvents();
    return list->builtWidget(index);
}

// Ann's two posts (one private), a liked post of Bo's; Bo comments on and likes Ann's first.
void TstMomentNotifications::seedNotifications() {
    testing::addFakeMomentWithId(
        service(), u"m1"_s, kAnn,
        {{u"content"_s, u"first of mine"_s}, {u"created_at"_s, u"2024-03-01T10:00:00Z"_s}});
    testing::addFakeMomentWithId(service(), u"m2"_s, kAnn,
                                 {{u"content"_s, u"secret"_s}, {u"visibility"_s, 4}});
    testing::addFakeMomentWithId(service(), u"b1"_s, kBo, {{u"content"_s, u"bo's post"_s}});
    MomentRoutesState& state = fakeMoments(service());
    // The posts are taken by reference, since likes and comments must land in the service double's
    // own state and not in a copy.
    for (MomentRoutesState::Post& post : state.posts) {
        const QString id = post.json.value(u"id").toString();
        if (id == u"b1"_s) {
            // Ann's like on Bo's post is what fills My Likes; it adds nothing to the received
            // list.
            post.likedBy.insert(kAnn);
            post.likedAt.insert(kAnn, u"2024-03-02T00:00:00Z"_s);
        } else if (id == u"m1"_s) {
            // Bo's like and comment on Ann's post come back through two different requests. Their
            // dates, 3 March for the like and 4 March for the comment, make the merged order
            // differ from the order of the activity here.
            post.likedBy.insert(kBo);
            post.likedAt.insert(kBo, u"2024-03-03T08:00:00Z"_s);
            QJsonObject comment = screensComment(1);
            comment.insert(u"content"_s, u"nice one"_s);
            comment.insert(u"created_at"_s, u"2024-03-04T08:00:00Z"_s);
            post.comments.append(comment);
        }
    }
    // These come back in addition to the real comment. The reply of 5 March becomes the newest
    // item, while the mention lacks both a date and a moment id. With the comment and the like,
    // the merged list has four items, as the bare number does not count.
    state.receivedCommentExtras = {
        QJsonObject{{u"type"_s, u"received_reply"_s},
                    {u"moment_id"_s, u"m1"_s},
                    {u"user_id"_s, kBo},
                    {u"user_name"_s, u"Nick bo"_s},
                    {u"content"_s, u"thanks"_s},
                    {u"moment_brief"_s, u"first of mine"_s},
                    {u"created_at"_s, u"2024-03-05T08:00:00Z"_s}},
        QJsonObject{{u"type"_s, u"mention"_s},
                    {u"user_name"_s, u"Nick bo"_s},
                    {u"content"_s, u"undated and unknown"_s}},
        QJsonValue(7),  // not an object
    };
}

// ---- Loading ----------------------------------------------------------------------------------

void TstMomentNotifications::loadsTheFourListsInOrderAndMergesReceived() {
    seedNotifications();
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    // Compares the complete request log, so an extra request, a missing one or a changed order
    // fails. It is read before anything on the page is touched.
    QCOMPARE(requestedPaths(),
             (QStringList{u"GET /moment/my/moments"_s, u"GET /moment/my/likes"_s,
                          u"GET /moment/my/comments?type=all"_s, u"GET /moment/my/received-likes"_s}));
    // The ids show the order of My Moments: m2, added after m1, comes first. The row indexes used
    // further down rely on this, with row 0 the private post and row 1 the public one.
    QStringList mine;
    for (const QJsonObject& item : page->myMoments()) {
        mine.append(item.value(u"id").toString());
    }
    QCOMPARE(mine, (QStringList{u"m2"_s, u"m1"_s}));
    QCOMPARE(page->myLikes().size(), 1);
    QCOMPARE(page->myLikes().first().value(u"id").toString(), u"b1"_s);
    QStringList received;
    // Type and date are joined into one string per item, so a single comparison checks the order,
    // the types and the missing date. The mention has nothing after the @ sign.
    for (const QJsonObject& item : page->received()) {
        received.append(item.value(u"type").toString() + u'@' + item.value(u"created_at").toString());
    }
    // Newest first, the undated item last; the element that is no object is skipped.
    QCOMPARE(received, (QStringList{u"received_reply@2024-03-05T08:00:00Z"_s,
                                    u"received_comment@2024-03-04T08:00:00Z"_s,
                                    u"like@2024-03-03T08:00:00Z"_s, u"mention@"_s}));
    QVERIFY(page->pagesShown());
    QVERIFY(page->clearButton()->isVisible());
    QCOMPARE(page->clearButton()->toolTip(), u"Clear all"_s);
    QCOMPARE(page->titleLabel()->text(), u"Moment Notifications"_s);
    QVERIFY(page->list(MomentNotificationsPage::myMomentsTab));
    // My Moments has the three-dot button and the private chip; My Likes neither.
    auto* privateTile = rowWidget(page, 0, 0)->findChild<NotificationMomentTile*>();
    QVERIFY(privateTile->moreButton());
    QVERIFY(privateTile->showsPrivate());
    QVERIFY(!rowWidget(page, 0, 1)->findChild<NotificationMomentTile*>()->showsPrivate());
    auto* liked = rowWidget(page, 1, 0)->findChild<NotificationMomentTile*>();
    QVERIFY(!liked->moreButton());
    QCOMPARE(liked->nameText(), u"Nick bo"_s);
}

void TstMomentNotifications::receivedTiles_data() {
    // The index is a position in the merged list that seedNotifications() produces: 0 reply, 1
    // comment, 2 like, 3 mention. A change to the seeded dates moves these rows.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::newRow("reply") << 0 << u"comment"_s << u"replied to you"_s
                           << NotificationCommentTile::replyColor();
    QTest::newRow("comment") << 1 << u"comment"_s << u"commented on your moment"_s
                             << NotificationCommentTile::commentColor();
    // Label and colour stay empty here because the test returns from its like branch before it
    // compares them.
    QTest::newRow("like") << 2 << u"like"_s << QString() << QColor();
    QTest::newRow("unknown type") << 3 << u"comment"_s << QString()
                                  << AppColors::primaryFor(Brightness::light);
}

void TstMomentNotifications::receivedTiles() {
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    seedNotifications();
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    QWidget* row = rowWidget(page, MomentNotificationsPage::receivedTab, index);
    QVERIFY(row);
    // A like has a tile class of its own, so the row must hold that class and no comment tile.
    // Other types, including unknown ones, are expected in a comment tile; the unknown one has an
    // empty label and the primary colour.
    if (kind == u"like"_s) {
        auto* tile = row->findChild<NotificationLikeTile*>();
        QVERIFY(tile);
        QVERIFY(!row->findChild<NotificationCommentTile*>());
        QCOMPARE(tile->headline(), u"Nick bo liked your moment"_s);
        // The text is read through the property system, so the check needs no knowledge of the
        // label's class. It asks only that the brief is not empty.
        QCOMPARE(tile->briefLabel()->property("text").toString().isEmpty(), false);
        return;
    }
    auto* tile = row->findChild<NotificationCommentTile*>();
    QVERIFY(tile);
    QCOMPARE(tile->labelText(), label);
    QCOMPARE(tile->labelColor(), color);
}

void TstMomentNotifications::refusalsKeepOrEmptyTheLists() {
    seedNotifications();
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    // The sizes are checked before the refusals, since "kept" and "emptied" mean something only if
    // the lists held items.
    QCOMPARE(page->myMoments().size(), 2);
    QCOMPARE(page->received().size(), 4);
    // The refusals are scripted after the first load has succeeded, so the second load meets a
    // page that already has content.
    for (const QString& path : {u"/moment/my/moments"_s, u"/moment/my/likes"_s, u"/moment/my/comments"_s,
                                u"/moment/my/received-likes"_s}) {
        service().scriptCode(u"/api/v1"_s + path, 500, u"busy"_s);
    }
    passThrottle();
    QVERIFY(run(page->_loadData()));
    // A refused load treats the lists differently. My Moments and My Likes keep their previous
    // items, while the received list is built anew from its two sources and ends up empty when
    // both refuse. The clear button and the pull indicator of that tab go with it.
    QCOMPARE(page->myMoments().size(), 2);
    QCOMPARE(page->myLikes().size(), 1);
    QVERIFY(page->received().isEmpty());
    QVERIFY(!page->clearButton()->isVisible());
    QCOMPARE(page->emptyLabel(MomentNotificationsPage::receivedTab)->text(), u"No notifications yet"_s);
    QVERIFY(!page->refreshIndicator(MomentNotificationsPage::receivedTab));
}

void TstMomentNotifications::aListOfAnotherKindEndsTheLoad() {
    seedNotifications();
    // The reply reports success with code 0 but carries a number where the list belongs, so this
    // tests the reading of the data and not the handling of a refusal. My Likes is the second of
    // the four requests, which means My Moments is already stored when the load breaks off.
    service().scriptRaw(u"/api/v1/moment/my/likes"_s, 200, R"({"code":0,"message":"ok","data":{"list":5}})",
                        "application/json");
    // The capture has to exist before the page opens, because the message it looks for is logged
    // during the first load.
    DiagnosticCapture capture;
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    // The load must finish its bookkeeping even when it breaks off midway: the loading flag is
    // cleared, the tabs are shown and the two moments already received stay.
    QVERIFY(!page->isLoading());
    QVERIFY(page->pagesShown());
    QCOMPARE(page->myMoments().size(), 2);
    // The remaining steps were skipped.
    QVERIFY(requestsTo(service(), u"/moment/my/comments"_s, "GET").isEmpty());
    QVERIFY(requestsTo(service(), u"/moment/my/received-likes"_s, "GET").isEmpty());
    QVERIFY(capture.contains(u"[Moment] 加载失败: "_s));
    QCOMPARE(page->emptyLabel(MomentNotificationsPage::myLikesTab)->text(), u"No likes yet"_s);
}

// ---- Own moment actions -----------------------------------------------------------------------

void TstMomentNotifications::visibilityToggle_data() {
    // The columns are the stored visibility, the action the sheet offers, the value sent and the
    // message afterwards. A stored 4 sends 1, while 1 or no value at all sends 4.
    QTest::addColumn<QJsonValue>("visibility");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent counts as public")
        << QJsonValue(QJsonValue::Undefined) << u"Set Private"_s << 4 << u"Set to private"_s;
    QTest::newRow("public") << QJsonValue(1) << u"Set Private"_s << 4 << u"Set to private"_s;
    QTest::newRow("private") << QJsonValue(4) << u"Set Public"_s << 1 << u"Set to public"_s;
}

void TstMomentNotifications::visibilityToggle() {
    QFETCH(QJsonValue, visibility);
    QFETCH(QString, row);
    QFETCH(int, sent);
    QFETCH(QString, text);
    // The slash in the id is deliberate. The id has to travel as one path segment, so the raw path
    // must contain "own%2F1", while the decoded path used to find the request reads "own/1".
    testing::addFakeMomentWithId(service(), u"own/1"_s, kAnn, {{u"content"_s, u"mine"_s}});
    // This is a reference into the double's stored post, so the edit below shapes what the first
    // load returns. It has to happen before the page opens.
    QJsonObject& json = fakeMoments(service()).posts.first().json;
    if (visibility.isUndefined()) {
        json.remove(u"visibility"_s);
    } else {
        json.insert(u"visibility"_s, visibility);
    }
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    auto* tile = rowWidget(page, 0, 0)->findChild<NotificationMomentTile*>();
    QVERIFY(tile);
    tile->moreButton()->click();
    ModalBottomSheet* sheet = page->actionSheet();
    QVERIFY(sheet);
    auto* toggle = sheet->findChild<QAbstractButton*>(u"notification_action_visibility"_s);
    QCOMPARE(toggle->text(), row);
    QCOMPARE(sheet->findChild<QAbstractButton*>(u"notification_action_delete"_s)->text(), u"Delete Moment"_s);
    passThrottle();
    // Clearing the log here leaves out the requests of the first load, so `before` is 0 and the
    // checks below see only what the toggle caused.
    service().clearRequests();
    const int before = loads();
    toggle->click();
    QTRY_COMPARE(snackText(page), text);
    const QList<RecordedRequest> puts = service().requestsTo(u"/api/v1/moment/own/1"_s, "PUT");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().encodedPath, u"/api/v1/moment/own%2F1"_s);
    // The whole body is compared, so the change may send the visibility and no other field of the
    // moment.
    QCOMPARE(puts.first().jsonObject(), (QJsonObject{{u"visibility"_s, sent}}));
    // The success message can appear before the reload is done, so the test first waits for the
    // reload to start and then for it to end. Only then does the list hold the value the service
    // returned.
    QTRY_COMPARE(loads(), before + 1);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->myMoments().first().value(u"visibility").toInt(), sent);
    // The feed is not refreshed.
    QVERIFY(requestsTo(service(), u"/moment/list"_s, "GET").isEmpty());
}

void TstMomentNotifications::deleteReloadsAndRefreshesTheFeed() {
    testing::addFakeMomentWithId(service(), u"gone"_s, kAnn, {{u"content"_s, u"bye"_s}});
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    rowWidget(page, 0, 0)->findChild<NotificationMomentTile*>()->moreButton()->click();
    page->actionSheet()->findChild<QAbstractButton*>(u"notification_action_delete"_s)->click();
    // The dialog is looked up from the window and not from the page, so the search also covers
    // widgets that are not the page's descendants.
    auto* dialog = page->window()->findChild<RootDialog*>(u"notification_delete_dialog"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), u"Confirm Delete"_s);
    QCOMPARE(dialog->bodyText(), u"This item cannot be restored after deletion. Delete it?"_s);
    QCOMPARE(dialog->button(u"cancel"_s)->text(), u"Cancel"_s);
    passThrottle();
    // Cleared after the dialog is open and before the deletion is confirmed, so the later count of
    // exactly one load is the reload that follows the deletion.
    service().clearRequests();
    dialog->button(u"delete"_s)->click();
    QTRY_COMPARE(snackText(page), u"Deleted successfully"_s);
    QCOMPARE(service().requestsTo(u"/api/v1/moment/gone"_s, "DELETE").size(), 1);
    // Unlike a visibility change, a deletion also requests the feed again. Both requests may
    // arrive after the message, hence the waiting checks.
    QTRY_VERIFY(!requestsTo(service(), u"/moment/list"_s, "GET").isEmpty());
    QTRY_COMPARE(loads(), 1);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->myMoments().isEmpty());
    QCOMPARE(page->emptyLabel(MomentNotificationsPage::myMomentsTab)->text(), u"No moments yet"_s);
}

void TstMomentNotifications::refusals_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("reply");  // "blank", "server" or "client"
    QTest::addColumn<QString>("text");
    // "blank" is a refusal without a message, which must fall back to the fixed text of the
    // current language. "server" is a refusal with a message, shown as it came.
    QTest::newRow("toggle, blank, en") << AppLanguage::en << false << u"blank"_s << u"Action failed"_s;
    QTest::newRow("toggle, blank, zh-CN") << AppLanguage::zhCN << false << u"blank"_s << u"操作失败"_s;
    QTest::newRow("toggle, blank, zh-TW") << AppLanguage::zhTW << false << u"blank"_s << u"操作失敗"_s;
    QTest::newRow("delete, blank, en") << AppLanguage::en << true << u"blank"_s << u"Delete failed"_s;
    QTest::newRow("delete, blank, zh-CN") << AppLanguage::zhCN << true << u"blank"_s << u"删除失败"_s;
    QTest::newRow("delete, blank, zh-TW") << AppLanguage::zhTW << true << u"blank"_s << u"刪除失敗"_s;
    QTest::newRow("toggle, server text") << AppLanguage::en << false << u"server"_s << u"Quota reached"_s;
    // A failure on this side shows the fixed text only, never the error's own words.
    QTest::newRow("toggle, client failure") << AppLanguage::en << false << u"client"_s << u"Action failed"_s;
    QTest::newRow("delete, client failure") << AppLanguage::zhCN << true << u"client"_s << u"删除失败"_s;
}

void TstMomentNotifications::refusals() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, remove);
    QFETCH(QString, reply);
    QFETCH(QString, text);
    // The language is set before the page is built, so the page and its messages start out in the
    // language under test.
    AppLocalizations::setCurrentLanguage(language);
    testing::addFakeMomentWithId(service(), u"x1"_s, kAnn, {{u"content"_s, u"mine"_s}});
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    const QString path = u"/api/v1/moment/x1"_s;
    if (reply == u"client"_s) {
        // The script is persistent because a dropped connection is tried again; a drop that
        // applied once would let the retry succeed and the failure would never surface.
        service().scriptDrop(path, testing::Script::kPersistent);
    } else {
        service().scriptCode(path, 500, reply == u"server"_s ? u"Quota reached"_s : QString(),
                             testing::Script::kPersistent);
    }
    DiagnosticCapture capture;
    const int before = loads();
    // A dropped connection is retried after pauses on the app's clock.
    std::function<void()> pauses;
    if (reply == u"client"_s) {
        pauses = [this] { m_env->clock.advance(100ms); };
    }
    // The actions are called directly, past the sheet and the confirmation dialog, which have
    // tests of their own. The `pauses` callback is empty unless the connection is dropped.
    if (remove) {
        QVERIFY(startTask(page->_deleteMoment(u"x1"_s), 20000, pauses));
    } else {
        QVERIFY(startTask(page->_toggleMomentVisibility(u"x1"_s, false), 20000, pauses));
    }
    QCOMPARE(snackText(page), text);
    // A colon would betray an error text appended to the message, as in "Action failed: reason".
    // None of the expected texts contains one.
    QVERIFY(!snackText(page).contains(u':'));
    // A failed action neither reloads nor changes the list, so the count of loads and the single
    // moment stay as they were.
    QCOMPARE(loads(), before);
    QCOMPARE(page->myMoments().size(), 1);
    if (reply == u"client"_s) {
        QVERIFY(capture.contains(u"[Moment] "_s));
    }
}

void TstMomentNotifications::unreadCountIsClearedAfterOpening() {
    moments().incrementUnreadCount();
    moments().incrementUnreadCount();
    QCOMPARE(moments().state().unreadCount, 2);
    ScreenHost host;
    openPage(host);
    // The reset is awaited because it need not have happened by the time the first load ends.
    QTRY_COMPARE(moments().state().unreadCount, 0);
    // The screen leaves the feed's last read time alone.
    QVERIFY(!m_container->read(preferencesProvider).contains(u"moment_notification_last_read"_s));
}

void TstMomentNotifications::clearAllIsLocal() {
    seedNotifications();
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    // The indicator is confirmed while the tab has items, so that its absence after clearing is a
    // real change.
    QVERIFY(page->refreshIndicator(MomentNotificationsPage::receivedTab));
    page->clearButton()->click();
    QWidget* dialog = page->clearDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(u"notification_clear_title"_s)->text(), u"Clear All Notifications"_s);
    QCOMPARE(dialog->findChild<QLabel*>(u"notification_clear_text"_s)->text(),
             u"Clear all received notifications?\nThis action cannot be undone."_s);
    // Cancel leaves everything as it was.
    dialog->findChild<QPushButton*>(u"notification_clear_cancel"_s)->click();
    // The dialog may take a moment to go away after the click. From here on `dialog` must not be
    // used; the next click on the clear button opens a dialog that is fetched afresh.
    QTRY_VERIFY(!page->clearDialog());
    QCOMPARE(page->received().size(), 4);
    page->clearButton()->click();
    // The request count and the haptics record are both fixed after the dialog has opened, so the
    // checks below cover the confirmation alone.
    const int sent = int(service().requests().size());
    m_haptics->platform.clearRecord();
    page->clearDialog()->findChild<QPushButton*>(u"notification_clear_confirm"_s)->click();
    // Checked without waiting: the list has to be empty as soon as the click returns, since no
    // answer from the service is involved.
    QVERIFY(page->received().isEmpty());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
    QCOMPARE(int(service().requests().size()), sent);  // nothing is sent
    QVERIFY(!page->clearButton()->isVisible());
    QCOMPARE(page->emptyLabel(MomentNotificationsPage::receivedTab)->text(), u"No notifications yet"_s);
    QVERIFY(!page->refreshIndicator(MomentNotificationsPage::receivedTab));  // cannot be pulled
    // A pull on another tab reloads all three lists: the items come back.
    page->setCurrentTab(MomentNotificationsPage::myMomentsTab);
    // The pull is made on My Moments because the emptied tab no longer has an indicator to pull.
    // That reload still brings back all four received items, which shows that the service kept
    // them.
    FancyRefreshIndicator* refresh = page->refreshIndicator(MomentNotificationsPage::myMomentsTab);
    QVERIFY(refresh);
    passThrottle();
    const int before = loads();
    pullDown(page->list(MomentNotificationsPage::myMomentsTab), refresh->gesture(), m_env->clock);
    QTRY_COMPARE(loads(), before + 1);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->received().size(), 4);
    QVERIFY(page->clearButton()->isVisible());
}

void TstMomentNotifications::openingDetailsAndReloadingWhenTheyClose() {
    seedNotifications();
    // This like has no moment id. Its date of 1 January 2024 puts it behind the other dated items,
    // so the comment clicked later is still at index 1.
    fakeMoments(service()).receivedLikeExtras = {QJsonObject{
        {u"type"_s, u"like"_s}, {u"user_name"_s, u"ghost"_s}, {u"created_at"_s, u"2024-01-01"_s}}};
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    router::Router& router = m_container->read(appRouterProvider);
    // The stack depth before any navigation is the baseline: an open detail adds one, and a return
    // to the baseline means it was popped.
    const qsizetype depth = router.stack().size();

    // Without "moment_id" nothing opens and the screen reloads.
    QJsonObject orphan;
    for (const QJsonObject& item : page->received()) {
        // The type is part of the test because the seeded mention lacks a moment id as well.
        if (!item.contains(u"moment_id"_s) && item.value(u"type").toString() == u"like"_s) {
            orphan = item;
        }
    }
    QVERIFY(!orphan.isEmpty());
    passThrottle();
    int before = loads();
    QVERIFY(run(page->_openCommentDetail(orphan)));
    QTRY_COMPARE(loads(), before + 1);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(router.stack().size(), depth);
    // The unchanged stack and the empty request list together show that the item without an id
    // opened nothing and did not ask for a detail either.
    QVERIFY(requestsTo(service(), u"/moment/m1/detail"_s, "GET").isEmpty());

    // A received comment opens the detail with the comments on; closing it reloads.
    QWidget* comment = rowWidget(page, MomentNotificationsPage::receivedTab, 1);
    QVERIFY(comment->findChild<NotificationCommentTile*>());
    passThrottle();
    QTest::mouseClick(comment->findChild<NotificationCommentTile*>(), Qt::LeftButton);
    // The stack is awaited here, and exactly one detail request must have been made by the time
    // the route is there.
    QTRY_COMPARE(router.stack().size(), depth + 1);
    QCOMPARE(requestsTo(service(), u"/moment/m1/detail"_s, "GET").size(), 1);
    QCOMPARE(router.topName(), u"momentDetail"_s);
    // The test builds the widget of the top route itself and owns it through `detail`; `shown`
    // only points into it and is invalid after each reset until it is assigned again.
    std::unique_ptr<QWidget> detail(router.stack().last().page.view(router.state()));
    auto* shown = qobject_cast<MomentDetailPage*>(detail.get());
    QVERIFY(shown);
    QVERIFY(shown->showComments());
    QVERIFY(!shown->desktop());
    QCOMPARE(shown->moment().id, u"m1"_s);
    // Shown, it puts the focus in the comment input.
    detail->resize(420, 820);
    detail->show();
    // A widget can hold the keyboard focus only in an active window, so the check below would
    // never succeed without this.
    detail->activateWindow();
    QTRY_VERIFY(shown->commentInput()->hasFocus());
    QTRY_VERIFY(!page->isLoading());
    passThrottle();
    // The count is taken again just before the pop, so only the load caused by closing the detail
    // can raise it. The widget is destroyed after the pop, not before.
    before = loads();
    router.pop();
    detail.reset();
    QTRY_COMPARE(loads(), before + 1);
    QTRY_VERIFY(!page->isLoading());

    // A moment of My Likes opens with the comments off.
    QWidget* liked = rowWidget(page, MomentNotificationsPage::myLikesTab, 0);
    QTest::mouseClick(liked->findChild<NotificationMomentTile*>(), Qt::LeftButton);
    // Checked without waiting, in contrast to the received comment: the route must be on the stack
    // once the click has been handled.
    QCOMPARE(router.stack().size(), depth + 1);
    detail.reset(router.stack().last().page.view(router.state()));
    shown = qobject_cast<MomentDetailPage*>(detail.get());
    QVERIFY(shown && !shown->showComments() && !shown->desktop());
    QCOMPARE(shown->moment().id, u"b1"_s);
    passThrottle();
    before = loads();
    router.pop();
    detail.reset();
    QTRY_COMPARE(loads(), before + 1);
}

// ---- Tiles ------------------------------------------------------------------------------------

void TstMomentNotifications::validUrls_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("devAddress");
    QTest::addColumn<QStringList>("expected");
    const QString api = u"https://api.example"_s;
    // The boundary lies between four and five characters: "abcd" is dropped and "x.png" stays,
    // although it is no complete address.
    QTest::newRow("short ones dropped") << QStringList{u""_s, u"abcd"_s, u"https://x/a.png"_s, u"x.png"_s}
                                        << QString() << QStringList{u"https://x/a.png"_s, u"x.png"_s};
    QTest::newRow("upload path gets the endpoint")
        << QStringList{u"/uploads/x"_s} << QString() << QStringList{QString(api + u"/uploads/x"_s)};
    // The second address contains the development address twice, once at the start and once inside
    // its query, and both places must be replaced.
    QTest::newRow("development address replaced")
        << QStringList{u"http://10.0.2.2:8080/uploads/a.jpg"_s,
                       u"http://10.0.2.2:8080/b?u=http://10.0.2.2:8080"_s}
        << u"http://10.0.2.2:8080"_s
        << QStringList{QString(api + u"/uploads/a.jpg"_s), QString(api + u"/b?u="_s + api)};
    QTest::newRow("no development address, nothing replaced")
        << QStringList{u"http://10.0.2.2:8080/uploads/a.jpg"_s} << QString()
        << QStringList{u"http://10.0.2.2:8080/uploads/a.jpg"_s};
}

void TstMomentNotifications::validUrls() {
    QFETCH(QStringList, urls);
    QFETCH(QString, devAddress);
    QFETCH(QStringList, expected);
    QCOMPARE(notificationValidUrls(urls, u"https://api.example"_s, devAddress), expected);
    // The build's own address is empty by default.
    QCOMPARE(api::ApiConfig::developmentServerAddress(), QString());
}

void TstMomentNotifications::tileMedia_data() {
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<int>("pictures");
    QJsonArray six;
    // The addresses run from p0 to p5. Six are given so that the limit of three is clearly
    // exceeded.
    for (int i = 0; i < 6; ++i) {
        six.append(QString(u"https://cdn.example/p"_s + QString::number(i) + u".png"_s));
    }
    QTest::newRow("six pictures show three") << QJsonObject{{u"media_urls"_s, six}} << false << false << 3;
    QTest::newRow("empty urls are not shown")
        << QJsonObject{{u"media_urls"_s, QJsonArray{u""_s, u"https://cdn.example/ok.png"_s, u""_s}}} << false
        << false << 1;
    // A plain string stands where an array is expected. It must count as no media rather than as
    // one picture.
    QTest::newRow("media of another kind counts as none")
        << QJsonObject{{u"media_urls"_s, u"https://cdn.example/ok.png"_s}} << false << false << 0;
    // The media address of a video serves only to bring up the preview and is not shown as a
    // picture, hence zero pictures. The last row shows that the video type alone, with neither
    // media nor thumbnail, gives no preview.
    QTest::newRow("video without thumbnail, with media")
        << QJsonObject{{u"content_type"_s, 3}, {u"media_urls"_s, QJsonArray{u"https://cdn.example/v.mp4"_s}}}
        << true << false << 0;
    QTest::newRow("video with thumbnail")
        << QJsonObject{{u"content_type"_s, 3}, {u"video_thumbnail"_s, u"https://cdn.example/t.jpg"_s}} << true
        << true << 0;
    QTest::newRow("video without either") << QJsonObject{{u"content_type"_s, 3}} << false << false << 0;
}

void TstMomentNotifications::tileMedia() {
    QFETCH(QJsonObject, item);
    QFETCH(bool, video);
    QFETCH(bool, thumbnail);
    QFETCH(int, pictures);
    item.insert(u"user_name"_s, u"ann"_s);
    item.insert(u"like_count"_s, 3);
    // The tile is built directly from the item with empty callbacks, so neither a page nor a load
    // is involved.
    NotificationMomentTile tile(item, false, {}, {}, false);
    QCOMPARE(tile.videoPreview() != nullptr, video);
    QCOMPARE(tile.videoThumbnail() != nullptr, thumbnail);
    if (video) {
        QCOMPARE(tile.videoPreview()->size(), QSize(120, 80));
        // Without a thumbnail the preview is the plain dark tile.
        QCOMPARE(tile.videoPreview()->findChild<QWidget*>(u"notification_video_tile"_s) != nullptr,
                 !thumbnail);
        if (!thumbnail) {
            // The preview is rendered into an image and one pixel near its upper right is read.
            // Each channel must be 0x21, that is 33.
            const QImage shown = tile.videoPreview()->grab().toImage();
            QCOMPARE(shown.pixelColor(100, 8), QColor(0x21, 0x21, 0x21));
        }
    }
    QCOMPARE(tile.thumbnails().size(), pictures);
    for (CachedNetworkImage* image : tile.thumbnails()) {
        QCOMPARE(image->size(), QSize(60, 60));
    }
    QCOMPARE(tile.likeCountText(), u"3"_s);
    // The item has no comment count, so this checks that a missing number is shown as 0.
    QCOMPARE(tile.commentCountText(), u"0"_s);
    // Without a name the tile says "User".
    QJsonObject anonymous = item;
    anonymous.remove(u"user_name"_s);
    QCOMPARE(NotificationMomentTile(anonymous, false, {}, {}, false).nameText(), u"User"_s);
}

void TstMomentNotifications::backArrow() {
    // The arrow has two ways to go back. On the desktop the page is a selected panel, so the click
    // must reset the selection to none; it is set beforehand to make that change visible.
    m_container->read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::momentNotifications, u"notifications"_s));
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host, true);
    page->backButton()->click();
    QCOMPARE(m_container->read(desktopProfileProvider).value()->type, DesktopPanelType::none);
    router::Router& router = m_container->read(appRouterProvider);
    // The page in the test host is not itself on the router's stack, so a placeholder route stands
    // in for it. The depth is taken after the push, and the click must remove exactly that route.
    pushPageRoute(router, u"momentNotifications"_s, [] { return new QWidget; });
    const qsizetype depth = router.stack().size();
    ScreenHost routed;
    openPage(routed, false)->backButton()->click();
    QCOMPARE(router.stack().size(), depth - 1);
}

// ---- Screenshots ------------------------------------------------------------------------------

void TstMomentNotifications::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentNotifications::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    seedNotifications();
    ScreenHost host;
    MomentNotificationsPage* page = openPage(host);
    // The window has to be exposed before it is captured, or its contents might not have been
    // painted yet.
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    const QString folder = testing::screenshotFolder(u"moments"_s);
    // The data tag goes into every file name, so the rows for different languages and appearances
    // do not overwrite each other's pictures.
    const QString suffix = u"_"_s + QString::fromLatin1(QTest::currentDataTag());
    for (int tab = 0; tab < 3; ++tab) {
        page->setCurrentTab(tab);
        QCoreApplication::processEvents();
        QVERIFY(!testing::saveScreenshot(*host.window, folder,
                                         u"notifications_tab"_s + QString::number(tab) + suffix)
                     .isEmpty());
    }
    page->clearButton()->click();
    // The virtual clock moves only when it is advanced, so whatever the dialog runs on it needs
    // these 300 ms before the picture is taken.
    m_env->clock.advance(300ms);
    QCoreApplication::processEvents();
    QVERIFY(
        !testing::saveScreenshot(*host.window, folder, u"notifications_clear_dialog"_s + suffix).isEmpty());
}

// The class is declared in a source file and uses Q_OBJECT, so the generated moc file has to be
// included after it; without that include its meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(TstMomentNotifications)
#include "tst_moment_notifications.moc"
