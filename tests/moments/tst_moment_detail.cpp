// The moment detail against the service double with a signed-in client, hosted as a page and as
// the desktop panel: comments, sending, the two like paths and the burst, the menu's place,
// entries and actions with their texts, closing, the emoji panel's choices and the profile
// opener; with screenshots.
#include "app/core/router/app_router.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_detail_page.h"
#include "app/features/moments/pages/moment_search_page.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A test seeds a post, loads the feed first when the page should find a copy of it there, hosts
// the page in a window and then clicks or calls its handlers. Answers arrive through the real
// event loop and are waited for, while bursts and the emoji panel move with m_env->clock. Whether
// the feed holds the post decides how like and comment counts behave, so loadMoments() has to come
// before the page is used.
class TstMomentDetail : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup();

    void commentsLoadTheFirstPage_data();
    void commentsLoadTheFirstPage();
    void failedLoadShowsNoComments();
    void sendingAComment_data();
    void sendingAComment();
    void refusedCommentPutsTheTextBack();
    void secondSendDuringOneSendsNothing();
    void showCommentsFocusesTheInput();
    void likeWithAFeedCopy();
    void likeWithoutAFeedCopy();
    void burstOnTheClock();
    void menuPlace_data();
    void menuPlace();
    void menuEntriesByAuthor();
    void menuActions_data();
    void menuActions();
    void deleteAndReport_data();
    void deleteAndReport();
    void panelCodesOnTheInput();
    void panelChoiceWithoutValidSelection();
    void profileIdIsOneSegment();

    void screenshots_data();
    void screenshots();

private:
    Moment seedMoment(qint64 author, const QJsonObject& fields = {}, int comments = 0);
    MomentDetailPage* newDetail(const Moment& moment, bool desktop, bool showComments = false);
    void openPanelFor(const Moment& moment);

    // A member because the page built on it lives in a host local to the test: that host is
    // destroyed when the test returns, the container later in cleanup().
    std::unique_ptr<ProviderContainer> m_signedOut;
};

void TstMomentDetail::cleanup() {
    // This container was built on the service double, so it goes before tearDown() takes the
    // fixture down.
    m_signedOut.reset();
    tearDown();
}

// Adds a post to the double and returns it as the signed-in user would receive it. The result is a
// snapshot: comments are appended before it is taken and so are in its count, but later likes or
// comments at the service do not reach it.
Moment TstMomentDetail::seedMoment(qint64 author, const QJsonObject& fields, int comments) {
    const QString id = testing::addFakeMoment(service(), author, fields);
    for (int i = 0; i < comments; ++i) {
        // Counts on the double putting the newest post first, so first() is the post added above.
        // Comments go in from oldest to newest; with 25 of them the last one is number 24.
        fakeMoments(service()).posts.first().comments.append(screensComment(i));
    }
    return *Moment::fromJson(QJsonValue(testing::fakeMomentAsSeenBy(service(), id, kAnn)));
}

MomentDetailPage* TstMomentDetail::newDetail(const Moment& moment, bool desktop, bool showComments) {
    // The constructor takes showComments before desktop, the other way round from this helper.
    // Both are bool, so a mix-up would compile.
    return new MomentDetailPage(*m_container, moment, showComments, desktop);
}

// Puts the post into the desktop panel's state without building a page. The tests of the menu
// actions call it first, so that a successful action has an open panel to close.
void TstMomentDetail::openPanelFor(const Moment& moment) {
    m_container->read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::momentDetail, moment.id, std::nullopt, std::nullopt,
                                    std::nullopt, moment));
}

// ---- Comments ---------------------------------------------------------------------------------

void TstMomentDetail::commentsLoadTheFirstPage_data() {
    QTest::addColumn<bool>("desktop");
    QTest::newRow("page") << false;
    QTest::newRow("desktop panel") << true;
}

