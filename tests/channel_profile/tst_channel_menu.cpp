// The channel profile's more menu and its administration over a signed-in client against the
// double (real HTTP and WebSocket, the virtual clock): the entries by role with the pending dot
// and count, the confirmations' titles, leaving, deleting and reporting.
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "tests/channel_profile/channel_world.h"
#include "tests/support/fake_report_routes.h"
#include "tests/support/test_class_runner.h"

#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// The tests open a channel in a given role, tap through the menu and the confirmation sheets, and
// compare the screen, the router and the double's stored state. The sheets share one accessor,
// openSheet, and a header marks a confirmation or the report sheet while the menu has none. Where
// a request is refused, the tests also check that the user stays where they were.
class ChannelMenuTest : public testing::ChannelTestCase {
    Q_OBJECT

    bool listed(qint64 id) {
        // This reads the client's own list state and sends nothing, so it can be polled inside a
        // wait without disturbing the request counts.
        for (const ChatItem& item : w().container().read(chatListProvider).state().allChats()) {
            if (item.id == QString::number(id))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void entriesByRole_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QStringList>("entries");
        // The rows spell out the rules. Scheduled messages and deleting belong to the owner, while
        // the other roles get leaving instead. The requests entry needs approval to be on and a
        // role of 2 or more, so a plain member does not see it even with approval on.
        QTest::newRow("owner, approval off")
            << 3 << false << QStringList{u"Scheduled Channel Messages"_s, u"Delete Channel"_s};
        QTest::newRow("owner, approval on")
            << 3 << true
            << QStringList{u"Scheduled Channel Messages"_s, u"Subscription Requests"_s, u"Delete Channel"_s};
        QTest::newRow("admin, approval on")
            << 2 << true << QStringList{u"Subscription Requests"_s, u"Leave Channel"_s};
        QTest::newRow("admin, approval off") << 2 << false << QStringList{u"Leave Channel"_s};
        QTest::newRow("member, approval on") << 1 << true << QStringList{u"Leave Channel"_s};
    }
    void entriesByRole() {
        QFETCH(int, role);
        QFETCH(bool, approval);
        QFETCH(QStringList, entries);
        // Two requests are pending in each row, even with approval off, so a hidden dot follows
        // from the role or the setting and not from an empty queue.
        const qint64 id = addChannel(role, approval, {}, 2);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // Whether a count is expected is derived from the expected entries, as the dot, the count
        // and the requests entry appear together.
        const bool counted = entries.contains(u"Subscription Requests"_s);
        QCOMPARE(page->moreDot()->isVisibleTo(page), counted);
        // The screen may have read the count while loading, so the menu's own read is measured
        // from here.
        const int asked = int(w().requests(chatPath(id, u"/join-requests"_s)).size());
        page->moreButton()->click();
        QVERIFY(page->openSheet());
        // The labels are compared as a list, so their order matters as well.
        QCOMPARE(page->openSheet()->labels(), entries);
        QVERIFY(!page->openSheet()->hasHeader());
        // The menu asks for its own count as it opens.
        if (counted) {
            QVERIFY(w().settle(
                [&] { return int(w().requests(chatPath(id, u"/join-requests"_s)).size()) == asked + 1; }));
            // The read has reached the service, but its label is filled in only when the answer
            // has been applied, hence the second wait.
            QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
            QCOMPARE(page->openSheet()->findChild<QLabel*>(u"pendingRequestCount"_s)->text(), u"（2）"_s);
        }
        w().env().settleIo();
        // After draining I/O the number is checked again for both kinds of row: a menu with the
        // requests entry asks exactly once, and one without it does not ask at all.
        QCOMPARE(int(w().requests(chatPath(id, u"/join-requests"_s)).size()), asked + (counted ? 1 : 0));
        // Every entry first closes the menu.
        QVERIFY(tapItem(page, entries.first()));
        // The first entry either leads to another page, with no sheet left, or opens the leave
        // confirmation, which has a header. A sheet without a header would be the menu still
        // standing.
        QVERIFY(!page->openSheet() || page->openSheet()->hasHeader());
    }

    void manyPendingShowTheDotAnd99Plus() {
        const qint64 id = addChannel(2, true);
        scriptPending(id, 150);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        QVERIFY(page->moreDot()->isVisibleTo(page));
        // The dot is a 10 by 10 square that ends 10 pixels before the button's right edge. For a
        // button 48 wide it starts at x 28 and covers the pixels up to 38.
        QCOMPARE(page->moreDot()->geometry(), QRect(page->moreButton()->width() - 20, 10, 10, 10));
        // The queue holds 150, but the badge and the menu's label both stop at 99+.
        QCOMPARE(page->row(u"admin"_s)->findChild<JoinRequestCountBadge*>()->pillText(), u"99+"_s);
        page->_showMoreMenu();
        QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
        QCOMPARE(page->openSheet()->labels(), (QStringList{u"Subscription Requests"_s, u"Leave Channel"_s}));
        QCOMPARE(page->openSheet()->findChild<QLabel*>(u"pendingRequestCount"_s)->text(), u"（99+）"_s);
    }

    void noPendingHidesTheDot() {
        const qint64 id = addChannel(3, true);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        QVERIFY(!page->moreDot()->isVisibleTo(page));
        // With approval on and nobody waiting the badge still exists, but its text is empty rather
        // than "0".
        QCOMPARE(page->row(u"admin"_s)->findChild<JoinRequestCountBadge*>()->pillText(), QString());
    }

    void titlesWithoutAName_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("remove");
        // With no name, the title uses a placeholder phrase in the reader's language, inside the
        // same quotation marks a real name would get.
        QTest::newRow("en") << AppLanguage::en << u"Unsubscribe from \"this channel\"?"_s
                            << u"Delete \"this channel\"?"_s;
        QTest::newRow("zh_CN") << AppLanguage::zhCN << u"取消订阅「该频道」？"_s << u"解散「该频道」？"_s;
        QTest::newRow("zh_TW") << AppLanguage::zhTW << u"取消訂閱「該頻道」？"_s << u"解散「該頻道」？"_s;
    }
    void titlesWithoutAName() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, leave);
        QFETCH(QString, remove);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(3);
        ChannelProfilePage* page = openLoadedChannel(id, std::nullopt);
        QVERIFY(page);
        page->_showLeaveDialog();
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s), leave);
        // The second dialog is opened while the first is still up, so openSheet has to return the
        // newer one from here on.
        page->_showDisbandDialog();
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s), remove);
        // The expected label is looked up in the current language, so the same line serves the
        // three language rows.
        QCOMPARE(page->openSheet()->labels(),
                 QStringList{AppLocalizations::current().get(u"delete_channel")});
    }

    void titlesWithAName() {
        const qint64 id = addChannel(1);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->_showLeaveDialog();
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s),
                 u"Unsubscribe from \"Harbour News\"?"_s);
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetMessage"_s),
                 u"You will stop receiving messages from this channel."_s);
    }

    // ---- leaving ----

    void leaveUnsubscribesAndGoesHome() {
        const qint64 id = addChannel(1);
        // The list has to be loaded and contain the channel first; otherwise its absence at the
        // end would prove nothing.
        QVERIFY(w().loadChatList());
        QVERIFY(listed(id));
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->_showMoreMenu();
        // The menu's entry and the confirmation's button have the same label. The first tap opens
        // the confirmation and the second one confirms.
        QVERIFY(tapItem(page, u"Leave Channel"_s));
        QVERIFY(tapItem(page, u"Leave Channel"_s));
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().requests(chatPath(id, u"/leave"_s), "POST").size(), 1);
        // Membership is checked in the double's store and the row in the client's list, so both
        // sides must agree that the user has left.
        QVERIFY(w().storedMember(id, GroupWorld::kMe).isEmpty());
        QVERIFY(!listed(id));
    }

    void refusedLeaveShowsTheError() {
        const qint64 id = addChannel(1);
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/leave"_s), 403, u"not allowed"_s);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The location is remembered because a successful leave goes to the home screen, and a
        // refused one must not.
        const QString location = w().router().location();
        page->_showLeaveDialog();
        QVERIFY(tapItem(page, u"Leave Channel"_s));
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        QCOMPARE(w().router().location(), location);
    }

    // ---- deleting ----

    // The row leaves the owner's list and a subscriber's with the service's "chat_deleted" frame;
    // the client asks nothing after the delete.
    void deleteRemovesTheChannelFromTheClient() {
        const qint64 id = addChannel(3);
        // A second member signs in with a container of their own before the deletion, so that
        // their list has the channel to lose.
        std::unique_ptr<ProviderContainer> bo = w().signInMember(GroupWorld::kBo, u"bo"_s);
        QVERIFY(bo);
        QVERIFY(GroupWorld::lists(*bo, id));
        QVERIFY(w().loadChatList());
        const QString chatId = QString::number(id);
        // The channel is made the selected chat, so the test can also see the selection being
        // cleared; without this it would be empty from the start.
        w().container().read(selectedChatIdProvider).set(chatId);
        QVERIFY(listed(id));
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->_showMoreMenu();
        QVERIFY(tapItem(page, u"Delete Channel"_s));
        // As with leaving, this second tap on the same label is the confirmation.
        QVERIFY(tapItem(page, u"Delete Channel"_s));
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().barText(), u"Channel deleted"_s);
        QCOMPARE(w().requests(chatPath(id), "DELETE").size(), 1);
        QVERIFY(!w().service().store().hasChat(id));
        // The rows go when the service's frame arrives at each client, which can be after the move
        // to the home screen, so both lists are waited for.
        QVERIFY(w().settle([&] { return !listed(id) && !GroupWorld::lists(*bo, id); }));
        QVERIFY(!w().container().read(selectedChatIdProvider).value().has_value());
        // Draining I/O first lets a late hide request arrive, so that the zero below really means
        // that none was sent.
        w().env().settleIo();
        QCOMPARE(w().requests(chatPath(id, u"/hide"_s)).size(), 0);
    }

    void refusedDelete_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty, en") << AppLanguage::en << QString();
        QTest::newRow("empty, zh_CN") << AppLanguage::zhCN << QString();
        QTest::newRow("a message") << AppLanguage::en << u"only the owner may do that"_s;
    }
    void refusedDelete() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(3);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The details are read from the same path as the one deleted, so the refusal is tied to
        // the DELETE method and leaves reads to the double's normal handling.
        testing::Script refuse;
        refuse.method = "DELETE";
        refuse.path = u"/api/v1"_s + chatPath(id);
        refuse.reply = testing::FakeReply::failure(403, message);
        w().service().addScript(refuse);
        const QString location = w().router().location();
        QVERIFY(w().finish(page->_disbandChannel()));
        // Only an English fallback is handed over here. The expected text is computed with the
        // app's own helper, so the row with a message and the Chinese row need no literals of
        // their own.
        const QString expected =
            localizeServerMessage(message, {u"Failed to delete channel"_s, std::nullopt, std::nullopt});
        QCOMPARE(w().barText(), expected);
        // One case is pinned to a literal, because a mistake inside the helper would otherwise
        // change the expected and the shown text alike.
        if (language == AppLanguage::en && message.isEmpty())
            QCOMPARE(expected, u"Failed to delete channel"_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        // The channel still existing in the store shows that the refusal was not just a wrong
        // message after a completed deletion.
        QVERIFY(w().service().store().hasChat(id));
        QCOMPARE(w().router().location(), location);
    }

    // ---- reporting ----

    void reportSheet() {
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        // The report entry sits in the same section as sharing, which is why the section is named
        // "share" here.
        cell(page, u"share"_s, u"reportRow"_s)->tap();
        QVERIFY(page->openSheet());
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s), u"Report"_s);
        QCOMPARE(page->openSheet()->labels(), (QStringList{u"Spam"_s, u"False Information"_s, u"Violence"_s,
                                                           u"Adult Content"_s, u"Other"_s}));
    }

    void reportSendsTheReason_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("reason");
        // Labels and reasons do not always match word for word: "False Information" is sent as
        // "fake" and "Adult Content" as "porn". The service knows only the second column.
        QTest::newRow("spam") << u"Spam"_s << u"spam"_s;
        QTest::newRow("false information") << u"False Information"_s << u"fake"_s;
        QTest::newRow("violence") << u"Violence"_s << u"violence"_s;
        QTest::newRow("adult content") << u"Adult Content"_s << u"porn"_s;
        QTest::newRow("other") << u"Other"_s << u"other"_s;
    }
    void reportSendsTheReason() {
        QFETCH(QString, label);
        QFETCH(QString, reason);
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        page->_showReportDialog();
        QVERIFY(tapItem(page, label));
        // The sheet closes with the tap itself, before the report has been answered.
        QVERIFY(!page->openSheet());
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
        QCOMPARE(w().barText(), u"Report submitted"_s);
        const QList<QJsonObject>& reports = w().service().familyState<testing::ReportState>().reports;
        QCOMPARE(reports.size(), 1);
        // The whole object is compared, so an extra or missing field fails as well. Both IDs are
        // strings, and the description is sent empty rather than left out.
        QCOMPARE(reports.first(), (QJsonObject{{u"target_id"_s, QString::number(id)},
                                               {u"target_type"_s, u"channel"_s},
                                               {u"reason"_s, reason},
                                               {u"description"_s, QString()},
                                               {u"reporter_id"_s, QString::number(GroupWorld::kMe)}}));
    }

    void refusedReport_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        // The Chinese message has no known translation, so an English reader should get the
        // fallback text; the two empty rows need the fallback in their own script.
        QTest::newRow("unknown Chinese, en") << AppLanguage::en << u"今日举报次数已达上限"_s;
        QTest::newRow("empty, zh_CN") << AppLanguage::zhCN << QString();
        QTest::newRow("empty, zh_TW") << AppLanguage::zhTW << QString();
    }
    void refusedReport() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = addChannel(0);
        w().service().scriptCode(u"/api/v1/report"_s, 429, message);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        QVERIFY(w().finish(page->_reportChannel(u"spam"_s)));
        QCOMPARE(w().barText(),
                 localizeServerMessage(message, {u"Submission failed. Please try again."_s,
                                                 u"提交失败，请重试"_s, u"提交失敗，請重試"_s}));
        // The expected text above is computed, so this separately rules out that a refused report
        // is announced as submitted.
        QVERIFY(w().barText() != u"Report submitted"_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        // The scripted refusal answers in place of the double's own handling, so no report may
        // have been filed.
        QVERIFY(w().service().familyState<testing::ReportState>().reports.isEmpty());
    }

    void reportTimedOutIsFiledOnce() {
        const qint64 id = addChannel(0);
        ChannelProfilePage* page = openLoadedChannel(id);
        QVERIFY(page);
        w().service().scriptHoldAnswer(u"/api/v1/report"_s, testing::Script::kPersistent);
        fireAndForget(page->_reportChannel(u"other"_s));
        // A held answer means that the request has arrived. From here on it is only the reply that
        // is missing, which is what makes the client time out.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 1; }));
        // The clock moves only once the client has seen the request go out, so the 30 s receive
        // time-out is all that passes before the failure shows.
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }, 31s));
        QVERIFY(w().barText() != u"Report submitted"_s);
        // Another five virtual seconds, followed by a drain, give an automatic repeat time to show
        // up before the requests are counted.
        w().env().clock.advance(5s);
        w().env().settleIo();
        QCOMPARE(w().requests(u"/report"_s, "POST").size(), 1);
        // The report was filed when the request arrived, although the user was shown a failure, so
        // a repeat by the client would have left two here.
        QCOMPARE(w().service().familyState<testing::ReportState>().reports.size(), 1);
    }
};

ZUVARO_TEST_MAIN(ChannelMenuTest)
#include "tst_channel_menu.moc"
