// The chat list's create menu off screen, in virtual time: its four entries in three languages,
// the 80 ms before a create sheet follows (none once the page is gone), the user-search panel
// without a route, "/scan" through the router, and the floating navigation shown again however
// the menu closed.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/pages/chat_page_header.h"
#include "app/features/chat_list/pages/chat_page_states.h"
#include "app/features/chat_list/pages/create_chat_menu.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/router/router.h"
#include "tests/support/chat_page_world.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Titles come in the order findChildren walks the object tree, not by position on screen, so the
// comparison rests on the order in which the tiles were added as children.
QStringList titlesOf(const ModalBottomSheet* sheet) {
    QStringList titles;
    for (const CreateOptionTile* tile : sheet->findChildren<CreateOptionTile*>())
        titles.append(tile->title());
    return titles;
}

CreateOptionTile* tileNamed(const ModalBottomSheet* sheet, const QString& name) {
    return sheet->findChild<CreateOptionTile*>(name);
}

// Sheets in the window other than the create menu.
int followUpSheets(QWidget& window) {
    int count = 0;
    for (const ModalBottomSheet* sheet : window.findChildren<ModalBottomSheet*>()) {
        // A dismissed sheet can stay in the object tree for a while, so it is left out here, and
        // content() is tested for null before its object name is read.
        if (!sheet->isDismissed() && sheet->content() && sheet->content()->objectName() != u"CreateChatMenu")
            ++count;
    }
    return count;
}

}  // namespace

class TstCreateChatMenu : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

private Q_SLOTS:
    void init();
    void cleanup();
    void fourEntriesInTheirOrder_data();
    void fourEntriesInTheirOrder();
    void openedByThePlusWithAHapticAndByTheEmptyState();
    void createSheetFollowsAfter80ms_data();
    void createSheetFollowsAfter80ms();
    void leavingWithin80msOpensNoSheet();
    void tapOutsideStillShowsTheFloatingNav();
    void searchUsersSetsThePanelAndPushesNoRoute();
    void scanPushesTheScanRoute();

private:
    // Makes the page on the first call in a test and reuses it afterwards, so a second call opens
    // the menu again on the same page. The result is null when the click opened no menu.
    ModalBottomSheet* openMenu() {
        ChatPage* page = m_world->page() ? m_world->page() : m_world->makePage();
        page->header()->createButton()->click();
        return page->createMenu();
    }

    std::unique_ptr<ChatPageWorld> m_world;
};

// The language is static and outlives a world, so it goes back to English before each new one,
// whatever an earlier row left behind. If start() fails, init() fails and Qt Test skips the test
// function.
void TstCreateChatMenu::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatPageWorld>();
    QVERIFY(m_world->start());
}

void TstCreateChatMenu::cleanup() {
    m_world.reset();
}

void TstCreateChatMenu::fourEntriesInTheirOrder_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("groupSubtitle");
    QTest::newRow("en") << AppLanguage::en
                        << QStringList{u"Search Users"_s, u"New Group"_s, u"New Channel"_s, u"Scan QR Code"_s}
                        << u"Create a group chat"_s;
    QTest::newRow("zh_CN") << AppLanguage::zhCN
                           << QStringList{u"搜索用户"_s, u"新建群组"_s, u"新建频道"_s, u"扫描二维码"_s}
                           << u"创建一个群聊"_s;
    QTest::newRow("zh_TW") << AppLanguage::zhTW
                           << QStringList{u"搜尋用戶"_s, u"新建群組"_s, u"新建頻道"_s, u"掃描二維碼"_s}
                           << u"建立一個群聊"_s;
}

// The language is switched before the menu opens, because the titles are read once, right after
// opening. Comparing whole lists catches a missing, extra or swapped entry as well as a wrong
// text.
void TstCreateChatMenu::fourEntriesInTheirOrder() {
    QFETCH(AppLanguage, language);
    QFETCH(QStringList, titles);
    QFETCH(QString, groupSubtitle);
    m_world->container().read(languageProvider).setLanguage(language);
    ModalBottomSheet* menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(titlesOf(menu), titles);
    CreateOptionTile* group = tileNamed(menu, u"CreateOptionNewGroup"_s);
    QVERIFY(group);
    QCOMPARE(group->findChild<QLabel*>(u"CreateOptionSubtitle"_s)->text(), groupSubtitle);
    QCOMPARE(group->findChild<QLabel*>(u"CreateOptionSubtitle"_s)->font().pixelSize(), 13);
    // The menu stays below the top of the window.
    QVERIFY(menu->content()->height() <= m_world->window().height() - 12);
}

