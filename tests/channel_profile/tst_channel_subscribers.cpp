// The channel's subscriber list over a signed-in client against the double (real HTTP and
// WebSocket, the virtual clock): its search, cards, states and taps.
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/chat/providers/chat_detail_providers.h"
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

// Opens the subscriber list on a channel from the store and checks how member data turns into
// cards, and what typing, tapping, reloading and failing do to them. Tests that need special
// members edit the stored chat before the page opens, because the page filters the list it has
// read and does not ask again. Later changes reach it only through a new read, set off by
// invalidating the shared member list or by the retry button. Request counts pin down when such
// reads happen.
class ChannelSubscribersTest : public testing::MemberPagesTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the subscriber list ----

    void filter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("notice");
        const QStringList all{u"Ann"_s, u"Bo"_s, u"Cy"_s, u"Diana"_s, u"Eve"_s, u"Fay & Co"_s};
        QTest::newRow("no query") << QString() << all << QString();
        QTest::newRow("upper case") << u"FAY"_s << QStringList{u"Fay & Co"_s} << QString();
        QTest::newRow("username only") << u"ee"_s << QStringList{u"Diana"_s} << QString();
        // Blanks in the query count. "fay " is found inside "fay & co", but "co " is not, because
        // that name ends right after "co". A single blank therefore finds the one name with a
        // blank in it.
        QTest::newRow("trailing blank") << u"fay "_s << QStringList{u"Fay & Co"_s} << QString();
        QTest::newRow("trailing blank, no match")
            << u"co "_s << QStringList{} << u"No matching subscribers found"_s;
        QTest::newRow("blank") << u" "_s << QStringList{u"Fay & Co"_s} << QString();
        QTest::newRow("no match") << u"zzz"_s << QStringList{} << u"No matching subscribers found"_s;
    }
    void filter() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QFETCH(QString, notice);
        const qint64 id = addChannel(3);
        // Dee goes by "Diana": only her username holds "ee".
        QJsonObject chat = w().service().store().chat(id);
        // Qt's JSON classes hand out copies, so each level has to be written back: the member into
        // the array, the array into the chat, and the chat into the store.
        QJsonArray members = chat.value(u"members").toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            if (member.value(u"user_id").toString() == QString::number(GroupWorld::kDee)) {
                member.insert(u"nickname"_s, u"Diana"_s);
                members.replace(i, member);
            }
        }
        chat.insert(u"members"_s, members);
        QVERIFY(w().service().store().updateChat(id, chat));
        SubscriberListPage* page = openSubscribers(id);
        // Waits for the end of loading before typing, so the names are there to be filtered when
        // they are compared right afterwards.
        QVERIFY(w().settle([&] { return page->view() != SubscriberListPage::View::loading; }));
        QTest::keyClicks(page->searchField(), typed);
        // The query is put in lower case but not trimmed: "FAY" becomes "fay", and "fay " keeps
        // its blank.
        QCOMPARE(page->query(), typed.toLower());
        QCOMPARE(shownNames(page), names);
        QCOMPARE(page->noticeText(), notice);
        // The rows of the list widget must agree with the names shown; the notice for no match
        // does not count as a row.
        QCOMPARE(page->list()->rowCount(), int(names.size()));
        // Filtering asks the service nothing.
        QCOMPARE(w().requests(chatPath(id, u"/members"_s)).size(), 1);
    }

    // The shared member list read again elsewhere: the page redraws from it with the same query.
    void reloadKeepsTheQuery() {
        const qint64 id = addChannel(3);
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
        QTest::keyClicks(page->searchField(), u"ev"_s);
        QCOMPARE(shownNames(page), QStringList{u"Eve"_s});
        // An ordinary subscriber has no role label; Eve's changes once the reload brings her new
        // role.
        QCOMPARE(page->card(QString::number(GroupWorld::kEve))->roleText(), QString());
        QJsonObject chat = w().service().store().chat(id);
        QJsonArray members = chat.value(u"members").toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            const QString user = member.value(u"user_id").toString();
            if (user == QString::number(GroupWorld::kEve))
                member.insert(u"role"_s, 2);
            // "Bevan" contains "ev", so the user, who did not match before, has to join the result
            // after the reload.
            if (user == QString::number(GroupWorld::kMe))
                member.insert(u"nickname"_s, u"Bevan"_s);
            members.replace(i, member);
        }
        chat.insert(u"members"_s, members);
        QVERIFY(w().service().store().updateChat(id, chat));
        // Moves the virtual clock past the time in which the REST client holds back a repeat of
        // the read just made.
        w().env().clock.advance(1s);
        invalidateChatMembers(w().container(), QString::number(id));
        // The view is already a list with one match, so the second name is what shows that the new
        // data has arrived.
        QVERIFY(w().settle([&] { return shownNames(page).size() == 2; }));
        QCOMPARE(page->query(), u"ev"_s);
        QCOMPARE(page->searchField()->text(), u"ev"_s);
        QCOMPARE(shownNames(page), (QStringList{u"Bevan"_s, u"Eve"_s}));
        // The card is looked up again and must carry the new role: a reload updates cards that
        // were already shown, besides adding new ones.
        QCOMPARE(page->card(QString::number(GroupWorld::kEve))->roleText(), u"Admin"_s);
    }

    void cardsCarryLabelsAndBadges() {
        // With role 2 the user is an admin beside Cy, and Bo is the owner, so one channel covers
        // both labels as well as the empty one.
        const qint64 id = addChannel(2);
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
        const auto role = [&](qint64 user) { return page->card(QString::number(user))->roleText(); };
        QCOMPARE(role(GroupWorld::kBo), u"Owner"_s);
        QCOMPARE(role(GroupWorld::kCy), u"Admin"_s);
        QCOMPARE(role(GroupWorld::kMe), u"Admin"_s);
        QCOMPARE(role(GroupWorld::kEve), QString());
        QCOMPARE(page->card(QString::number(GroupWorld::kEve))->usernameText(), u"@eve"_s);
        // Dee's membership is active at level 2; the others have none.
        QVERIFY(page->card(QString::number(GroupWorld::kDee))->vipBadge());
        // Eve stands for the members without a membership, whose cards carry no badge.
        QVERIFY(!page->card(QString::number(GroupWorld::kEve))->vipBadge());
        QCOMPARE(labelText(page, u"pageTitle"_s), u"Subscribers"_s);
        QCOMPARE(page->searchField()->placeholderText(), u"Search subscribers"_s);
    }

    void inactiveMembershipShowsNoBadge() {
        const qint64 id = addChannel(2);
        QJsonObject chat = w().service().store().chat(id);
        QJsonArray members = chat.value(u"members").toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            if (member.value(u"user_id").toString() == QString::number(GroupWorld::kDee)) {
                // The level is set but the membership is not active, and the second must decide.
                // Dee is the right member to change, since her card has a badge with the usual
                // data.
                member.insert(u"vip"_s, QJsonObject{{u"level"_s, 3}, {u"is_active"_s, false}});
                members.replace(i, member);
            }
        }
        chat.insert(u"members"_s, members);
        QVERIFY(w().service().store().updateChat(id, chat));
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
        QVERIFY(!page->card(QString::number(GroupWorld::kDee))->vipBadge());
    }

    void tapOpensTheProfile() {
        const qint64 id = addChannel(2);
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
        QWidget* fay = page->card(QString::number(GroupWorld::kFay));
        QVERIFY(fay);
        // The position is relative to the card, so the click lands on the card's own area and not
        // on a button of the page.
        QTest::mouseClick(fay, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
        // The name travels in the query part of the route and has to be percent-encoded; a bare &
        // would end it after "Fay ". arg() fills just the lowest-numbered marker, %1, so %20 and
        // %26 stay as they are.
        QCOMPARE(w().router().location(), u"/user/%1?name=Fay%20%26%20Co"_s.arg(GroupWorld::kFay));
    }

    void failedLoadOffersRetry() {
        const qint64 id = addChannel(2);
        // The unreadable body is scripted without the persistent flag, so the retry is answered
        // from the store.
        w().service().scriptRaw(u"/api/v1"_s + chatPath(id, u"/members"_s), 200, "not an envelope",
                                "application/json");
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::failed; }));
        QCOMPARE(page->noticeText(), u"Load failed"_s);
        QVERIFY(page->retryButton()->isVisibleTo(page));
        // The retry repeats the same read, so the clock first moves past the REST client's hold on
        // repeats.
        w().env().clock.advance(1s);
        page->retryButton()->click();
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
        QCOMPARE(page->shown().size(), 6);
        // One read for the opening and one for the click: the page does not retry by itself.
        QCOMPARE(w().requests(chatPath(id, u"/members"_s)).size(), 2);
    }

    void refusedLoadShowsNoSubscribers() {
        const qint64 id = addChannel(2);
        // Unlike an unreadable body, a refusal counts as an answer: the page shows the empty state
        // without a retry button, and the service's own text does not appear.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/members"_s), 403, u"no"_s);
        SubscriberListPage* page = openSubscribers(id);
        QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::empty; }));
        QCOMPARE(page->noticeText(), u"No subscribers"_s);
        QVERIFY(!page->retryButton()->isVisibleTo(page));
    }

    void subscribersRowOpensTheList() {
        const qint64 id = addChannel(3);
        ChannelProfilePage* channel = openLoadedChannel(id);
        QVERIFY(channel);
        // Taken after the profile is open, so the difference of one is the page opened by the tap.
        const int depth = int(w().router().stack().size());
        cell(channel, u"admin"_s, u"subscribersRow"_s)->tap();
        QCOMPARE(int(w().router().stack().size()), depth + 1);
        // buildTopPage() makes the widget for the new route, and the unique_ptr deletes it at the
        // end of the test. The cast gives null if the route leads to another kind of page.
        std::unique_ptr<QWidget> view(buildTopPage());
        auto* list = qobject_cast<SubscriberListPage*>(view.get());
        QVERIFY(list);
        QCOMPARE(list->chatId(), QString::number(id));
    }
};

ZUVARO_TEST_MAIN(ChannelSubscribersTest)
#include "tst_channel_subscribers.moc"
