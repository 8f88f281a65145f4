// Saving a group or channel from its edit page, the membership gates and deleting the chat, over
// a signed-in client against the double (real HTTP and WebSocket, the virtual clock).
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_edit_helpers.h"
#include "tests/group/group_world.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;
namespace edit = zuvaro::testing::group_edit;

class GroupEditTest : public testing::GroupTestCase {
    Q_OBJECT

    std::optional<ChatItem> listed(qint64 id) {
        for (const ChatItem& item : w().container().read(chatListProvider).state().allChats()) {
            if (item.id == QString::number(id))
                return item;
        }
        return std::nullopt;
    }

    PlainSnackBar* bar() { return PlainSnackBar::current(PlainSnackBar::defaultHost(w().window())); }

    // A group without a public ID and not public.
    static QJsonObject privateChat(QJsonObject extra = {}) {
        extra.insert(u"is_public"_s, false);
        extra.insert(u"username"_s, u""_s);
        return extra;
    }

private Q_SLOTS:
    // ---- the body ----

    void saveBody_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QJsonObject>("values");
        const QStringList common{u"name"_s,
                                 u"description"_s,
                                 u"is_public"_s,
                                 u"join_approval"_s,
                                 u"can_send_message"_s,
                                 u"can_send_media"_s,
                                 u"can_send_links"_s,
                                 u"can_add_members"_s,
                                 u"can_pin_messages"_s,
                                 u"member_protection"_s};
        const QStringList owner{u"allow_anonymous"_s, u"allow_forward"_s, u"allow_view_history"_s};
        QTest::newRow("owner after Remove Photo: all fifteen keys")
            << 3 << QJsonObject{{u"avatar"_s, u"http://127.0.0.1:9/g.png"_s}} << u"removePhoto"_s
            << common + owner + QStringList{u"avatar"_s, u"username"_s}
            << QJsonObject{{u"name"_s, u"Harbour"_s},
                           {u"description"_s, u"Boats and tides"_s},
                           {u"avatar"_s, u""_s},
                           {u"username"_s, u"harbour"_s},
                           {u"is_public"_s, true},
                           {u"can_send_message"_s, true},
                           {u"can_add_members"_s, false},
                           {u"allow_forward"_s, true},
                           {u"allow_view_history"_s, true},
                           {u"allow_anonymous"_s, false}};
        QTest::newRow("admin: no owner keys, no avatar change, no avatar key")
            << 2 << QJsonObject{} << u""_s << common + QStringList{u"username"_s}
            << QJsonObject{{u"username"_s, u"harbour"_s}};
        QTest::newRow("channel: the five permissions as loaded")
            << 3
            << QJsonObject{{u"type"_s, 3},
                           {u"can_send_message"_s, false},
                           {u"can_send_media"_s, false},
                           {u"can_send_links"_s, true},
                           {u"can_add_members"_s, true},
                           {u"can_pin_messages"_s, true}}
            << u""_s << common + owner + QStringList{u"username"_s}
            << QJsonObject{{u"can_send_message"_s, false},
                           {u"can_send_media"_s, false},
                           {u"can_send_links"_s, true},
                           {u"can_add_members"_s, true},
                           {u"can_pin_messages"_s, true}};
        QTest::newRow("empty ID on a chat without one: no username")
            << 3 << privateChat() << u""_s << common + owner << QJsonObject{{u"is_public"_s, false}};
        QTest::newRow("clearing the ID the chat had: username empty")
            << 3 << QJsonObject{} << u"clearId"_s << common + owner + QStringList{u"username"_s}
            << QJsonObject{{u"username"_s, u""_s}};
        QTest::newRow("trimmed name and description")
            << 2 << QJsonObject{} << u"spaces"_s << common + QStringList{u"username"_s}
            << QJsonObject{{u"name"_s, u"Quay"_s}, {u"description"_s, u""_s}};
    }

    void saveBody() {
        QFETCH(int, role);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, action);
        QFETCH(QStringList, keys);
        QFETCH(QJsonObject, values);
        const qint64 id = w().addGroup(role, false, extra);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        if (action == u"removePhoto") {
            page->_changeAvatar();
            QVERIFY(page->tapAvatarSheetRow(u"Remove Photo"_s));
            QCOMPARE(page->state().pendingAvatar, std::optional<QString>(u""_s));
        } else if (action == u"clearId") {
            page->usernameField()->clear();
        } else if (action == u"spaces") {
            page->nameField()->setText(u"  Quay  "_s);
            page->descriptionField()->setPlainText(u"   "_s);
        }
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return !edit::putBodies(w(), id).isEmpty() && !page->state().busy; }));
        const QList<QJsonObject> bodies = edit::putBodies(w(), id);
        QCOMPARE(bodies.size(), 1);
        QStringList sent = bodies.first().keys();
        sent.sort();
        keys.sort();
        QCOMPARE(sent, keys);
        QVERIFY(sent.size() <= 15);
        for (auto it = values.begin(); it != values.end(); ++it)
            QCOMPARE(bodies.first().value(it.key()), it.value());
        QCOMPARE(w().barText(), u"Saved"_s);
        if (action == u"removePhoto") {
            QCOMPARE(listed(id)->avatar, std::optional<QString>(u""_s));
        }
        if (action == u"clearId") {
            QVERIFY(w().service().store().chat(id).value(u"username").toString().isEmpty());
        }
        if (action == u"spaces") {
            // An empty description keeps the entry's until the list loads again.
            QCOMPARE(listed(id)->name, u"Quay"_s);
        }
    }

    void blankNameSendsNothing() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        page->nameField()->setText(u"   "_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QCOMPARE(w().barText(), u"Name cannot be empty"_s);
        QVERIFY(!page->state().busy);
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        QVERIFY(edit::putBodies(w(), id).isEmpty());
    }

    // ---- the outcomes ----

    void successUpdatesTheListAndLeaves_data() {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("pushed page") << false;
        QTest::newRow("desktop panel") << true;
    }

    void successUpdatesTheListAndLeaves() {
        QFETCH(bool, embedded);
        testing::GroupWorld& world = w();
        Haptics haptics;
        Haptics::install(&haptics);
        const qint64 id = world.addGroup(2);
        QVERIFY(world.loadChatList());
        const QString chatId = QString::number(id);
        if (embedded) {
            world.container()
                .read(desktopProfileProvider)
                .set(makeDesktopProfileInfo(DesktopPanelType::groupEdit, chatId));
        } else {
            world.router().go(u"/home"_s);
            world.router().push(u"/group/edit/"_s + chatId);
        }
        GroupEditPage* page = edit::openForm(world, id, embedded);
        QVERIFY(page);
        const int reads = detailReads(id);
        page->nameField()->setText(u"Harbour Two"_s);
        page->descriptionField()->setPlainText(u"New tides"_s);
        if (embedded)
            QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        else
            QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        if (embedded)
            QVERIFY(!page->saveButton()->isEnabled());
        QVERIFY(world.settle([&] { return world.barText() == u"Saved"_s; }));
        QCOMPARE(listed(id)->name, u"Harbour Two"_s);
        QCOMPARE(listed(id)->description, std::optional<QString>(u"New tides"_s));
        QCOMPARE(haptics.count(Haptics::Kind::mediumImpact), 1);
        if (embedded)
            QVERIFY(!world.container().read(desktopProfileProvider).value()->isOpen());
        else
            QCOMPARE(world.router().location(), u"/home"_s);
        QCOMPARE(bar()->duration(), 1000ms);
        // The details were dropped: their next reader asks again.
        auto watch = world.container().watch(chatDetailProvider(chatId));
        QVERIFY(world.settle([&] { return detailReads(id) > reads; }));
        Haptics::install(nullptr);
    }

    void refusalKeepsThePageAndItsEdits() {
        const qint64 id = w().addGroup(2);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        testing::Script refusal;
        refusal.method = "PUT";
        refusal.path = u"/api/v1"_s + chatPath(id);
        refusal.reply = testing::FakeReply::failure(403, u"Not allowed here"_s);
        w().service().addScript(refusal);
        page->nameField()->setText(u"Harbour Two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Not allowed here"_s; }));
        QVERIFY(!page->state().busy);
        QCOMPARE(page->nameField()->text(), u"Harbour Two"_s);
        QCOMPARE(listed(id)->name, u"Harbour"_s);
        QVERIFY(page->isVisible());
    }

    void unloadedDetailsRefuseTheSave() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        testing::Script gone;
        gone.method = "GET";
        gone.path = u"/api/v1"_s + chatPath(id);
        gone.reply = testing::FakeReply::failure(404, u"not found"_s);
        gone.times = testing::Script::kPersistent;
        w().service().addScript(gone);
        GroupEditPage* page = edit::open(w(), id);
        QVERIFY(w().settle([&] { return page->view() == GroupEditPage::View::form; }));
        QVERIFY(!page->state().chatDetails);
        // Without details nobody counts as owner.
        QVERIFY(!page->findChild<QWidget*>(u"dangerSection"_s)->isVisible());
        QCOMPARE(page->nameField()->text(), u"Harbour"_s);
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        const int reads = detailReads(id);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QCOMPARE(w().barText(), u"Failed to load chat details. Please try again."_s);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        QVERIFY(!page->state().busy);
        // The details are asked for again; nothing is sent.
        QVERIFY(w().settle([&] { return detailReads(id) > reads; }));
        QVERIFY(edit::putBodies(w(), id).isEmpty());
    }

    // ---- the membership gates ----

    void publicChoiceIsGated_data() {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("group, no membership") << false << 0 << u"Activate SVIP to make groups public."_s;
        QTest::newRow("channel, no membership") << true << 0 << u"Activate SVIP to make channels public."_s;
        QTest::newRow("group, VIP") << false << 1 << QString();
    }

    void publicChoiceIsGated() {
        QFETCH(bool, channel);
        QFETCH(int, level);
        QFETCH(QString, prompt);
        edit::setMembership(w(), level);
        const qint64 id =
            w().addGroup(3, false, privateChat(channel ? QJsonObject{{u"type"_s, 3}} : QJsonObject{}));
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QCOMPARE(page->publicTypeLocked(), level == 0);
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        QVERIFY(w().settle([&] { return !prompt.isEmpty() ? bar() != nullptr : page->state().isPublic; }));
        if (prompt.isEmpty()) {
            QVERIFY(!bar());
            return;
        }
        QCOMPARE(bar()->text(), prompt);
        QVERIFY(bar()->untilClosed());
        QVERIFY(!page->state().isPublic);
        // It stays until closed.
        w().env().clock.advance(30s);
        QCoreApplication::processEvents();
        QVERIFY(bar());
        QTest::mouseClick(bar()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!bar());
    }

    void openGoesToTheVipCentre() {
        const qint64 id = w().addGroup(3, false, privateChat());
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        w().router().go(u"/home"_s);
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(w().settle([&] { return bar() != nullptr; }));
        QCOMPARE(bar()->text(), u"Activate SVIP to protect the member list."_s);
        QCOMPARE(bar()->actionButton()->text(), u"Open"_s);
        QTest::mouseClick(bar()->actionButton(), Qt::LeftButton);
        QCOMPARE(w().router().location(), u"/vip"_s);
        QTRY_VERIFY(!bar());
        QVERIFY(!page->state().memberProtection);
    }

    void newPublicIdWithoutEntitlementIsStoppedAtTheSave() {
        // A status that grants the right but is not active: the field is open, the gate is not.
        fakeVip(w().service()).statusOverrides[GroupWorld::kMe] =
            QJsonObject{{u"level"_s, 1},
                        {u"is_active"_s, false},
                        {u"entitlements"_s, QJsonObject{{u"can_set_public_username"_s, true}}}};
        const qint64 id = w().addGroup(3, false, privateChat());
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QVERIFY(!page->publicIdLocked());
        edit::typeId(page, u"harbour_two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return bar() && bar()->untilClosed(); }));
        QCOMPARE(bar()->text(), u"Activate SVIP to set public IDs."_s);
        QVERIFY(!page->state().busy);
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        QVERIFY(edit::putBodies(w(), id).isEmpty());
    }

    void publicAtLoadSavesWithoutAGate_data() {
        QTest::addColumn<int>("level");
        QTest::newRow("no membership") << 0;
        QTest::newRow("SVIP") << 2;
    }

    void publicAtLoadSavesWithoutAGate() {
        QFETCH(int, level);
        edit::setMembership(w(), level);
        const qint64 id = w().addGroup(3, false, QJsonObject{{u"member_protection"_s, true}});
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        const int statusReads = int(w().requests(u"/vip/status"_s, "GET").size());
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        const QJsonObject body = edit::putBodies(w(), id).value(0);
        QCOMPARE(body.value(u"is_public"_s), QJsonValue(true));
        QCOMPARE(body.value(u"member_protection"_s), QJsonValue(true));
        QCOMPARE(int(w().requests(u"/vip/status"_s, "GET").size()), statusReads);
    }

    void failedStatusFailsClosedAndRecovers() {
        edit::setMembership(w(), 2);
        testing::Script down;
        down.method = "GET";
        down.path = u"/api/v1/vip/status"_s;
        down.reply = testing::FakeReply::failure(500, u"Status service down"_s);
        down.times = testing::Script::kPersistent;
        const int script = w().service().addScript(down);
        const qint64 id = w().addGroup(3, false, privateChat());
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QVERIFY(w().container().read(vipStatusProvider).state().hasError());
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        QVERIFY(w().settle([&] { return bar() != nullptr; }));
        QCOMPARE(bar()->text(), u"Status service down"_s);
        QCOMPARE(bar()->background(), QColor::fromRgba(0xFFE53935));
        QVERIFY(!page->state().isPublic);
        const auto later = [this] {
            w().env().clock.advance(1s);
            QCoreApplication::processEvents();
        };
        later();
        const int reads = int(w().requests(u"/vip/status"_s, "GET").size());
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(w().settle([&] { return int(w().requests(u"/vip/status"_s, "GET").size()) > reads; }));
        QVERIFY(w().settle([&] { return !w().container().read(vipStatusProvider).state().isReloading; }));
        QVERIFY(!page->state().memberProtection);
        QCOMPARE(bar()->text(), u"Status service down"_s);
        w().service().removeScript(script);
        later();
        QTest::mouseClick(page->findChild<QAbstractButton*>(u"publicTypeRow"_s), Qt::LeftButton);
        QVERIFY(w().settle([&] { return page->state().isPublic; }));
        fireAndForget(page->_setMemberProtection(true));
        QVERIFY(w().settle([&] { return page->state().memberProtection; }));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        QCOMPARE(w().service().store().chat(id).value(u"is_public"_s).toBool(), true);
    }

    void secondPressWhileTheGateWaitsDoesNothing() {
        edit::setMembership(w(), 1);
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        // The status is asked for anew and its answer held while the user presses twice.
        w().service().scriptHoldAnswer(u"/api/v1/vip/status"_s);
        w().container().read(vipStatusProvider).invalidate();
        QVERIFY(w().settle([&] { return w().service().heldAnswerCount() == 1; }));
        edit::typeId(page, u"harbour_two"_s);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(page->state().busy);
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(edit::putBodies(w(), id).size(), 1);
        QCOMPARE(w().service().store().chat(id).value(u"username"_s).toString(), u"harbour_two"_s);
    }

    void theDoubleEnforcesTheEntitlements_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<int>("code");
        QTest::newRow("public without membership") << 0 << QJsonObject{{u"is_public"_s, true}} << 403;
        QTest::newRow("public with VIP") << 1 << QJsonObject{{u"is_public"_s, true}} << 0;
        QTest::newRow("new ID without membership") << 0 << QJsonObject{{u"username"_s, u"quay_one"_s}} << 403;
        QTest::newRow("protection with VIP") << 1 << QJsonObject{{u"member_protection"_s, true}} << 403;
        QTest::newRow("protection with SVIP") << 2 << QJsonObject{{u"member_protection"_s, true}} << 0;
        QTest::newRow("plain change without membership") << 0 << QJsonObject{{u"join_approval"_s, true}} << 0;
    }

    void theDoubleEnforcesTheEntitlements() {
        QFETCH(int, level);
        QFETCH(QJsonObject, change);
        QFETCH(int, code);
        edit::setMembership(w(), level);
        const qint64 id = w().addGroup(3, false, privateChat());
        QJsonObject body = change;
        body.insert(u"name"_s, u"Harbour"_s);
        QCOMPARE(w().requestAs(GroupWorld::kMe, "PUT", chatPath(id), body), code);
    }

    // ---- deleting ----

    void dangerRowIsTheOwners_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << 3 << true;
        QTest::newRow("admin") << 2 << false;
        QTest::newRow("member") << 1 << false;
    }

    void dangerRowIsTheOwners() {
        QFETCH(int, role);
        QFETCH(bool, shown);
        const qint64 id = w().addGroup(role);
        QVERIFY(w().loadChatList());
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        QCOMPARE(page->findChild<QWidget*>(u"dangerSection"_s)->isVisible(), shown);
    }

    void deleteRemovesTheChatAndGoesHome() {
        const qint64 id = w().addGroup(3);
        QVERIFY(w().loadChatList());
        const QString chatId = QString::number(id);
        w().container().read(selectedChatIdProvider).set(chatId);
        w().container()
            .read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::groupEdit, chatId));
        w().router().push(u"/group/edit/"_s + chatId);
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        auto* row = page->findChild<QPushButton*>(u"deleteChatRow"_s);
        QCOMPARE(row->text(), u"Delete Group"_s);
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(w().openDialog());
        QVERIFY(w().answerDialog(u"confirm"_s));
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().requests(chatPath(id), "DELETE").size(), 1);
        QCOMPARE(w().requests(chatPath(id, u"/hide"_s), "POST").size(), 1);
        QVERIFY(!listed(id));
        QVERIFY(!w().container().read(selectedChatIdProvider).value().has_value());
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
    }

    void refusedDeleteKeepsThePage_data() {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QString>("text");
        QTest::newRow("channel refused") << true << false << u"Failed to delete channel"_s;
        QTest::newRow("group refused") << false << false << u"Failed to delete group"_s;
        QTest::newRow("group unreachable") << false << true << u"Failed to delete group. Please try again."_s;
    }

    void refusedDeleteKeepsThePage() {
        QFETCH(bool, channel);
        QFETCH(bool, transport);
        QFETCH(QString, text);
        const qint64 id = w().addGroup(3, false, channel ? QJsonObject{{u"type"_s, 3}} : QJsonObject{});
        QVERIFY(w().loadChatList());
        w().router().go(u"/home"_s);
        w().router().push(u"/group/edit/%1"_s.arg(id));
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        testing::Script refusal;
        refusal.method = "DELETE";
        refusal.path = u"/api/v1"_s + chatPath(id);
        if (transport) {
            refusal.drop = true;
            refusal.times = testing::Script::kPersistent;
        } else {
            refusal.reply = testing::FakeReply::failure(403, QString());
        }
        w().service().addScript(refusal);
        QSignalSpy ended(page, &GroupEditPage::deleteEnded);
        page->_showDeleteConfirmation(channel);
        QVERIFY(w().answerDialog(u"confirm"_s));
        QVERIFY(w().settle([&] { return ended.count() == 1; }, 30s));
        QCOMPARE(w().barText(), text);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        QVERIFY(listed(id).has_value());
        QCOMPARE(w().router().location(), u"/group/edit/%1"_s.arg(id));
    }
};

QTEST_MAIN(GroupEditTest)
#include "tst_group_edit.moc"
