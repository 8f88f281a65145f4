// The add-contact screen's result rows and actions off screen over a signed-in client of the
// service double: the rows of each kind, adding a contact, chats with a person, a group or a
// channel through the real router, the panel's back arrow, and the screen's pictures.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/contacts/models/search_result.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/contacts/pages/new_contact_page.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/contacts/widgets/contact_rows.h"
#include "app/features/contacts/widgets/search_result_tile.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/contacts/new_contact_world.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_people_search_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCborArray>
#include <QCborMap>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Seeds people and chats in the service double, lets a page search them, acts on a hit, and checks
// the outcome on three sides: the widgets, the recorded requests and the router's stack. Qt Test
// runs init and cleanup around each test function and each data row, so a world is started and
// stopped for every row. Data must be seeded before the search that should find it, and the
// request log is cleared between search and action where a later count must belong to the action
// alone. Time is virtual, so tests wait with settle or advance the clock themselves.
class TstNewContactActions : public NewContactTestBase {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test, so it holds only process-wide setup that
    // does not depend on a world. The asset directory must be a string literal at compile time,
    // because QStringLiteral accepts nothing else.
    void initTestCase() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
        // As the client's root view does before any screen is built.
        installAccessibleInterfaces();
    }
    // A failed QVERIFY here keeps the test function from running, so no test works on a world that
    // did not start.
    void init() { QVERIFY(startWorld()); }
    void cleanup() { stopWorld(); }

    void rowsOfEachKind();
    void addContact_data();
    void addContact();
    void addedContactJoinsAFreshList_data();
    void addedContactJoinsAFreshList();
    void chatWithAPerson();
    void chatCreateWithoutUuid();
    void groupAndChannelOpenTheirChat_data();
    void groupAndChannelOpenTheirChat();
    void panelBackArrowClosesThePanel();
    void screenshots_data();
    void screenshots();

private:
    // Seeds one person and two chats that a search for "cat" finds; screenshots() counts on
    // exactly these three.
    void seedCatResults();
};

// One search for "cat" returns a person and three chats whose seeded data differ in member count
// and membership, so each row has to choose its own detail lines and buttons.
void TstNewContactActions::rowsOfEachKind() {
    // A count of one takes the singular in English only.
    for (const QString& kind : {u"group"_s, u"channel"_s}) {
        // The text is worked out from type and count alone, so a hand-filled result is enough and
        // no tile or service is needed.
        SearchResult one;
        one.type = kind;
        one.memberCount = 1;
        QCOMPARE(SearchResultTile::memberCountText(one, AppLanguage::en),
                 kind == u"group" ? u"1 member"_s : u"1 subscriber"_s);
        QCOMPARE(SearchResultTile::memberCountText(one, AppLanguage::zhCN),
                 kind == u"group" ? u"1 位成员"_s : u"1 订阅者"_s);
    }
    // The zero count is there to show that no detail line appears, and the uuid with "/" and "?"
    // that a row is found under the raw, unescaped value.
    m_env->service.addChat(QJsonObject{{u"id"_s, 61},
                                       {u"uuid"_s, u"g/61?x"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cats empty"_s},
                                       {u"member_count"_s, 0}});
    // Ann, the signed-in user, is already a member here. That membership is what later gives the
    // row a chevron in place of the join button.
    m_env->service.addChat(QJsonObject{{u"id"_s, 62},
                                       {u"uuid"_s, u"g62"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cats twelve"_s},
                                       {u"member_count"_s, 12},
                                       {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}}}});
    m_env->service.addChat(QJsonObject{{u"id"_s, 63},
                                       {u"uuid"_s, u"c63"_s},
                                       {u"type"_s, 3},
                                       {u"name"_s, u"Cats news"_s},
                                       {u"member_count"_s, 5}});
    // The stored object is read, extended and written back whole, so that the fields the search
    // relies on, such as the name, stay in place.
    QJsonObject cat = m_env->service.store().user(kCat);
    cat.insert(u"bio"_s, u"Likes fish"_s);
    cat.insert(u"emoji_avatar"_s, u"😺"_s);
    cat.insert(u"vip"_s, QJsonObject{{u"level"_s, 2}, {u"is_active"_s, true}});
    m_env->service.store().updateUser(kCat, cat);
    // With Cat as a contact of Ann, the person row must offer the chat button and the contact mark
    // and leave out the add button.
    testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kCat)}});
    auto page = makePage();
    page->search(u"cat"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    // Four hits: Cat herself and the three chats whose names begin with "Cats".
    QCOMPARE(page->results().size(), 4);
    SearchResultTile* person = tile(*page, QString::number(kCat));
    QVERIFY(person);
    // Order matters in this comparison: the handle comes first and the bio second, and the
    // accessible description joins them in the same order.
    QCOMPARE(person->detailLines(), (QStringList{u"@cat"_s, u"Likes fish"_s}));
    QVERIFY(person->chatButton());
    QVERIFY(!person->addButton());
    QVERIFY(person->contactMark());
    QVERIFY(person->vipBadge());
    QVERIFY(person->emojiStatus());
    SearchResultTile* empty = tile(*page, u"g/61?x"_s);
    QVERIFY(empty);
    // A count of 0 gives an empty list of lines, not "0 members".
    QVERIFY(empty->detailLines().isEmpty());
    QCOMPARE(empty->joinButton()->text(), u"Join"_s);
    SearchResultTile* twelve = tile(*page, u"g62"_s);
    QCOMPARE(twelve->detailLines(), QStringList{u"12 members"_s});
    QVERIFY(twelve->chevron());
    QVERIFY(!twelve->joinButton());
    SearchResultTile* channel = tile(*page, u"c63"_s);
    QCOMPARE(channel->detailLines(), QStringList{u"5 subscribers"_s});
    QCOMPARE(channel->joinButton()->text(), u"Subscribe"_s);

    // A screen reader finds each hit as a button named after it, its lines the description; the
    // hit's own buttons stay reachable, and a press opens the hit as a tap does.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(person);
    QCOMPARE(element->role(), QAccessible::Button);
    QCOMPARE(element->text(QAccessible::Name), person->result().name);
    QCOMPARE(element->text(QAccessible::Description), u"@cat, Likes fish"_s);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(empty);
    // indexOfChild returns -1 for an interface that is not a child, so a value of 0 or more proves
    // that the join button is still exposed below the row's own button role.
    QVERIFY(group->indexOfChild(QAccessible::queryAccessibleInterface(empty->joinButton())) >= 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(channel)->text(QAccessible::Description),
             u"5 subscribers"_s);
    // The spy has to exist before the press. The signal is emitted during doAction, which is why
    // the count can be read without settling.
    QSignalSpy opened(person, &SearchResultTile::openRequested);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened.count(), 1);
}