void TstMomentDetail::commentsLoadTheFirstPage() {
    QFETCH(bool, desktop);
    const Moment moment = seedMoment(kBo, {{u"content"_s, u"hello"_s}}, 25);
    const ScreenHost host = hostScreen(newDetail(moment, desktop));
    auto* page = host.as<MomentDetailPage>();
    // The title bar belongs to the page form. In the desktop panel it is null, so the label is
    // read only in the other case.
    QCOMPARE(page->titleBar() != nullptr, !desktop);
    if (!desktop) {
        QCOMPARE(page->titleLabel()->text(), u"Moment Details"_s);
    }
    // Already true when hostScreen returns, while the answer is still to come; the spinner can be
    // checked in that gap.
    QVERIFY(page->isLoadingComments());
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    const QWidget* loading = page->findChild<QWidget*>(u"moment_detail_comments_loading"_s);
    QVERIFY(loading && loading->findChild<MomentSpinner*>()->isTurning());
    QTRY_VERIFY(!page->isLoadingComments());
    const QList<RecordedRequest> loads =
        requestsTo(service(), u"/moment/"_s + moment.id + u"/comments"_s, "GET");
    // One request for the first 20 of the 25 comments; nothing here asks for the rest.
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first().query.toString(), u"page=1&page_size=20"_s);
    QCOMPARE(page->commentTiles().size(), 20);
    // The badge counts the tiles that were loaded, 20, not the 25 the post reports.
    QCOMPARE(page->commentBadgeText(), u"20"_s);
    QCOMPARE(page->commentTiles().first()->comment().content, u"comment 24"_s);  // newest first
    // The counts row shows the post's own count.
    QCOMPARE(page->counts()->commentText(), u"25"_s);
    // A count of zero is replaced by a word, so the post shows Likes and Shares rather than 0.
    QCOMPARE(page->counts()->likeText(), u"Likes"_s);
    QCOMPARE(page->counts()->shareText(), u"Shares"_s);
}

void TstMomentDetail::failedLoadShowsNoComments() {
    const Moment moment = seedMoment(kBo, {}, 3);
    // The double does hold three comments, so the empty list comes from the refused request. On
    // the page it looks the same as a post without comments.
    service().scriptCode(u"/api/v1/moment/{id}/comments"_s, 500, u"no"_s);
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    QTRY_VERIFY(!page->isLoadingComments());
    QCOMPARE(page->commentTiles().size(), 0);
    QCOMPARE(page->emptyCommentsText(), u"No comments yet"_s);
    QCOMPARE(page->commentBadgeText(), u"0"_s);
}

void TstMomentDetail::sendingAComment_data() {
    QTest::addColumn<bool>("inFeed");
    QTest::newRow("post in the feed") << true;
    QTest::newRow("post outside the feed") << false;
}

void TstMomentDetail::sendingAComment() {
    QFETCH(bool, inFeed);
    const Moment moment = seedMoment(kBo, {}, 2);
    if (inFeed) {
        // With the feed loaded there is a copy of the post in the shared state whose comment count
        // can rise; without it the page is left with the snapshot it was given.
        QVERIFY(run(moments().loadMoments()));
    }
    const ScreenHost host = hostScreen(newDetail(moment, false));
    auto* page = host.as<MomentDetailPage>();
    QTRY_VERIFY(!page->isLoadingComments());
    QCOMPARE(page->counts()->commentText(), u"2"_s);
    // The spaces at both ends have to reach the service and the new tile unchanged, so trimming
    // anywhere on the way breaks this test.
    const QString text = u"  nice 😍 "_s;
    page->commentInput()->setText(text);
    page->commentInput()->setFocus();
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    // Checked before the event loop can deliver an answer: sending is on, the spinner shows and
    // the input is already empty.
    QVERIFY(page->isSending());
    QVERIFY(page->sendButton()->findChild<MomentSpinner*>()->isVisible());
    QCOMPARE(page->commentInput()->text(), QString());
    QTRY_VERIFY(!page->isSending());
    QVERIFY(!page->sendButton()->findChild<MomentSpinner*>()->isVisible());
    const QList<RecordedRequest> posts =
        requestsTo(service(), u"/moment/"_s + moment.id + u"/comment"_s, "POST");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().jsonObject(), (QJsonObject{{u"content"_s, text}}));
    QCOMPARE(page->commentTiles().size(), 3);
    QCOMPARE(page->commentTiles().first()->comment().content, text);
    QCOMPARE(page->commentBadgeText(), u"3"_s);
    // Tiles and badge grow to 3 either way. The counts row follows the feed's copy from 2 to 3 and
    // stays at 2 when there is none.
    QCOMPARE(page->counts()->commentText(), inFeed ? u"3"_s : u"2"_s);
    QVERIFY(!page->commentInput()->hasFocus());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
}

