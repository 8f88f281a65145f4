// The contacts screen off screen over the real contact list, chat list and router, against the
// service double: sections, the filter and empty states, the index bar, the directories and
// opening a chat or a profile in both forms.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/contacts/widgets/alphabet_index_bar.h"
#include "app/features/contacts/widgets/contact_chat_directory_page.h"
#include "app/features/contacts/widgets/contact_rows.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/visible_lottie.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/contact_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtMath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::addFakeContact;

namespace {

// Builds the JSON the service double stores for a contact. The id is sent as a decimal string, and
// the uuid deliberately holds a slash: id 1 gives "pub/1", which lets avatarOpensTheProfile check
// that the route encodes it as "pub%2F1".
QJsonObject named(int id, const QString& name) {
    return QJsonObject{{u"id"_s, QString::number(id)}, {u"uuid"_s, u"pub/%1"_s.arg(id)}, {u"name"_s, name}};
}

// Flattens sections to one string each, so letters, section order and the order inside a section
// are compared in a single QCOMPARE. A section B holding contacts 2 and 6 becomes "B:2,6".
QStringList describe(const QList<ContactSection>& sections) {
    QStringList parts;
    for (const ContactSection& section : sections) {
        QStringList ids;
        for (const ContactItem& contact : section.contacts) {
            ids.append(contact.id);
        }
        parts.append(section.letter + u':' + ids.join(u','));
    }
    return parts;
}

// Searches the row widgets that exist now, not the contact data. The list builds rows only near
// the viewport, so nullptr means either an unknown contact or a row that is not built. Most tests
// use the result unchecked and so need a list short enough to have the row built;
// manyContactsBuildOnlyTheViewport relies on the nullptr itself.
ContactListItem* rowOf(ContactsPage& page, const QString& id) {
    for (ContactListItem* row : page.findChildren<ContactListItem*>()) {
        if (row->contact().id == id) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each run, including
// each row of a _data slot. The helpers sit under plain private so that they are not taken for
// tests. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class TstContactsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sectionsAndRows();
    void filterAndEmptyStates();
    void indexBarDragScrollsOncePerLetter();
    void indexBarTapReleasesAfter500ms();
    void avatarOpensTheProfile();
    void refusedChatShowsASnackBar();
    void openChatInBothForms();
    void directoriesListTheChatList();
    void manyContactsBuildOnlyTheViewport();
    void pullToRefreshReloadsTheList();
    void addButtonIsARoundPersonAddButton_data();
    void addButtonIsARoundPersonAddButton();
    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<ContactsPage> makePage(bool desktop);
    void seedAndLoad(const QList<QJsonObject>& contacts);

    // Owns the container, the service double and the clock that the pages work with. Pages are
    // locals of the test functions, so they are gone before cleanup() resets this.
    std::unique_ptr<ContactWorld> m_world;
    // Account id of the signed-in user "ann", under which contacts are seeded. Zero means that
    // signing in failed, which init() checks.
    qint64 m_me = 0;
};

// Gives each test a fresh world with one signed-in user and no contacts. English is set twice, on
// the static localizations and on the container's own holder, because the tests compare English
// texts.
void TstContactsPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ContactWorld>();
    QVERIFY(m_world->start());
    m_me = m_world->signIn(u"ann"_s);
    QVERIFY(m_me);
    // The container's language holder reads the stored choice (Chinese by default) when built.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
}

// The current language is set through a static call and outlives the world, so it has to be put
// back here by hand.
void TstContactsPage::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The page is shown at a fixed 400 by 700 because the tests depend on real geometry: clicks at x
// 200 land in the middle of a row, and row counts are derived from the viewport height. The page
// holds on to the world's container, so the caller must drop it before the world goes.
std::unique_ptr<ContactsPage> TstContactsPage::makePage(bool desktop) {
    auto page = std::make_unique<ContactsPage>(m_world->container(), desktop);
    page->resize(400, 700);
    page->show();
    return page;
}

// Puts the contacts on the service first and then loads them the way the app does, waiting for the
// load to end, so that callers can check the page right away. A second call within one test adds
// to the earlier contacts.
void TstContactsPage::seedAndLoad(const QList<QJsonObject>& contacts) {
    for (const QJsonObject& contact : contacts) {
        addFakeContact(m_world->service(), m_me, contact);
    }
    m_world->await(m_world->contacts().loadFromServer(true));
}

void TstContactsPage::sectionsAndRows() {
    // Bob is online and also has an old last_seen; the status must read "Online", so being online
    // wins over the date.
    QJsonObject bob = named(2, u"Bob"_s);
    bob.insert(u"is_online"_s, true);
    bob.insert(u"last_seen"_s, u"2023-12-31T00:00:00Z"_s);
    QJsonObject vip = named(6, u"Bea"_s);
    vip.insert(u"vip"_s, QJsonObject{{u"level"_s, 1}, {u"is_active"_s, true}});
    seedAndLoad(
        {named(1, u"alice"_s), bob, named(3, u"张三"_s), named(4, u"9x"_s), named(5, QString()), vip});
    auto page = makePage(false);
    // Covers the grouping rules: lower-case "alice" goes under A, 张三 under Z by its pinyin, and
    // both "9x" and the empty name under "#", which comes last. Within B, Bob (2) stays ahead of
    // Bea (6), so a section keeps the order the contacts were seeded in rather than sorting by
    // full name.
    QCOMPARE(describe(page->sections()), (QStringList{u"A:1"_s, u"B:2,6"_s, u"Z:3"_s, u"#:4,5"_s}));
    QCOMPARE(page->indexBar()->letters(), (QStringList{u"A"_s, u"B"_s, u"Z"_s, u"#"_s}));
    QCOMPARE(rowOf(*page, u"2"_s)->statusText(), u"Online"_s);
    QVERIFY(rowOf(*page, u"6"_s)->showsVipBadge());
    QVERIFY(!rowOf(*page, u"1"_s)->showsVipBadge());
    QCOMPARE(rowOf(*page, u"1"_s)->height(), 68);
    QVERIFY(page->findChild<PanelActionTile*>(u"GroupsEntry"_s));
}

void TstContactsPage::filterAndEmptyStates() {
    // The page is built before anything is seeded, so the checks after seedAndLoad also prove that
    // an open page follows the list.
    auto page = makePage(false);
    QCOMPARE(page->findChild<QLabel*>(u"EmptyText"_s)->text(), u"No contacts yet"_s);
    QCOMPARE(page->findChild<QLabel*>(u"EmptyHint"_s)->text(), u"Click to add friends"_s);
    auto* chick = page->findChild<VisibleLottie*>(u"EmptyAnimation"_s);
    QVERIFY(chick);
    QCOMPARE(chick->size(), QSize(100, 100));

    seedAndLoad({named(1, u"Ann"_s)});
    // Looks for the label among the page's children, so hiding it is not enough: the page has to
    // take it out of its tree when contacts arrive.
    QVERIFY(!page->findChild<QLabel*>(u"EmptyText"_s));
    page->searchField()->setText(u"zebra"_s);
    // A filter without matches is a different state from an empty list: it has its own text, no
    // hint to add friends and no groups entry. No events are processed after setText(), so the
    // page must rebuild within the call.
    QCOMPARE(page->findChild<QLabel*>(u"EmptyText"_s)->text(), u"No contacts found"_s);
    QVERIFY(!page->findChild<QLabel*>(u"EmptyHint"_s));
    QVERIFY(!page->findChild<PanelActionTile*>(u"GroupsEntry"_s));
    page->searchField()->clear();
    QCOMPARE(page->sections().size(), 1);
}

void TstContactsPage::indexBarDragScrollsOncePerLetter() {
    // Four sections of eight contacts, 32 in all, give the list enough height to scroll.
    QList<QJsonObject> contacts;
    int id = 1;
    for (const QString& letter : {u"A"_s, u"B"_s, u"C"_s, u"D"_s}) {
        for (int i = 0; i < 8; ++i) {
            contacts.append(named(id++, letter + u"name"_s));
        }
    }
    seedAndLoad(contacts);
    auto page = makePage(false);
    AlphabetIndexBar* bar = page->indexBar();
    QSignalSpy selected(bar, &AlphabetIndexBar::letterSelected);
    const int x = AlphabetIndexBar::kCellWidth / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->cellRect(0).center().y()));
    // Drags from the middle of A to the middle of D in 3 px steps, so moves can land repeatedly in
    // one cell. A move event names no button as its cause and reports the left one as held, which
    // is how a drag is told from hovering.
    for (int y = bar->cellRect(0).center().y(); y <= bar->cellRect(3).center().y(); y += 3) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), bar->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
    }
    // Checked before the release, since the overlay letter is expected to vanish as soon as the
    // button goes up.
    QCOMPARE(page->overlayLetter(), std::optional<QString>(u"D"_s));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, bar->cellRect(3).center().y()));
    QStringList letters;
    for (const QList<QVariant>& call : selected) {
        letters.append(call.at(0).toString());
    }
    // One signal per letter, however many moves fell in its cell; the press on A followed by the
    // first move on A must not report it twice.
    QCOMPARE(letters, (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    QCOMPARE(page->overlayLetter(), std::nullopt);
    QCOMPARE(bar->activeLetter(), std::nullopt);
    // The scroll eases over 200 ms to the last letter's header.
    m_world->world.env.clock.advance(250ms);
    // The last section may be too short to bring its header to the top: eight rows of 68 px are
    // 544 px, and a taller viewport stops the bar at its maximum. The expected value is therefore
    // the smaller of the two.
    QCOMPARE(page->scrollArea()->verticalScrollBar()->value(),
             qMin(page->sectionHeader(u"D"_s)->y(), page->scrollArea()->verticalScrollBar()->maximum()));
}

void TstContactsPage::indexBarTapReleasesAfter500ms() {
    seedAndLoad({named(1, u"Ann"_s), named(2, u"Bob"_s)});
    auto page = makePage(false);
    AlphabetIndexBar* bar = page->indexBar();
    // Cell 1 is B, as the contacts Ann and Bob give the bar the letters A and B.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cellRect(1).center());
    QCOMPARE(page->overlayLetter(), std::optional<QString>(u"B"_s));
    QCOMPARE(bar->activeLetter(), std::nullopt);  // a tap leaves the active letter alone
    // Stepping the test clock to 499 ms and then by 1 ms pins the release to exactly 500 ms
    // without any real waiting.
    m_world->world.env.clock.advance(499ms);
    QVERIFY(page->overlayLetter());
    m_world->world.env.clock.advance(1ms);
    QCOMPARE(page->overlayLetter(), std::nullopt);
}

void TstContactsPage::avatarOpensTheProfile() {
    // A contact without a uuid, to reach the fallback: its profile route is built from the id,
    // giving "/user/77".
    QJsonObject noUuid{{u"id"_s, u"77"_s}, {u"name"_s, u"Zed"_s}};
    seedAndLoad({named(1, u"Ann"_s), noUuid});
    auto page = makePage(true);
    router::Router& router = m_world->container().read(appRouterProvider);
    QTest::mouseClick(rowOf(*page, u"1"_s)->avatar(), Qt::LeftButton);
    // The uuid is preferred over the id, and its slash must be encoded; left as it is, it would
    // split the path into one more segment.
    QCOMPARE(router.location(), u"/user/pub%2F1"_s);
    QTest::mouseClick(rowOf(*page, u"77"_s)->avatar(), Qt::LeftButton);
    QCOMPARE(router.location(), u"/user/77"_s);
}

void TstContactsPage::refusedChatShowsASnackBar() {
    seedAndLoad({named(1, u"Ann"_s)});
    auto page = makePage(false);
    // The host has to be on the page before the click, since the test reads the message from it.
    SnackBarHost* host = SnackBarHost::install(page.get());
    // The scripted refusal carries its own message, 失败. The check below expects the page's
    // localized text instead, so the server's wording must not reach the user.
    m_world->service().scriptCode(u"/api/v1/chat/create"_s, 500, u"失败"_s, 5);
    const QString before = m_world->container().read(appRouterProvider).location();
    QTest::mouseClick(rowOf(*page, u"1"_s), Qt::LeftButton, {}, QPoint(200, 30));
    // Waits first for the request to reach the service and then for the bar, as the reply comes
    // later. currentBar() is null until a bar is shown, hence the guard in the second wait.
    QTRY_VERIFY(!m_world->service().requestsTo(u"/api/v1/chat/create"_s).isEmpty());
    QTRY_VERIFY(host->currentBar() && host->currentBar()->message() == u"Unable to open chat"_s);
    QCOMPARE(m_world->container().read(appRouterProvider).location(), before);
}

void TstContactsPage::openChatInBothForms() {
    m_world->world.addAccount(u"bob"_s, u"secret1"_s);
    // The contact takes the id of an account that exists in the service's store, so that a chat
    // can be opened with it, unlike the made-up ids of the other tests.
    const qint64 bob = m_world->service().store().findUser(u"username"_s, u"bob"_s).value();
    // The name holds a space and an ampersand and the avatar link holds a space, so the routed
    // form further down shows whether query values are encoded.
    QJsonObject contact{{u"id"_s, QString::number(bob)},
                        {u"uuid"_s, u"uuid-bob"_s},
                        {u"name"_s, u"Bob & Co"_s},
                        {u"avatar"_s, u"https://cdn.example.com/b b.png"_s}};
    seedAndLoad({contact});

    auto desktop = makePage(true);
    DesktopProfileCell& panel = m_world->container().read(desktopProfileProvider);
    // Opens a profile panel beforehand to check that choosing a chat in the desktop form leaves
    // the panel open.
    panel.set(makeDesktopProfileInfo(DesktopPanelType::user, u"9"_s));
    QTest::mouseClick(rowOf(*desktop, QString::number(bob)), Qt::LeftButton, {}, QPoint(200, 30));
    SelectedChatIdCell& selected = m_world->container().read(selectedChatIdProvider);
    // In the desktop form a chat opens by filling the selection cells, not through a route. The id
    // arrives only after the service has answered, so it is waited for, and the chat info must by
    // then describe the same chat.
    QTRY_VERIFY(selected.value().has_value());
    const SelectedChatInfoPtr info = m_world->container().read(selectedChatInfoProvider).value();
    QVERIFY(info);
    QCOMPARE(info->chatId, *selected.value());
    QCOMPARE(info->chatType, ChatType::private_);
    QCOMPARE(info->name, u"Bob & Co"_s);
    QCOMPARE(panel.value()->type, DesktopPanelType::user);
    // The cells belong to the container and not to the page, so the selected id can still be used
    // for the second half.
    desktop.reset();

    auto routed = makePage(false);
    QTest::mouseClick(rowOf(*routed, QString::number(bob)), Qt::LeftButton, {}, QPoint(200, 30));
    router::Router& router = m_world->container().read(appRouterProvider);
    // Opening the same contact again must lead to the same chat, so the expected path reuses the
    // id from the desktop half. The ampersand in the name has to become %26, or it would end the
    // name parameter and "Co" would be lost.
    const QString expected =
        u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*selected.value())) +
        u"?name=Bob%20%26%20Co&type=private&avatar=https%3A%2F%2Fcdn.example.com%2Fb%20b.png"_s;
    QTRY_COMPARE(router.location(), expected);
}

