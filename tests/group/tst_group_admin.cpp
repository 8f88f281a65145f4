// What a group's owner and admins do from its profile, over a signed-in client against the double
// (real HTTP, the virtual clock): the member sheet by viewer role, target role and mute, the
// role, the hand-over, muting, removal, the double's refusals and a removal outliving its
// screen.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_member_cell.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/group/pages/group_qr_code_page.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

namespace {

// The English labels serve twice: as the expected rows of the sheet and as the text that choose()
// and tapSheetItem() look for. kTransfer and kRemove also decide which rows must be red, so a
// changed wording has to be changed here too.
const QString kProfile = u"View Profile"_s;
const QString kRemoveAdmin = u"Remove Admin"_s;
const QString kSetAdmin = u"Set as Admin"_s;
const QString kTransfer = u"Transfer Ownership"_s;
const QString kUnmute = u"Unmute"_s;
const QString kMute = u"Mute"_s;
const QString kRemove = u"Remove from Group"_s;

}  // namespace

// Covers the sheet's entries and the two ways a role changes. The tests share one shape:
// addGroup() takes the signed-in user's own role (2 admin, 3 owner), openLoaded() shows the
// profile, and an entry is chosen. A change is then checked by the bar text, the body of the
// recorded request, the double's stored member and a new read by the page. The read counters are
// taken before the action, because the reload starts without the test asking for it.
class GroupAdminTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the member sheet ----

    void sheetEntries_data() {
        // viewer is the signed-in user's role and target the member tapped. message is the line
        // under the sheet's title, empty for a plain member whether muted or not. entries is
        // compared as a whole list, so the order counts as well as the presence.
        QTest::addColumn<int>("viewer");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("entries");
        // Owner: Bo is a member then, Cy an admin, Dee a muted member.
        QTest::newRow("owner on himself") << 3 << GroupWorld::kMe << u"Owner"_s << QStringList{kProfile};
        // An admin gets Remove Admin in the place where a plain member gets Set as Admin. The
        // other four rows are the same for both.
        QTest::newRow("owner on an admin") << 3 << GroupWorld::kCy << u"Admin"_s
                                           << QStringList{kProfile, kRemoveAdmin, kTransfer, kMute, kRemove};
        QTest::newRow("owner on a member") << 3 << GroupWorld::kFay << QString()
                                           << QStringList{kProfile, kSetAdmin, kTransfer, kMute, kRemove};
        // Being muted swaps Mute for Unmute in the same place and changes nothing else.
        QTest::newRow("owner on a muted member")
            << 3 << GroupWorld::kDee << QString()
            << QStringList{kProfile, kSetAdmin, kTransfer, kUnmute, kRemove};
        // With viewer 2 Bo is the owner. An admin gets the profile entry alone for the owner, for
        // another admin and for himself, so the managing entries depend on the target's role and
        // not just on the viewer's.
        QTest::newRow("admin on the owner") << 2 << GroupWorld::kBo << u"Owner"_s << QStringList{kProfile};
        QTest::newRow("admin on an admin") << 2 << GroupWorld::kCy << u"Admin"_s << QStringList{kProfile};
        QTest::newRow("admin on himself") << 2 << GroupWorld::kMe << u"Admin"_s << QStringList{kProfile};
        // An admin manages plain members by muting and removing them, but has no entry that
        // changes a role or hands the group over.
        QTest::newRow("admin on a member")
            << 2 << GroupWorld::kFay << QString() << QStringList{kProfile, kMute, kRemove};
        QTest::newRow("admin on a muted member")
            << 2 << GroupWorld::kEve << QString() << QStringList{kProfile, kUnmute, kRemove};
    }
    void sheetEntries() {
        QFETCH(int, viewer);
        QFETCH(qint64, target);
        QFETCH(QString, message);
        QFETCH(QStringList, entries);
        const qint64 id = w().addGroup(viewer);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // The member is taken from the page's loaded list, so the title is compared with the name
        // the page itself holds.
        const ChatMember member = memberOf(page, target);
        page->tapMember(member);
        PanelActionSheet* sheet = page->openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->labels(), entries);
        auto* title = sheet->header()->findChild<QLabel*>(u"sheetTitle"_s);
        QCOMPARE(title->text(), member.displayName());
        auto* shownMessage = sheet->header()->findChild<QLabel*>(u"sheetMessage"_s);
        // A missing message label counts as empty text, so the plain member rows pass whether the
        // sheet leaves the label out or leaves it blank.
        QCOMPARE(shownMessage ? shownMessage->text() : QString(), message);
        // The destructive entries are red.
        for (int i = 0; i < entries.size(); ++i) {
            // Both directions are checked: for an owner on a member, rows 2 and 4 must be red and
            // rows 0, 1 and 3 must not be.
            const bool red = entries.at(i) == kTransfer || entries.at(i) == kRemove;
            QCOMPARE(sheet->labelColor(i) == QColor::fromRgba(0xFFF44336), red);
        }
        // View Profile stands in all the rows of the table, so this last step works for each
        // viewer and target.
        QVERIFY(w().tapSheetItem(page, kProfile));
        QVERIFY(!page->openSheet());
        // The part from the question mark on is cut off before comparing, so query parameters on
        // the profile route do not matter here.
        QTRY_COMPARE(w().router().location().section(u'?', 0, 0), u"/user/%1"_s.arg(target));
    }

    // ---- roles and the hand-over ----

    void setAndRemoveAdmin() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // Both changes go to the same path, which is why the checks below look at the last
        // recorded PUT and not at the first.
        const QString rolePath = chatPath(id, u"/members/%1/role"_s.arg(GroupWorld::kFay));
        int reads = memberReads(id);
        QVERIFY(choose(page, GroupWorld::kFay, kSetAdmin));
        QVERIFY(w().settle([&] { return w().barText() == u"Updated role: Admin"_s; }));
        // The request counts roles one lower than the stored member does: 1 is sent here and the
        // double stores 2 for an admin, while further down 0 is sent and 1 is stored for a plain
        // member. Mixing the two scales would give the wrong role.
        QCOMPARE(w().requests(rolePath, "PUT").last().jsonObject(), (QJsonObject{{u"role"_s, 1}}));
        QCOMPARE(w().storedMember(id, GroupWorld::kFay).value(u"role").toInt(), 2);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFF4FAE4E));
        // The bar text can appear before the reload is done, so the page's own member is waited
        // for. The counter after it shows that the new role came with a fresh read of the members.
        QVERIFY(w().settle([&] { return memberOf(page, GroupWorld::kFay).role == 2; }));
        QVERIFY(memberReads(id) > reads);

        w().env().clock.advance(1s);
        // The counter is taken again, otherwise the read caused by the first change would satisfy
        // the check for the second one.
        reads = memberReads(id);
        QVERIFY(choose(page, GroupWorld::kFay, kRemoveAdmin));
        QVERIFY(w().settle([&] { return w().barText() == u"Updated role: Member"_s; }));
        QCOMPARE(w().requests(rolePath, "PUT").last().jsonObject(), (QJsonObject{{u"role"_s, 0}}));
        QCOMPARE(w().storedMember(id, GroupWorld::kFay).value(u"role").toInt(), 1);
        QVERIFY(w().settle([&] { return memberReads(id) > reads; }));
    }

    void transferGoesThroughItsDialog() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        QVERIFY(choose(page, GroupWorld::kCy, kTransfer));
        // The sheet has to be gone before the dialog is looked for. The dialog comes up later,
        // hence the wait on the next line.
        QVERIFY(!page->openSheet());
        QVERIFY(w().settle([&] { return w().openDialog() != nullptr; }));
        QCOMPARE(w().openDialog()->titleText(), u"Transfer Ownership"_s);
        QCOMPARE(w().openDialog()->bodyText(), u"Transfer ownership to \"Cy\"? You will become an admin."_s);
        QCOMPARE(w().openDialog()->button(u"confirm"_s)->text(), u"Transfer"_s);
        // The reload of the detail is held: the page keeps the last chat meanwhile.
        const int held = w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id));
        // Taken before the confirmation, since the reads that count are those the hand-over
        // causes.
        const int reads = memberReads(id);
        QVERIFY(w().answerDialog(u"confirm"_s));
        QVERIFY(w().settle([&] { return w().barText() == u"Ownership transferred"_s; }));
        // The new owner's id travels as a string, so a number in the body would fail this
        // comparison.
        QCOMPARE(w().requests(chatPath(id, u"/owner"_s), "PUT").last().jsonObject(),
                 (QJsonObject{{u"user_id"_s, QString::number(GroupWorld::kCy)}}));
        // One held answer means the detail request has reached the double and is still unanswered.
        // Looking at the page before that would not show how it behaves during the reload.
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        // The double already has a new owner, yet the page still shows role 3 and its membership
        // row. It must not go blank or lose rows while the new detail is on its way.
        QCOMPARE(page->myRole(), qint64(3));
        QVERIFY(page->row(u"membership"_s));
        // The script goes before the release, so that a further read of the detail is not held as
        // well.
        w().service().removeScript(held);
        w().service().releaseHeldAnswers();
        // The former owner becomes an admin, from 3 to 2, and the membership row then offers
        // leaving the group.
        QVERIFY(w().settle([&] { return page->myRole() == 2; }));
        QCOMPARE(page->membershipTexts(), QStringList{u"Leave Group"_s});
        QVERIFY(memberReads(id) > reads);
    }
};