void TstMomentDetail::refusedCommentPutsTheTextBack() {
    const Moment moment = seedMoment(kBo);
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    QTRY_VERIFY(!page->isLoadingComments());
    // Scripted after the comments have loaded. The pattern ends in comment, not comments, and so
    // hits the sending request.
    service().scriptCode(u"/api/v1/moment/{id}/comment"_s, 500, u""_s);
    page->commentInput()->setText(u"first"_s);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    QTRY_VERIFY(!page->isSending());
    // The input was emptied when sending began, so a refusal has to put the text back or the user
    // would lose it.
    QCOMPARE(page->commentInput()->text(), u"first"_s);
    QCOMPARE(page->commentTiles().size(), 0);
    QCOMPARE(moments().state().error, u"Comment failed"_s);
    QCOMPARE(snackText(page), u"Comment failed"_s);
}

void TstMomentDetail::secondSendDuringOneSendsNothing() {
    const Moment moment = seedMoment(kBo);
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    QTRY_VERIFY(!page->isLoadingComments());
    // The double keeps the answer back, which holds the page in its sending state for as long as
    // the test needs.
    service().scriptHoldAnswer(u"/api/v1/moment/{id}/comment"_s);
    page->commentInput()->setText(u"one"_s);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    // Waits until the first request has reached the double, so the second click surely falls into
    // a running send.
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    page->commentInput()->setText(u"two"_s);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    // An ignored click leaves the input alone; an accepted one would have emptied it at once.
    QCOMPARE(page->commentInput()->text(), u"two"_s);
    service().releaseHeldAnswers();
    QTRY_VERIFY(!page->isSending());
    QCOMPARE(requestsTo(service(), u"/moment/"_s + moment.id + u"/comment"_s, "POST").size(), 1);
    QCOMPARE(page->commentTiles().size(), 1);
}

void TstMomentDetail::showCommentsFocusesTheInput() {
    const Moment moment = seedMoment(kBo);
    const ScreenHost host = hostScreen(newDetail(moment, false, true));
    auto* page = host.as<MomentDetailPage>();
    // Keyboard focus needs an active window, so that is waited for before the input is asked.
    QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
    QTRY_VERIFY(page->commentInput()->hasFocus());
    const ScreenHost other = hostScreen(newDetail(moment, false, false));
    QVERIFY(QTest::qWaitForWindowActive(other.window.get()));
    // The check below is for something that must not happen, so pending events are run first to
    // give a delayed focus its chance.
    QCoreApplication::processEvents();
    QVERIFY(!other.as<MomentDetailPage>()->commentInput()->hasFocus());
}

// ---- Likes ------------------------------------------------------------------------------------

void TstMomentDetail::likeWithAFeedCopy() {
    const Moment moment = seedMoment(kBo, {{u"like_count"_s, 4}});
    // The feed copy is what makes this like optimistic: count and heart change on the tap and not
    // on the answer. likeWithoutAFeedCopy leaves this line out and sees the count wait.
    QVERIFY(run(moments().loadMoments()));
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    QCOMPARE(page->counts()->likeText(), u"4"_s);
    // Optimistic: the feed's copy flips at once, and the burst shows.
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    QCOMPARE(page->counts()->likeText(), u"5"_s);
    QVERIFY(page->counts()->likeActive());
    QVERIFY(page->likeBurstShown());
    QTRY_COMPARE(requestsTo(service(), u"/moment/"_s + moment.id + u"/like"_s, "POST").size(), 1);
    QTRY_VERIFY(!fakeMoments(service()).posts.first().likedBy.isEmpty());
    // The double holds the like before its answer is back: a tap before then is ignored, by the
    // page while it likes and by the feed's state while the feed copy's request runs.
    QTRY_VERIFY(!page->isLiking());
    QTRY_VERIFY(!moments().isLiking(moment.id));

    // A refused unlike is put back.
    m_env->clock.advance(1s);
    // One second is past the 800 ms of the first burst, so a burst seen after the next tap would
    // be a new one.
    QVERIFY(!page->likeBurstShown());
    service().scriptCode(u"/api/v1/moment/{id}/unlike"_s, 500, u"no"_s);
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    // The count falls from 5 to 4 on the tap, and the refusal brings it back to 5 once the answer
    // is in.
    QCOMPARE(page->counts()->likeText(), u"4"_s);
    QVERIFY(!page->likeBurstShown());  // an unlike: no burst
    QTRY_COMPARE(page->counts()->likeText(), u"5"_s);
    QVERIFY(page->counts()->likeActive());
}

