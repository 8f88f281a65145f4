// Saving a group or channel from its edit page (the body, its outcomes) and deleting the chat,
// over a signed-in client against the double (real HTTP and WebSocket, the virtual clock).
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_edit_helpers.h"
#include "tests/group/group_world.h"
#include "tests/support/test_class_runner.h"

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
            << 3 << edit::privateChat() << u""_s << common + owner << QJsonObject{{u"is_public"_s, false}};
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
            QCOMPARE(edit::listed(w(), id)->avatar, std::optional<QString>(u""_s));
        }
        if (action == u"clearId") {
            QVERIFY(w().service().store().chat(id).value(u"username").toString().isEmpty());
        }
        if (action == u"spaces") {
            // An empty description keeps the entry's until the list loads again.
            QCOMPARE(edit::listed(w(), id)->name, u"Quay"_s);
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
};

class GroupEditOutcomesTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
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
        if (embedded) {
            // Busy: the button is off and its spinner takes the text's place.
            QVERIFY(!page->saveButton()->isEnabled());
            QVERIFY(page->saveButton()->text().isEmpty());
            QVERIFY(page->findChild<QWidget*>(u"saveChangesSpinner"_s)->isVisible());
        }
        QVERIFY(world.settle([&] { return world.barText() == u"Saved"_s; }));
        QCOMPARE(edit::listed(w(), id)->name, u"Harbour Two"_s);
        QCOMPARE(edit::listed(w(), id)->description, std::optional<QString>(u"New tides"_s));
        QCOMPARE(haptics.count(Haptics::Kind::mediumImpact), 1);
        if (embedded)
            QVERIFY(!world.container().read(desktopProfileProvider).value()->isOpen());
        else
            QCOMPARE(world.router().location(), u"/home"_s);
        QCOMPARE(edit::bar(w())->duration(), 1000ms);
        // The details were dropped: their next reader asks again.
        auto watch = world.container().watch(chatDetailProvider(chatId));
        QVERIFY(world.settle([&] { return detailReads(id) > reads; }));
        Haptics::install(nullptr);
    }

    void refusalKeepsThePageAndItsEdits_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused with the service's message")
            << u"Not allowed here"_s << false << u"Not allowed here"_s;
        QTest::newRow("refused without a message") << QString() << false << u"Failed to save"_s;
        QTest::newRow("connection lost") << QString() << true << u"Failed to save: "_s;
    }

    void refusalKeepsThePageAndItsEdits() {
        QFETCH(QString, message);
        QFETCH(bool, transport);
        QFETCH(QString, text);
        const qint64 id = w().addGroup(2);
        QVERIFY(w().loadChatList());
        w().router().go(u"/home"_s);
        w().router().push(u"/group/edit/%1"_s.arg(id));
        GroupEditPage* page = edit::openForm(w(), id);
        QVERIFY(page);
        testing::Script refusal;
        refusal.method = "PUT";
        refusal.path = u"/api/v1"_s + chatPath(id);
        if (transport) {
            refusal.drop = true;
            refusal.times = testing::Script::kPersistent;
        } else {
            refusal.reply = testing::FakeReply::failure(403, message);
        }
        w().service().addScript(refusal);
        page->nameField()->setText(u"Harbour Two"_s);
        QSignalSpy ended(page, &GroupEditPage::saveEnded);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return ended.count() == 1; }, 30s));
        if (transport) {
            QVERIFY2(w().barText().startsWith(text) && w().barText().size() > text.size(),
                     qPrintable(w().barText()));
        } else {
            QCOMPARE(w().barText(), text);
        }
        QVERIFY(!page->state().busy);
        QCOMPARE(page->nameField()->text(), u"Harbour Two"_s);
        QCOMPARE(edit::listed(w(), id)->name, u"Harbour"_s);
        QCOMPARE(w().service().store().chat(id).value(u"name"_s).toString(), u"Harbour"_s);
        QVERIFY(page->isVisible());
        QCOMPARE(w().router().location(), u"/group/edit/%1"_s.arg(id));
    }

    void unloadedDetailsRefuseTheSave() {
        const qint64 id = w().addGroup(3, false, QJsonObject{{u"can_add_members"_s, true}});
        QVERIFY(w().loadChatList());
        testing::Script gone;
        gone.method = "GET";
        gone.path = u"/api/v1"_s + chatPath(id);
        gone.reply = testing::FakeReply::failure(404, u"not found"_s);
        gone.times = testing::Script::kPersistent;
        const int script = w().service().addScript(gone);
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
        // Details that arrive later give the form the chat's settings, the typed name kept.
        const auto& detail = chatDetailProvider(QString::number(id));
        QVERIFY(w().settle([&] { return !w().container().read(detail).state().isLoading(); }));
        w().service().removeScript(script);
        page->nameField()->setText(u"Harbour Two"_s);
        w().env().clock.advance(1s);
        invalidateChatDetail(w().container(), QString::number(id));
        QVERIFY(w().settle([&] { return page->state().chatDetails.has_value(); }));
        QVERIFY(page->findChild<QWidget*>(u"dangerSection"_s)->isVisible());
        // The loaded ID is no edit: no check runs, and its preview shows at once.
        QCOMPARE(page->usernameField()->text(), u"harbour"_s);
        QVERIFY(!page->state().checking);
        QVERIFY(page->findChild<QWidget*>(u"publicIdPreview"_s)->isVisible());
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(w().settle([&] { return w().barText() == u"Saved"_s; }));
        const QJsonObject body = edit::putBodies(w(), id).value(0);
        QCOMPARE(body.value(u"name"_s), QJsonValue(u"Harbour Two"_s));
        QCOMPARE(body.value(u"can_add_members"_s), QJsonValue(true));
        QCOMPARE(body.value(u"username"_s), QJsonValue(u"harbour"_s));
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
        RootDialog* dialog = w().openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), u"Delete Group"_s);
        QCOMPARE(dialog->bodyText(),
                 u"Delete this group? All messages and members will be removed. This cannot be undone."_s);
        QCOMPARE(dialog->button(u"confirm"_s)->text(), u"Delete"_s);
        QVERIFY(dialog->button(u"confirm"_s)->styleSheet().contains(u"#ffe53935"_s));
        QCOMPARE(dialog->button(u"cancel"_s)->text(), u"Cancel"_s);
        QVERIFY(w().answerDialog(u"confirm"_s));
        QVERIFY(w().settle([&] { return w().router().location() == u"/home"_s; }));
        QCOMPARE(w().requests(chatPath(id), "DELETE").size(), 1);
        QCOMPARE(w().requests(chatPath(id, u"/hide"_s), "POST").size(), 1);
        QVERIFY(!edit::listed(w(), id));
        QVERIFY(!w().container().read(selectedChatIdProvider).value().has_value());
        QVERIFY(!w().container().read(desktopProfileProvider).value()->isOpen());
        // A reload of the list does not bring it back.
        QVERIFY(w().finish(w().container().read(chatListProvider).silentRefresh(true)));
        QVERIFY(!edit::listed(w(), id));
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
        QVERIFY(edit::listed(w(), id).has_value());
        QCOMPARE(w().router().location(), u"/group/edit/%1"_s.arg(id));
    }
};

ZUVARO_TEST_MAIN(GroupEditTest)
ZUVARO_TEST_MAIN(GroupEditOutcomesTest)
#include "tst_group_edit.moc"
