// The stickers and emoji screen over the service double: the signed-in account's shared lists
// in a real preferences file, the sticker store pushed on the app router, and sign-out.
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/chat/pages/emoji_store_page.h"
#include "app/features/settings/pages/stickers_page.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "tests/sticker_store/store_page_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The tests don't look these base keys up directly: key() first turns them into the storage key of
// whoever is signed in at that moment. The sign-out test uses them raw, as prefixes, to recognise
// a list written for any account.
const QString kInstalled = EmojiStoreService::kInstalledPacksKey;
const QString kRecent = EmojiStoreService::kRecentEmojisKey;

// Keeps the order of the packs, so comparing the result with a list checks order as well as
// membership.
QStringList ids(const QList<StickerPack>& packs) {
    QStringList list;
    for (const StickerPack& pack : packs)
        list.append(pack.id);
    return list;
}

// Reads the ids from the card widgets instead of the page's own lists, so a comparison fails if
// the data changed but the cards were not rebuilt. The search is recursive, and the order is that
// of the child objects.
QStringList shownCards(QWidget* tab) {
    QStringList list;
    for (const AnimatedStickerPackCard* card : tab->findChildren<AnimatedStickerPackCard*>())
        list.append(card->pack().id);
    return list;
}

// Each entry's number is its index: numbered(30) runs from "e0" to "e29", so moving index 25 moves
// "e25".
QStringList numbered(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(u"e%1"_s.arg(i));
    return list;
}

}  // namespace

// The fixture's world is started before each test and stopped after it, with a fresh haptics
// recorder beside it. Most tests sign in, write the preferences a case needs, open a page, then
// compare three things: what the page reports, what its widgets show and what was stored. Signing
// in has to come before key() is used, because the storage key depends on the account.
class StickersScreenTest : public testing::StoreScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyPreferencesGiveTheDefaults();
    void storedPacksGetTheDefaultsAndUnknownIdsSurvive();
    void emojiTapsMoveToTheFront();
    void savesMadeElsewhereSurvive();
    void packAddedInTheStoreShowsAfterItCloses();
    void uninstallingEverythingShowsTheEmptyState();
    void discoverTabListsTheCatalogue();
    void detailSheet();
    void signingOutAndInShowsTheDefaults();
    void pageAndPanelForms();

private:
    StickersPage* openPage(bool panel = false);
    // Worked out anew on each call for the current account. After a sign-out it no longer gives
    // the earlier account's key, so a test that needs that key must keep a copy.
    QString key(const QString& base) const { return EmojiStoreService::storageKey(base); }
    Preferences& prefs() { return m_world->preferences(); }
    // Cards on both tabs share one naming scheme, "stickerPackCard_" plus the pack id, so a pack
    // can be found on either. Searching below one tab's column keeps the two apart.
    QWidget* installedTab(StickersPage* page) { return page->findChild<QWidget*>(u"installedTabColumn"_s); }
    QWidget* discoverTab(StickersPage* page) { return page->findChild<QWidget*>(u"discoverTabColumn"_s); }
    void installRouter();

    // Owned here, while Haptics::install() is given only the raw pointer. The object therefore has
    // to outlive its installation.
    std::unique_ptr<Haptics> m_haptics;
};

void StickersScreenTest::init() {
    startWorld();
    // The expected texts, such as "Installed (3)" and "Added", are English literals, so the
    // language is fixed before a page is built.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
    m_haptics = std::make_unique<Haptics>();
    Haptics::install(m_haptics.get());
}

void StickersScreenTest::cleanup() {
    // Uninstalled before it is destroyed, so that nothing running during the teardown can reach a
    // deleted recorder.
    Haptics::install(nullptr);
    m_haptics.reset();
    stopWorld();
}

// Replaces the app's router with one whose single route, "/", shows an empty widget. The store
// page is not among the routes: it appears only when the stickers page pushes it. The test calls
// this before it first reads appRouterProvider, so that the read gives this router.
void StickersScreenTest::installRouter() {
    m_world->container().overrideProvider(appRouterProvider, [](ProviderContainer&) {
        router::RouterConfig config;
        router::Route home;
        home.path = u"/"_s;
        home.name = u"home"_s;
        home.page = [](const router::RouterState&) {
            router::Page page;
            page.view = [](const router::RouterState&) { return new QWidget; };
            return page;
        };
        config.routes = {home};
        return std::make_unique<router::Router>(config);
    });
}