void TstMomentDetail::likeWithoutAFeedCopy() {
    const Moment moment = seedMoment(kBo, {{u"like_count"_s, 4}});
    const ScreenHost host = hostScreen(newDetail(moment, false));
    auto* page = host.as<MomentDetailPage>();
    // Holding the answer stretches the time between tap and acceptance, so the state in between
    // can be looked at.
    service().scriptHoldAnswer(u"/api/v1/moment/{id}/like"_s);
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    QVERIFY(page->isLiking());
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    // Nothing moves before the service accepted; a second tap meanwhile does nothing.
    QCOMPARE(page->counts()->likeText(), u"4"_s);
    // isLiking() has been true since the first tap, and this tap is turned away; the single
    // request counted further down confirms it.
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    QVERIFY(!page->likeBurstShown());
    service().releaseHeldAnswers();
    QTRY_VERIFY(!page->isLiking());
    // Once accepted, the count goes from 4 to 5 and the burst starts now, not at the tap.
    QCOMPARE(page->counts()->likeText(), u"5"_s);
    QVERIFY(page->counts()->likeActive());
    QVERIFY(page->likeBurstShown());
    QCOMPARE(requestsTo(service(), u"/moment/"_s + moment.id + u"/like"_s, "POST").size(), 1);

    // A refused unlike leaves the heart and the count.
    m_env->clock.advance(1s);
    service().scriptCode(u"/api/v1/moment/{id}/unlike"_s, 500, u"no"_s);
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    // Without a feed copy there is nothing to take back: the count is expected at 5 after the
    // refusal with no drop to 4 on the way.
    QTRY_VERIFY(!page->isLiking());
    QCOMPARE(page->counts()->likeText(), u"5"_s);
    QVERIFY(page->counts()->likeActive());
    QVERIFY(!page->likeBurstShown());
}

