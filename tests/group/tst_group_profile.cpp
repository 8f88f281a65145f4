// The group profile screen over a signed-in client against the double (real HTTP and WebSocket,
// the virtual clock): what it shows by role and join approval, the chat detail while it loads and
// reloads, the back arrow, the quick mute, the public ID and the QR row, the member search and its
// timer, a failed member list, and the member rows and their taps.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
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

// These slots check the page as a whole: which rows exist for which role, what stands in for the
// chat while it is missing, and how the page is left. Rows are looked up by key through
// page->row(), which gives null for a row that is not shown, so absence is tested as well as
// presence.
class GroupProfileTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the screen by role ----

    void screenByRole_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QStringList>("membership");
        const QStringList owner{u"Clear group messages"_s, u"Delete Group"_s};
        const QStringList leave{u"Leave Group"_s};
        const QStringList join{u"Join Group"_s};
        // Each role runs with and without approval, eight rows in all. The membership entries are
        // the same in both, so approval must not change them.
        for (const bool approval : {false, true}) {
            const char* tag = approval ? ", approval" : "";
            QTest::addRow("outsider%s", tag) << 0 << approval << join;
            QTest::addRow("member%s", tag) << 1 << approval << leave;
            QTest::addRow("admin%s", tag) << 2 << approval << leave;
            QTest::addRow("owner%s", tag) << 3 << approval << owner;
        }
    }
    void screenByRole() {
        QFETCH(int, role);
        QFETCH(bool, approval);
        QFETCH(QStringList, membership);
        // Requests are pending only where approval is on, which gives the dot on the more button
        // something to report.
        const qint64 id = w().addGroup(role, approval, {}, approval ? 3 : 0);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const bool manager = role >= 2;
        QCOMPARE(page->myRole(), qint64(role));
        // An outsider gets no more button, in line with the menu test, where that role has no
        // entries.
        QCOMPARE(page->moreButton()->isVisibleTo(page), role >= 1);
        // The dot appears only after the pending count has been answered, so it is polled instead
        // of read once.
        QTRY_COMPARE(page->moreDot()->isVisibleTo(page), manager && approval);
        // The count is asked for only by someone who can act on it. A member, or a manager of a
        // group without approval, must not send the request at all.
        QCOMPARE(w().requests(chatPath(id, u"/join-requests"_s), "GET").size(), manager && approval ? 1 : 0);
        QCOMPARE(page->row(u"admin"_s) != nullptr, manager);
        QCOMPARE(page->findChild<PanelCell*>(u"addMembersRow"_s) != nullptr, manager);
        QCOMPARE(page->findChild<PanelCell*>(u"joinRequestsRow"_s) != nullptr, manager && approval);
        QCOMPARE(page->membershipTexts(), membership);
        // The double's group has five members of its own. A viewer with a role is the sixth, while
        // an outsider leaves the count at five.
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s),
                 role > 0 ? u"6 members"_s : u"5 members"_s);
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupName"_s), u"Harbour"_s);
        // Members are shown to everyone, in the service's order.
        QCOMPARE(memberKeys(page).size(), role > 0 ? 6 : 5);
        // The header shows the bare number, unlike the identity row, which adds the word for
        // members.
        QCOMPARE(labelText(page->row(u"membersHeader"_s), u"memberCount"_s),
                 QString::number(role > 0 ? 6 : 5));
    }

    // A language chosen while the screen shows redraws it in that language.
    void followsTheLanguage() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s), u"6 members"_s);
        // The change goes through the provider the page listens to. The texts are compared
        // straight afterwards with no waiting, so the redraw has to happen within this call.
        w().container().read(languageProvider).setLanguage(AppLanguage::zhTW);
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s), u"6 位成員"_s);
        QCOMPARE(page->membershipTexts(), QStringList{u"退出群組"_s});
        w().container().read(languageProvider).setLanguage(AppLanguage::zhCN);
        QCOMPARE(page->membershipTexts(), QStringList{u"退出群组"_s});
    }

    void loadingDetailAndReloadKeepsTheLastChat() {
        const qint64 id = w().addGroup(1);
        // Holding the answer keeps the page in its loading state for as long as the checks need.
        // The handle is kept so that the script can be removed later.
        const int held = w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id));
        // No name is passed in, so the title has to fall back to the word Group until the chat
        // arrives.
        GroupProfilePage* page = w().open(id, std::nullopt);
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QVERIFY(page->detailLoadingWithoutChat());
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s), u"Loading..."_s);
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupName"_s), u"Group"_s);
        auto* description = page->row(u"info"_s)->findChild<PanelInfoCell*>(u"groupDescription"_s);
        QCOMPARE(description->value(), u"Loading..."_s);
        // The viewer's role is unknown without a chat, so neither Join nor Leave may be offered
        // yet, and the more button stays hidden too.
        QVERIFY(!page->row(u"membership"_s));
        QVERIFY(!page->moreButton()->isVisibleTo(page));
        // The script goes before the answer is released, so that a read following the release is
        // not held as well.
        w().service().removeScript(held);
        QCOMPARE(w().service().releaseHeldAnswers(), 1);
        QVERIFY(w().settle([&] { return page->chat().has_value(); }));
        QCOMPARE(page->membershipTexts(), QStringList{u"Leave Group"_s});

        // A reload shows the last chat meanwhile, not the fallbacks.
        w().env().clock.advance(1s);
        // The second hold must be in place before the invalidation, or the reload could be
        // answered before the page is looked at.
        w().service().scriptHoldAnswer(u"/api/v1"_s + chatPath(id));
        invalidateChatDetail(w().container(), QString::number(id));
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        // The answer is still held at this point, so a membership row can only come from the chat
        // loaded earlier.
        QVERIFY(w().settle([&] { return page->row(u"membership"_s) != nullptr; }));
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s), u"6 members"_s);
        QCOMPARE(page->membershipTexts(), QStringList{u"Leave Group"_s});
        QVERIFY(page->moreButton()->isVisibleTo(page));
        QCOMPARE(w().service().releaseHeldAnswers(), 1);
    }

    void failedOrEmptyDetailFallsBack() {
        // This id was never added to the double, so the detail read ends without a chat.
        GroupProfilePage* page = w().open(987654, std::nullopt);
        QVERIFY(w().settle([&] { return !page->detailLoadingWithoutChat(); }));
        QCOMPARE(labelText(page->row(u"identity"_s), u"groupCountLine"_s), u"Group"_s);
        QCOMPARE(page->row(u"info"_s)->findChild<PanelInfoCell*>(u"groupDescription"_s)->value(),
                 u"No description"_s);
        // Once loading has ended without a chat, the viewer is treated as an outsider and offered
        // Join Group. That differs from the loading state, where the membership row is missing
        // altogether.
        QCOMPARE(page->membershipTexts(), QStringList{u"Join Group"_s});
        QVERIFY(!page->moreButton()->isVisibleTo(page));
    }

    void backClosesThePanelOrPops() {
        const qint64 id = w().addGroup(1);
        const QString chatId = QString::number(id);
        // The panel is marked open first, so that closing it is a change the test can see.
        w().container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::group, chatId));
        GroupProfilePage* panel = w().open(id, u"Harbour"_s, std::nullopt, true);
        const int depth = int(w().router().stack().size());
        panel->backButton()->click();
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
        // Closing the panel must leave the router alone, as the route beneath it belongs to
        // another screen.
        QCOMPARE(int(w().router().stack().size()), depth);

        // The pushed route gives the arrow an entry to pop. The page opened next is not a panel,
        // so its back arrow has to bring the stack back to the depth it had before.
        w().router().push(u"/group/%1/profile?name=Harbour"_s.arg(id));
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        GroupProfilePage* pushed = w().open(id);
        pushed->backButton()->click();
        QTRY_COMPARE(int(w().router().stack().size()), depth);
    }
};