// Builds the page in the test window and returns it once its load has finished, or null if the
// signal does not come within the spy's default wait. Each call makes a new page that loads from
// the preferences as they are then, which is how the tests check what a reopened page shows.
StickersPage* StickersScreenTest::openPage(bool panel) {
    auto* page = place(new StickersPage(m_world->container(), panel));
    QSignalSpy loaded(page, &StickersPage::loaded);
    // A load that ended before the spy was connected would never signal again, so isLoaded() is
    // asked first and the wait is skipped in that case.
    if (!page->isLoaded() && !loaded.wait())
        return nullptr;
    return page;
}

void StickersScreenTest::emptyPreferencesGiveTheDefaults() {
    m_world->signIn(u"ann"_s);
    // Connected before the page exists, so that a write made during loading is counted too.
    QSignalSpy writes(&prefs(), &Preferences::changed);
    // Built directly and not through openPage(), which returns only after the load, when the
    // initial state checked below is already gone.
    auto* page = place(new StickersPage(m_world->container(), false));
    // Until the load has run: nothing shown, the switches on.
    QVERIFY(page->installedPackIds().isEmpty());
    QVERIFY(page->recentEmojis().isEmpty());
    QVERIFY(page->showAnimationOnSend() && page->autoPlayStickers() && page->emojiSuggestions());
    QCOMPARE(page->findChild<QLabel*>(u"installedTitle"_s)->text(), u"Installed (0)"_s);
    // Connecting this late loses nothing: the checks above run without returning to the event
    // loop, and the load finishes only once wait() lets it run.
    QSignalSpy loaded(page, &StickersPage::loaded);
    QVERIFY(loaded.wait());

    const QStringList defaults{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s};
    QCOMPARE(page->installedPackIds(), defaults);
    // Loading stores the default packs and nothing else. The twelve default emojis are shown but
    // stay out of the preferences until the first tap, hence the check that the recent key is
    // absent.
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes.first().first().toString(), key(kInstalled));
    QCOMPARE(prefs().getStringList(key(kInstalled)), defaults);
    QVERIFY(!prefs().contains(key(kRecent)));
    QCOMPARE(page->findChild<QLabel*>(u"installedTitle"_s)->text(), u"Installed (3)"_s);
    QCOMPARE(shownCards(installedTab(page)), defaults);
    QCOMPARE(page->recentEmojis().size(), 12);
    // The heart is two code points, U+2764 and the variation selector U+FE0F, and the comparison
    // fails if the selector is lost.
    QCOMPARE(page->recentEmojis().at(2), QString(u"\u2764\uFE0F"_s));
    QCOMPARE(installedTab(page)->findChildren<QWidget*>(u"recentEmojiCell"_s).size(), 12);
    QVERIFY(page->showAnimationOnSend() && page->autoPlayStickers() && page->emojiSuggestions());
    for (const QString& name : {u"showAnimationSwitch"_s, u"autoPlaySwitch"_s, u"emojiSuggestionsSwitch"_s})
        QVERIFY(page->findChild<SwitchTile*>(name)->value());
}