void TstContactsPage::directoriesListTheChatList() {
    ChatListNotifier& chats = m_world->container().read(chatListProvider);
    ChatListState state;
    ChatItem group;
    group.id = u"g1"_s;
    group.name = u"Team"_s;
    group.type = ChatItemType::group;
    group.memberIds = {u"1"_s, u"2"_s, u"3"_s};
    // 100 here and 99 on the channel sit on either side of the badge limit: the first shows as
    // "99+", the second as "99".
    group.unreadCount = 100;
    ChatItem channel;
    channel.id = u"c1"_s;
    channel.name = u"News"_s;
    channel.type = ChatItemType::channel;
    channel.unreadCount = 99;
    // Starts as a copy of the group, so it keeps the type and the three members. That makes the
    // subtitle check meaningful: with a last message present, the trimmed "hello" is shown in
    // place of "3 members".
    ChatItem pinned = group;
    pinned.id = u"g0"_s;
    pinned.name = u"Pinned"_s;
    pinned.isPinned = true;
    pinned.unreadCount = 0;
    pinned.lastMessage = u"  hello  "_s;
    chats.updateChat(group);  // not listed: changes nothing
    ContactChatDirectoryPage empty(m_world->container(), ChatItemType::group);
    QCOMPARE(empty.findChild<QLabel*>(u"DirectoryEmpty"_s)->text(), u"No groups yet"_s);

    // Seed the list through its own state change.
    struct Seeder : ChatListNotifier {
        using ChatListNotifier::publish;
    };
    ChatListState next;
    next.pinnedChats = {pinned};
    // The group and the channel share one list, so each directory has to pick its chats by type.
    next.regularChats = {group, channel};
    static_cast<Seeder&>(chats).publish(next);

    ContactChatDirectoryPage groups(m_world->container(), ChatItemType::group);
    const QList<DirectoryChatTile*> tiles = groups.findChildren<DirectoryChatTile*>();
    // Two of the three chats are groups, and the pinned one comes first. findChildren() returns
    // the tiles in child order, which stands for their order on the page here.
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles.at(0)->chat().id, u"g0"_s);
    QCOMPARE(tiles.at(0)->subtitle(), u"hello"_s);
    QCOMPARE(tiles.at(1)->subtitle(), u"3 members"_s);
    ChatItem alone = group;
    alone.memberIds = {u"1"_s};
    // A tile built on its own is enough to check the singular form.
    QCOMPARE(DirectoryChatTile(alone).subtitle(), u"1 member"_s);
    QCOMPARE(tiles.at(1)->unreadText(), u"99+"_s);
    // With nothing unread the text is empty, not "0".
    QCOMPARE(tiles.at(0)->unreadText(), QString());
    QCOMPARE(groups.title(), u"Groups"_s);
    // The back arrow is named by what it does, not read out as its sign.
    installAccessibleInterfaces();
    QAccessibleInterface* back =
        QAccessible::queryAccessibleInterface(groups.findChild<QToolButton*>(u"BackButton"_s));
    QCOMPARE(back->text(QAccessible::Name), u"Back"_s);

    ContactChatDirectoryPage channels(m_world->container(), ChatItemType::channel);
    const QList<DirectoryChatTile*> channelTiles = channels.findChildren<DirectoryChatTile*>();
    QCOMPARE(channelTiles.size(), 1);
    QCOMPARE(channelTiles.at(0)->subtitle(), u"Channel"_s);
    QCOMPARE(channelTiles.at(0)->unreadText(), u"99"_s);

    QTest::mouseClick(channelTiles.at(0), Qt::LeftButton, {}, QPoint(100, 30));
    // The channel has no avatar, and the route then leaves that parameter out instead of sending
    // it empty.
    QCOMPARE(m_world->container().read(appRouterProvider).location(), u"/chat/c1?name=News&type=channel"_s);
}

