// Leaving a group, clearing its messages and deleting it from its profile, over a signed-in client
// against the double (real HTTP and WebSocket, the virtual clock), the confirmations' titles, and
// the QR page.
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

// Takes a group's profile page through leaving, clearing and deleting, and checks each result both
// at the double (requests, store) and in the client (bar, route, chat list, desktop selection).
// Accepted actions go through the confirmation sheet; refused ones call the page's method directly
// and wait for it to finish. The delete test signs in a second member with a container of its own,
// to see the news arrive there too. The last tests open the QR page from its row, decode the drawn
// code and check the member count's wording.
class GroupLeavingTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- leaving ----

    void leaveGoesHomeAndClearsTheSelection() {
        const qint64 id = w().addGroup(1);
        QVERIFY(w().loadChatList());
        const QString chatId = QString::number(id);
        // Fills in by hand what the desktop keeps about an open chat: its ID, its info and the
        // profile panel. Without this the checks for cleared values at the end would pass on
        // values that were never set.
        w().container().read(selectedChatIdProvider).set(chatId);
        w().container()
            .read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chatId, u"Harbour"_s, std::nullopt, ChatType::group));
        w().container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::group, chatId));
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        QVERIFY(page->findChild<PanelCell*>(u"leaveGroupRow"_s));
        // The tap only opens the sheet; the leave request goes out once its item is chosen.
        page->findChild<PanelCell*>(u"leaveGroupRow"_s)->tap();
        QVERIFY(page->openSheet());
        QCOMPARE(page->openSheet()->labels(), QStringList{u"Leave Group"_s});
        QVERIFY(w().tapSheetItem(page, u"Leave Group"_s));
        // Arriving home is the sign that leaving is done. The checks below do not wait, so the
        // list and the selection have to be cleared by then.
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().requests(chatPath(id, u"/leave"_s), "POST").size(), 1);
        // Compares IDs as text, the form in which the list's items carry them.
        const auto listed = [&] {
            for (const ChatItem& item : w().container().read(chatListProvider).state().allChats()) {
                if (item.id == chatId)
                    return true;
            }
            return false;
        };
        QVERIFY(!listed());
        QVERIFY(!w().container().read(selectedChatIdProvider).value().has_value());
        QVERIFY(!w().container().read(selectedChatInfoProvider).value());
        // The two selections go empty, while the panel's provider keeps a value that reports
        // itself closed.
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
    }

    void refusedLeaveShowsTheError() {
        const qint64 id = w().addGroup(2);
        // Scripts match the full path with /api/v1 in front; requests() is asked without that
        // prefix.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/leave"_s), 403,
                                 u"hand the chat over before leaving"_s);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // A refused leave must keep the user on the page, which shows as an unchanged route stack.
        const int depth = int(w().router().stack().size());
        // Waited for to the end, so the bar and the stack are final when they are read.
        QVERIFY(w().finish(page->_leaveGroup()));
        QCOMPARE(w().barText(), u"hand the chat over before leaving"_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        QCOMPARE(int(w().router().stack().size()), depth);
    }

    void titlesWithoutAName_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("dissolve");
        QTest::newRow("en") << AppLanguage::en << u"Leave \"this group\"?"_s << u"Delete \"this group\"?"_s;
        QTest::newRow("zh_CN") << AppLanguage::zhCN << u"退出「该群组」？"_s << u"解散「该群组」？"_s;
        QTest::newRow("zh_TW") << AppLanguage::zhTW << u"退出「該群組」？"_s << u"解散「該群組」？"_s;
    }
    void titlesWithoutAName() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, leave);
        QFETCH(QString, dissolve);
        AppLocalizations::setCurrentLanguage(language);
        const qint64 id = w().addGroup(3);
        // Two spaces count as no name. Taken literally they would give a title with blank quotes,
        // where the test expects "this group" in each language's own words.
        GroupProfilePage* page = w().openLoaded(id, u"  "_s);
        QVERIFY(page);
        page->_showLeaveDialog();
        QVERIFY(page->openSheet());
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s), leave);
        // Opened while the first sheet is still up; openSheet() has to return the newer one for
        // the title to match.
        page->_showDissolveDialog();
        QCOMPARE(labelText(page->openSheet()->header(), u"sheetTitle"_s), dissolve);
    }

    // ---- the owner's clear and delete ----

    void clearGroupMessages() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        page->_showClearGroupMessagesDialog();
        QCOMPARE(page->openSheet()->labels(), QStringList{u"Clear group messages"_s});
        // Counted just before the item is chosen, so that an extra list read can only come from
        // the clearing.
        const int lists = int(w().requests(u"/chat/list"_s).size());
        QVERIFY(w().tapSheetItem(page, u"Clear group messages"_s));
        QVERIFY(w().settle([&] { return w().barText() == u"Group messages cleared"_s; }));
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFF4FAE4E));
        QCOMPARE(w().requests(chatPath(id, u"/clear-messages"_s), "POST").size(), 1);
        // The silent refresh ran before the text.
        QVERIFY(int(w().requests(u"/chat/list"_s).size()) > lists);

        // The service's refusal is in Chinese while the bar keeps the client's own English
        // sentence: unlike a refused leave, this failure does not pass the service's text on.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/clear-messages"_s), 403, u"清空失败了"_s);
        QVERIFY(w().finish(page->_clearGroupMessages()));
        QCOMPARE(w().barText(), u"Failed to clear group messages"_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
    }

    // The row leaves the owner's list and a member's with the service's "chat_deleted" frame,
    // and so does what each shell shows of it (the open chat, the profile panel); the client
    // asks nothing after the delete.
    void dissolveRemovesTheGroupFromTheClient() {
        const qint64 id = w().addGroup(3);
        // A second client with its own container shares no state with the owner's, so the delete
        // can reach it only by way of the service.
        std::unique_ptr<ProviderContainer> bo = w().signInMember(GroupWorld::kBo, u"bo"_s);
        QVERIFY(bo);
        // Both lists must hold the group beforehand, here and for the owner below; otherwise its
        // absence later would say nothing.
        QVERIFY(GroupWorld::lists(*bo, id));
        QVERIFY(w().loadChatList());
        const QString chatId = QString::number(id);
        // The member has the group open, with its profile panel beside it.
        bo->read(selectedChatIdProvider).set(chatId);
        bo->read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chatId, u"Group"_s, std::nullopt, ChatType::group));
        bo->read(desktopProfileProvider).set(makeDesktopProfileInfo(DesktopPanelType::group, chatId));
        w().container().read(selectedChatIdProvider).set(chatId);
        w().container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::group, chatId));
        QVERIFY(GroupWorld::lists(w().container(), id));
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // Drops the requests made while loading, so the counts below cover the delete and what
        // follows it.
        w().service().clearRequests();
        page->_showDissolveDialog();
        QCOMPARE(page->openSheet()->labels(), QStringList{u"Delete Group"_s});
        QVERIFY(w().tapSheetItem(page, u"Delete Group"_s));
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().requests(chatPath(id), "DELETE").size(), 1);
        QVERIFY(!w().service().store().hasChat(id));
        // The two clients hear of the delete separately, so the wait goes on until both lists have
        // lost the row.
        QVERIFY(w().settle(
            [&] { return !GroupWorld::lists(w().container(), id) && !GroupWorld::lists(*bo, id); }));
        // Not waited for: once the row is gone from the lists, the open chat and the panel must be
        // cleared as well, on both sides.
        QVERIFY(!w().container().read(selectedChatIdProvider).value().has_value());
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
        QCOMPARE(bo->read(selectedChatIdProvider).value(), std::nullopt);
        QVERIFY(!bo->read(selectedChatInfoProvider).value());
        QVERIFY(!bo->read(desktopProfileProvider).value()->isOpen());
        // Lets outstanding traffic finish first, so that a stray hide request would be there to be
        // counted.
        w().env().settleIo();
        QCOMPARE(w().requests(chatPath(id, u"/hide"_s)).size(), 0);
        // A reload of the list does not bring it back.
        QVERIFY(w().finish(w().container().read(chatListProvider).silentRefresh(true)));
        QVERIFY(!GroupWorld::lists(w().container(), id));
    }

    void refusedDissolveShowsTheError() {
        const qint64 id = w().addGroup(3);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // The chat's own path serves other methods too, so the script is limited to DELETE and
        // leaves the page's loading alone.
        testing::Script refuse;
        refuse.method = "DELETE";
        refuse.path = u"/api/v1"_s + chatPath(id);
        refuse.reply = testing::FakeReply::failure(403, QString());
        w().service().addScript(refuse);
        QVERIFY(w().finish(page->_dissolveGroup()));
        QCOMPARE(w().barText(), u"Failed to delete group"_s);
        // After a refusal the group must still be in the double's store, besides the error on the
        // bar.
        QVERIFY(w().service().store().hasChat(id));
    }

    // ---- the QR page ----

    void qrPageDrawsTheInviteLink() {
        // The spaces around the link are deliberate input: the payload has to end in the bare
        // inv123, or scanners would read a different code.
        const qint64 id = w().addGroup(1, false, {{u"invite_link"_s, u"  inv123  "_s}});
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        page->row(u"media"_s)->findChild<PanelCell*>(u"groupQrRow"_s)->tap();
        // Polled, since the new route need not be on the stack the moment the tap returns.
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        // Builds the widget from the top route's own page builder and owns it here; the cast below
        // fails if the tap led to another page.
        std::unique_ptr<QWidget> view(w().router().stack().last().page.view(w().router().state()));
        auto* qr = qobject_cast<GroupQrCodePage*>(view.get());
        QVERIFY(qr);
        QCOMPARE(qr->payload(), u"tandelo://group/inv123"_s);
        QCOMPARE(labelText(qr, u"groupQrName"_s), u"Harbour"_s);
        QCOMPARE(labelText(qr, u"groupQrCount"_s), u"6 members"_s);
        QCOMPARE(labelText(qr, u"groupQrCaption"_s), u"Scan to join this group"_s);

        const QImage code = GroupQrCodePage::renderCode(qr->payload());
        QCOMPARE(code.size(), QSize(272, 272));
        // Reading the picture back shows that the drawn code can be scanned and carries the
        // payload, which no check of single pixels could.
        QCOMPARE(testing::decodeQr(code), u"tandelo://group/inv123"_s);
        // The quiet margin is white; the top-left finder's outer ring is the ink; data are black.
        for (const QPoint p : {QPoint(8, 136), QPoint(136, 8), QPoint(15, 15), QPoint(263, 136)})
            QCOMPARE(code.pixel(p), qRgb(255, 255, 255));
        // The white point at 15 and the ink at 17 put the margin's edge near 16. The far side
        // mirrors this in a picture 272 wide: 271 - 17 = 254 is ink, and 263 lies in the margin. A
        // QR code has finders in three corners only, so the bottom right is not probed.
        QCOMPARE(code.pixel(17, 17), GroupQrCodePage::kFinderColor);
        QCOMPARE(code.pixel(254, 17), GroupQrCodePage::kFinderColor);
        QCOMPARE(code.pixel(17, 254), GroupQrCodePage::kFinderColor);
        // Which modules are dark depends on the payload, so no single point can be relied on. The
        // loops search a 30 by 30 square near the middle, well away from the coloured finders, and
        // stop at the first pure black pixel.
        bool black = false;
        for (int y = 120; y < 150 && !black; ++y) {
            for (int x = 120; x < 150 && !black; ++x)
                black = code.pixel(x, y) == qRgb(0, 0, 0);
        }
        QVERIFY(black);
    }

    void memberCountTextTakesTheSingularForOne() {
        // English: one member, otherwise members; Chinese has one form.
        QCOMPARE(groupMemberCountText(1), u"1 member"_s);
        // Zero takes the plural, so the singular must be chosen for exactly one and not for
        // anything below two.
        QCOMPARE(groupMemberCountText(0), u"0 members"_s);
        QCOMPARE(groupMemberCountText(2), u"2 members"_s);
        // The text follows the language current at the time of the call, so switching halfway
        // through is enough.
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        QCOMPARE(groupMemberCountText(1), u"1 位成员"_s);
        AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
        QCOMPARE(groupMemberCountText(12), u"12 位成員"_s);
    }
};

ZUVARO_TEST_MAIN(GroupLeavingTest)
#include "tst_group_leaving.moc"