void StickersScreenTest::storedPacksGetTheDefaultsAndUnknownIdsSurvive() {
    m_world->signIn(u"ann"_s);
    // One id twice and one that the catalogue does not know. Loading drops the repeat, keeps
    // "mystery" and appends the missing defaults: three entries become two, then five.
    prefs().setStringList(key(kInstalled), {u"animated_faces"_s, u"mystery"_s, u"animated_faces"_s});
    StickersPage* page = openPage();
    QVERIFY(page);
    const QStringList stored{u"animated_faces"_s, u"mystery"_s, u"cubigator"_s, u"duck"_s,
                             u"premium_gifts"_s};
    QCOMPARE(prefs().getStringList(key(kInstalled)), stored);
    // Five ids are stored but the title says 4, because it counts only packs found in the
    // catalogue and "mystery" has none.
    QCOMPARE(page->findChild<QLabel*>(u"installedTitle"_s)->text(), u"Installed (4)"_s);
    QCOMPARE(shownCards(installedTab(page)),
             (QStringList{u"animated_faces"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));

    // Install and uninstall keep the unknown id, and write the installed key alone.
    QSignalSpy writes(&prefs(), &Preferences::changed);
    // Index 1 is "animated_animals" and index 0 "animated_faces", as the expected list shows. The
    // new id goes to the end and the removed one leaves the rest in order: five ids, six after the
    // install, five again after the uninstall.
    page->installPack(BuiltInStickerPacks::all().at(1));
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), 1);
    page->uninstallPack(BuiltInStickerPacks::all().at(0));
    QCOMPARE(
        prefs().getStringList(key(kInstalled)),
        (QStringList{u"mystery"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s, u"animated_animals"_s}));
    QCOMPARE(writes.count(), 2);
    QCOMPARE(writes.at(0).first().toString(), key(kInstalled));
    QCOMPARE(writes.at(1).first().toString(), key(kInstalled));
    QCOMPARE(page->findChild<QLabel*>(u"installedTitle"_s)->text(), u"Installed (4)"_s);
}

void StickersScreenTest::emojiTapsMoveToTheFront() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage();
    QVERIFY(page);
    const QStringList defaults = StickersPage::defaultRecentEmojis();
    // The first of the defaults, shown but not stored yet: nothing moves, the list is written.
    QSignalSpy firstWrite(&prefs(), &Preferences::changed);
    page->onEmojiTap(defaults.first());
    QCOMPARE(firstWrite.count(), 1);
    QCOMPARE(firstWrite.first().first().toString(), key(kRecent));
    QCOMPARE(prefs().getStringList(key(kRecent)), defaults);
    // The third cell: moved to the front, the others in order; written at once.
    QList<QWidget*> cells = installedTab(page)->findChildren<QWidget*>(u"recentEmojiCell"_s);
    // Forgets the feedback from the direct onEmojiTap() call above, so that the count covers this
    // click alone.
    m_haptics->clearRecord();
    click(cells.at(2));
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    QStringList expected = defaults;
    // Takes index 2 out and puts it first: a, b, c, d becomes c, a, b, d.
    expected.move(2, 0);
    QCOMPARE(page->recentEmojis(), expected);
    QCOMPARE(prefs().getStringList(key(kRecent)), expected);
    // Tapping the emoji that is already first leaves the order as it was and adds no second copy.
    page->onEmojiTap(expected.first());
    QCOMPARE(prefs().getStringList(key(kRecent)), expected);

    // A stored list of 30 is shown whole, and holds 20 after one tap.
    prefs().setStringList(key(kRecent), numbered(30));
    // The list was written behind the open page's back, so a new page is opened to load it.
    page = openPage();
    QCOMPARE(page->recentEmojis().size(), 30);
    page->onEmojiTap(u"e25"_s);
    // The move comes before the cut. "e25" goes to the front and the first 20 are kept, giving
    // "e25" and then "e0" to "e18". Cutting first would have lost the tapped emoji.
    QStringList cut = numbered(30);
    cut.move(25, 0);
    cut = cut.mid(0, 20);
    QCOMPARE(prefs().getStringList(key(kRecent)), cut);
    QCOMPARE(page->recentEmojis(), cut);
}