void TstContactsPage::manyContactsBuildOnlyTheViewport() {
    QList<QJsonObject> contacts;
    for (int i = 0; i < 5000; ++i) {
        // The names run through A to Z again and again, so each letter gets 192 or 193 contacts.
        // Contact 1 is "Aperson0" and contact 13, "Mperson12", is the first under M.
        contacts.append(named(i + 1, QString(QChar(u'A' + i % 26)) + u"person"_s + QString::number(i)));
    }
    seedAndLoad(contacts);
    auto page = makePage(false);
    qsizetype total = 0;
    for (const ContactSection& section : page->sections()) {
        total += section.contacts.size();
    }
    QCOMPARE(total, 5000);
    // The viewport and the extent above and below it: a few dozen rows, never thousands.
    const int viewport = page->list()->viewport()->height();
    // Height of the viewport plus the cache extent above and below, in rows, with two more for
    // rows cut off at either end.
    const int bound = (viewport + 2 * page->list()->cacheExtent()) / ContactListItem::kHeight + 2;
    QVERIFY2(page->findChildren<ContactListItem*>().size() <= bound,
             qPrintable(QString::number(page->findChildren<ContactListItem*>().size())));
    // The upper bound alone would also pass for a list that built nothing, so the rows must also
    // come close to filling the viewport.
    QVERIFY(page->findChildren<ContactListItem*>().size() >= viewport / ContactListItem::kHeight - 2);
    QVERIFY(rowOf(*page, u"1"_s));  // "Aperson0" opens section A

    // At the end of the list the last rows are built and the first ones are gone.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const ContactSection& last = page->sections().constLast();
    QVERIFY(rowOf(*page, last.contacts.constLast().id));
    // The first row must have left the widget tree, not just the view; otherwise rows would pile
    // up while scrolling.
    QVERIFY(!rowOf(*page, u"1"_s));
    QVERIFY(page->findChildren<ContactListItem*>().size() <= bound);

    // The index bar still reaches a section whose rows are not built.
    bar->setValue(0);
    // No header widget exists for M yet, so the scroll target cannot be read from one and has to
    // come from the list's own layout.
    QVERIFY(!page->sectionHeader(u"M"_s));
    page->scrollToLetter(u"M"_s);
    m_world->world.env.clock.advance(250ms);
    QVERIFY(page->sectionHeader(u"M"_s));
    // No limit by the bar's maximum is needed here, unlike in the drag test: the 13 letters after
    // M hold 2496 rows, so its header can reach the top.
    QCOMPARE(bar->value(), page->sectionHeader(u"M"_s)->y());
}