// An "already a contact" refusal counts as a success: green bar and a reload of the list. The
// Chinese row and the last row are both scripted with 403 and differ only in their text, so it is
// the text that decides between green and red.
void TstNewContactActions::addContact_data() {
    QTest::addColumn<QString>("refusal");  // empty: the add succeeds
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("added") << QString() << u"Added Bob & Co to contacts"_s << true << true;
    QTest::newRow("already (double)")
        << u"double"_s << u"Bob & Co is already in your contacts"_s << true << true;
    QTest::newRow("already (chinese)")
        << u"已是联系人"_s << u"Bob & Co is already in your contacts"_s << true << true;
    QTest::newRow("other refusal") << u"User blocked you"_s << u"User blocked you"_s << false << false;
}

void TstNewContactActions::addContact() {
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    QFETCH(bool, green);
    QFETCH(bool, reloads);
    // For "double" nothing is scripted: Bob is stored as Ann's contact, and the refusal comes from
    // the double's own add route. Any other non-empty value is scripted as the refusal text, and
    // an empty one lets the add succeed.
    if (refusal == u"double") {
        testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kBob)}});
    } else if (!refusal.isEmpty()) {
        m_env->service.scriptCode(u"/api/v1/contact/add"_s, 403, refusal);
    }
    auto page = makePage();
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->clock.advance(1s);
    // Drops the traffic of the page and its search, so that the exact counts of add and list
    // requests below belong to the add alone.
    m_env->service.clearRequests();
    SearchResultTile* row = tile(*page, QString::number(kBob));
    QVERIFY(row);
    if (refusal == u"double") {
        // Seeded after the search, so that the row still offers the add.
        QVERIFY(row->addButton() || row->contactMark());
    }
    // Called on the page instead of clicking the row's button, since in the "double" case the row
    // may show the contact mark and have no button to click.
    page->addContact(row->result());
    QVERIFY(settle([&] { return bar(*page) != nullptr; }));
    QCOMPARE(bar(*page)->text(), shown);
    QCOMPARE(bar(*page)->background(),
             green ? PlainSnackBar::successBackground() : PlainSnackBar::failureBackground());
    QCOMPARE(bar(*page)->duration(), 4000ms);
    const auto add = requests(u"/contact/add"_s, "POST");
    QCOMPARE(add.size(), 1);
    // The id travels as a JSON string. QJsonValue compares type as well as value, so a bare number
    // would fail here.
    QCOMPARE(add.first().jsonObject().value(u"user_id"), QJsonValue(QString::number(kBob)));
    if (reloads) {
        QVERIFY(settle([&] { return requests(u"/contact/list"_s).size() == 1; }, 5s));
    } else {
        // Absence only means something once time has passed and the traffic is done; without these
        // two steps a reload still on its way would go unnoticed.
        m_env->clock.advance(1s);
        QVERIFY(m_env->settleIo());
        QVERIFY(requests(u"/contact/list"_s).isEmpty());
    }
}