void StickersScreenTest::savesMadeElsewhereSurvive() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage();
    QVERIFY(page);
    // The picker records a use while the page is open.
    EmojiStoreService::addRecentEmoji(u"🐱"_s);
    QVERIFY(prefs().getStringList(key(kRecent)).startsWith(u"🐱"_s));
    QSignalSpy writes(&prefs(), &Preferences::changed);
    // Emits the tile's own signal, which takes the same path into the page as a user's change,
    // without depending on where the switch is drawn.
    Q_EMIT page->findChild<SwitchTile*>(u"autoPlaySwitch"_s)->changed(false);
    // One write, of the switch's key. If the page also saved its own copy of the recent list,
    // which dates from before the picker's change, the cat would be lost.
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes.first().first().toString(), StickersPage::autoPlayStickersKey());
    QCOMPARE(prefs().getBool(StickersPage::autoPlayStickersKey(), true), false);
    QVERIFY(prefs().getStringList(key(kRecent)).startsWith(u"🐱"_s));
    // A tap on the page changes its one entry of the stored list.
    page->onEmojiTap(u"👍"_s);
    const QStringList recent = prefs().getStringList(key(kRecent));
    // The cat stands second although the page was loaded before it was recorded, so the tap was
    // applied to the stored list and not to the page's older copy. The thumb appears once: an
    // emoji already in the list is moved, not added again.
    QCOMPARE(recent.mid(0, 2), (QStringList{u"👍"_s, u"🐱"_s}));
    QCOMPARE(recent.count(u"👍"_s), 1);
    // A pack the store added meanwhile stays when the page uninstalls another.
    m_world->goOffline();
    m_world->run(EmojiStoreService::addPack(u"animated_nature"_s));
    // The page has not reloaded since addPack(), so its own list lacks the new pack. Removing one
    // id from the stored list keeps that pack; saving the page's list would drop it.
    page->uninstallPack(BuiltInStickerPacks::all().at(5));
    const QStringList installed = prefs().getStringList(key(kInstalled));
    QVERIFY(installed.contains(u"animated_nature"_s));
    QVERIFY(!installed.contains(BuiltInStickerPacks::all().at(5).id));
}

void StickersScreenTest::packAddedInTheStoreShowsAfterItCloses() {
    installRouter();
    m_world->signIn(u"ann"_s);
    m_world->goOffline();
    router::Router& router = m_world->container().read(appRouterProvider);
    auto* view = new router::RouterView(router);
    view->setAnimationsEnabled(false);
    place(view);
    // The router view takes the place in the window, so the page is made a child of the window by
    // hand and gets its size and show() here.
    auto* page = new StickersPage(m_world->container(), false, m_window.get());
    page->resize(420, 700);
    page->show();
    QSignalSpy loaded(page, &StickersPage::loaded);
    QVERIFY(loaded.wait());
    page->setCurrentTab(1);
    m_haptics->clearRecord();
    click(discoverTab(page)->findChild<QWidget*>(u"createStickerPackEntry"_s));
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    // The push is not expected to be complete when click() returns, so the test waits until the
    // view's current page is the store.
    QVERIFY(waitFor([&view] { return qobject_cast<EmojiStorePage*>(view->currentPage()) != nullptr; }));
    auto* store = qobject_cast<EmojiStorePage*>(view->currentPage());
    QCOMPARE(store->currentTab(), int(EmojiStorePage::createTab));
    m_world->run(EmojiStoreService::addPack(u"animated_gestures"_s));
    // The pack is stored by now, but the page under the store reloads only after the store has
    // closed.
    QVERIFY(!page->installedPackIds().contains(u"animated_gestures"_s));
    // Connected before the click on Back, so that a reload that starts at once is not missed. The
    // count is then polled, which also works if the signal came before the wait.
    QSignalSpy reloaded(page, &StickersPage::reloaded);
    click(store->findChild<QWidget*>(u"store_back"_s));
    QVERIFY(waitFor([&reloaded] { return reloaded.count() > 0; }));
    QVERIFY(page->installedPackIds().contains(u"animated_gestures"_s));
    QVERIFY(shownCards(installedTab(page)).contains(u"animated_gestures"_s));
    // Deleted while the world and its router still exist. Its parent, the window, forgets a
    // deleted child, so it is not deleted twice.
    delete page;
}

