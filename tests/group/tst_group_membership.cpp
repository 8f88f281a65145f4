// The group profile's more menu and joining over a signed-in client against the double (real
// HTTP and WebSocket, the virtual clock): the menu by role with its pending count, the edit
// selection, and joining with and without approval.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_member_cell.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/group/pages/group_qr_code_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"
#include "tests/support/qr_decode.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// Each slot adds a group to the double through w(), opens the profile page on it and calls the
// page's own methods. The outcome is then read from three sides: the page, the router's stack and
// the requests the double recorded.
class GroupMembershipTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the more menu ----

    void menuEntriesByRole_data() {
        // Roles are plain numbers here: 0 outsider, 1 member, 2 admin, 3 owner.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("member") << 1 << true << QStringList{u"Leave Group"_s};
        QTest::newRow("admin") << 2 << false << QStringList{u"Edit Group"_s, u"Leave Group"_s};
        // Join Requests needs both a managing role and join approval. The member row runs with
        // approval on to show that approval alone does not add the entry.
        QTest::newRow("admin, approval")
            << 2 << true << QStringList{u"Edit Group"_s, u"Join Requests"_s, u"Leave Group"_s};
        QTest::newRow("owner") << 3 << false
                               << QStringList{u"Edit Group"_s, u"Scheduled Group Messages"_s,
                                              u"Clear group messages"_s, u"Delete Group"_s};
        QTest::newRow("owner, approval")
            << 3 << true
            << QStringList{u"Edit Group"_s, u"Scheduled Group Messages"_s, u"Join Requests"_s,
                           u"Clear group messages"_s, u"Delete Group"_s};
        // An empty list means that no sheet opens at all, not that an empty one does.
        QTest::newRow("outsider") << 0 << true << QStringList{};
    }
    void menuEntriesByRole() {
        QFETCH(int, role);
        QFETCH(bool, approval);
        QFETCH(QStringList, entries);
        // Three requests are pending in every row, so a role without the entry is tested with
        // something to hide.
        const qint64 id = w().addGroup(role, approval, {}, 3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // The page's own first read of the count has to be over before the baseline is taken, or
        // its request could be mistaken for the menu's.
        QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
        // The menu asks for the count again when it opens, past the client's throttle.
        w().env().clock.advance(1s);
        // The baseline differs by row, since a manager of a group with approval has already asked
        // once on opening the page. Only the increase is checked below.
        const int asked = int(w().requests(chatPath(id, u"/join-requests"_s)).size());
        page->_showMoreMenu();
        if (entries.isEmpty()) {
            QVERIFY(!page->openSheet());
            return;
        }
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->labels(), entries);
        const bool counted = entries.contains(u"Join Requests"_s);
        // The request is awaited first, and only then is its number compared exactly.
        if (counted)
            QVERIFY(w().settle(
                [&] { return int(w().requests(chatPath(id, u"/join-requests"_s)).size()) == asked + 1; }));
        // Letting the I/O run out gives a surplus request time to arrive. The next check then
        // proves exactly one more read with the entry and none without it.
        QVERIFY(w().env().settleIo());
        QCOMPARE(int(w().requests(chatPath(id, u"/join-requests"_s)).size()), asked + (counted ? 1 : 0));
        if (counted) {
            // A recorded request does not mean its answer has been applied, so the label is read
            // only once the count has stopped loading.
            QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
            auto* count = page->openSheet()->findChild<QLabel*>(u"pendingRequestCount"_s);
            QVERIFY(count);
            QCOMPARE(count->text(), u"（3）"_s);
        }
    }

    void editGroupSetsThePanel() {
        const qint64 id = w().addGroup(2);
        // The name and avatar given on opening are the ones the edit panel must carry below.
        GroupProfilePage* page = w().openLoaded(id, u"Harbour"_s, u"http://127.0.0.1:9/g.png"_s);
        QVERIFY(page);
        page->_showMoreMenu();
        QVERIFY(w().tapSheetItem(page, u"Edit Group"_s));
        const DesktopProfileInfoPtr& panel = w().container().read(desktopProfileProvider).value();
        QCOMPARE(panel->type, DesktopPanelType::groupEdit);
        QCOMPARE(panel->id, QString::number(id));
        QCOMPARE(panel->name, std::optional<QString>(u"Harbour"_s));
        QCOMPARE(panel->avatar, std::optional<QString>(u"http://127.0.0.1:9/g.png"_s));
        // Choosing an entry also has to close the sheet.
        QVERIFY(!page->openSheet());
    }

    // ---- joining ----

    void joinWithoutApprovalOpensTheChat() {
        const qint64 id = w().addGroup(0);
        // The name holds spaces and an ampersand on purpose. In the route they must become
        // A%20%26%20B, as a bare & would end the name parameter early.
        GroupProfilePage* page = w().openLoaded(id, u"A & B"_s, u"http://127.0.0.1:9/g.png"_s);
        QVERIFY(page);
        // Both baselines are taken before the join, so the reads and the route made by opening the
        // page do not count.
        const int reads = int(w().requests(chatPath(id), "GET").size());
        const int depth = int(w().router().stack().size());
        QVERIFY(w().finish(page->_joinGroup()));
        QCOMPARE(w().requests(chatPath(id, u"/join"_s), "POST").size(), 1);
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        QCOMPARE(w().router().location(),
                 u"/chat/%1?name=A%20%26%20B&type=group&avatar=http%3A%2F%2F127.0.0.1%3A9%2Fg.png"_s.arg(id));
        QVERIFY(w().settle([&] { return int(w().requests(chatPath(id), "GET").size()) > reads; }));
        // The join read the chat itself; the reload comes once the REST client would send that
        // read again, and shows the group as joined.
        QVERIFY(w().settle([&] { return page->myRole() == 1; }));
        // The membership row has to follow the new role: Join Group gives way to Leave Group.
        QCOMPARE(page->membershipTexts(), QStringList{u"Leave Group"_s});
    }

    void joinWithApprovalShowsTheMessage_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<QString>("shown");
        // The text shown depends on the service's message and the reader's language. A Chinese
        // message is kept for a Chinese reader but replaced by the app's own sentence for an
        // English one, and an empty message gives that sentence in the reader's language.
        QTest::newRow("the double's own")
            << AppLanguage::en << QJsonValue(u"join request sent"_s) << u"join request sent"_s;
        QTest::newRow("unknown Chinese, English reader")
            << AppLanguage::en << QJsonValue(u"请耐心等候群主审核"_s)
            << u"Join request submitted. Please wait for approval."_s;
        QTest::newRow("unknown Chinese, Chinese reader")
            << AppLanguage::zhCN << QJsonValue(u"请耐心等候群主审核"_s) << u"请耐心等候群主审核"_s;
        QTest::newRow("empty, en") << AppLanguage::en << QJsonValue(u""_s)
                                   << u"Join request submitted. Please wait for approval."_s;
        QTest::newRow("empty, zh_CN")
            << AppLanguage::zhCN << QJsonValue(u""_s) << u"已提交加入申请，请等待审批"_s;
        QTest::newRow("empty, zh_TW")
            << AppLanguage::zhTW << QJsonValue(u""_s) << u"已提交加入申請，請等待審批"_s;
    }
    void joinWithApprovalShowsTheMessage() {
        QFETCH(AppLanguage, language);
        QFETCH(QJsonValue, message);
        QFETCH(QString, shown);
        // The language is set before the page is built, so no text is drawn in another one first.
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = w().addGroup(0, true);
        // The double already answers with this message by itself, so only the other rows, the
        // empty ones included, need a scripted answer.
        if (message.toString() != u"join request sent"_s) {
            scriptJoinAwaitingApproval(id, message);
        }
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        QVERIFY(w().finish(page->_joinGroup()));
        QCOMPARE(w().barText(), shown);
        // Waiting for approval must not open the chat, so the stack keeps its depth, unlike a join
        // without approval, which adds one entry.
        QCOMPARE(int(w().router().stack().size()), depth);
    }

    void refusedJoinShowsTheError() {
        const qint64 id = w().addGroup(0, false, {{u"is_public"_s, false}});
        // Scripts are matched on the full path with /api/v1, while recorded requests are looked up
        // by chatPath alone.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/join"_s), 403,
                                 u"this chat cannot be joined"_s);
        GroupProfilePage* page = w().open(id);
        // This wait ends when the detail stops loading, with or without a chat, so the test does
        // not depend on an outsider being able to read a group that is not public.
        QVERIFY(w().settle([&] { return !page->detailLoadingWithoutChat(); }));
        QVERIFY(w().finish(page->_joinGroup()));
        QCOMPARE(w().barText(), u"this chat cannot be joined"_s);
        // The opaque red sets a refusal apart from an ordinary notice.
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
    }
};

// The menu entry's count suffix alone, without a world.
class PendingCountSuffixTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Zero gives no suffix, 1 to 99 are shown as they are, and 100 is the first count to be capped
    // as 99+. The brackets are the full-width ones.
    void pendingCountSuffix_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << u"（1）"_s;
        QTest::newRow("99") << 99 << u"（99）"_s;
        QTest::newRow("100") << 100 << u"（99+）"_s;
        QTest::newRow("150") << 150 << u"（99+）"_s;
    }
    void pendingCountSuffix() {
        QFETCH(int, count);
        QFETCH(QString, text);
        // The app:: prefix is needed because this slot has the same name as the function; without
        // it the call would resolve to the slot.
        QCOMPARE(app::pendingCountSuffix(count), text);
    }
};

// The moc include after these lines is needed because the Q_OBJECT classes are declared in this
// source file and not in a header.
ZUVARO_TEST_MAIN(GroupMembershipTest)
ZUVARO_TEST_MAIN(PendingCountSuffixTest)
#include "tst_group_membership.moc"