// The haptic count rises by one for the plus button and stays there after the empty state's
// button, so the second way in opens the menu without a haptic. The first menu has to be gone in
// between, or the second check would find the old one.
void TstCreateChatMenu::openedByThePlusWithAHapticAndByTheEmptyState() {
    ProbeChatList& list = m_world->probe();
    ChatPage* page = m_world->makePage();
    // An initialized list without chats is what brings up ChatListEmptyState, whose start button
    // is clicked below.
    ChatListState empty;
    empty.isInitialized = true;
    list.put(empty);
    const int before = m_haptics.global.selectionCount();
    page->header()->createButton()->click();
    QVERIFY(page->createMenu());
    QCOMPARE(m_haptics.global.selectionCount(), before + 1);
    page->createMenu()->dismiss();
    // Virtual time lets the dismissal run out; the retrying check then spins the event loop until
    // the page has let go of the menu.
    m_world->advance(1000ms);
    QTRY_VERIFY(!page->createMenu());

    auto* state = page->findChild<ChatListEmptyState*>();
    QVERIFY(state);
    state->startButton()->click();
    QVERIFY(page->createMenu());
    QCOMPARE(m_haptics.global.selectionCount(), before + 1);
}

void TstCreateChatMenu::createSheetFollowsAfter80ms_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("new group") << u"CreateOptionNewGroup"_s;
    QTest::newRow("new channel") << u"CreateOptionNewChannel"_s;
}

// Checks the delay from both sides: no sheet yet at 70 ms, exactly one at 70 + 20 = 90 ms. A delay
// of 60 ms would fail the first count, one of 100 ms the second.
void TstCreateChatMenu::createSheetFollowsAfter80ms() {
    QFETCH(QString, entry);
    ModalBottomSheet* menu = openMenu();
    QVERIFY(menu);
    // The click may delete the menu, so it is watched through a QPointer, which turns null on
    // deletion. Gone and dismissed both count as closed.
    QPointer<ModalBottomSheet> guard(menu);
    QTest::mouseClick(tileNamed(menu, entry), Qt::LeftButton);
    QVERIFY(!guard || guard->isDismissed());
    m_world->advance(70ms);
    QCOMPARE(followUpSheets(m_world->window()), 0);
    m_world->advance(20ms);
    QCOMPARE(followUpSheets(m_world->window()), 1);
}

// The page goes at 40 ms, halfway through the delay, and the clock then runs on to 540 ms. A timer
// that outlived the page would have opened its sheet well before the count.
void TstCreateChatMenu::leavingWithin80msOpensNoSheet() {
    ModalBottomSheet* menu = openMenu();
    QVERIFY(menu);
    QTest::mouseClick(tileNamed(menu, u"CreateOptionNewGroup"_s), Qt::LeftButton);
    m_world->advance(40ms);
    m_world->leavePage();
    m_world->advance(500ms);
    QCOMPARE(followUpSheets(m_world->window()), 0);
}

// The flag is set to true before each opening, so a way of closing that fails to reset it leaves
// it true and fails the test. Both ways are tried on the same page.
void TstCreateChatMenu::tapOutsideStillShowsTheFloatingNav() {
    FlagNotifier& hidden = m_world->container().read(floatingNavHiddenProvider);
    hidden.set(true);
    ModalBottomSheet* menu = openMenu();
    QVERIFY(menu);
    QPointer<ModalBottomSheet> guard(menu);
    // The dimmed backdrop above the menu's card.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(menu->width() / 2, 10));
    QTRY_VERIFY(!guard || guard->isDismissed());
    QTRY_VERIFY(!hidden.value());

    // An entry closes it the same way.
    hidden.set(true);
    menu = openMenu();
    QTest::mouseClick(tileNamed(menu, u"CreateOptionSearchUsers"_s), Qt::LeftButton);
    QTRY_VERIFY(!hidden.value());
}

// The panel is read straight after the click, so it has to be set without a delay. The 200 ms that
// follow go past the 80 ms of the create entries, so a late sheet or route would show up too.
void TstCreateChatMenu::searchUsersSetsThePanelAndPushesNoRoute() {
    QVERIFY(m_world->signIn(u"ann"_s));
    router::Router& router = m_world->container().read(appRouterProvider);
    const QString before = router.location();
    ModalBottomSheet* menu = openMenu();
    QTest::mouseClick(tileNamed(menu, u"CreateOptionSearchUsers"_s), Qt::LeftButton);
    const DesktopProfileInfoPtr panel = m_world->container().read(desktopProfileProvider).value();
    QCOMPARE(panel->type, DesktopPanelType::searchUsers);
    QCOMPARE(panel->id, u"search_users"_s);
    m_world->advance(200ms);
    QCOMPARE(router.location(), before);
    QCOMPARE(followUpSheets(m_world->window()), 0);
}

// The reverse of the user search: here the route changes, with the event loop given time to get
// there, and the desktop panel must still be the empty one.
void TstCreateChatMenu::scanPushesTheScanRoute() {
    QVERIFY(m_world->signIn(u"ann"_s));
    router::Router& router = m_world->container().read(appRouterProvider);
    ModalBottomSheet* menu = openMenu();
    QTest::mouseClick(tileNamed(menu, u"CreateOptionScanQr"_s), Qt::LeftButton);
    QTRY_COMPARE(router.location(), u"/scan"_s);
    QCOMPARE(m_world->container().read(desktopProfileProvider).value(), noDesktopPanel());
}

ZUVARO_TEST_MAIN(TstCreateChatMenu)

#include "tst_create_chat_menu.moc"
