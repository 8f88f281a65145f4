// The edit page's membership gates (the prompt, failing closed, busy before the gates), the
// double's own checks of the memberships, and the pictures for review, over a signed-in client
// against the double (real HTTP and WebSocket, the virtual clock).
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/desktop_panel_builder.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_edit_helpers.h"
#include "tests/group/group_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;
namespace edit = zuvaro::testing::group_edit;

// Drives the group edit form through its membership checks and reads the outcome in three places:
// the bar's text, the page's state and the PUT bodies that reached the double. A test of the form
// seeds the chat, loads the chat list and only then opens the form, which must see the seeded
// values from its first read. This class covers a status that can be read; the second makes the
// lookup fail, time out or hang, then checks the double's own answers and takes the pictures.
// Waits run on the virtual clock, so the long ones cost little real time.
class GroupEditGatesTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- the membership gates ----

    void publicChoiceIsGated_data() {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("group, no membership") << false << 0 << u"Activate SVIP to make groups public."_s;
        QTest::newRow("channel, no membership") << true << 0 << u"Activate SVIP to make channels public."_s;
        // Level 1 is already enough for going public. The empty prompt marks the row as permitted,
        // and the test branches on it.
        QTest::newRow("group, VIP") << false << 1 << QString();
    }

    // Presses the public row and expects either a prompt with the choice left private, or the
    // choice made with no prompt at all.
    void publicChoiceIsGated() {
        QFETCH(bool, channel);
        QFETCH(int, level);
        QFETCH(QString, prompt);
        // Seeded before the form opens, because the lock is compared as soon as the form is there.
        edit::setMembership(w(), level);
        const qint64 id =
            w().addGroup(3, false, edit::privateChat(channel ? QJsonObject{{u"type"_s, 3}} : QJsonObject{}));
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // The lock follows the level alone: shown at 0, gone at 1, for a group and a channel
        // alike.
        QCOMPARE(page->publicTypeLocked(), level == 0);
        // A locked row still takes the press, since the press is what brings up the prompt.
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        // Each row waits for its own outcome. Waiting for the bar alone would run out in the VIP
        // row, where none comes.
        QVERIFY(w().settle(
            [&] { return !prompt.isEmpty() ? edit::bar(w()) != nullptr : page->state().isPublic; }));
        if (prompt.isEmpty()) {
            QVERIFY(!edit::bar(w()));
            return;
        }
        QCOMPARE(edit::bar(w())->text(), prompt);
        QVERIFY(edit::bar(w())->untilClosed());
        QVERIFY(!page->state().isPublic);
        // It stays until closed.
        w().env().clock.advance(30s);
        // Delivers whatever the thirty seconds made due, so a bar with an expiry would be gone
        // before the next check.
        QCoreApplication::processEvents();
        QVERIFY(edit::bar(w()));
        QTest::mouseClick(edit::bar(w())->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!edit::bar(w()));
    }

    // Protection is asked for through the page's own method, and the prompt's action button is
    // then followed to its route.
    void openGoesToTheVipCentre() {
        const qint64 id = w().addGroup(3, false, edit::privateChat());
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // Starts from a known route, so that arriving at /vip can only come from the Open button.
        w().router().go(u"/home"_s);
        // The call is not waited for; the bar's appearance is the sign that the gate has answered.
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(w().settle([&] { return edit::bar(w()) != nullptr; }));
        QCOMPARE(edit::bar(w())->text(), u"Activate SVIP to protect the member list."_s);
        QCOMPARE(edit::bar(w())->actionButton()->text(), u"Open"_s);
        QTest::mouseClick(edit::bar(w())->actionButton(), Qt::LeftButton);
        QCOMPARE(w().router().location(), u"/vip"_s);
        QTRY_VERIFY(!edit::bar(w()));
        // Following the prompt grants nothing by itself: the switch is still off after the trip.
        QVERIFY(!page->state().memberProtection);
    }

    void newPublicIdWithoutEntitlementIsStoppedAtTheSave_data() {
        QTest::addColumn<bool>("inactiveGrant");
        QTest::addColumn<bool>("idAtLoad");
        QTest::newRow("no membership, the ID at load changed") << false << true;
        // A status that grants the right but is not active: the field is open, the gate is not.
        QTest::newRow("a grant that is not active, no ID at load") << true << false;
    }

    // Both rows reach an editable ID field without an active membership, so the refusal has to
    // come from the save and not from the field.
    void newPublicIdWithoutEntitlementIsStoppedAtTheSave() {
        QFETCH(bool, inactiveGrant);
        QFETCH(bool, idAtLoad);
        if (inactiveGrant) {
            // The override is kept per user. It says yes to the entitlement and no to is_active,
            // which pulls apart the two answers that the field and the save rely on.
            fakeVip(w().service()).statusOverrides[GroupWorld::kMe] =
                QJsonObject{{u"level"_s, 1},
                            {u"is_active"_s, false},
                            {u"entitlements"_s, QJsonObject{{u"can_set_public_username"_s, true}}}};
        }
        const qint64 id = w().addGroup(3, false, idAtLoad ? QJsonObject{} : edit::privateChat());
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // Precondition for the rest: with a locked field nothing would be typed, and the empty
        // list of PUTs at the end would prove nothing.
        QVERIFY(!page->publicIdLocked());
        edit::typeId(page, u"harbour_two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        // The bar is tested for null first, because there is none until the gate has answered.
        QVERIFY(w().settle([&] { return edit::bar(w()) && edit::bar(w())->untilClosed(); }));
        QCOMPARE(edit::bar(w())->text(), u"Activate SVIP to set public IDs."_s);
        // A refusal has to give the busy state back, otherwise Done would stay dead for the next
        // try.
        QVERIFY(!page->state().busy);
        // Gives a late request a second to go out. Checking at once could find no PUT merely
        // because it had not been sent yet.
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        QVERIFY(edit::putBodies(w(), id).isEmpty());
    }

    void publicAtLoadSavesWithoutAGate_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("no membership") << 0;
        QTest::newRow("SVIP") << 2;
    }

    // What was already public and protected at load is no new claim, so an unchanged save goes
    // through even at level 0, with both flags sent as true.
    void publicAtLoadSavesWithoutAGate() {
        QFETCH(int, level);
        edit::setMembership(w(), level);
        const qint64 id = w().addGroup(3, false, QJsonObject{{u"member_protection"_s, true}});
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // Counted after the form has opened, which leaves out the reads made on opening; the equal
        // count at the end then shows that the save added none.
        const int statusReads = int(w().requests(u"/vip/status"_s, "GET").size());
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        // If no PUT was recorded, value(0) gives an empty object and the comparisons below fail,
        // where plain indexing would go out of range.
        const QJsonObject body = edit::putBodies(w(), id).value(0);
        QCOMPARE(body.value(u"is_public"_s), QJsonValue(true));
        QCOMPARE(body.value(u"member_protection"_s), QJsonValue(true));
        QCOMPARE(int(w().requests(u"/vip/status"_s, "GET").size()), statusReads);
    }
};