void TstMomentDetail::burstOnTheClock() {
    const Moment moment = seedMoment(kBo);
    // With the feed copy present the burst begins on the tap itself, so the frame times below can
    // be reckoned from the click.
    QVERIFY(run(moments().loadMoments()));
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    QTest::mouseClick(page->counts()->likeItem(), Qt::LeftButton);
    MomentLikeBurst* burst = page->likeBurst();
    QVERIFY(burst->isVisible());
    QCOMPARE(burst->geometry(), page->rect());
    // The burst covers the whole page, so it has to let clicks through or the page would not react
    // while it shows.
    QVERIFY(burst->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(burst->scale(), 0.0);
    QCOMPARE(burst->opacity(), 1.0);
    const QEasingCurve curve(QEasingCurve::OutElastic);
    m_env->clock.advance(300ms);  // the last frame at 288 ms
    // With frames every 16 ms, 18 * 16 = 288 is the last one before 300. 288 / 600 is 0.48, the
    // same progress as in the card's test, where the curve stands at about 1.03.
    const qreal mid = curve.valueForProgress(288.0 / 600.0);
    QCOMPARE(burst->value(), mid);
    QCOMPARE(burst->scale(), qBound(0.0, mid, 1.2));
    // At a value near 1.03 the fade 1 - 5 * 0.23 is below 0 and is held there, so the detail's
    // burst is already invisible at a point where the card's is still at about 0.71.
    QCOMPARE(burst->opacity(), mid <= 0.8 ? 1.0 : qBound(0.0, 1.0 - 5.0 * (mid - 0.8), 1.0));
    m_env->clock.advance(300ms);
    QCOMPARE(burst->value(), 1.0);
    QCOMPARE(burst->scale(), 1.0);
    QCOMPARE(burst->opacity(), 0.0);
    QCOMPARE(burst->animation()->width(), 120);
    // 300 + 300 + 200 = 800 ms: the curve ended at 600, and the burst is taken down 200 ms later.
    m_env->clock.advance(200ms);
    QVERIFY(!page->likeBurstShown());
}

// ---- Menu -------------------------------------------------------------------------------------

void TstMomentDetail::menuPlace_data() {
    // In these rows x is 80 to the left of the press, held between 16 and the window's width less
    // 196: 300 gives 220, 50 would give -30 and becomes 16, 950 would give 870 and becomes 804.
    // Low in the window the menu moves up by 160, from 500 to 340, while 399 still stays where it
    // is.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("near the right edge") << QPoint(950, 100) << QSize(1000, 700) << QPoint(804, 100);
    QTest::newRow("near the left edge") << QPoint(50, 100) << QSize(1000, 700) << QPoint(16, 100);
    QTest::newRow("near the bottom") << QPoint(500, 500) << QSize(1000, 700) << QPoint(420, 340);
    QTest::newRow("room everywhere") << QPoint(300, 399) << QSize(1000, 700) << QPoint(220, 399);
}

void TstMomentDetail::menuPlace() {
    QFETCH(QPoint, press);
    QFETCH(QSize, window);
    QFETCH(QPoint, place);
    QCOMPARE(MomentDetailPage::menuPosition(press, window), place);
}

void TstMomentDetail::menuEntriesByAuthor() {
    // seedMoment reads posts as kAnn sees them, and kAnn is signed in, so the first post is the
    // user's own and the second somebody else's.
    const Moment own = seedMoment(kAnn);
    const Moment others = seedMoment(kBo);
    const QStringList authorCodes{u"private"_s, u"delete"_s};
    const QStringList otherCodes{u"hide"_s, u"block"_s, u"report"_s};
    for (const auto& [moment, codes] : {std::pair{own, authorCodes}, std::pair{others, otherCodes}}) {
        const ScreenHost host = hostScreen(newDetail(moment, true), QSize(1000, 700));
        auto* page = host.as<MomentDetailPage>();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        // The menu opens on the press of the three-dot button.
        QTest::mousePress(page->moreButton(), Qt::LeftButton);
        QVERIFY(page->currentMenu());
        QCOMPARE(page->currentMenu()->codes(), codes);
        // One impact per menu; the record is cleared at the end of the round, otherwise the second
        // round would count 2.
        QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
        // At the press.
        const QPoint press =
            host.window->mapFromGlobal(page->moreButton()->mapToGlobal(page->moreButton()->rect().center()));
        // A card wider than the place leaves room for stays 16 px inside the window's right edge.
        QPoint place = MomentDetailPage::menuPosition(press, host.window->size());
        // menuPosition does not know the card's width. In a window of 1000 it allows x up to 804,
        // but a card 200 wide has to stand at 1000 - 16 - 200 = 784 to keep its distance from the
        // edge.
        place.setX(qMin(place.x(), host.window->width() - 16 - page->currentMenu()->cardRect().width()));
        // The menu widget includes a border for its shadow, so the visible card begins kShadow to
        // the right of and below pos().
        QCOMPARE(page->currentMenu()->pos() + QPoint(GlassPopupMenu::kShadow, GlassPopupMenu::kShadow), place);
        QTest::mouseRelease(page->moreButton(), Qt::LeftButton);
        // A click outside dismisses it.
        QWidget* barrier = host.window->findChild<QWidget*>(u"moment_detail_menu_barrier"_s);
        QVERIFY(barrier);
        // An x of 5 lies left of the 16 pixels the menu keeps from the window's edge, so the click
        // cannot land on the card.
        QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_VERIFY(!page->currentMenu());
        m_haptics->platform.clearRecord();
    }
    // Nobody signed in: the post is nobody's own.
    m_signedOut = testing::clientContainer(service(), m_env->dir.filePath(u"nobody.ini"_s));
    auto* page = new MomentDetailPage(*m_signedOut, own, false, true);
    const ScreenHost host = hostScreen(page, QSize(1000, 700));
    page->_showDetailPopupMenu(page->mapToGlobal(QPoint(500, 100)));
    QVERIFY(page->currentMenu());
    // In the loop's first round this post had private and delete; with no user to compare the
    // author with, it gets the entries for other people's posts.
    QCOMPARE(page->currentMenu()->codes(), otherCodes);
    // x is 500 - 80 = 420 and y stays 100. The point is mapped through the page, so the page's own
    // place in the window does not matter.
    QCOMPARE(page->currentMenu()->pos() + QPoint(GlassPopupMenu::kShadow, GlassPopupMenu::kShadow),
             host.window->mapFromGlobal(page->mapToGlobal(QPoint(420, 100))));
}

void TstMomentDetail::menuActions_data() {
    // The path column holds a method and a route pattern with a space between. The test splits
    // them: the pattern tells the double which request to refuse, the method is compared with that
    // of the last request.
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("private, page") << u"private"_s << true << false << false << u"PUT /moment/{id}"_s
                                   << u"Set to private"_s;
    QTest::newRow("private refused") << u"private"_s << true << true << true << u"PUT /moment/{id}"_s
                                     << u"Action failed"_s;
    QTest::newRow("hide, panel") << u"hide"_s << false << false << true << u"POST /moment/{id}/block"_s
                                 << u"Blocked this moment"_s;
    QTest::newRow("hide refused") << u"hide"_s << false << true << false << u"POST /moment/{id}/block"_s
                                  << u"Action failed"_s;
    QTest::newRow("block the author, page")
        << u"block"_s << false << false << false << u"POST /moment/block-user/{userId}"_s
        << u"Blocked Nick bo's moments"_s;
    QTest::newRow("block refused") << u"block"_s << false << true << true
                                   << u"POST /moment/block-user/{userId}"_s << u"Action failed"_s;
}

void TstMomentDetail::menuActions() {
    QFETCH(QString, code);
    QFETCH(bool, own);
    QFETCH(bool, refused);
    QFETCH(bool, desktop);
    QFETCH(QString, path);
    QFETCH(QString, text);
    const Moment moment = seedMoment(own ? kAnn : kBo);
    QVERIFY(run(moments().loadMoments()));
    router::Router& router = m_container->read(appRouterProvider);
    MomentDetailPage* page = nullptr;
    std::unique_ptr<QWidget> pushed;
    ScreenHost host;
    // Closing differs between the two forms: in the desktop form the shared panel state is
    // cleared, in the page form the router is popped. Either way something has to be open before
    // the action runs, or there would be no change to see.
    if (desktop) {
        openPanelFor(moment);
        host = hostScreen(newDetail(moment, true));
        page = host.as<MomentDetailPage>();
    } else {
        openMomentDetailPage(*m_container, moment, false);
        QCOMPARE(router.topName(), u"momentDetail"_s);
        // No widget shows the router's stack here, so the test calls the page's builder itself and
        // owns the widget it gets.
        pushed.reset(router.stack().last().page.view(router.state()));
        page = qobject_cast<MomentDetailPage*>(pushed.get());
        QVERIFY(page && !page->desktop());
        pushed->resize(420, 800);
        pushed->show();
    }
    // Taken after the page was pushed, so success means depth - 1 and a refusal leaves depth.
    const qsizetype depth = router.stack().size();
    const QString method = path.section(u' ', 0, 0);
    const QString pattern = path.section(u' ', 1);
    if (refused) {
        service().scriptCode(u"/api/v1"_s + pattern, 500, u"no"_s);
    }
    const bool done = run(page->_handleDetailMenuAction(code));
    QVERIFY(done);
    QCOMPARE(snackText(page), text);
    QVERIFY(!service().requests().isEmpty());
    QCOMPARE(service().requests().last().method, method.toLatin1());
    if (desktop) {
        // A successful action closes the panel, a refused one leaves the post open in it.
        QCOMPARE(m_container->read(desktopProfileProvider).value()->type,
                 refused ? DesktopPanelType::momentDetail : DesktopPanelType::none);
        if (!refused) {
            QCOMPARE(m_container->read(desktopProfileProvider).value(), noDesktopPanel());
        }
    } else {
        QCOMPARE(router.stack().size(), refused ? depth : depth - 1);
    }
}

void TstMomentDetail::deleteAndReport_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("delete") << u"delete"_s << false << u"Moment deleted"_s;
    QTest::newRow("delete refused") << u"delete"_s << true << u"Delete failed"_s;
    QTest::newRow("report") << u"report"_s << false << u"Report submitted. Thanks for your feedback."_s;
    QTest::newRow("report over a refused hide") << u"report"_s << true << u"Action failed"_s;
}