void TstContactsPage::pullToRefreshReloadsTheList() {
    seedAndLoad({named(1, u"Ann"_s)});
    auto page = makePage(false);
    QTRY_VERIFY(rowOf(*page, u"1"_s));
    // Bob is added on the service only, after the first load, so his row can appear only through a
    // new request.
    addFakeContact(m_world->service(), m_me, named(2, u"Bob"_s));
    m_world->passThrottle();
    // Cleared last, so that the wait for a list request below cannot be met by the initial load.
    m_world->service().clearRequests();

    const QString before = m_world->container().read(appRouterProvider).location();
    QWidget* viewport = page->list()->viewport();
    // The pull must exceed the arm distance, rounded up to whole pixels, plus the drag slop; the 2
    // px here and the 30 px added to the last move keep it clear of the threshold.
    const int arm = qCeil(page->refreshIndicator()->gesture()->armDistance()) + PullToRefresh::kDragSlop + 2;
    // Aims each event at the widget under the point, or at the viewport where there is none, with
    // the position mapped to that widget. The gesture therefore has to work when the events reach
    // the list's children. The target is chosen anew for each event, so the press and the moves
    // may go to different widgets.
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget* target = viewport->childAt(at) ? viewport->childAt(at) : viewport;
        const QPoint local = target->mapFrom(viewport, at);
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    const QPoint start(150, 20);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A short move comes before the long one, so the pull is made of more than a single jump.
    send(QEvent::MouseMove, start + QPoint(0, 20), Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(0, arm + 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(0, arm + 30), Qt::NoButton);
    // The indicator's snap runs on the test clock, so it has to be moved on by hand before the
    // reload is waited for.
    m_world->world.env.clock.advance(PullToRefresh::kSnapDuration);
    QTRY_VERIFY(!m_world->listRequests().isEmpty());
    QTRY_VERIFY(rowOf(*page, u"2"_s));
    // The pull started on the quick entry row; it did not open the groups directory.
    QCOMPARE(m_world->container().read(appRouterProvider).location(), before);
}

// The contacts tab with its sections, the index bar with its overlay letter, the groups
// directory and the empty state, light and dark, in English and simplified Chinese, written to
// ZUVARO_SCREENSHOT_DIR (else screenshots/contacts beside the build's binaries).
void TstContactsPage::addButtonIsARoundPersonAddButton_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The add button beside the title is drawn as the chat page's header buttons are: as round as
// their pill is high, filled, with a line icon in the header's icon colour and no text.
void TstContactsPage::addButtonIsARoundPersonAddButton() {
    QFETCH(bool, dark);
    // Declared before the page, so the appearance is in place when the page is built and is still
    // there when the page is destroyed.
    const testing::ClientAppearance appearance(dark);
    auto page = makePage(true);
    QCoreApplication::processEvents();
    auto* add = page->findChild<QToolButton*>(u"AddContactButton"_s);
    QVERIFY(add);
    QVERIFY(add->text().isEmpty());
    QCOMPARE(add->accessibleName(), u"Add Contact"_s);
    QCOMPARE(add->size(), QSize(ChatPageHeader::kPillHeight, ChatPageHeader::kPillHeight));

    // Grabs the whole page and not just the button, because the roundness check needs the
    // background around it. The probes below use widget coordinates as image pixels, which holds
    // at a device pixel ratio of 1.
    const QImage pageShot = page->grab().toImage();
    const QPoint button = add->mapTo(page.get(), QPoint(0, 0));
    const int middle = ChatPageHeader::kPillHeight / 2;
    // The page's background shows at the button's corner, beside it: it is round.
    const QColor background = pageShot.pixelColor(button + QPoint(-2, middle));
    // The point (1, 1) is inside the button's square but outside the circle that fits in it, so a
    // square button would show its own fill here.
    QCOMPARE(pageShot.pixelColor(button + QPoint(1, 1)), background);
    // Inside its edge, clear of the icon, a fill of its own.
    QVERIFY(pageShot.pixelColor(button + QPoint(4, middle)) != background);
    // The icon: strokes in the header's icon colour within the middle of the button.
    const QColor ink = ChatPageHeader::iconColor(dark);
    // Counts the pixels of a 22 by 22 area, 484 in all, that match the icon colour to within 15
    // steps per channel. The tolerance takes in slightly blended stroke pixels, and asking for
    // more than 20 keeps a few stray matches from passing as an icon.
    int inked = 0;
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 30; ++x) {
            const QColor c = pageShot.pixelColor(button + QPoint(x, y));
            inked += qAbs(c.red() - ink.red()) < 16 && qAbs(c.green() - ink.green()) < 16 &&
                     qAbs(c.blue() - ink.blue()) < 16;
        }
    QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
}