// Covers muting, unmuting and removal, including what happens when the double refuses or the page
// is deleted midway. Successful changes must lead to new reads, while a refusal or a deleted page
// must lead to none. That makes the memberReads() counter the main evidence in both directions.
class GroupAdminMuteRemoveTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- muting ----

    void muteDurations_data() {
        QTest::addColumn<QString>("choice");
        // The value expected in the request's duration field. 0 stands for a mute without an end.
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("10 minutes") << u"10 minutes"_s << 10 << u"Muted Fay & Co for 10 min"_s;
        QTest::newRow("1 hour") << u"1 hour"_s << 60 << u"Muted Fay & Co for 1 hr"_s;
        QTest::newRow("1 day") << u"1 day"_s << 1440 << u"Muted Fay & Co for 1 day(s)"_s;
        // The bar counts from a day upwards in days: 10080 minutes divided by 1440 gives 7,
        // although the entry tapped says one week.
        QTest::newRow("1 week") << u"1 week"_s << 10080 << u"Muted Fay & Co for 7 day(s)"_s;
        QTest::newRow("for good") << u"Mute Permanently"_s << 0 << u"Muted Fay & Co for permanently"_s;
    }
    void muteDurations() {
        QFETCH(QString, choice);
        QFETCH(int, minutes);
        QFETCH(QString, text);
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // Choosing Mute sends nothing yet. It replaces the member sheet with a second one for the
        // duration, which is why a sheet must still be open on the next line.
        QVERIFY(choose(page, GroupWorld::kFay, kMute));
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->header()->findChild<QLabel*>(u"sheetTitle"_s)->text(),
                 u"Mute Fay & Co"_s);
        QCOMPARE(page->openSheet()->labels(),
                 (QStringList{u"10 minutes"_s, u"1 hour"_s, u"1 day"_s, u"1 week"_s, u"Mute Permanently"_s}));
        const int reads = memberReads(id);
        QVERIFY(w().tapSheetItem(page, choice));
        QVERIFY(w().settle([&] { return w().barText() == text; }));
        // The whole body is compared, so an extra field fails too. The id is a string and the
        // duration a number.
        QCOMPARE(w().requests(chatPath(id, u"/mute"_s), "POST").last().jsonObject(),
                 (QJsonObject{{u"user_id"_s, QString::number(GroupWorld::kFay)}, {u"duration"_s, minutes}}));
        QVERIFY(w().storedMember(id, GroupWorld::kFay).value(u"is_muted").toBool());
        // The stored end time must be null for the permanent mute, where minutes is 0, and must be
        // set for the four timed ones.
        QCOMPARE(w().storedMember(id, GroupWorld::kFay).value(u"mute_end_time").isNull(), minutes == 0);
        // Both conditions are needed: the counter rises once the request is recorded, while
        // isMuted changes when the page has taken in the answer.
        QVERIFY(
            w().settle([&] { return memberReads(id) > reads && memberOf(page, GroupWorld::kFay).isMuted; }));
    }

    void durationLabelsInChinese() {
        // The label function is static and depends on the current language, so no group or page is
        // needed. The cases cover one value for each unit, with 10080 giving 7 days, and 0 for the
        // permanent mute.
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        QCOMPARE(GroupProfilePage::muteDurationLabel(10), u"10分钟"_s);
        QCOMPARE(GroupProfilePage::muteDurationLabel(60), u"1小时"_s);
        QCOMPARE(GroupProfilePage::muteDurationLabel(10080), u"7天"_s);
        QCOMPARE(GroupProfilePage::muteDurationLabel(0), u"永久"_s);
    }

    void unmute() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const int reads = memberReads(id);
        // Eve is muted from the start in this group. Unmuting asks for no duration, so the request
        // follows directly from the entry.
        QVERIFY(choose(page, GroupWorld::kEve, kUnmute));
        QVERIFY(w().settle([&] { return w().barText() == u"Unmuted Eve"_s; }));
        QCOMPARE(w().requests(chatPath(id, u"/unmute"_s), "POST").last().jsonObject(),
                 (QJsonObject{{u"user_id"_s, QString::number(GroupWorld::kEve)}}));
        QVERIFY(!w().storedMember(id, GroupWorld::kEve).value(u"is_muted").toBool());
        QVERIFY(
            w().settle([&] { return memberReads(id) > reads && !memberOf(page, GroupWorld::kEve).isMuted; }));
    }

    // ---- removal ----

    void removeGoesThroughItsDialog() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const QString path = chatPath(id, u"/members/%1"_s.arg(GroupWorld::kFay));
        // A dialog dismissed without a button sends nothing.
        QVERIFY(choose(page, GroupWorld::kFay, kRemove));
        QVERIFY(w().answerDialog(QString()));
        // Gives a request sent by mistake the time to reach the double. Without it the empty list
        // below would prove nothing.
        QVERIFY(w().env().settleIo());
        QVERIFY(w().requests(path, "DELETE").isEmpty());

        QVERIFY(choose(page, GroupWorld::kFay, kRemove));
        QVERIFY(w().settle([&] { return w().openDialog() != nullptr; }));
        QCOMPARE(w().openDialog()->titleText(), u"Remove from Group"_s);
        QCOMPARE(w().openDialog()->bodyText(), u"Remove \"Fay & Co\" from this group?"_s);
        // Two counters, because a removal has to refresh both the member list and the detail,
        // which carries the member count.
        const int members = memberReads(id);
        const int details = detailReads(id);
        QVERIFY(w().answerDialog(u"confirm"_s));
        QVERIFY(w().settle([&] { return w().barText() == u"Removed \"Fay & Co\" from the group"_s; }));
        QCOMPARE(w().requests(path, "DELETE").size(), 1);
        // An empty object means that the double has no such member left.
        QVERIFY(w().storedMember(id, GroupWorld::kFay).isEmpty());
        QVERIFY(w().settle([&] { return memberReads(id) > members && detailReads(id) > details; }));
        // The counters show that the reads were made, not that they were shown. The new count of 5
        // is therefore waited for on the page itself.
        QVERIFY(w().settle([&] { return page->chat() && page->chat()->memberCount == 5; }));
    }

    void refusalsAreShown_data() {
        QTest::addColumn<AppLanguage>("language");
        // Without a script the double answers with its own refusal text, which the bar shows as it
        // stands. With the script the refusal has no text, and the page falls back on its own
        // wording in the current language.
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<QString>("text");
        QTest::newRow("the double's refusal")
            << AppLanguage::en << false << u"no permission to manage this member"_s;
        QTest::newRow("empty, en") << AppLanguage::en << true << u"Failed"_s;
        QTest::newRow("empty, zh_CN") << AppLanguage::zhCN << true << u"操作失败"_s;
        QTest::newRow("empty, zh_TW") << AppLanguage::zhTW << true << u"操作失敗"_s;
    }
    void refusalsAreShown() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, scripted);
        QFETCH(QString, text);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // The sheet offers nothing against the owner: the request is sent as a script would.
        const ChatMember owner = memberOf(page, GroupWorld::kBo);
        const QString path = chatPath(id, u"/members/%1"_s.arg(GroupWorld::kBo));
        if (scripted) {
            testing::Script refuse;
            refuse.method = "DELETE";
            refuse.path = u"/api/v1"_s + path;
            // A refusal with an empty message leaves the page nothing from the server to show,
            // which forces the fallback text.
            refuse.reply = testing::FakeReply::failure(403, QString());
            w().service().addScript(refuse);
        }
        const int reads = memberReads(id);
        // The task waits for the dialog's answer, which this test gives on the next line, so it
        // has to be started without waiting for its end.
        fireAndForget(page->_removeMember(owner));
        QVERIFY(w().answerDialog(u"confirm"_s));
        // Waits for whatever text comes first and compares afterwards. A wrong text then shows up
        // as a mismatch and not as a time-out.
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
        QCOMPARE(w().barText(), text);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        // A refused removal is sent once and not repeated, the owner stays in the group, and the
        // page has no reason to read the members again.
        QCOMPARE(w().requests(path, "DELETE").size(), 1);
        QVERIFY(!w().storedMember(id, GroupWorld::kBo).isEmpty());
        QCOMPARE(memberReads(id), reads);
    }

    void closingWhileTheRemovalIsHeld() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const QString path = chatPath(id, u"/members/%1"_s.arg(GroupWorld::kFay));
        w().service().scriptHoldAnswer(u"/api/v1"_s + path);
        QVERIFY(choose(page, GroupWorld::kFay, kRemove));
        QVERIFY(w().answerDialog(u"confirm"_s));
        // The request has arrived and its answer is being held, so the removal task is suspended
        // in the middle when the page is deleted below.
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        const int members = memberReads(id);
        // From here on the answer comes back to a task whose page is gone. The task must end
        // without touching the page.
        delete page;
        QCOMPARE(w().service().releaseHeldAnswers(), 1);
        QVERIFY(w().env().settleIo());
        // Moves the virtual clock on and settles once more, so that delayed work left behind by
        // the page would show itself before the checks.
        w().env().clock.advance(2s);
        QVERIFY(w().env().settleIo());
        QCOMPARE(w().requests(path, "DELETE").size(), 1);
        // The removal still counts in the double. With the page gone there is just no bar text and
        // no new read of the members.
        QVERIFY(w().storedMember(id, GroupWorld::kFay).isEmpty());
        QCOMPARE(w().barText(), QString());
        QCOMPARE(memberReads(id), members);
    }
};

ZUVARO_TEST_MAIN(GroupAdminTest)
ZUVARO_TEST_MAIN(GroupAdminMuteRemoveTest)
#include "tst_group_admin.moc"
