// The add-members sheet of the group profile over a signed-in client against the double (real
// HTTP, the virtual clock): members left out, the search timer, picks in order and the add, a
// refusal, the contacts' refresh and the display names; and the group screens' pictures for
// review.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_member_cell.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/group/pages/group_qr_code_page.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// The viewer has role 2 in these cases, so a group starts with six members. openSheet() returns
// before the contacts have loaded; cases wait for isLoading() to clear before they read
// candidates, unless the contacts were loaded beforehand.
class GroupAddMembersTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- adding members ----

    void membersAreNotCandidates() {
        // Contacts go into the double before the page opens, so that the sheet's first load finds
        // them.
        addContacts(3);
        // Dee is a contact and a member.
        testing::addFakeContact(w().service(), GroupWorld::kMe,
                                QJsonObject{{u"id"_s, QString::number(GroupWorld::kDee)},
                                            {u"uuid"_s, GroupWorld::uuidOf(GroupWorld::kDee)},
                                            {u"nickname"_s, u"Dee"_s},
                                            {u"username"_s, u"dee"_s}});
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        AddMemberSheet* sheet = openSheet(page);
        QVERIFY(sheet);
        // Read straight after opening, before events run: this client has not fetched its contacts
        // yet, so there is nothing to show in the meantime.
        QVERIFY(sheet->spinnerShown());
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        // Four contacts were stored, and Dee is the one missing because she is in the group.
        QCOMPARE(candidateNames(sheet), (QStringList{u"Outsider 0"_s, u"Outsider 1"_s, u"Outsider 2"_s}));
        QCOMPARE(sheet->addButton()->text(), u"Add"_s);
        QVERIFY(!sheet->addButton()->isEnabled());
    }

    void searchFiltersOnceAfterQuiet() {
        addContacts(3);
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        AddMemberSheet* sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        QTest::keyClicks(sheet->searchField(), u"out"_s);
        // The second burst of keys comes while the first one's delay is running and starts it
        // afresh. Counted from the first burst, the filter would run at 120 ms; with the restart
        // it runs at 220 ms.
        w().env().clock.advance(100ms);
        QTest::keyClicks(sheet->searchField(), u"1"_s);
        w().env().clock.advance(119ms);
        // 219 ms after the first keys, one short of the edge. query() is the text the list is
        // filtered by, so it is still empty although the field already reads "out1".
        QCOMPARE(sheet->query(), QString());
        QCOMPARE(candidateNames(sheet).size(), 3);
        w().env().clock.advance(1ms);
        QCOMPARE(sheet->query(), u"out1"_s);
        QCOMPARE(candidateNames(sheet), QStringList{u"Outsider 1"_s});
        QCOMPARE(sheet->list()->rowCount(), 1);
        // Typed after what is there, so the query becomes "out1zz", which fits no contact.
        QTest::keyClicks(sheet->searchField(), u"zz"_s);
        w().env().clock.advance(120ms);
        QCOMPARE(sheet->emptyText(), u"No contacts found"_s);
    }

    // Rows that scroll or filter out of the list are bound again to the contacts coming in: each
    // shows its own contact, pick and username, never the one it showed before.
    void reboundRowsShowTheirOwnContact() {
        // As the client's root view does before any screen is built.
        installAccessibleInterfaces();
        // Users 43100 to 43139, followed by Zed, who has no username: 41 rows in all.
        addContacts(40);
        testing::addFakeContact(
            w().service(), GroupWorld::kMe,
            QJsonObject{{u"id"_s, u"990"_s}, {u"uuid"_s, u"zed-uuid"_s}, {u"nickname"_s, u"Zed"_s}});
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        AddMemberSheet* sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        QCOMPARE(sheet->list()->rowCount(), 41);
        // Proves that the list builds just part of its rows. Were all of them built, no widget
        // would have to be bound again and the checks below would show nothing.
        QVERIFY(sheet->list()->builtCount() < 41);
        // QPointer turns null when its widget is deleted, so a new widget that happens to get an
        // old address cannot pass for a reused one.
        QList<QPointer<QWidget>> first;
        for (int i = 0; i < sheet->list()->rowCount(); ++i) {
            if (QWidget* row = sheet->list()->builtWidget(i))
                first.append(row);
        }
        const QString picked = GroupWorld::uuidOf(GroupWorld::kOutsider + 38);
        // Picks by key, without going through a row widget: the pick belongs to the sheet and has
        // to reach whichever widget later shows this contact.
        sheet->toggle(picked);
        // Compares what a row draws with what it tells a screen reader, so that both follow the
        // contact now bound. False when the row for `key` is not built. `badge` stands for the
        // pick: the badge label's visibility and the word "Selected" in the description must both
        // agree with it.
        const auto shows = [&](const QString& key, const QString& name, const QString& username, bool badge) {
            QWidget* row = sheet->list()->builtWidget(key);
            if (!row)
                return false;
            auto* nameWidget = row->findChild<ColoredNameWidget*>(u"candidateName"_s);
            auto* usernameLabel = row->findChild<QLabel*>(u"candidateUsername"_s);
            auto* badgeLabel = row->findChild<QLabel*>(u"candidateBadge"_s);
            // A screen reader reads the contact the row is bound to now.
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
            const QString description = element->text(QAccessible::Description);
            return nameWidget && nameWidget->name() == name && usernameLabel &&
                   usernameLabel->isVisibleTo(row) == !username.isEmpty() &&
                   (username.isEmpty() || usernameLabel->text() == username) && badgeLabel &&
                   badgeLabel->isVisibleTo(row) == badge && element->text(QAccessible::Name) == name &&
                   description.contains(username) && description.contains(u"Selected"_s) == badge;
        };
        // Sets the whole text at once and advances by exactly the sheet's delay, so the filter has
        // run when this returns.
        const auto search = [&](const QString& query) {
            sheet->searchField()->setText(query);
            w().env().clock.advance(std::chrono::milliseconds(AddMemberSheet::kSearchDelayMs));
        };

        // The query is in lower case and the nicknames are not, so the match has to ignore case.
        search(u"outsider 3"_s);
        QCOMPARE(sheet->list()->rowCount(), 11);  // 3 and 30 to 39
        // 37 and 39 lie on either side of the picked 38, so a badge left behind on a reused widget
        // would show up on one of them.
        for (int i : {3, 30, 37, 38, 39}) {
            QVERIFY2(shows(GroupWorld::uuidOf(GroupWorld::kOutsider + i), u"Outsider %1"_s.arg(i),
                           u"@out%1"_s.arg(i), i == 38),
                     qPrintable(QString::number(i)));
        }
        // The rows coming in were bound into widgets that had left.
        QVERIFY(first.contains(sheet->list()->builtWidget(GroupWorld::uuidOf(GroupWorld::kOutsider + 39))));

        search(u"zed"_s);
        QCOMPARE(sheet->list()->rowCount(), 1);
        // Zed follows rows that had a username, so his username label must be hidden and not keep
        // the old text.
        QVERIFY(shows(u"zed-uuid"_s, u"Zed"_s, QString(), false));
        // A press picks the row as a tap does, and a second one unpicks it.
        const auto press = [&](const QString& key) {
            // Looked up anew for every press, through the interface of the widget that shows the
            // key at that moment.
            QAccessibleInterface* row =
                QAccessible::queryAccessibleInterface(sheet->list()->builtWidget(key));
            QCOMPARE(row->role(), QAccessible::Button);
            row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCoreApplication::processEvents();
        };
        press(u"zed-uuid"_s);
        // Waits for the badge to change and does not expect it right after the press; the second
        // press below must take it off again.
        QVERIFY(w().settle([&] { return shows(u"zed-uuid"_s, u"Zed"_s, QString(), true); }));
        press(u"zed-uuid"_s);
        QVERIFY(w().settle([&] { return shows(u"zed-uuid"_s, u"Zed"_s, QString(), false); }));

        search(QString());
        QCOMPARE(sheet->list()->rowCount(), 41);
        // At the far end the last rows are built, Zed and Outsiders 37 and 38 among them. The pick
        // of 38 was made before two searches, the second of which filtered that row out, and it
        // must still be there.
        sheet->list()->setOffset(sheet->list()->maxOffset());
        QVERIFY(shows(u"zed-uuid"_s, u"Zed"_s, QString(), false));
        QVERIFY(shows(picked, u"Outsider 38"_s, u"@out38"_s, true));
        QVERIFY(shows(GroupWorld::uuidOf(GroupWorld::kOutsider + 37), u"Outsider 37"_s, u"@out37"_s, false));
    }

    void threePicksInOrder() {
        addContacts(4);
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        AddMemberSheet* sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        // The picks are Outsiders 2, 0 and 3, an order that differs from the list's, so the
        // request can show which of the two orders is sent. Outsider 1 is kept back for the second
        // add.
        const QString c = GroupWorld::uuidOf(GroupWorld::kOutsider + 2);
        const QString a = GroupWorld::uuidOf(GroupWorld::kOutsider);
        const QString d = GroupWorld::uuidOf(GroupWorld::kOutsider + 3);
        for (const QString& key : {c, a, d})
            sheet->toggle(key);
        QCOMPARE(sheet->addButton()->text(), u"Add (3)"_s);
        QVERIFY(sheet->addButton()->isEnabled());
        // Unpicking all of them turns it back, then the three again in the same order.
        for (const QString& key : {c, a, d})
            sheet->toggle(key);
        QCOMPARE(sheet->addButton()->text(), u"Add"_s);
        QVERIFY(!sheet->addButton()->isEnabled());
        for (const QString& key : {c, a, d})
            sheet->toggle(key);
        // Opening the page already read both, so the reloads after the add are measured against
        // these counts.
        const int members = memberReads(id);
        const int details = detailReads(id);
        sheet->addButton()->click();
        QVERIFY(w().settle([&] { return w().barText() == u"Added 3 members"_s; }));
        // Arrays compare in order, so this checks the order of picking as well as the set. The
        // body carries UUIDs, not the numeric ids.
        QCOMPARE(w().requests(chatPath(id, u"/members"_s), "POST").last().jsonObject(),
                 (QJsonObject{{u"user_ids"_s, QJsonArray{c, a, d}}}));
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFF4FAE4E));
        QVERIFY(w().settle([&] { return w().addSheetGone(); }));
        // One add must lead to a new read of the member list and of the chat detail; they arrive
        // separately, so both are awaited.
        QVERIFY(w().settle([&] { return memberReads(id) > members && detailReads(id) > details; }));
        // Six members from addGroup() and the three added.
        QVERIFY(w().settle([&] { return page->memberList().members.size() == 9; }));
        // Reopened, the sheet no longer lists them.
        sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        // Outsiders 0, 2 and 3 are members now and drop out by the same rule that leaves out Dee
        // in membersAreNotCandidates().
        QCOMPARE(candidateNames(sheet), QStringList{u"Outsider 1"_s});
        // One more takes the singular.
        sheet->toggle(GroupWorld::uuidOf(GroupWorld::kOutsider + 1));
        sheet->addButton()->click();
        // The earlier bar read "Added 3 members", so it cannot satisfy this wait.
        QVERIFY(w().settle([&] { return w().barText() == u"Added 1 member"_s; }));
    }

    void refusedAddKeepsThePicks() {
        addContacts(2);
        const qint64 id = w().addGroup(2);
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        AddMemberSheet* sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        sheet->toggle(GroupWorld::uuidOf(GroupWorld::kOutsider + 1));
        // Scripted after the page and sheet have loaded, because the member list is read from this
        // same path. The full path is needed here, with the prefix that requests() adds by itself.
        w().service().scriptCode(u"/api/v1"_s + chatPath(id, u"/members"_s), 403,
                                 u"no permission to add members"_s);
        sheet->addButton()->click();
        // Waits for any bar and compares its text afterwards, so that a different message is
        // reported as a mismatch and not as a timeout.
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
        QCOMPARE(w().barText(), u"no permission to add members"_s);
        // The same sheet object, so it stayed open and was not closed and replaced; the user can
        // try again with the pick still in place.
        QCOMPARE(w().window()->findChild<AddMemberSheet*>(), sheet);
        QCOMPARE(sheet->selection(), QStringList{GroupWorld::uuidOf(GroupWorld::kOutsider + 1)});
        QVERIFY(sheet->addButton()->isEnabled());
    }

    void contactsFetchedAgainOnlyWhenOld() {
        addContacts(2);
        const qint64 id = w().addGroup(2);
        // Loads the contacts before the sheet exists, which starts the age that the 30 s rule goes
        // by.
        QVERIFY(w().finish(w().container().read(contactListProvider).loadFromServer(true)));
        GroupProfilePage* page = w().openLoaded(id);
        QVERIFY(page);
        // Taken after the page has loaded, so that it holds any contact fetch made up to then.
        const int fetched = int(w().requests(u"/contact/list"_s).size());
        AddMemberSheet* sheet = openSheet(page);
        // Contacts in memory: no spinner, and no fetch within 30 s.
        QVERIFY(!sheet->spinnerShown());
        QCOMPARE(candidateNames(sheet).size(), 2);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        QCOMPARE(int(w().requests(u"/contact/list"_s).size()), fetched);
        sheet->close();
        // The closed sheet must be deleted first, or openSheet() could find it in place of the new
        // one.
        QVERIFY(w().settle([&] { return w().addSheetGone(); }));
        // One second past the limit, whatever the waits before it added to the clock.
        w().env().clock.advance(31s);
        sheet = openSheet(page);
        QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
        // A wait of its own, because with contacts in memory the end of isLoading() does not tell
        // whether the new request has reached the double.
        QVERIFY(w().settle([&] { return int(w().requests(u"/contact/list"_s).size()) > fetched; }));
    }
};