// Here the status lookup itself is the obstacle: refused, too late or still pending. The tests of
// the double's own answers and the pictures follow.
class GroupEditGatesStatusTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    void failedStatusFailsClosedAndRecovers_data() {
        QTest::addColumn<bool>("delayed");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << false << u"Status service down"_s;
        // Answered later than the client waits: every attempt times out.
        QTest::newRow("delayed") << true << u"Server response timed out."_s;
    }

    // Runs one sequence for both rows: a refused press, a second attempt, a gated save, then
    // recovery. The rows differ in when the script goes in and in whose words the bar shows, the
    // service's or the client's.
    void failedStatusFailsClosedAndRecovers() {
        QFETCH(bool, delayed);
        QFETCH(QString, error);
        // Entitled: only the failed lookup stands in the way.
        edit::setMembership(w(), 2);
        testing::Script down;
        down.method = "GET";
        down.path = u"/api/v1/vip/status"_s;
        down.reply = testing::FakeReply::failure(500, u"Status service down"_s);
        // The script has to outlast the client's repeats and all later attempts, so it answers
        // until it is removed by its number.
        down.times = testing::Script::kPersistent;
        // Copied so that method, path and lifetime stay the same; only the reply is taken out and
        // the answer held back.
        testing::Script slow = down;
        slow.reply.reset();
        slow.holdAnswer = true;
        // Private, with a public ID from before: the ID field stays open however the status goes.
        const qint64 id = w().addGroup(3, false, QJsonObject{{u"is_public"_s, false}});
        QVERIFY(w().loadChatList());
        int script = -1;
        // The refusing script goes in before the form opens, so the very first read fails; the
        // delayed one waits until a status has loaded.
        if (!delayed)
            script = w().service().addScript(down);
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        if (delayed) {
            // The status loaded, then asked for anew; its answers never come in time.
            script = w().service().addScript(slow);
            w().container().read(vipStatusProvider).invalidate();
        } else {
            QVERIFY(w().container().read(vipStatusProvider).state().hasError());
        }
        // Long enough for the client's time-outs and its repeats of the read.
        const auto settleLong = [this](const std::function<bool()>& done) {
            // Up to 300 seconds of virtual time in steps of 500 ms, about 600 steps at the most.
            return w().env().advanceUntil(done, 300s, 500ms);
        };
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        QVERIFY(settleLong([&] { return edit::bar(w()) != nullptr; }));
        QCOMPARE(edit::bar(w())->text(), error);
        QCOMPARE(edit::bar(w())->background(), QColor::fromRgba(0xFFE53935));
        // The error is not marked to stay until closed, which sets it apart from the prompt to
        // activate a membership.
        QVERIFY(!edit::bar(w())->untilClosed());
        QVERIFY(!page->state().isPublic);
        const auto later = [this] {
            w().env().clock.advance(1s);
            QCoreApplication::processEvents();
        };
        later();
        // The failed status was dropped: the next attempt asks again, and fails closed again.
        PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(w().window()));
        // Counted before the attempt, so that only a fresh read passes the wait below. The old bar
        // is hidden first for the same reason: the next one found must be new.
        const int reads = int(w().requests(u"/vip/status"_s, "GET").size());
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(settleLong([&] { return int(w().requests(u"/vip/status"_s, "GET").size()) > reads; }));
        QVERIFY(settleLong([&] { return edit::bar(w()) != nullptr; }));
        // By the time the error shows, the lookup has finished; the bar is no leftover of a reload
        // still under way.
        QVERIFY(!w().container().read(vipStatusProvider).state().isReloading);
        QVERIFY(!page->state().memberProtection);
        QCOMPARE(edit::bar(w())->text(), error);
        // A gated save, a new public ID, sends nothing meanwhile.
        later();
        PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(w().window()));
        edit::typeId(page, u"harbour_two"_s);
        // Makes sure the new ID really reached the field; otherwise the save would hold nothing to
        // gate.
        QCOMPARE(page->usernameField()->text(), u"harbour_two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        // Busy is set during the press itself, so it is checked before any waiting, and the next
        // line waits for it to be dropped.
        QVERIFY(page->state().busy);
        QVERIFY(settleLong([&] { return !page->state().busy; }));
        QCOMPARE(edit::bar(w())->text(), error);
        QVERIFY(edit::putBodies(w(), id).isEmpty());
        // Takes the new ID out again, so that the last save is about the two flags.
        edit::typeId(page, u"harbour"_s);
        // The double recovers.
        w().service().removeScript(script);
        // Removing the script settles what happens to later requests; answers already held back
        // have to be let go separately.
        w().service().releaseHeldAnswers();
        later();
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        // Waits for the first choice to land before asking for protection, so the two gates do not
        // overlap.
        QVERIFY(w().settle([&] { return page->state().isPublic; }));
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(w().settle([&] { return page->state().memberProtection; }));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        // Read from the double's store, which shows what was saved and not merely what the page
        // believes.
        QCOMPARE(w().service().store().chat(id).value(u"is_public"_s).toBool(), true);
        QCOMPARE(w().service().store().chat(id).value(u"member_protection"_s).toBool(), true);
    }

    // The page must turn busy before it waits for the gate. If it did so only afterwards, the
    // second press would start a save of its own.
    void secondPressWhileTheGateWaitsDoesNothing() {
        edit::setMembership(w(), 1);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // The status is asked for anew and its answer held while the user presses twice.
        w().service().scriptHoldAnswer(u"/api/v1/vip/status"_s);
        w().container().read(vipStatusProvider).invalidate();
        // Waits until the double is really holding the request, so both presses fall while the
        // lookup is pending.
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 1; }));
        edit::typeId(page, u"harbour_two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(page->state().busy);
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        // Leaves time for a second PUT to turn up before they are counted.
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(edit::putBodies(w(), id).size(), 1);
        QCOMPARE(w().service().store().chat(id).value(u"username"_s).toString(), u"harbour_two"_s);
    }

    void theDoubleEnforcesTheEntitlements_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QJsonObject>("change");
        // 0 stands for an accepted change, 403 for a refused one.
        QTest::addColumn<int>("code");
        QTest::newRow("public without membership") << 0 << QJsonObject{{u"is_public"_s, true}} << 403;
        QTest::newRow("public with VIP") << 1 << QJsonObject{{u"is_public"_s, true}} << 0;
        QTest::newRow("new ID without membership") << 0 << QJsonObject{{u"username"_s, u"quay_one"_s}} << 403;
        // Level 1 opens the public choice but not protection; the same change passes at level 2 in
        // the next row.
        QTest::newRow("protection with VIP") << 1 << QJsonObject{{u"member_protection"_s, true}} << 403;
        QTest::newRow("protection with SVIP") << 2 << QJsonObject{{u"member_protection"_s, true}} << 0;
        QTest::newRow("plain change without membership") << 0 << QJsonObject{{u"join_approval"_s, true}} << 0;
    }

    // Sends the PUT without any page in between, so the code comes from the double's rules alone
    // and cannot be owed to a gate in the client.
    void theDoubleEnforcesTheEntitlements() {
        QFETCH(int, level);
        QFETCH(QJsonObject, change);
        QFETCH(int, code);
        edit::setMembership(w(), level);
        const qint64 id = w().addGroup(3, false, edit::privateChat());
        QJsonObject body = change;
        // The name goes into every body, so the rows differ only in the level and the change under
        // test.
        body.insert(u"name"_s, u"Harbour"_s);
        QCOMPARE(w().requestAs(GroupWorld::kMe, "PUT", chatPath(id), body), code);
    }

    // ---- pictures ----

    void screenshots_data() { testing::addScreenshotRows(); }

    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        // Set before any page is opened, so that the pages are built in the row's language.
        AppLocalizations::setCurrentLanguage(language);
        const testing::ClientAppearance look(dark);
        const QString folder = testing::screenshotFolder(u"group_edit"_s);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        w().window()->resize(480, 1400);
        const qint64 group = w().addGroup(
            3, false, edit::privateChat({{u"description"_s, u"Boats and tides"_s}, {u"avatar"_s, u""_s}}));
        const qint64 channel =
            w().addGroup(2, true, QJsonObject{{u"type"_s, 3}, {u"name"_s, u"Tide News"_s}});
        QVERIFY(w().loadChatList());

        // Pushed, with the public ID locked and its prompt, then the avatar sheet.
        GroupEditPage* pushed = edit::openForm(w(), group);
        QVERIFY(pushed);
        // A read-only field still has to take the click, because that click raises the prompt for
        // the picture.
        QVERIFY(pushed->usernameField()->isReadOnly());
        QTest::mouseClick(pushed->usernameField(), Qt::LeftButton);
        QVERIFY(edit::bar(w()));
        QVERIFY(!testing::saveScreenshot(*w().window(), folder, u"group_pushed_locked_prompt_"_s + tag)
                     .isEmpty());
        // Clears the prompt away so that it does not show in the avatar sheet's picture.
        PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(w().window()));
        pushed->_changeAvatar();
        QVERIFY(pushed->avatarSheet());
        QCOMPARE(pushed->avatarSheetLabels().size(), 3);
        QVERIFY(w().settle([&] { return pushed->avatarSheet()->isVisible(); }, 1s));
        QVERIFY(!testing::saveScreenshot(*w().window(), folder, u"group_avatar_sheet_"_s + tag).isEmpty());
        // The row is found by its label, so the label has to be given in the language of the
        // running row.
        pushed->tapAvatarSheetRow(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s));
        // Removes the group's page from the window before the channel's is opened.
        delete pushed;

        GroupEditPage* channelPushed = edit::openForm(w(), channel);
        QVERIFY(channelPushed);
        QVERIFY(!testing::saveScreenshot(*channelPushed, folder, u"channel_pushed_"_s + tag).isEmpty());
        delete channelPushed;

        // In the desktop shell's right-hand panel, framed as the shell frames it, whole.
        w().window()->resize(480, 2000);
        for (const auto& [type, id, name] :
             {std::tuple{DesktopPanelType::groupEdit, group, u"group_panel_"_s},
              std::tuple{DesktopPanelType::channelEdit, channel, u"channel_panel_"_s}}) {
            const DesktopPanelView view = buildProfilePanel(
                w().container(), *makeDesktopProfileInfo(type, QString::number(id)), language, dark);
            // The frame has two owners for a while, this pointer and the parent given next. That
            // is sound in Qt: a child deleted first takes itself off its parent's list, so it is
            // not deleted twice.
            std::unique_ptr<QWidget> frame(view.build());
            frame->setParent(w().window());
            frame->setGeometry(0, 0, 420, 2000);
            frame->show();
            auto* page = frame->findChild<GroupEditPage*>();
            QVERIFY(page);
            // Tells the panel's variant of the page from the pushed one used above.
            QVERIFY(page->embedded());
            // Both conditions matter: the picture is of the filled form, not of the page while it
            // loads.
            QVERIFY(w().settle([&] {
                return page->view() == GroupEditPage::View::form && page->state().chatDetails.has_value();
            }));
            QVERIFY(!testing::saveScreenshot(*frame, folder, name + tag).isEmpty());
        }
    }
};

// Classes with Q_OBJECT in a .cpp get their meta-object code through the .moc include that closes
// the file.
ZUVARO_TEST_MAIN(GroupEditGatesTest)
ZUVARO_TEST_MAIN(GroupEditGatesStatusTest)
#include "tst_group_edit_gates.moc"