// In the second row the server refuses the add because Bob is a contact there already, yet the
// open list does not know him, so both rows must end with his row showing.
void TstNewContactActions::addedContactJoinsAFreshList_data() {
    QTest::addColumn<bool>("alreadyOnServer");
    QTest::newRow("added") << false;
    QTest::newRow("already a contact") << true;
}

// The contacts screen has just loaded a non-empty list: the add must still bring the new row.
void TstNewContactActions::addedContactJoinsAFreshList() {
    QFETCH(bool, alreadyOnServer);
    testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kCat)}});
    // The list page stays alive next to the search page for the whole test, so the new row has to
    // appear in a screen that is already built and loaded.
    ContactsPage contacts(*m_container, true);
    contacts.resize(360, 720);
    contacts.show();
    // Looks through the child widgets anew on each call, because rows can come and go while settle
    // polls. Null means that no such row exists at the moment.
    const auto rowOf = [&contacts](qint64 id) -> ContactListItem* {
        for (ContactListItem* row : contacts.findChildren<ContactListItem*>()) {
            if (row->contact().id == QString::number(id)) {
                return row;
            }
        }
        return nullptr;
    };
    // Once Cat's row is there the first load is over and did not include Bob, so his row can only
    // come from what the add sets off.
    QVERIFY(settle([&] { return rowOf(kCat) != nullptr; }));
    QVERIFY(m_container->read(contactListProvider).isInitialized());
    auto page = makePage();
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->clock.advance(2s);
    SearchResultTile* row = tile(*page, QString::number(kBob));
    QVERIFY(row);
    // Bob is stored only after both the list and the search have been read, so neither page has
    // seen him as a contact when the add is sent.
    if (alreadyOnServer) {
        // Added from another device after the list was read.
        testing::addFakeContact(m_env->service, kAnn, QJsonObject{{u"id"_s, QString::number(kBob)}});
    }
    m_env->service.clearRequests();
    page->addContact(row->result());
    QVERIFY(settle([&] { return bar(*page) != nullptr; }));
    QVERIFY(settle([&] { return rowOf(kBob) != nullptr; }, 5s));
    // Cat must survive: the refreshed list holds old and new contacts together.
    QVERIFY(rowOf(kCat));
    QCOMPARE(requests(u"/contact/add"_s, "POST").size(), 1);
}

// Follows a click on the chat button through the create request to the new location. The page is
// built as the embedded panel, and the chat must still be opened through the router.
void TstNewContactActions::chatWithAPerson() {
    QJsonObject bob = m_env->service.store().user(kBob);
    // The space in the avatar address and the "&" in Bob's name test the escaping of the query
    // further down.
    bob.insert(u"avatar"_s, u"https://cdn.example.com/b b.png"_s);
    m_env->service.store().updateUser(kBob, bob);
    auto page = makePage(true);
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->clock.advance(1s);
    m_env->service.clearRequests();
    QTest::mouseClick(tile(*page, QString::number(kBob))->chatButton(), Qt::LeftButton);
    router::Router& router = m_container->read(appRouterProvider);
    // The push follows the answer to the create request, so a second page on the stack also shows
    // that the request has finished and been recorded.
    QVERIFY(settle([&] { return router.stack().size() >= 2; }));
    const auto create = requests(u"/chat/create"_s, "POST");
    QCOMPARE(create.size(), 1);
    QCOMPARE(create.first().jsonObject().value(u"type"), QJsonValue(1));
    // Only the other person is listed, as a string id; Ann, who asks, is not in the array.
    QCOMPARE(create.first().jsonObject().value(u"member_ids"), QJsonValue(QJsonArray{QString::number(kBob)}));
    // Home stays at the bottom of the stack, so going back from the chat has somewhere to lead.
    QCOMPARE(router.stack().first().state.location(), u"/home"_s);
    const QString location = router.location();
    QVERIFY2(location.startsWith(u"/chat/"_s), qPrintable(location));
    // The id in the path is given out by the service, so only the start and end of the location
    // are compared. The name "Bob & Co" must become "Bob%20%26%20Co"; with a bare "&" the name
    // would end after "Bob " and the rest would be read as another parameter.
    QVERIFY2(location.endsWith(
                 u"?name=Bob%20%26%20Co&type=private&avatar=https%3A%2F%2Fcdn.example.com%2Fb%20b.png"_s),
             qPrintable(location));
    // The chat list is refreshed.
    QVERIFY(settle([&] { return !requests(u"/chat/list"_s).isEmpty(); }, 5s));
}