// Saves pictures of the group screens and checks that each was written, not what it shows.
class GroupPicturesTest : public testing::GroupTestCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- pictures for review ----

    void screenshots_data() { testing::addScreenshotRows(); }
    // Runs once for each language and appearance row, and init() gives every row a fresh world.
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        // Ends each file name, so the rows do not write over one another's pictures.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const testing::ClientAppearance appearance(dark);
        // start() has set English by now, so the row's language is set here, before any page is
        // built; cleanup() sets English again.
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"group"_s);
        // A failed save marks the case as failed but leaves only this lambda, so the pictures
        // after it are still taken.
        const auto shoot = [&](const QString& name) {
            // Sheets rise over a few frames of the clock.
            w().env().clock.advance(400ms);
            QCoreApplication::processEvents();
            QVERIFY(!testing::saveScreenshot(*w().window(), folder, name + u'_' + tag).isEmpty());
        };
        addContacts(5);
        const QList<std::pair<QString, int>> roles{{u"group_profile_owner"_s, 3},
                                                   {u"group_profile_admin"_s, 2},
                                                   {u"group_profile_member"_s, 1},
                                                   {u"group_profile_outsider"_s, 0}};
        for (const auto& [name, role] : roles) {
            // Owner and admin get a group with join approval and two waiting requests; member and
            // outsider get one without either.
            const qint64 id = w().addGroup(role, role >= 2, {}, role >= 2 ? 2 : 0);
            // The page is a child of the shared window. Owning it here deletes it at the end of
            // the round, which also takes it off the window, so the next role's picture does not
            // have it underneath.
            std::unique_ptr<GroupProfilePage> page(w().openLoaded(id));
            QVERIFY(page);
            // The count of waiting requests loads apart from what openLoaded() waits for, and the
            // picture would otherwise catch it unfinished.
            QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
            shoot(name);
            if (role == 3) {
                page->tapMember(memberOf(page.get(), GroupWorld::kCy));
                QVERIFY(page->openSheet());
                shoot(u"group_member_sheet"_s);
                // View Profile, Remove Admin, Transfer Ownership, Mute, Remove from Group.
                page->openSheet()->tapItem(3);
                // Item 3, counted from zero, is Mute. It is tapped by position because the labels
                // change with the row's language, and it must bring up a second sheet with the
                // durations.
                QVERIFY(page->openSheet());
                shoot(u"group_mute_durations"_s);
                page->openSheet()->tapCancel();
                AddMemberSheet* sheet = openSheet(page.get());
                QVERIFY(sheet);
                QVERIFY(w().settle([&] { return !sheet->isLoading(); }));
                sheet->toggle(GroupWorld::uuidOf(GroupWorld::kOutsider + 1));
                shoot(u"group_add_members"_s);
                sheet->close();
                // The sheet sits on the window and not on the page, so it has to be gone before
                // the next role is shown.
                QVERIFY(w().settle([&] { return w().addSheetGone(); }));
            }
        }
        // Made from plain values without opening a group; the invite code is the one addGroup()
        // stores.
        auto* qr = new GroupQrCodePage(u"Harbour"_s, std::nullopt, 6, u"inv123"_s, {}, w().window());
        qr->resize(w().window()->size());
        qr->show();
        shoot(u"group_qr_code"_s);
        delete qr;
    }
};

