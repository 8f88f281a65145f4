// The join requests page over a signed-in client against the double (real HTTP and WebSocket, the
// virtual clock), in its group and channel variants, with its count badge and relative times.
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/profile/pages/subscriber_list_page.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/pull_to_refresh.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "tests/channel_profile/member_pages_case.h"
#include "tests/support/test_class_runner.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QtMath>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// Covers the join requests page from its parts to its whole life: the time and badge texts, the
// cards, approving and rejecting, refusals, reloads, and closing in the middle of a request. Tests
// that run in both variants take the variant as a data column. A review sends a POST and, when it
// is accepted, is followed by a second GET of the list, so many tests wait first for the message
// bar and then for the view. The virtual clock matters throughout, because repeated reads are held
// back for a time and the cards show ages.
class JoinRequestsTest : public testing::MemberPagesTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- join requests ----

    void relativeTime_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        // A time ahead of the clock reads as new, like the first minute. After that the largest
        // full unit is used and rounded down: 6 days and 23 hours is still 6 days. From 7 days on
        // a date takes over, and a week before 12 March is 5 March.
        QTest::newRow("ahead") << qint64(-90) << u"Just now"_s << u"刚刚"_s;
        QTest::newRow("59 s") << qint64(59) << u"Just now"_s << u"刚刚"_s;
        QTest::newRow("59 min") << qint64(59 * 60) << u"59 min ago"_s << u"59分钟前"_s;
        QTest::newRow("60 min") << qint64(60 * 60) << u"1 hr ago"_s << u"1小时前"_s;
        QTest::newRow("23 h") << qint64(23 * 3600) << u"23 hr ago"_s << u"23小时前"_s;
        QTest::newRow("24 h") << qint64(24 * 3600) << u"1 day ago"_s << u"1天前"_s;
        QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << u"6 days ago"_s << u"6天前"_s;
        QTest::newRow("7 d") << qint64(7 * 86400) << u"3/5"_s << u"3月5日"_s;
    }
    void relativeTime() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        // The date is the local one: pinned here whatever runs the test.
        qputenv("TZ", "UTC");
        // Makes the C library take up the changed TZ, which otherwise might not be read again in a
        // running process. The setting stays for the tests that follow.
        tzset();
        const Timestamp now = *Timestamp::parseIso8601(u"2024-03-12T10:00:00Z");
        // Timestamps count in milliseconds, hence the factor of 1000. For the row with -90 the
        // subtraction puts the creation 90 seconds after now.
        const Timestamp created =
            Timestamp::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - secondsAgo * 1000);
        QCOMPARE(formatJoinRequestTime(created, now), en);
        // The formatter takes the language at the time of the call, so the same two timestamps
        // serve for both texts. The first comparison relies on English being current until here.
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        QCOMPARE(formatJoinRequestTime(created, now), zh);
    }

    void badgeText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pill");
        // Zero gives an empty text, and 99 is the last number written out; from 100 on the pill
        // stays at 99+.
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << u"1"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        QTest::newRow("100") << 100 << u"99+"_s;
    }
    void badgeText() {
        QFETCH(int, count);
        QFETCH(QString, pill);
        // The rule is checked twice, here as a plain function and below through a badge that
        // follows a loaded count.
        QCOMPARE(JoinRequestCountBadge::pillTextFor(count), pill);
        const qint64 id = addChannel(2, true);
        scriptPending(id, count);
        // Must be declared before the badge, which keeps a pointer to it: locals are destroyed in
        // reverse order, so the badge goes first.
        PendingJoinRequestCount pending(w().container(), QString::number(id));
        JoinRequestCountBadge badge(&pending);
        // Creating the count does not load it. The badge stays empty until request() has been
        // called and the answer is in.
        QCOMPARE(badge.pillText(), QString());
        pending.request();
        QVERIFY(w().settle([&] { return !pending.isLoading(); }));
        QCOMPARE(badge.pillText(), pill);
    }

    void variants_data() {
        QTest::addColumn<JoinRequestsVariant>("variant");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("blank");
        QTest::addColumn<QString>("empty");
        // The group variant trims names and puts "User" where nothing is left. The channel variant
        // shows names as they come, so two blanks stay two blanks and a missing name stays empty.
        QTest::newRow("group") << JoinRequestsVariant::group << u"Join Requests"_s << u"User"_s << u"User"_s;
        QTest::newRow("channel") << JoinRequestsVariant::channel << u"Subscription Requests"_s << u"  "_s
                                 << QString();
    }
    void variants() {
        QFETCH(JoinRequestsVariant, variant);
        QFETCH(QString, title);
        QFETCH(QString, blank);
        QFETCH(QString, empty);
        // A channel serves for both variants, since the list is scripted and the page is told its
        // variant directly.
        const qint64 id = addChannel(3, true);
        const QString now = w().env().clock.now().toIso8601Utc();
        // 59 minutes back, so the age is still given in minutes. Almost a full minute is left for
        // the clock to move while the page loads without changing the text.
        const QString hourAgo = Timestamp::fromMillisecondsSinceEpoch(
                                    w().env().clock.now().millisecondsSinceEpoch() - 59 * 60 * 1000)
                                    .toIso8601Utc();
        // The first request has a name of blanks, the second has no nickname and an empty
        // username, and the third has blanks around its name and neither a username nor a time.
        scriptRequests(id, QJsonArray{
                               QJsonObject{{u"id"_s, 1},
                                           {u"nickname"_s, u"  "_s},
                                           {u"username"_s, u"blank"_s},
                                           {u"created_at"_s, hourAgo}},
                               QJsonObject{{u"id"_s, 2}, {u"username"_s, u""_s}, {u"created_at"_s, now}},
                               QJsonObject{{u"id"_s, 3}, {u"nickname"_s, u" Zed "_s}},
                           });
        JoinRequestsPage* page = openRequests(id, variant);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        QCOMPARE(labelText(page, u"pageTitle"_s), title);
        // The username "blank" does not stand in for the missing name, even in the group variant;
        // it appears only on its own line.
        QCOMPARE(cardText(page, u"1"_s, u"requestName"_s), blank);
        QCOMPARE(cardText(page, u"2"_s, u"requestName"_s), empty);
        QCOMPARE(cardText(page, u"3"_s, u"requestName"_s),
                 variant == JoinRequestsVariant::group ? u"Zed"_s : u" Zed "_s);
        QCOMPARE(cardText(page, u"1"_s, u"requestUsername"_s), u"@blank"_s);
        // No username line for an empty or missing username.
        QCOMPARE(cardText(page, u"2"_s, u"requestUsername"_s), QString());
        QCOMPARE(cardText(page, u"1"_s, u"requestTime"_s), u"59 min ago"_s);
        // A request without a time reads as new.
        QCOMPARE(cardText(page, u"3"_s, u"requestTime"_s), u"Just now"_s);
    }

    void approveTheLastRequest_data() {
        QTest::addColumn<JoinRequestsVariant>("variant");
        QTest::newRow("group") << JoinRequestsVariant::group;
        QTest::newRow("channel") << JoinRequestsVariant::channel;
    }
    void approveTheLastRequest() {
        QFETCH(JoinRequestsVariant, variant);
        // Role 2 shows that an admin, not just the owner, can approve. The chat is a real one of
        // the matching kind, with a single request that the review will use up.
        const qint64 id =
            variant == JoinRequestsVariant::group ? w().addGroup(2, true, {}, 1) : addChannel(2, true, {}, 1);
        JoinRequestsPage* page = openRequests(id, variant);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        QCOMPARE(page->requests().size(), 1);
        // A copy, because the page replaces its requests when it reloads and the id is needed
        // after that.
        const JoinRequest request = page->requests().first();
        QCOMPARE(cardText(page, request.id, u"requestName"_s), u"Outsider 0"_s);
        w().env().clock.advance(1s);
        // Clicks the button on the card, so its connection to the review is covered too; other
        // tests call _reviewRequest() directly.
        page->card(request.id)->findChild<QToolButton*>(u"approveRequest"_s)->click();
        QVERIFY(w().settle([&] { return w().barText() == u"Request approved"_s; }));
        // The id of the request is part of the path, so this also proves that the right request
        // was reviewed.
        const QList<testing::RecordedRequest> reviews =
            w().requests(chatPath(id, u"/join-requests/"_s + request.id + u"/review"_s), "POST");
        QCOMPARE(reviews.size(), 1);
        QCOMPARE(reviews.first().jsonObject(), (QJsonObject{{u"approve"_s, true}}));
        // The message can appear before the list has been read again, so the empty view gets a
        // wait of its own.
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::empty; }));
        QCOMPARE(labelText(page, u"requestsEmpty"_s), u"No pending requests"_s);
        // The service has made the outsider a member, so the approval took effect beyond the page.
        QVERIFY(!w().storedMember(id, GroupWorld::kOutsider).isEmpty());
        // The opening read and the reload after the review. Asking for GET leaves the review
        // itself out.
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), 2);
    }

    // A review right after the list came: the reload waits out the REST client's hold of the
    // opening read instead of being refused as a repeat and shown as an error.
    void reviewRightAfterTheLoad() {
        const qint64 id = addChannel(3, true, {}, 1);
        JoinRequestsPage* page = openRequests(id, JoinRequestsVariant::channel);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        const JoinRequest request = page->requests().first();
        // Called straight after the load, without moving the clock first as other tests do, so the
        // reload falls within the hold. fireAndForget() does not wait for the end, which is why
        // the waits below follow.
        fireAndForget(page->_reviewRequest(request, true));
        QVERIFY(w().settle([&] { return w().barText() == u"Request approved"_s; }));
        // Waits for any state other than loading, so that an error view shows up in the comparison
        // below instead of as a timeout.
        QVERIFY(w().settle([&] { return page->view() != JoinRequestsPage::View::loading; }));
        QCOMPARE(page->view(), JoinRequestsPage::View::empty);
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), 2);
    }

    void rejectReloads() {
        const qint64 id = addChannel(3, true, {}, 2);
        JoinRequestsPage* page = openRequests(id, JoinRequestsVariant::channel);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        QCOMPARE(page->requests().size(), 2);
        const JoinRequest first = page->requests().first();
        w().env().clock.advance(1s);
        fireAndForget(page->_reviewRequest(first, false));
        QVERIFY(w().settle([&] { return w().barText() == u"Request rejected"_s; }));
        // The view is a list before the review as well, so the size has to drop from two to one to
        // show that the reload is in.
        QVERIFY(w().settle(
            [&] { return page->view() == JoinRequestsPage::View::list && page->requests().size() == 1; }));
        QCOMPARE(w().requests(chatPath(id, u"/join-requests/"_s + first.id + u"/review"_s), "POST")
                     .first()
                     .jsonObject(),
                 (QJsonObject{{u"approve"_s, false}}));
        // Rejecting takes the request away without making the sender a member.
        QVERIFY(w().storedMember(id, GroupWorld::kOutsider).isEmpty());
    }

    void refusedReviewKeepsTheList_data() {
        QTest::addColumn<JoinRequestsVariant>("variant");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("shown");
        // The refusal is scripted without a text, so the page has to find its own wording in the
        // current language.
        QTest::newRow("group, zh_CN") << JoinRequestsVariant::group << AppLanguage::zhCN << u"操作失败"_s;
        QTest::newRow("group, en") << JoinRequestsVariant::group << AppLanguage::en << u"Failed"_s;
        QTest::newRow("channel, en") << JoinRequestsVariant::channel << AppLanguage::en << u"Failed"_s;
    }
    void refusedReviewKeepsTheList() {
        QFETCH(JoinRequestsVariant, variant);
        QFETCH(AppLanguage, language);
        QFETCH(QString, shown);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(3, true, {}, 2);
        JoinRequestsPage* page = openRequests(id, variant);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        const JoinRequest first = page->requests().first();
        // Only the review of this one request is refused; the list itself can still be read.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/join-requests/"_s + first.id + u"/review"_s),
                                 403, QString());
        // finish() runs the review to its end, so the bar can be read at once without another
        // wait.
        QVERIFY(w().finish(page->_reviewRequest(first, true)));
        QCOMPARE(w().barText(), shown);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        QCOMPARE(page->requests().size(), 2);
        // Still just the opening read: a refused review changes nothing in the service, so the
        // page keeps both requests and does not reload.
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), 1);
    }

    void refusedLoadOffersRetry_data() {
        QTest::addColumn<JoinRequestsVariant>("variant");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The chat service answers a refusal without a text of its own with "Request failed.", which
        // the localizer then gives in the reader's language, so the variants' own fallbacks are not
        // reached from a refusal.
        QTest::newRow("group, empty, zh_CN")
            << JoinRequestsVariant::group << AppLanguage::zhCN << QString() << u"请求失败"_s;
        // A text of nothing but blanks is treated like an empty one.
        QTest::newRow("group, blank, en")
            << JoinRequestsVariant::group << AppLanguage::en << u"  "_s << u"Request failed."_s;
        QTest::newRow("channel, empty, en")
            << JoinRequestsVariant::channel << AppLanguage::en << QString() << u"Request failed."_s;
        QTest::newRow("channel, empty, zh_TW")
            << JoinRequestsVariant::channel << AppLanguage::zhTW << QString() << u"請求失敗"_s;
        // A text that the service does supply, and that needs no translation, is shown as it is.
        QTest::newRow("channel, a message")
            << JoinRequestsVariant::channel << AppLanguage::en << u"no rights"_s << u"no rights"_s;
    }
    void refusedLoadOffersRetry() {
        QFETCH(JoinRequestsVariant, variant);
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(3, true, {}, 1);
        testing::Script refuse;
        // Limited to GET and to a single answer, so the opening read is refused and the retry gets
        // the list with its one request.
        refuse.method = "GET";
        refuse.path = u"/api/v1"_s + chatPath(id, u"/join-requests"_s);
        refuse.reply = testing::FakeReply::failure(403, message);
        w().service().addScript(refuse);
        JoinRequestsPage* page = openRequests(id, variant);
        // A refusal is an error with a retry button here, while the subscriber list shows the same
        // code as an empty list.
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::error; }));
        QCOMPARE(labelText(page, u"requestsError"_s), shown);
        QVERIFY(page->retryButton()->isVisibleTo(page));
        // Without this the click would repeat the read while the REST client still holds it back.
        w().env().clock.advance(1s);
        page->retryButton()->click();
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), 2);
    }

    void pullToRefreshLoadsAgain() {
        const qint64 id = addChannel(3, true, {}, 1);
        JoinRequestsPage* page = openRequests(id, JoinRequestsVariant::channel);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        QCOMPARE(page->requests().size(), 1);
        // Sent to the service as another user, behind the page's back. The channel asks for
        // approval, so joining leaves a second pending request, which the page can learn of only
        // by reading again.
        w().requestAs(GroupWorld::kOutsider + 5, "POST", chatPath(id, u"/join"_s));
        w().env().clock.advance(1s);
        pullDown(page);
        // Both conditions are needed: the list view alone was true before the pull, and the size
        // shows that the new answer has been taken in.
        QVERIFY(w().settle(
            [&] { return page->view() == JoinRequestsPage::View::list && page->requests().size() == 2; }));
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), 2);
    }

    void closingWhileAnswersAreHeld() {
        const qint64 id = addChannel(3, true, {}, 2);
        JoinRequestsPage* page = openRequests(id, JoinRequestsVariant::channel);
        QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
        const JoinRequest first = page->requests().first();
        // The holds are set after the list has loaded, so the opening read is not caught. One
        // keeps the review open and the other the reload.
        w().service().scriptHoldAnswer(u"/api/v1"_s +
                                       chatPath(id, u"/join-requests/"_s + first.id + u"/review"_s));
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id, u"/join-requests"_s));
        // Lets the second read of the list go out at once, so that it can be held together with
        // the review.
        w().env().clock.advance(1s);
        fireAndForget(page->_reviewRequest(first, true));
        fireAndForget(page->_loadRequests());
        // Both requests must have reached the service before the page is deleted; otherwise the
        // test would not cover the case of two operations waiting for their answers.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 2; }));
        // From here on the answers come for a page that is gone, and the code that continues after
        // each of them must not touch it.
        delete page;
        w().service().releaseHeldAnswers();
        // Waits until the service has nothing open, and the next line lets the client take in what
        // was sent, so a late use of the deleted page would happen within this test.
        QVERIFY(w().settle([&] { return w().service().pendingRequestCount() == 0; }));
        w().env().settleIo();
        // The approval did go through, but with its page closed neither a success nor an error is
        // announced.
        QCOMPARE(w().barText(), QString());
    }
};

ZUVARO_TEST_MAIN(JoinRequestsTest)
#include "tst_join_requests.moc"