void TstContactsPage::screenshots_data() {
    // The shared rows supply the "language" and "dark" columns that screenshots() fetches.
    testing::addScreenshotRows();
}

void TstContactsPage::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"contacts"_s);
    // The row's tag goes into each file name, which keeps one language and appearance from
    // overwriting another.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // QVERIFY returns only from the lambda, so a failed save marks the test as failed while the
    // remaining pictures are still taken.
    const auto save = [&](QWidget& widget, const QString& name) {
        QVERIFY(!testing::saveScreenshot(widget, folder, name + u'_' + tag).isEmpty());
    };
    // Replaces the English that init() put in both places; it must happen before the first page is
    // built.
    m_world->container().read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);

    // Taken before seeding, as the world starts without contacts.
    auto empty = makePage(false);
    QCoreApplication::processEvents();
    save(*empty, u"contacts_empty"_s);
    empty.reset();

    // The sample covers the kinds of row side by side: online, last seen, neither, Chinese names
    // and a name under "#".
    QJsonObject online = named(2, u"Bob"_s);
    online.insert(u"is_online"_s, true);
    QJsonObject seen = named(3, u"Carol"_s);
    seen.insert(u"last_seen"_s, u"2023-12-31T00:00:00Z"_s);
    seedAndLoad({named(1, u"alice"_s), online, seen, named(4, u"张三"_s), named(5, u"李四"_s),
                 named(6, u"Dave"_s), named(7, u"9lives"_s), named(8, u"Eve"_s)});
    auto page = makePage(false);
    QCoreApplication::processEvents();
    save(*page, u"contacts_sections"_s);
    // Taps the second letter and does not advance the clock, so the overlay's 500 ms cannot run
    // out before the picture is taken.
    QTest::mouseClick(page->indexBar(), Qt::LeftButton, {}, page->indexBar()->cellRect(1).center());
    QVERIFY(page->overlayLetter());
    save(*page, u"contacts_index_overlay"_s);

    ChatListNotifier& chats = m_world->container().read(chatListProvider);
    struct Seeder : ChatListNotifier {
        using ChatListNotifier::publish;
    };
    ChatListState next;
    for (int i = 1; i <= 4; ++i) {
        ChatItem group;
        group.id = u"g"_s + QString::number(i);
        group.name = u"Team "_s + QString::number(i);
        group.type = ChatItemType::group;
        group.memberIds = {u"1"_s, u"2"_s, u"3"_s};
        // The first group shows the capped "99+" badge, the others the plain counts 2, 3 and 4.
        group.unreadCount = i == 1 ? 120 : i;
        next.regularChats.append(group);
    }
    static_cast<Seeder&>(chats).publish(next);
    ContactChatDirectoryPage groups(m_world->container(), ChatItemType::group);
    groups.resize(400, 500);
    groups.show();
    QCoreApplication::processEvents();
    save(groups, u"contacts_groups_directory"_s);
}

ZUVARO_TEST_MAIN(TstContactsPage)
#include "tst_contacts_page.moc"