void StickersScreenTest::uninstallingEverythingShowsTheEmptyState() {
    m_world->signIn(u"ann"_s);
    prefs().setStringList(key(kInstalled), {u"animated_faces"_s});
    StickersPage* page = openPage();
    QVERIFY(page);
    QCOMPARE(prefs().getStringList(key(kInstalled)),
             (QStringList{u"animated_faces"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
    // Through the options sheet of each installed card: "Uninstall" closes and uninstalls.
    while (!page->installedCatalogPacks().isEmpty()) {
        AnimatedStickerPackCard* card = installedTab(page)->findChildren<AnimatedStickerPackCard*>().first();
        card->actionButton()->click();
        ModalBottomSheet* sheet = page->openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->content()->objectName(), u"packOptionsSheet"_s);
        click(sheet->findChild<QWidget*>(u"packOptionUninstall"_s));
        QVERIFY(sheet->isDismissed());
    }
    // The list is stored as empty and the defaults do not come back while this page stays open:
    // they are merged in only by a load, as the reopening below shows.
    QCOMPARE(prefs().getStringList(key(kInstalled)), QStringList());
    QCOMPARE(page->findChild<QLabel*>(u"installedTitle"_s)->text(), u"Installed (0)"_s);
    QWidget* empty = installedTab(page)->findChild<QWidget*>(u"installedEmptyState"_s);
    QVERIFY(empty);
    QCOMPARE(page->currentTab(), 0);
    empty->findChild<QPushButton*>(u"discoverMoreLink"_s)->click();
    QCOMPARE(page->currentTab(), 1);
    QCOMPARE(page->findChild<QStackedWidget*>()->currentIndex(), 1);
    // Opening the page again brings the three defaults back.
    StickersPage* again = openPage();
    QCOMPARE(ids(again->installedCatalogPacks()),
             (QStringList{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
}

void StickersScreenTest::discoverTabListsTheCatalogue() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage();
    QVERIFY(page);
    // All packs are listed in catalogue order, with the installed ones among them and not filtered
    // out.
    QCOMPARE(shownCards(discoverTab(page)), ids(BuiltInStickerPacks::all()));
    QCOMPARE(BuiltInStickerPacks::all().size(), 8);
    // Finds the card anew on each call, so no pointer is kept across an install that may rebuild
    // the tab.
    const auto card = [&](const QString& id) {
        return discoverTab(page)->findChild<AnimatedStickerPackCard*>(u"stickerPackCard_"_s + id);
    };
    QCOMPARE(card(u"duck"_s)->actionButton()->text(), u"Added"_s);
    QCOMPARE(card(u"animated_faces"_s)->actionButton()->text(), u"Install"_s);
    QCOMPARE(card(u"duck"_s)->findChild<QLabel*>(u"packBuiltInBadge"_s)->text(), u"Built-in"_s);
    const StickerPack duck = card(u"duck"_s)->pack();
    QCOMPARE(card(u"duck"_s)->findChild<QLabel*>(u"packCount"_s)->text(), u"%1 stickers"_s.arg(duck.count()));

    // "Added" opens the options sheet; "Share" only closes it.
    card(u"duck"_s)->actionButton()->click();
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel*>(u"packOptionsName"_s)->text(), u"Duck"_s);
    QSignalSpy writes(&prefs(), &Preferences::changed);
    click(sheet->findChild<QWidget*>(u"packOptionShare"_s));
    QVERIFY(sheet->isDismissed());
    // The spy was connected after the page had loaded, so zero means that neither opening the
    // options nor "Share" stored anything.
    QCOMPARE(writes.count(), 0);
    QVERIFY(!page->openSheet());
    // "Preview" closes and opens the detail sheet.
    card(u"duck"_s)->actionButton()->click();
    click(page->openSheet()->findChild<QWidget*>(u"packOptionPreview"_s));
    QCOMPARE(page->openSheet()->content()->objectName(), u"packDetailSheet"_s);
    // Closed before the next card is used, so that no sheet is open when "Install" is pressed.
    page->openSheet()->dismiss();
    // "Install" installs.
    card(u"animated_faces"_s)->actionButton()->click();
    QVERIFY(page->installedPackIds().contains(u"animated_faces"_s));
    QCOMPARE(card(u"animated_faces"_s)->actionButton()->text(), u"Added"_s);
}

void StickersScreenTest::detailSheet() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage();
    QVERIFY(page);
    // The first catalogue pack is not one of the defaults, so its detail sheet has an Install
    // button. "cubigator", opened first, is a default and has none.
    const StickerPack faces = BuiltInStickerPacks::all().first();
    m_haptics->clearRecord();
    click(installedTab(page)->findChild<AnimatedStickerPackCard*>(u"stickerPackCard_cubigator"_s));
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    // Installed: no Install button.
    QVERIFY(!sheet->findChild<QPushButton*>(u"packDetailInstall"_s));
    sheet->dismiss();
    page->showPackDetail(faces);
    sheet = page->openSheet();
    // The sheet opens at 0.7 of the height and is held between 0.5 and 0.9: asking for 0.95 gives
    // 0.9, and asking for 0.2 gives 0.5. The fractions are compared with a tolerance because they
    // are floating-point values.
    QVERIFY(qAbs(sheet->fraction() - 0.7) < 0.01);
    sheet->setFraction(0.95);
    QVERIFY(qAbs(sheet->fraction() - 0.9) < 0.01);
    sheet->setFraction(0.2);
    QVERIFY(qAbs(sheet->fraction() - 0.5) < 0.01);
    QCOMPARE(sheet->findChildren<QWidget*>(u"packDetailSticker"_s).size(), faces.count());
    m_haptics->clearRecord();
    click(sheet->findChildren<QWidget*>(u"packDetailSticker"_s).first());
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    // Tapping a sticker only gives feedback; the sheet stays open, so the Install button can still
    // be pressed next.
    QVERIFY(!sheet->isDismissed());
    sheet->findChild<QPushButton*>(u"packDetailInstall"_s)->click();
    QVERIFY(sheet->isDismissed());
    QVERIFY(prefs().getStringList(key(kInstalled)).contains(faces.id));
}

void StickersScreenTest::signingOutAndInShowsTheDefaults() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage();
    page->onEmojiTap(u"🔥"_s);
    QVERIFY(prefs().getStringList(key(kRecent)).startsWith(u"🔥"_s));
    // Kept before signing out, since key() could not produce ann's key afterwards.
    const QString annRecent = key(kRecent);
    m_world->signOut();
    QVERIFY(!prefs().contains(annRecent));

    // Nobody signed in: the defaults, and no list written.
    QVERIFY(EmojiStoreService::storageKey(kRecent).isEmpty());
    QSignalSpy writes(&prefs(), &Preferences::changed);
    page = openPage();
    QCOMPARE(page->recentEmojis(), StickersPage::defaultRecentEmojis());
    QCOMPARE(ids(page->installedCatalogPacks()),
             (QStringList{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
    page->onEmojiTap(u"😎"_s);
    page->installPack(BuiltInStickerPacks::all().first());
    // Other keys may be written while nobody is signed in. What must not appear is a key that
    // begins with either base key, whichever account it would belong to. On failure the message
    // names the key.
    for (const QList<QVariant>& write : std::as_const(writes)) {
        QVERIFY2(
            !write.first().toString().startsWith(kInstalled) && !write.first().toString().startsWith(kRecent),
            qPrintable(write.first().toString()));
    }

    m_world->signIn(u"bob"_s);
    page = openPage();
    QCOMPARE(page->recentEmojis(), StickersPage::defaultRecentEmojis());
    m_world->signOut();
    m_world->signIn(u"ann"_s);
    // Ann's tap on the fire emoji does not return with her: signing out removed her stored list,
    // so she starts from the defaults like bob.
    page = openPage();
    QCOMPARE(page->recentEmojis(), StickersPage::defaultRecentEmojis());
}

void StickersScreenTest::pageAndPanelForms() {
    m_world->signIn(u"ann"_s);
    StickersPage* page = openPage(false);
    auto* frame = page->findChild<SettingsScreenFrame*>();
    QVERIFY(frame->appBar());
    QCOMPARE(frame->titleLabel()->text(), AppLocalizations(AppLanguage::en).get(u"stickers_emoji"));
    QCOMPARE(page->findChild<QPushButton*>(u"installedTab"_s)->text(),
             AppLocalizations(AppLanguage::en).get(u"installed"));
    StickersPage* panel = openPage(true);
    // The same page class serves as a panel; only the app bar is left out of its frame.
    QVERIFY(!panel->findChild<SettingsScreenFrame*>()->appBar());
    // Chinese texts follow the language.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhTW);
    // The panel stays open while the language changes, so its texts have to be updated in place.
    // That may take a turn of the event loop, hence the retrying comparison; the next label is
    // compared directly once this one has changed. The 3 is the number of default packs.
    QTRY_COMPARE(panel->findChild<QLabel*>(u"installedTitle"_s)->text(), u"已安裝 (3)"_s);
    QCOMPARE(panel->findChild<QLabel*>(u"switchesTitle"_s)->text(), u"設定"_s);
}

ZUVARO_TEST_MAIN(StickersScreenTest)
#include "tst_stickers_screen.moc"