void TstMomentDetail::deleteAndReport() {
    QFETCH(QString, code);
    QFETCH(bool, refused);
    QFETCH(QString, text);
    const bool deleting = code == u"delete"_s;
    const Moment moment = seedMoment(deleting ? kAnn : kBo);
    openPanelFor(moment);
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    // Delete has the post's own route. Report is sent as a hide, so its refused row blocks the
    // hiding route and reads Action failed.
    if (refused) {
        service().scriptCode(deleting ? u"/api/v1/moment/{id}"_s : u"/api/v1/moment/{id}/block"_s, 500,
                             u"no"_s);
    }
    // The handler finishes while the dialog is still unanswered. The request comes after the click
    // in the dialog, which is why the text is waited for further down.
    QVERIFY(run(page->_handleDetailMenuAction(code)));
    RootDialog* dialog = nullptr;
    // The inner parentheses make the assignment a value to test, and the macro repeats it until
    // the dialog has appeared.
    QTRY_VERIFY((dialog = host.window->findChild<RootDialog*>()));
    if (deleting) {
        QCOMPARE(dialog->titleText(), u"Confirm Delete"_s);
        QCOMPARE(dialog->bodyText(), u"This moment cannot be restored after deletion. Delete it?"_s);
        QPushButton* remove = dialog->button(u"delete"_s);
        QCOMPARE(remove->text(), u"Delete"_s);
        QVERIFY(remove->property("destructive").toBool());
        QVERIFY(dialog->button(u"cancel"_s));
        remove->click();
    } else {
        QCOMPARE(dialog->titleText(), u"Report Moment"_s);
        const QList<ReportOption*> reasons = dialog->findChildren<ReportOption*>();
        // Compared with the shared list of reasons, so adding a reason needs no change here.
        QCOMPARE(reasons.size(), momentReportReasons(page).size());
        QCOMPARE(dialog->button(u"cancel"_s)->text(), u"Cancel"_s);
        // Choosing a reason submits at once, with no further button to press.
        reasons.first()->click();
    }
    QTRY_COMPARE(snackText(page), text);
    QCOMPARE(m_container->read(desktopProfileProvider).value()->type,
             refused ? DesktopPanelType::momentDetail : DesktopPanelType::none);
    if (!deleting) {
        // The reason is not sent: hiding is the one request.
        const QList<RecordedRequest> hides =
            requestsTo(service(), u"/moment/"_s + moment.id + u"/block"_s, "POST");
        QCOMPARE(hides.size(), 1);
        QVERIFY(hides.first().body.isEmpty() || hides.first().jsonObject().isEmpty());
    }
}