// The display name rule alone, without a world.
class AddMemberNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fallback name is a translated text, so the language is fixed here; this class does not
    // go through GroupTestCase, which would set it.
    void initTestCase() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }
    // The rows follow the order of preference: the name wins over a username, without a name the
    // username is shown trimmed ("  gus  " gives "gus"), and a username of blanks counts as none,
    // which leaves "User".
    void displayNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("username");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << u"Gus"_s << QJsonValue(u"gus"_s) << u"Gus"_s;
        QTest::newRow("username") << QString() << QJsonValue(u"  gus  "_s) << u"gus"_s;
        QTest::newRow("neither") << QString() << QJsonValue(u"   "_s) << u"User"_s;
    }
    void displayNames() {
        QFETCH(QString, name);
        QFETCH(QJsonValue, username);
        QFETCH(QString, shown);
        ContactItem contact;
        contact.id = u"1"_s;
        contact.name = name;
        contact.username = username.toString();
        QCOMPARE(AddMemberSheet::displayNameOf(contact), shown);
    }
};

ZUVARO_TEST_MAIN(GroupAddMembersTest)
ZUVARO_TEST_MAIN(GroupPicturesTest)
ZUVARO_TEST_MAIN(AddMemberNamesTest)
#include "tst_group_add_members.moc"