// The answer has code 0 but no uuid, and without one there is no chat to open. The page treats it
// as a failure, shows the server's message on the red bar and leaves the router alone.
void TstNewContactActions::chatCreateWithoutUuid() {
    auto page = makePage();
    page->search(u"bob"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    m_env->service.scriptRaw(u"/api/v1/chat/create"_s, 200,
                             R"({"code": 0, "message": "Chat pending", "data": {"id": 5}})",
                             "application/json");
    // Taken before the call and compared afterwards, so the check does not depend on how deep the
    // stack is at the start.
    const int before = int(m_container->read(appRouterProvider).stack().size());
    page->startChat(tile(*page, QString::number(kBob))->result());
    QVERIFY(settle([&] { return bar(*page) != nullptr; }));
    QCOMPARE(bar(*page)->text(), u"Chat pending"_s);
    QCOMPARE(bar(*page)->background(), PlainSnackBar::failureBackground());
    QCOMPARE(int(m_container->read(appRouterProvider).stack().size()), before);
}

// The embedded rows expect the same location and stack depth as the full-screen ones: where the
// page sits must not change where a chat opens.
void TstNewContactActions::groupAndChannelOpenTheirChat_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("word");
    QTest::newRow("group") << 2 << false << u"group"_s;
    QTest::newRow("channel") << 3 << false << u"channel"_s;
    QTest::newRow("group from the panel") << 2 << true << u"group"_s;
    QTest::newRow("channel from the panel") << 3 << true << u"channel"_s;
}

void TstNewContactActions::groupAndChannelOpenTheirChat() {
    QFETCH(int, type);
    QFETCH(bool, embedded);
    QFETCH(QString, word);
    // The uuid "a/b?c" has to appear as "a%2Fb%3Fc" in the location. Unescaped, the slash would
    // split the path segment and the question mark would start the query too early.
    m_env->service.addChat(
        QJsonObject{{u"id"_s, 71}, {u"uuid"_s, u"a/b?c"_s}, {u"type"_s, type}, {u"name"_s, u"Zed club"_s}});
    auto page = makePage(embedded);
    page->search(u"zed"_s);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    SearchResultTile* row = tile(*page, u"a/b?c"_s);
    QVERIFY(row);
    QTest::mouseClick(row->joinButton(), Qt::LeftButton);
    router::Router& router = m_container->read(appRouterProvider);
    // Read straight after the click with no settling, because an existing chat is opened without
    // waiting for the service.
    QCOMPARE(router.location(), u"/chat/a%2Fb%3Fc?name=Zed%20club&type="_s + word);
    QCOMPARE(router.stack().size(), 2);
    // The route hands the chat page the decoded id, so the escaping must be undone exactly once.
    QCOMPARE(router.stack().last().state.pathParameter(u"chatId"_s), u"a/b?c"_s);
    QVERIFY(requests(u"/chat/create"_s).isEmpty());
}

// Whether the panel is open is held by desktopProfileProvider, not by the page. The page stands
// alone here without the shell, so the test can see the arrow's effect only in that provider's
// value.
void TstNewContactActions::panelBackArrowClosesThePanel() {
    DesktopProfileCell& panel = m_container->read(desktopProfileProvider);
    panel.set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
    auto page = makePage(true);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(panel.value(), noDesktopPanel());
}

void TstNewContactActions::seedCatResults() {
    QJsonObject cat = m_env->service.store().user(kCat);
    cat.insert(u"bio"_s, u"Naps in the sun, answers at night"_s);
    cat.insert(u"nickname_color"_s, u"bg:0,name:3"_s);
    cat.insert(u"vip"_s, QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}, {u"badge"_s, u"VIP"_s}});
    m_env->service.store().updateUser(kCat, cat);
    m_env->service.addChat(QJsonObject{{u"id"_s, 81},
                                       {u"uuid"_s, u"g81"_s},
                                       {u"type"_s, 2},
                                       {u"name"_s, u"Cat lovers"_s},
                                       {u"member_count"_s, 12},
                                       {u"bio"_s, u"Pictures of cats, daily"_s}});
    // Ann is a member of this channel but not of the group above, so the picture shows a chat she
    // has joined next to one she has not.
    m_env->service.addChat(QJsonObject{{u"id"_s, 82},
                                       {u"uuid"_s, u"c82"_s},
                                       {u"type"_s, 3},
                                       {u"name"_s, u"Cat news"_s},
                                       {u"member_count"_s, 2048},
                                       {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}}}});
}