// ---- The emoji panel --------------------------------------------------------------------------

void TstMomentDetail::panelCodesOnTheInput() {
    const ScreenHost host = hostScreen(newDetail(seedMoment(kBo), true));
    auto* page = host.as<MomentDetailPage>();
    QLineEdit* input = page->commentInput();
    QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
    // Without focus the selection would not count as valid, as the next test shows, and an
    // insertion would go to the end of the text instead of the row's position.
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());
    struct Case {
        QString text;
        int base;
        int extent;
        QString code;
        QString after;
        int caret;
    };
    const QList<Case> cases{
        {u"a👍🏽"_s, 5, 5, u"BACKSPACE"_s, u"a"_s, 1},
        {u"abc"_s, 0, 0, u"BACKSPACE"_s, u"abc"_s, 0},
        {u"ac"_s, 1, 1, u"😍"_s, u"a😍c"_s, 3},
        {u"abcd"_s, 3, 1, u"X"_s, u"aXd"_s, 2},
    };
    for (const Case& c : cases) {
        input->setText(c.text);
        // The length is signed: base 3 and extent 1 give setSelection(3, -2), which selects bc
        // with the caret at its left end.
        input->setSelection(c.base, c.extent - c.base);
        if (c.base == c.extent) {
            input->setCursorPosition(c.base);
        }
        QVERIFY(page->inputSelectionValid());
        page->applyPanelCode(c.code);
        QCOMPARE(input->text(), c.after);
        QCOMPARE(input->cursorPosition(), c.caret);
        QVERIFY(!input->hasSelectedText());
    }
}

void TstMomentDetail::panelChoiceWithoutValidSelection() {
    const ScreenHost host = hostScreen(newDetail(seedMoment(kBo), true));
    auto* page = host.as<MomentDetailPage>();
    QLineEdit* input = page->commentInput();
    // Never focused: a delete does nothing, an emoji is appended.
    input->setText(u"ab"_s);
    // The line edit has a cursor position after setText(), yet the page does not take that as a
    // selection before the input has had focus.
    QVERIFY(!page->inputSelectionValid());
    page->handlePanelChoice(PickerChoice{PickerChoice::Kind::deleteKey, {}, false, {}, {}, {}});
    QCOMPARE(input->text(), u"ab"_s);
    page->handlePanelChoice(PickerChoice{PickerChoice::Kind::emoji, u"😍"_s, true, {}, {}, {}});
    QCOMPARE(input->text(), u"ab😍"_s);
    // 2 + 2 units: the emoji is appended and the caret stands behind it.
    QCOMPARE(input->cursorPosition(), 4);
    // Now it has a caret: the delete takes the emoji whole.
    page->handlePanelChoice(PickerChoice{PickerChoice::Kind::deleteKey, {}, false, {}, {}, {}});
    QCOMPARE(input->text(), u"ab"_s);
    // A local custom emoji inserts nothing.
    page->handlePanelChoice(
        PickerChoice{PickerChoice::Kind::customEmojiFile, u"/home/ann/e.png"_s, false, {}, {}, {}});
    // pickerChoiceCode does return a code for a local file, so it is the page that leaves it out.
    QCOMPARE(input->text(), u"ab"_s);
    // The panel opens and closes over 250 ms; a click elsewhere closes it.
    QTest::mouseClick(page->panelButton(), Qt::LeftButton);
    // The open state changes with the click, while the height follows over 250 ms of the virtual
    // clock; closing works the same way.
    QVERIFY(page->isPanelOpen());
    m_env->clock.advance(250ms);
    QCOMPARE(page->panelBox()->height(), MomentDetailPage::kPanelHeight);
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(page->width() / 2, 4));
    QVERIFY(!page->isPanelOpen());
    m_env->clock.advance(250ms);
    QCOMPARE(page->panelBox()->height(), 0);
}