// These slots cover the parts of the page that change after it has loaded: the optimistic mute,
// the copied ID, the delayed member search, the list's empty and failed states, and the member
// rows. Time moves only when a test advances the virtual clock or lets the world settle, so limits
// such as 400 ms can be checked to the millisecond.
class GroupProfileListTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- quick actions and info ----

    void quickMuteIsOptimisticAndRollsBack() {
        const qint64 id = w().addGroup(1);
        // The quick mute works on the chat list's entry. Without this load the toggle would do
        // nothing, as the next test shows.
        QVERIFY(w().loadChatList());
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // The button is looked up on every call, since the row may have been rebuilt in between. A
        // missing button gives an empty text, which fails the comparison instead of dereferencing
        // null.
        const auto muteLabel = [page] {
            auto* button = page->row(u"actions"_s)->findChild<PanelActionButton*>(u"groupMuteAction"_s);
            return button ? button->label() : QString();
        };
        QCOMPARE(muteLabel(), u"Mute"_s);
        page->toggleGroupMute();
        // There is no waiting before this check: the label has to change before the service has
        // answered.
        QCOMPARE(muteLabel(), u"Unmute"_s);
        QTRY_COMPARE(w().requests(chatPath(id, u"/mute-chat"_s), "POST").size(), 1);
        QVERIFY(w().env().settleIo());
        // The successful answer must leave the label as it is.
        QCOMPARE(muteLabel(), u"Unmute"_s);

        // The second toggle is refused. The label first goes to Mute at once, then returns to
        // Unmute when the error arrives, which is the state the service still holds.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/mute-chat"_s), 500, u"busy"_s);
        page->toggleGroupMute();
        QCOMPARE(muteLabel(), u"Mute"_s);
        QVERIFY(w().settle([&] { return w().requests(chatPath(id, u"/mute-chat"_s), "POST").size() == 2; }));
        QTRY_COMPARE(muteLabel(), u"Unmute"_s);
    }

    void quickMuteOutsideTheChatListDoesNothing() {
        const qint64 id = w().addGroup(0);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        page->toggleGroupMute();
        // A request sent by mistake gets time to reach the double before the test claims there was
        // none.
        QVERIFY(w().env().settleIo());
        QCOMPARE(page->row(u"actions"_s)->findChild<PanelActionButton*>(u"groupMuteAction"_s)->label(),
                 u"Mute"_s);
        QVERIFY(w().requests(chatPath(id, u"/mute-chat"_s)).isEmpty());
    }

    void groupIdCopiesForOneSecond() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        auto* cell = page->row(u"info"_s)->findChild<PanelInfoCell*>(u"groupPublicId"_s);
        QVERIFY(cell);
        QCOMPARE(cell->value(), u"@harbour"_s);
        // Clearing the clipboard first makes sure that text left by an earlier copy cannot satisfy
        // the check.
        QGuiApplication::clipboard()->clear();
        cell->tap();
        // The copy includes the @ that the row shows, although the group's username is stored
        // without it.
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@harbour"_s);
        QCOMPARE(w().barText(), u"Group ID copied"_s);
        // The notice must still be there at 999 ms and go with the next millisecond, which fixes
        // its life at exactly one second.
        w().env().clock.advance(999ms);
        QCOMPARE(w().barText(), u"Group ID copied"_s);
        w().env().clock.advance(1ms);
        QTRY_COMPARE(w().barText(), QString());
    }

    void groupIdAndQrRowsOnlyWhenSet_data() {
        QTest::addColumn<QJsonValue>("username");
        QTest::addColumn<QJsonValue>("inviteLink");
        QTest::addColumn<bool>("idRow");
        QTest::addColumn<bool>("qrRow");
        QTest::newRow("both") << QJsonValue(u"harbour"_s) << QJsonValue(u"inv123"_s) << true << true;
        // A link made only of spaces counts as no link, so the QR row is left out just as it is
        // for null.
        QTest::newRow("blank link") << QJsonValue(u"harbour"_s) << QJsonValue(u"   "_s) << true << false;
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null) << false
                              << false;
    }
    void groupIdAndQrRowsOnlyWhenSet() {
        QFETCH(QJsonValue, username);
        QFETCH(QJsonValue, inviteLink);
        QFETCH(bool, idRow);
        QFETCH(bool, qrRow);
        // The extra fields replace the group's defaults, so a JSON null stands for a group that
        // never set them.
        const qint64 id = w().addGroup(1, false, {{u"username"_s, username}, {u"invite_link"_s, inviteLink}});
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        QCOMPARE(page->row(u"info"_s)->findChild<PanelInfoCell*>(u"groupPublicId"_s) != nullptr, idRow);
        QCOMPARE(page->row(u"media"_s)->findChild<PanelCell*>(u"groupQrRow"_s) != nullptr, qrRow);
        // Four media rows with their counts in any case.
        QCOMPARE(page->row(u"media"_s)->findChildren<PanelCell*>().size(), qrRow ? 5 : 4);
    }

    // ---- member search ----

    void memberSearchWaitsForQuiet() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const QString searchPath = chatPath(id, u"/members/search"_s);
        page->toggleSearching();
        QVERIFY(page->row(u"search"_s));
        // Keystrokes 100 ms apart fall within the 400 ms of quiet, so each one starts the wait
        // again and no request may go out while typing lasts. The spaces around the word are there
        // for the keyword check below.
        type(page, u" de "_s, 100ms);
        QVERIFY(w().env().settleIo());
        QVERIFY(w().requests(searchPath).isEmpty());
        QVERIFY(page->searchTimerActive());
        // 400 ms after the last keystroke (100 ms of which have passed).
        w().env().clock.advance(299ms);
        QVERIFY(w().env().settleIo());
        QVERIFY(w().requests(searchPath).isEmpty());
        // 100 ms passed while typing and 299 ms after it, 399 ms in all; this last millisecond
        // completes the 400 and sends the search.
        w().env().clock.advance(1ms);
        QTRY_COMPARE(w().requests(searchPath, "GET").size(), 1);
        const QUrlQuery query = w().requests(searchPath).first().query;
        // The keyword is trimmed for the request, while the field keeps the text exactly as typed.
        QCOMPARE(query.queryItemValue(u"keyword"_s), u"de"_s);
        QCOMPARE(query.queryItemValue(u"page"_s), u"1"_s);
        QCOMPARE(query.queryItemValue(u"page_size"_s), u"200"_s);
        QVERIFY(w().settle([&] { return !page->memberList().loading; }));
        // The list now shows the search result in place of all six members.
        QCOMPARE(memberKeys(page), QStringList{QString::number(GroupWorld::kDee)});
        // The field was built again with the page's text.
        QCOMPARE(page->row(u"search"_s)->findChild<QLineEdit*>(u"memberSearchField"_s)->text(), u" de "_s);
        QVERIFY(page->row(u"search"_s)->findChild<QToolButton*>(u"memberSearchClear"_s)->isVisibleTo(page));

        // A keystroke, then the clear button: the timer is gone and so is the query.
        type(page, u"x"_s);
        QVERIFY(page->searchTimerActive());
        // Clearing has to stop the timer as well as empty the field, or the pending search would
        // still go out for text that is gone.
        page->clearMemberSearch();
        QVERIFY(!page->searchTimerActive());
        // 500 ms is longer than the 400 ms wait, so a timer that had survived would have fired by
        // now.
        w().env().clock.advance(500ms);
        QVERIFY(w().env().settleIo());
        // The one request is the earlier search for de; the cleared keystroke added none.
        QCOMPARE(w().requests(searchPath).size(), 1);
        QCOMPARE(page->state().memberQuery, QString());
        // With no query, the page goes back to the full member list.
        QVERIFY(w().settle([&] { return memberKeys(page).size() == 6; }));
    }

    void blankQueryAndClosingTheSearchKeepTheList() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        page->toggleSearching();
        // Spaces alone trim to an empty keyword. The timer may run its full 400 ms, but no search
        // may follow and the list stays whole.
        type(page, u"   "_s);
        w().env().clock.advance(400ms);
        QVERIFY(w().env().settleIo());
        QVERIFY(w().requests(chatPath(id, u"/members/search"_s)).isEmpty());
        QCOMPARE(memberKeys(page).size(), 6);
        // Closing the search right after typing: no query, no request, the whole list.
        type(page, u"bo"_s);
        // The search is open, so this second toggle closes it. It must drop the running timer and
        // the typed text along with the row.
        page->toggleSearching();
        QVERIFY(!page->searchTimerActive());
        QVERIFY(!page->row(u"search"_s));
        QCOMPARE(page->state().searchText, QString());
        w().env().clock.advance(500ms);
        QVERIFY(w().env().settleIo());
        QVERIFY(w().requests(chatPath(id, u"/members/search"_s)).isEmpty());
        QCOMPARE(memberKeys(page).size(), 6);
    }

    void emptyTexts() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        page->toggleSearching();
        // No member matches this word, so the search ends with an empty result and not with an
        // error.
        type(page, u"nobody"_s);
        w().env().clock.advance(400ms);
        QVERIFY(w().settle([&] { return !listStateText(page).isEmpty(); }));
        // An empty search and an empty group have different texts; the second one is checked
        // further down.
        QCOMPARE(listStateText(page), u"No members found"_s);
        // A fresh screen reads the list afresh (the first one's went with it).
        delete page;

        // The script answers the member list itself with no entries, and is persistent so that a
        // repeated read gets the same answer.
        testing::Script empty;
        empty.method = "GET";
        empty.path = u"/api/v1"_s + chatPath(id, u"/members"_s);
        empty.reply = testing::FakeReply::ok(QJsonObject{{u"list"_s, QJsonArray()}, {u"total"_s, 0}});
        empty.times = testing::Script::kPersistent;
        w().service().addScript(empty);
        GroupProfilePage* other = w().openLoaded(id);
        QVERIFY(other);
        QCOMPARE(listStateText(other), u"No members"_s);
        // A list known to be empty shows 0, whereas a list that failed to load shows no number.
        QCOMPARE(labelText(other->row(u"membersHeader"_s), u"memberCount"_s), u"0"_s);
    }

    void failedMemberListOffersRetry() {
        const qint64 id = w().addGroup(1);
        testing::Script drop;
        drop.method = "GET";
        drop.path = u"/api/v1"_s + chatPath(id, u"/members"_s);
        // The connection is dropped without any HTTP answer, so this is a transport failure and
        // not an error code from the service.
        drop.drop = true;
        // The drop has to last, or a repeated attempt by the client could succeed and the list
        // would never be marked as failed.
        drop.times = testing::Script::kPersistent;
        const int script = w().service().addScript(drop);
        GroupProfilePage* page = w().open(id);
        // The longer limit leaves room for the client to give up on the dropped reads before the
        // list counts as failed.
        QVERIFY(w().settle([&] { return page->memberList().failed; }, 120s));
        QCOMPARE(listStateText(page), u"Failed to load"_s);
        QCOMPARE(labelText(page->row(u"membersHeader"_s), u"memberCount"_s), QString());
        auto* retry = page->row(u"listState"_s)->findChild<QPushButton*>(u"memberRetry"_s);
        QVERIFY(retry);
        QCOMPARE(retry->text(), u"Retry"_s);
        // The script has to go before the click, or the retry would be dropped too. The clock then
        // moves on a second so that the client's throttle does not hold the new read back.
        w().service().removeScript(script);
        w().env().clock.advance(1s);
        retry->click();
        QVERIFY(w().settle([&] { return memberKeys(page).size() == 6; }));
        // The row with the error and its button has to leave once there are members to show.
        QVERIFY(!page->row(u"listState"_s));
    }

    // ---- member rows ----

    void memberCells() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        MemberCell* bo = memberCell(page, GroupWorld::kBo);
        MemberCell* cy = memberCell(page, GroupWorld::kCy);
        MemberCell* dee = memberCell(page, GroupWorld::kDee);
        MemberCell* eve = memberCell(page, GroupWorld::kEve);
        MemberCell* fay = memberCell(page, GroupWorld::kFay);
        // All five cells are checked before any is used, so a missing row ends the test here
        // instead of crashing on a null pointer below.
        QVERIFY(bo && cy && dee && eve && fay);
        QCOMPARE(bo->roleTag()->text(), u"Owner"_s);
        QCOMPARE(cy->roleTag()->text(), u"Admin"_s);
        // What does not apply to a member is not created at all: an ordinary member has no role
        // tag, someone offline has no dot, and the accessors then return null.
        QVERIFY(!fay->roleTag());
        QVERIFY(dee->onlineDot());
        QVERIFY(!eve->onlineDot());
        QCOMPARE(dee->statusLabel()->text(), u"Online"_s);
        QCOMPARE(eve->statusLabel()->text(), u"Offline"_s);
        QVERIFY(dee->vipBadge());
        QVERIFY(!fay->vipBadge());
        // Dee's mute has an end and is shown as the time left, Eve's has none, and Fay is not
        // muted and so has no label.
        QCOMPARE(dee->muteLabel()->text(), u"Muted for 10 minutes"_s);
        QCOMPARE(eve->muteLabel()->text(), u"Muted permanently"_s);
        QVERIFY(!fay->muteLabel());
        // The ampersand stays as it is in the widget; only the route in the tap test below carries
        // it encoded.
        QCOMPARE(fay->nameWidget()->name(), u"Fay & Co"_s);
    }

    // Admins and owners get a sheet of actions for the tapped member. Everyone else is taken to
    // that member's user page, and the two outcomes must exclude each other.
    void memberTapByViewerRole_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("outsider") << 0 << false;
        QTest::newRow("member") << 1 << false;
        QTest::newRow("admin") << 2 << true;
        QTest::newRow("owner") << 3 << true;
    }
    void memberTapByViewerRole() {
        QFETCH(int, role);
        QFETCH(bool, sheet);
        const qint64 id = w().addGroup(role);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        const int depth = int(w().router().stack().size());
        // Fay is an ordinary member, so the outcome depends on the viewer's role alone.
        memberCell(page, GroupWorld::kFay)->tap();
        if (sheet) {
            QVERIFY(page->openSheet());
            // The sheet opens over the page, so no route may be added.
            QCOMPARE(int(w().router().stack().size()), depth);
            return;
        }
        QVERIFY(!page->openSheet());
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        // The avatar is taken from the cell because its address depends on where the double is
        // running.
        const QString avatar = memberCell(page, GroupWorld::kFay)->member().avatar.value_or(QString());
        // The space in the file name may arrive raw or as %20, and both are accepted here. The
        // route encodes whatever the member holds, so a raw space becomes %20, while an existing
        // %20 becomes %2520.
        QVERIFY(avatar.endsWith(u"a b.png"_s) || avatar.endsWith(u"a%20b.png"_s));
        QCOMPARE(w().router().location(),
                 u"/user/43006?name=Fay%20%26%20Co&avatar="_s + router::encodeUriComponent(avatar));
    }
};

// As the Q_OBJECT classes are declared in this source file, its own moc output has to be included
// after them.
ZUVARO_TEST_MAIN(GroupProfileTest)
ZUVARO_TEST_MAIN(GroupProfileListTest)
#include "tst_group_profile.moc"