// The shared helper must supply the "language" and "dark" columns, since screenshots() fetches
// both by name.
void TstNewContactActions::screenshots_data() {
    testing::addScreenshotRows();
}

void TstNewContactActions::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"contacts"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The language is set in the provider and in AppLocalizations, both before any widget is
    // built, so that the texts start out in the row's language.
    m_container->read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    // A named local, so that it lives until the end of the test; an unnamed temporary would be
    // destroyed at the end of this statement.
    const testing::ClientAppearance appearance(dark);
    seedCatResults();
    // No id is given, so the returned one is used for the message and for the selection in the
    // shell.
    const qint64 chat = m_env->service.addChat(QJsonObject{
        {u"type"_s, 1},
        {u"name"_s, u"Bob & Co"_s},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, kAnn}}, QJsonObject{{u"user_id"_s, kBob}}}}});
    m_env->service.addMessage(chat,
                              QJsonObject{{u"sender_id"_s, kBob},
                                          {u"type"_s, 1},
                                          {u"content"_s, QJsonObject{{u"text"_s, u"Found anyone yet?"_s}}}});
    const QString chatId = QString::number(chat);

    // The panel beside a conversation in the shell.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shell = new HomeDesktopPage(*m_container, &window);
    layout->addWidget(shell);
    window.resize(1200, 800);
    window.show();
    // The selected id and the chat info must name the same conversation, as they are two separate
    // providers.
    m_container->read(selectedChatIdProvider).set(chatId);
    m_container->read(selectedChatInfoProvider)
        .set(makeSelectedChatInfo(chatId, u"Bob & Co"_s, std::nullopt, ChatType::private_));
    m_container->read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
    // The shell builds the panel in answer to the provider change, so the lookup is repeated until
    // it finds one. The assignment inside the condition keeps the pointer for the steps below.
    NewContactPage* panel = nullptr;
    QVERIFY(settle([&] { return (panel = window.findChild<NewContactPage*>()) != nullptr; }, 2s));
    QVERIFY(panel->embedded());
    panel->searchField()->setText(u"cat"_s);
    QVERIFY(settle([&] { return panel->results().size() == 3; }));
    m_env->clock.advance(1s);
    // The results can be complete before their widgets exist, so the picture waits for the three
    // tiles too.
    QVERIFY(settle([&] { return window.findChildren<SearchResultTile*>().size() == 3; }, 2s));
    QVERIFY(!testing::saveScreenshot(window, folder, u"add_contact_panel_"_s + tag).isEmpty());

    // Nearby mode with its chips and the slider.
    m_location.latitude = 31.2304;
    installLocation();
    // A degree of latitude is about 111 km. Cat is 0.0026 degrees north of the position set above,
    // about 0.3 km, and Bob 0.1 degrees, about 11 km, so the radius of 25 chosen below takes in
    // both.
    testing::fakeNearby(m_env->service).positions.insert(kCat, {31.2330, 121.4737, true});
    testing::fakeNearby(m_env->service).positions.insert(kBob, {31.3304, 121.4737, true});
    auto page = makePage();
    QTest::mouseClick(page->nearbySegment(), Qt::LeftButton);
    QTest::mouseClick(page->chip(u"true"_s), Qt::LeftButton);
    page->radiusSlider()->setValue(25);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 0);  // nobody has a photo
    // Pressing the chosen chip a second time lifts the photo filter, and the repeated search then
    // finds both people.
    QTest::mouseClick(page->chip(u"true"_s), Qt::LeftButton);
    QTest::mouseClick(page->findNearbyButton(), Qt::LeftButton);
    QVERIFY(settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->results().size(), 2);
    // Cat, the nearer of the two, has to come first.
    QCOMPARE(page->results().first().id, QString::number(kCat));
    QVERIFY(!testing::saveScreenshot(*page, folder, u"add_contact_nearby_"_s + tag).isEmpty());
    m_container->read(desktopProfileProvider).set(noDesktopPanel());
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
ZUVARO_TEST_MAIN(TstNewContactActions)
#include "tst_new_contact_actions.moc"