void TstMomentDetail::profileIdIsOneSegment() {
    Moment moment = seedMoment(kBo);
    moment.user_id = u"a/b?c"_s;
    const ScreenHost host = hostScreen(newDetail(moment, true));
    auto* page = host.as<MomentDetailPage>();
    router::Router& router = m_container->read(appRouterProvider);
    QTest::mouseClick(page->headerName(), Qt::LeftButton);
    QCOMPARE(router.topName(), u"userProfile"_s);
    // Just the path, without the name and avatar that the list card adds as a query.
    QCOMPARE(router.location(), u"/user/a%2Fb%3Fc"_s);
    // Building the page from the router's state follows the id the whole way: encoded in the
    // location, decoded again in the profile page.
    std::unique_ptr<QWidget> view(router.stack().last().page.view(router.state()));
    auto* profile = qobject_cast<UserProfilePage*>(view.get());
    QVERIFY(profile);
    QCOMPARE(profile->userId(), u"a/b?c"_s);
    QCOMPARE(profile->chatId(), std::nullopt);
}

// ---- Screenshots ------------------------------------------------------------------------------

void TstMomentDetail::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentDetail::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const bool en = language == AppLanguage::en;
    const Moment moment =
        seedMoment(kBo,
                   {{u"content"_s, en ? u"Sunset at the harbour 😍 best walk of the week"_s
                                      : u"港口的日落 😍 这周最棒的散步"_s},
                    {u"topics"_s, QJsonArray{en ? u"travel"_s : u"旅行"_s, en ? u"photo"_s : u"摄影"_s}},
                    {u"like_count"_s, 12}},
                   4);
    QVERIFY(run(moments().loadMoments()));

    {
        // The host belongs to this block, so the page with its open emoji panel is gone before the
        // desktop form is built below.
        const ScreenHost host = hostScreen(newDetail(moment, false));
        auto* page = host.as<MomentDetailPage>();
        QTRY_VERIFY(!page->isLoadingComments());
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_detail_page_"_s + row).isEmpty());
        QTest::mouseClick(page->panelButton(), Qt::LeftButton);
        // 300 ms is past the 250 ms the panel takes to open, so the height has reached its end
        // before the layout is waited for.
        m_env->clock.advance(300ms);
        // The page's layout gives the panel its room under the input bar.
        QTRY_VERIFY(page->panelBox()->height() == MomentDetailPage::kPanelHeight &&
                    page->panelBox()->mapTo(page, QPoint(0, MomentDetailPage::kPanelHeight)).y() <=
                        page->height());
        QVERIFY(
            !testing::saveScreenshot(*host.window, folder, u"moment_detail_emoji_panel_"_s + row).isEmpty());
    }
    {
        openPanelFor(moment);
        const ScreenHost host = hostScreen(newDetail(moment, true), QSize(480, 820));
        auto* page = host.as<MomentDetailPage>();
        QTRY_VERIFY(!page->isLoadingComments());
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_detail_panel_"_s + row).isEmpty());
        // Called with the button's centre in global coordinates, the same place that a press on
        // the three-dot button gives in menuEntriesByAuthor.
        page->_showDetailPopupMenu(page->moreButton()->mapToGlobal(page->moreButton()->rect().center()));
        m_env->clock.advance(200ms);
        QVERIFY(page->currentMenu());
        page->currentMenu()->captureBackdrop();
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_detail_menu_"_s + row).isEmpty());
    }
}

ZUVARO_TEST_MAIN(TstMomentDetail)
#include "tst_moment_detail.moc"
