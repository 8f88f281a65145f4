// The home shell's ways in to Discover, the moments feed and the wallet, in the assembled client
// (the root view, its router and the home shell) over the service double: the rail's entries in
// order, Discover in the sidebar and its Square tile's feed, and the wallet pushed over the shell
// and left again by its back arrow.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/discover/pages/discover_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/features/moments/pages/moments_page.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/test_class_runner.h"

#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

class RootRailEntriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void railOffersDiscoverAfterContactsAndWalletAboveMe();
    void discoverShowsInTheSidebarAndItsSquareTheFeed();
    void walletIsPushedAndItsBackArrowReturnsToTheShell();

private:
    bool signIn();
    app::HomeDesktopPage* home() const;
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    std::unique_ptr<AppRootWorld> m_world;
};

void RootRailEntriesTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_world->addAccount(u"demo"_s, u"secret-1"_s);
}

void RootRailEntriesTest::cleanup() {
    m_world.reset();
}

bool RootRailEntriesTest::signIn() {
    m_world->boot();
    m_world->root().onFirstFrame();
    if (!m_world->signIn(u"demo"_s, u"secret-1"_s))
        return false;
    router::Router& router = m_world->root().router();
    return m_world->advanceUntil([&] { return router.location() == u"/home"_s && home(); }, 20s);
}

app::HomeDesktopPage* RootRailEntriesTest::home() const {
    return visible<app::HomeDesktopPage>();
}

void RootRailEntriesTest::railOffersDiscoverAfterContactsAndWalletAboveMe() {
    QVERIFY(signIn());
    app::HomeDesktopPage* shell = home();
    auto* rail = shell->findChild<QWidget*>(u"home_rail"_s);
    QVERIFY(rail);
    // The shown entries from top to bottom (no custom portal on the double).
    QList<app::NavRailItem*> items;
    for (app::NavRailItem* item : rail->findChildren<app::NavRailItem*>()) {
        if (item->isVisible())
            items.append(item);
    }
    std::sort(items.begin(), items.end(),
              [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QStringList order;
    for (const app::NavRailItem* item : items)
        order.append(item->objectName());
    QCOMPARE(order, (QStringList{u"rail_chats"_s, u"rail_contacts"_s, u"rail_discover"_s, u"rail_wallet"_s,
                                 u"rail_me"_s}));
    // Wallet sits right above Me.
    QCOMPARE(shell->walletItem()->geometry().bottom() + 1, items.last()->geometry().top());

    const app::AppLanguage language = m_world->container().read(app::languageProvider).state();
    QCOMPARE(shell->discoverItem()->toolTip(), app::AppLocalizations(language).get(u"tab_discover"));
    QVERIFY(!shell->walletItem()->toolTip().isEmpty());

    // Signing out takes the shell away, and with it both entries.
    m_world->await(m_world->container().read(app::authServiceProvider).logout());
    QVERIFY2(m_world->advanceUntil([&] { return !home(); }, 20s),
             qPrintable(m_world->root().router().location()));
}

void RootRailEntriesTest::discoverShowsInTheSidebarAndItsSquareTheFeed() {
    QVERIFY(signIn());
    app::HomeDesktopPage* shell = home();
    ProviderContainer& container = m_world->container();
    // A chat and a panel open on the chats tab: moving to Discover closes both.
    container.read(app::selectedChatIdProvider).set(u"42"_s);
    container.read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::search, u"search"_s));

    click(shell->discoverItem());
    QCOMPARE(container.read(app::desktopNavIndexProvider).value(), app::kNavDiscover);
    QCOMPARE(container.read(app::selectedChatIdProvider).value(), std::nullopt);
    QCOMPARE(container.read(app::desktopProfileProvider).value(), app::noDesktopPanel());
    QVERIFY(shell->discoverItem()->isActive());
    QVERIFY(!shell->chatsItem()->isActive());
    auto* discover = qobject_cast<app::DiscoverPage*>(shell->sidebar()->child());
    QVERIFY(discover);
    QCOMPARE(shell->contentMode(), app::HomeDesktopPage::ContentMode::emptyState);

    // Its first tile, once the entries are read from the double, is Square: the moments feed
    // replaces Discover in the sidebar, as tab 4, which has no entry of its own.
    QVERIFY(m_world->advanceUntil([&] { return !discover->tiles().isEmpty(); }, 20s));
    auto* square = discover->findChild<QWidget*>(u"discover_square"_s);
    QVERIFY(square);
    click(square);
    QCOMPARE(container.read(app::desktopNavIndexProvider).value(), app::kNavMoments);
    QVERIFY(qobject_cast<app::MomentsPage*>(shell->sidebar()->child()));
    QVERIFY(!shell->discoverItem()->isActive());
    QCOMPARE(m_world->root().router().location(), u"/home"_s);

    // Discover again from the feed.
    click(shell->discoverItem());
    QVERIFY(qobject_cast<app::DiscoverPage*>(shell->sidebar()->child()));
}

void RootRailEntriesTest::walletIsPushedAndItsBackArrowReturnsToTheShell() {
    QVERIFY(signIn());
    app::HomeDesktopPage* shell = home();
    ProviderContainer& container = m_world->container();
    router::Router& router = m_world->root().router();
    click(shell->contactsItem());
    QCOMPARE(container.read(app::desktopNavIndexProvider).value(), app::kNavContacts);

    click(shell->walletItem());
    QCOMPARE(router.location(), u"/wallet"_s);
    QCOMPARE(router.stack().size(), 2);
    QVERIFY(m_world->advanceUntil([&] { return visible<app::WalletPage>() != nullptr; }, 20s));
    app::WalletPage* wallet = visible<app::WalletPage>();
    // The wallet is a page over the shell, not a tab: the shell keeps its tab.
    QCOMPARE(container.read(app::desktopNavIndexProvider).value(), app::kNavContacts);

    auto* bar = wallet->findChild<app::WalletPageBar*>();
    QVERIFY(bar);
    click(bar->backButton());
    QCOMPARE(router.location(), u"/home"_s);
    QCOMPARE(router.stack().size(), 1);
    QVERIFY(m_world->advanceUntil([&] { return home() == shell; }, 20s));
    QCOMPARE(container.read(app::desktopNavIndexProvider).value(), app::kNavContacts);
    QVERIFY(shell->contactsItem()->isActive());
}

ZUVARO_TEST_MAIN(RootRailEntriesTest)
#include "tst_root_rail_entries.moc"
