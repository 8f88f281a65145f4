// The sticker store screen against the service double over HTTP with a real preferences file:
// its tabs, adding, removing and ordering packs (hidden ids keep their slots), making, ordering,
// marking and deleting custom emoji, the search and the pack sheet.

#include "app/features/chat/pages/emoji_store_page.h"
#include "app/features/chat/widgets/reorder_column.h"
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/preferences.h"
#include "tests/sticker_store/store_page_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;

namespace {

// The packs an account has installed when it has stored nothing of its own, in this order. The
// cases compare whole lists with it, so the order matters as much as the ids.
const QStringList kDefaults{u"cubigator"_s, u"duck"_s, u"premium_gifts"_s};

QStringList idsOf(const QList<StickerPack>& packs) {
    QStringList ids;
    for (const StickerPack& pack : packs)
        ids.append(pack.id);
    return ids;
}

QStringList idsOf(const QList<CustomEmojiItem>& items) {
    QStringList ids;
    for (const CustomEmojiItem& item : items)
        ids.append(item.id);
    return ids;
}

// Finds the first visible T under `root` whose dynamic property reads as `value`. Leaving out
// `objectName` passes a null string, which findChildren takes as any name. isVisible() needs each
// ancestor to be shown too, so a card on a tab that is not current is not found: switch the tab
// before looking. Returns null when nothing matches.
template <typename T>
T* childWithProperty(QWidget* root, const char* name, const QString& value, const QString& objectName = {}) {
    for (T* child : root->findChildren<T*>(objectName)) {
        if (child->property(name).toString() == value && child->isVisible())
            return child;
    }
    return nullptr;
}

// The live one of a name: a rebuilt tab leaves its old widgets hidden until they go.
template <typename T>
T* shownChild(QWidget* root, const QString& name) {
    // isHidden() looks at the widget's own flag only; isVisibleTo(root) also turns down a widget
    // that sits inside a hidden ancestor below `root`.
    for (T* child : root->findChildren<T*>(name)) {
        if (!child->isHidden() && child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

}  // namespace

// What the store's cases share: the opened store and a load after an action.
class StorePageCase : public testing::StoreScreenFixture {
protected:
    // Sign in, seed the preferences and go offline before calling this, since the page loads its
    // data as it opens. The layout makes the window the page's parent, so the page goes with the
    // window in stopWorld(). Returns null when no load ends within waitFor()'s 30 seconds, which
    // is why each caller verifies the pointer first.
    EmojiStorePage* openStore(int tab = 0) {
        auto* page = place(new EmojiStorePage(m_world->container(), tab));
        QSignalSpy loaded(page, &EmojiStorePage::dataLoaded);
        if (!waitFor([&loaded] { return loaded.count() > 0; }))
            return nullptr;
        return page;
    }
    // The spy is connected before the action runs, so a load that ends inside action() is counted
    // as well. True means only that one load has ended since then; the callers check the resulting
    // state themselves. An action that leads to no load makes this wait out its limit and return
    // false.
    bool reloadAfter(EmojiStorePage* page, const std::function<void()>& action) {
        QSignalSpy loaded(page, &EmojiStorePage::dataLoaded);
        action();
        return waitFor([&loaded] { return loaded.count() > 0; });
    }
    // Reads the preferences directly, past the page, to show what was really written. The key
    // carries ana's user id, so the result is meaningful only in cases that sign in as ana.
    QStringList storedInstalled() {
        return m_world->preferences().getStringList(u"installed_sticker_packs_uuid-ana"_s);
    }
};

// The tabs, the packs and the pack sheet.
class EmojiStorePageTest : public StorePageCase {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each case and before each row of a data-driven one, so the rule's
    // four rows would otherwise start four worlds. The case is recognised by its name as text:
    // rename the slot and this string together.
    void init() {
        // The reorder rule's table needs no service.
        if (qstrcmp(QTest::currentTestFunction(), "reorderKeepsHiddenIdsInTheirSlots") != 0)
            startWorld();
    }
    // Runs after a failed case as well, so a world and its window never reach the next one. It has
    // nothing to do for the rows that started no world.
    void cleanup() { stopWorld(); }

    void opensOnItsInitialTab_data();
    void opensOnItsInitialTab();
    void addAndRemoveAreStoredPushedAndReloaded();
    void draggingTheFirstOfThreePacksToTheEnd();
    void reorderKeepsHiddenIdsInTheirSlots_data();
    void reorderKeepsHiddenIdsInTheirSlots();
    void aDroppedPackAmongHiddenIdsLandsWhereDropped();
    void twoHundredPacksTakeNoMore();
    void searchMatchesStoredNamesOnly();
    void unreachableCatalogListsTheBuiltInPacks();
    void packSheetHeartAndAction();
};

// The user's own custom emoji: making, ordering, marking and deleting them.
class EmojiStoreCustomTest : public StorePageCase {
    Q_OBJECT

private Q_SLOTS:
    void init() { startWorld(); }
    void cleanup() { stopWorld(); }

    void newCustomEmojiComesFirst();
    void failedUploadWarnsInsteadOfSaved();
    void threeHundredCustomEmojiKeepTheirNumber();
    void draggedCustomOrderSurvivesTheReload();
    void organizeSelectsAndDeletesAlsoFromFavourites();
};

// An index outside the three tabs falls back to the store and is not clamped to the nearest tab: 5
// gives 0, not 2.
void EmojiStorePageTest::opensOnItsInitialTab_data() {
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("shown");
    QTest::newRow("store") << 0 << 0;
    QTest::newRow("my stickers") << 1 << 1;
    QTest::newRow("create") << 2 << 2;
    QTest::newRow("past the end opens the store") << 5 << 0;
    QTest::newRow("negative opens the store") << -1 << 0;
}

void EmojiStorePageTest::opensOnItsInitialTab() {
    QFETCH(int, initial);
    QFETCH(int, shown);
    m_world->signIn(u"ana"_s);
    // The page is built here and not through openStore(), which returns only after the first load.
    // The loading state has to be checked before waitFor() lets any reply in.
    auto* page = place(new EmojiStorePage(m_world->container(), initial));
    // Until the first load the tab bar shows and the spinner stands for the pages.
    QVERIFY(page->isLoading());
    QVERIFY(page->findChild<QWidget*>(u"store_loading"_s)->isVisible());
    QCOMPARE(page->currentTab(), shown);
    QSignalSpy loaded(page, &EmojiStorePage::dataLoaded);
    QVERIFY(waitFor([&loaded] { return loaded.count() > 0; }));
    QVERIFY(!page->isLoading());
    // The tab is compared a second time because the end of the load must not move the user off the
    // tab the page opened on.
    QCOMPARE(page->currentTab(), shown);
    QCOMPARE(page->findChild<QLabel*>(u"store_title"_s)->text(), u"Sticker Store"_s);
}

void EmojiStorePageTest::addAndRemoveAreStoredPushedAndReloaded() {
    m_world->signIn(u"ana"_s);
    EmojiStorePage* page = openStore();
    QVERIFY(page);
    // The double's catalog first (its "duck" replaces the built-in one), then the built-in packs.
    QCOMPARE(idsOf(page->catalog()).mid(0, 3), (QStringList{u"space"_s, u"duck"_s, u"cats"_s}));
    // Follows one pack through both directions of the toggle. After the add, the page, the
    // preferences and the cloud document are each checked, since the page could show a pack that
    // was never stored or pushed.
    auto* space = childWithProperty<QWidget>(page, "packId", u"space"_s, u"store_card"_s);
    QVERIFY(space);
    auto* button = space->findChild<QPushButton*>(u"store_pack_toggle"_s);
    QCOMPARE(button->text(), u"Add"_s);
    QVERIFY(reloadAfter(page, [&] { click(button); }));
    QCOMPARE(page->installedPackIds(), kDefaults + QStringList{u"space"_s});
    QCOMPARE(storedInstalled(), page->installedPackIds());
    QVERIFY(m_world->cloudDocument(u"ana"_s).value(u"installed_pack_ids"_s).toArray().contains(u"space"_s));
    // The load may have rebuilt the cards, so the card and its button are looked up again; the
    // earlier pointers could belong to widgets that are hidden or already gone.
    space = childWithProperty<QWidget>(page, "packId", u"space"_s, u"store_card"_s);
    button = space->findChild<QPushButton*>(u"store_pack_toggle"_s);
    QCOMPARE(button->text(), u"Added"_s);
    QVERIFY(reloadAfter(page, [&] { click(button); }));
    QCOMPARE(page->installedPackIds(), kDefaults);
    QCOMPARE(childWithProperty<QWidget>(page, "packId", u"space"_s, u"store_card"_s)
                 ->findChild<QPushButton*>(u"store_pack_toggle"_s)
                 ->text(),
             u"Add"_s);

    // A default pack removed from My Stickers comes back, at the end.
    page->setCurrentTab(EmojiStorePage::myStickersTab);
    // No object name is given, as the row is told apart by its "packId" alone. Cards of the store
    // tab with the same id do not get in the way, because they are no longer visible after the tab
    // change.
    auto* duck = childWithProperty<QWidget>(page, "packId", u"duck"_s);
    QVERIFY(duck);
    // The list keeps its three packs but changes order: without "duck" it is cubigator,
    // premium_gifts, and the default then joins again behind them.
    QVERIFY(reloadAfter(page, [&] { click(duck->findChild<QToolButton*>(u"my_pack_remove"_s)); }));
    QCOMPARE(page->installedPackIds(), (QStringList{u"cubigator"_s, u"premium_gifts"_s, u"duck"_s}));
}

void EmojiStorePageTest::draggingTheFirstOfThreePacksToTheEnd() {
    m_world->signIn(u"ana"_s);
    EmojiStorePage* page = openStore(EmojiStorePage::myStickersTab);
    QVERIFY(page);
    auto* list = page->findChild<ReorderColumn*>(u"my_packs_list"_s);
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 3);
    // The hint wraps: the cards keep inside the window, their handles in view.
    QVERIFY(list->row(0)->mapTo(page, QPoint(list->row(0)->width(), 0)).x() <= page->width());
    // Both points are in the handle's own coordinates, because the handle gets the press and so
    // the rest of the drag. The end point lies 2 pixels above the bottom of the last row, in its
    // lower part, which makes the drop land behind that row; it is far outside the handle's
    // rectangle, as in a real drag.
    QWidget* handle = list->row(0)->findChild<QWidget*>(u"drag_handle"_s);
    const QPoint start = handle->rect().center();
    const QPoint end = handle->mapFrom(list, QPoint(10, list->row(2)->geometry().bottom() - 2));
    QVERIFY(reloadAfter(page, [&] {
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The move names no button as its cause but lists the left one as held, which is how a
        // drag differs from plain hovering.
        QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
    }));
    QCOMPARE(page->installedPackIds(), (QStringList{u"duck"_s, u"premium_gifts"_s, u"cubigator"_s}));
    // The new order has to be the same in three places: the page's ids, the stored list and the
    // packs the page shows.
    QCOMPARE(storedInstalled(), page->installedPackIds());
    QCOMPARE(idsOf(page->installedPacks()), page->installedPackIds());
}

// `from` is an index in the visible list, while `to` is a gap in that list as it was before the
// move, from 0 to its length. So 3 means behind the last of three packs, and an item dropped at
// gap 2 from index 0 ends at index 1.
void EmojiStorePageTest::reorderKeepsHiddenIdsInTheirSlots_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");
    // "h" has no catalog pack: the visible list is a, b, c.
    QTest::newRow("first to the end") << QStringList{u"a"_s, u"h"_s, u"b"_s, u"c"_s} << 0 << 3
                                      << QStringList{u"b"_s, u"h"_s, u"c"_s, u"a"_s};
    QTest::newRow("last to the front") << QStringList{u"a"_s, u"h"_s, u"b"_s, u"c"_s} << 2 << 0
                                       << QStringList{u"c"_s, u"h"_s, u"a"_s, u"b"_s};
    // The visible a, b, c become b, a, c and are written back into slots 1, 2 and 4, while h and
    // h2 stay in slots 0 and 3.
    QTest::newRow("dropped between its neighbours")
        << QStringList{u"h"_s, u"a"_s, u"b"_s, u"h2"_s, u"c"_s} << 0 << 2
        << QStringList{u"h"_s, u"b"_s, u"a"_s, u"h2"_s, u"c"_s};
    QTest::newRow("an index outside changes nothing")
        << QStringList{u"a"_s, u"b"_s} << 4 << 0 << QStringList{u"a"_s, u"b"_s};
}

void EmojiStorePageTest::reorderKeepsHiddenIdsInTheirSlots() {
    QFETCH(QStringList, stored);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    // The leading "h" plays the part of the catalog lookup here: ids that start with it are left
    // out of the visible list but stay in the stored one.
    QStringList visible;
    for (const QString& id : stored) {
        if (!id.startsWith(u'h'))
            visible.append(id);
    }
    QCOMPARE(EmojiStorePage::reorderedInstalledIds(stored, visible, from, to), expected);
}

void EmojiStorePageTest::aDroppedPackAmongHiddenIdsLandsWhereDropped() {
    m_world->signIn(u"ana"_s);
    // "gone" belongs to no pack, so the page keeps it among the installed ids but has nothing to
    // show for it. The list must be in place before the page opens and reads it.
    m_world->preferences().setStringList(u"installed_sticker_packs_uuid-ana"_s,
                                         {u"cubigator"_s, u"gone"_s, u"duck"_s, u"premium_gifts"_s});
    m_world->goOffline();  // the stored list, not the cloud's
    EmojiStorePage* page = openStore(EmojiStorePage::myStickersTab);
    QVERIFY(page);
    QCOMPARE(idsOf(page->installedPacks()), kDefaults);
    // The call takes indexes of the three shown packs, not of the four stored ids. The returned
    // task is not awaited; reloadAfter() waits for the load that follows it.
    QVERIFY(reloadAfter(page, [&] { fireAndForget(page->reorderInstalled(0, 3)); }));
    // The shown packs become duck, premium_gifts, cubigator and fill slots 0, 2 and 3; "gone"
    // keeps slot 1. Moving by stored index would have put the pack in front of premium_gifts
    // instead.
    QCOMPARE(page->installedPackIds(),
             (QStringList{u"duck"_s, u"gone"_s, u"premium_gifts"_s, u"cubigator"_s}));
    QCOMPARE(idsOf(page->installedPacks()), (QStringList{u"duck"_s, u"premium_gifts"_s, u"cubigator"_s}));
}

void EmojiStoreCustomTest::newCustomEmojiComesFirst() {
    m_world->signIn(u"ana"_s);
    EmojiStorePage* page = openStore(EmojiStorePage::createTab);
    QVERIFY(page);
    QVERIFY(shownChild<QLabel>(page, u"custom_empty"_s));
    pickerGives(picturePath(u"one.png"_s));
    // One spy serves all three picks, so the waits below look for a running total of 1, 2 and 3,
    // not for a fresh signal each time.
    QSignalSpy picked(page, &EmojiStorePage::customEmojiPickFinished);
    click(shownChild<QPushButton>(page, u"custom_create"_s));
    QVERIFY(waitFor([&picked] { return picked.count() == 1; }));
    QCOMPARE(page->customEmojis().size(), 1);
    // Ids are made by the page and cannot be known beforehand, so the first one is remembered to
    // recognise that emoji once the second has pushed it to index 1.
    const QString first = page->customEmojis().at(0).id;
    QCOMPARE(shownPlainBar(), u"Custom emoji saved"_s);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(m_window.get()))->duration(),
             PlainSnackBar::kDefaultDuration);

    pickerGives(picturePath(u"two.png"_s));
    click(shownChild<QPushButton>(page, u"custom_create"_s));
    QVERIFY(waitFor([&picked] { return picked.count() == 2; }));
    QCOMPARE(page->customEmojis().size(), 2);
    QVERIFY(page->customEmojis().at(0).id != first);
    QCOMPARE(page->customEmojis().at(1).id, first);
    // The list can still hold labels of an earlier build of the tab, hence the filter on visible
    // ones. The titles are numbered by position: the emoji that was "Custom Emoji 1" becomes
    // number 2 when a newer one arrives.
    const QList<QLabel*> titles = page->findChildren<QLabel*>(u"custom_title"_s);
    QStringList shown;
    for (QLabel* title : titles) {
        if (title->isVisible())
            shown.append(title->text());
    }
    QCOMPARE(shown, (QStringList{u"Custom Emoji 1"_s, u"Custom Emoji 2"_s}));
    auto* newest = childWithProperty<QWidget>(page, "customId", page->customEmojis().at(0).id);
    QVERIFY(newest);

    // Giving up in the picker changes nothing.
    engine::MethodChannel(ImagePicker::channelName())
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborValue());
        });
    // The picker answers without a path. The pick still reports that it has finished, which brings
    // the count to 3, and the list stays at two.
    click(shownChild<QPushButton>(page, u"custom_create"_s));
    QVERIFY(waitFor([&picked] { return picked.count() == 3; }));
    QCOMPARE(page->customEmojis().size(), 2);
}

void EmojiStoreCustomTest::failedUploadWarnsInsteadOfSaved() {
    m_world->signIn(u"ana"_s);
    EmojiStorePage* page = openStore(EmojiStorePage::createTab);
    QVERIFY(page);
    // The failure is set up after the page has opened and before the pick, so it concerns the
    // upload of the new emoji alone.
    m_world->service().addScript(Script{"POST", u"/api/v1/upload/image"_s, FakeReply::failure(500, u"down"_s),
                                        false, 0, Script::kPersistent});
    pickerGives(picturePath(u"one.png"_s));
    QSignalSpy picked(page, &EmojiStorePage::customEmojiPickFinished);
    click(shownChild<QPushButton>(page, u"custom_create"_s));
    QVERIFY(waitFor([&picked] { return picked.count() == 1; }));
    // A failed upload does not lose the emoji: it stays in the list with its local picture and no
    // remote address. The two kinds of bar are read separately, to show that the warning takes the
    // place of "Custom emoji saved" and does not merely join it.
    QCOMPARE(page->customEmojis().size(), 1);
    QVERIFY(!page->customEmojis().at(0).remoteUrl);
    QCOMPARE(shownAppBar(), u"Saved on this device only; upload failed"_s);
    QCOMPARE(shownPlainBar(), QString());
}

void EmojiStoreCustomTest::threeHundredCustomEmojiKeepTheirNumber() {
    m_world->signIn(u"ana"_s);
    // 300 custom emoji: a new one comes first and the last one goes.
    QJsonArray many;
    for (int i = 0; i < 300; ++i) {
        many.append(QJsonObject{{u"id"_s, u"c%1"_s.arg(i)},
                                {u"path"_s, u"https://cdn.test/c%1.png"_s.arg(i)},
                                {u"remote_url"_s, u"https://cdn.test/c%1.png"_s.arg(i)},
                                {u"created_at"_s, u"2026-01-01T00:00:00Z"_s}});
    }
    // The whole list is stored as one JSON string, unlike the installed packs, which are a string
    // list. The creation times are all equal, so they cannot decide the order.
    m_world->preferences().setString(u"custom_emoji_items_uuid-ana"_s,
                                     QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact)));
    m_world->goOffline();
    EmojiStorePage* page = openStore(EmojiStorePage::createTab);
    QVERIFY(page);
    QCOMPARE(page->customEmojis().size(), 300);
    pickerGives(picturePath(u"new.png"_s));
    QSignalSpy picked(page, &EmojiStorePage::customEmojiPickFinished);
    click(shownChild<QPushButton>(page, u"custom_create"_s));
    QVERIFY(waitFor([&picked] { return picked.count() == 1; }));
    QCOMPARE(page->customEmojis().size(), 300);
    // The size alone proves nothing, since it would also be 300 if the pick had been ignored. A
    // first id outside c0 to c299 shows that the new emoji went in; c0 at index 1 and c298 at the
    // end show that the others moved down by one and only c299 was dropped.
    QSet<QString> seeded;
    for (int i = 0; i < 300; ++i)
        seeded.insert(u"c%1"_s.arg(i));
    QVERIFY(!seeded.contains(page->customEmojis().at(0).id));
    QCOMPARE(page->customEmojis().at(1).id, u"c0"_s);
    QCOMPARE(page->customEmojis().constLast().id, u"c298"_s);
}

void EmojiStorePageTest::twoHundredPacksTakeNoMore() {
    m_world->signIn(u"ana"_s);
    QStringList packs;
    // Gives the three defaults and then p3 to p199. The defaults are included because one that is
    // missing comes back by itself, which would upset the count.
    for (int i = 0; i < 200; ++i)
        packs.append(i < 3 ? kDefaults[i] : u"p%1"_s.arg(i));
    m_world->preferences().setStringList(u"installed_sticker_packs_uuid-ana"_s, packs);
    m_world->goOffline();
    EmojiStorePage* page = openStore();
    QVERIFY(page);
    // 200 packs: adding one more leaves the list as it was.
    QCOMPARE(page->installedPackIds().size(), 200);
    // A refused add still ends in a load, so reloadAfter() returns true here too. The refusal
    // shows only in the list, which is compared whole, order included.
    QVERIFY(reloadAfter(page, [&] { fireAndForget(page->togglePack(u"space"_s)); }));
    QCOMPARE(page->installedPackIds(), packs);
}

void EmojiStoreCustomTest::draggedCustomOrderSurvivesTheReload() {
    m_world->signIn(u"ana"_s);
    // The creation times matter here: after the drag the order is mid, old, new, which no sorting
    // by date gives. A load that sorted the items again would put "new" first and fail the case.
    const auto emoji = [](const QString& id, const QString& created) {
        return CustomEmojiItem::fromJson(
            QJsonObject{{u"id"_s, id},
                        {u"path"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"remote_url"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"created_at"_s, created}});
    };
    m_world->run(EmojiStoreService::saveCustomEmojis({emoji(u"new"_s, u"2026-03-01T00:00:00Z"_s),
                                                      emoji(u"mid"_s, u"2026-02-01T00:00:00Z"_s),
                                                      emoji(u"old"_s, u"2026-01-01T00:00:00Z"_s)}));
    EmojiStorePage* page = openStore(EmojiStorePage::createTab);
    QVERIFY(page);
    QCOMPARE(idsOf(page->customEmojis()), (QStringList{u"new"_s, u"mid"_s, u"old"_s}));
    // The newest dragged to the end: the load after it reads the cloud document and keeps it.
    QVERIFY(reloadAfter(page, [&] { fireAndForget(page->reorderCustom(0, 3)); }));
    QCOMPARE(idsOf(page->customEmojis()), (QStringList{u"mid"_s, u"old"_s, u"new"_s}));
    // A second load with no change before it shows that the order comes from what was saved and
    // was not just left over in the page.
    QVERIFY(reloadAfter(page, [&] { fireAndForget(page->loadData()); }));
    QCOMPARE(idsOf(page->customEmojis()), (QStringList{u"mid"_s, u"old"_s, u"new"_s}));
}

void EmojiStorePageTest::searchMatchesStoredNamesOnly() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    EmojiStorePage* page = openStore();
    QVERIFY(page);
    // The built-in packs store Chinese names: the English word finds none of them.
    page->searchField()->setText(u"  Duck "_s);
    QCOMPARE(page->shownStorePacks().size(), 0);
    // Counting cards would not do, as cards of the earlier build may still exist while hidden. The
    // condition is therefore that no visible card carries "duck"; with no cards at all it holds as
    // well.
    QCOMPARE(page->findChildren<QWidget*>(u"store_card"_s).size() > 0 &&
                 childWithProperty<QWidget>(page, "packId", u"duck"_s, u"store_card"_s) != nullptr,
             false);
    // The card itself reads "Duck" in English, but that is a translated label. The search compares
    // with the stored name, so this text finds the pack and the label does not.
    page->searchField()->setText(u"黄鸭"_s);
    QCOMPARE(idsOf(page->shownStorePacks()), QStringList{u"duck"_s});
    QVERIFY(childWithProperty<QWidget>(page, "packId", u"duck"_s, u"store_card"_s));
    // The description counts too.
    page->searchField()->setText(u"礼品动画"_s);
    QCOMPARE(idsOf(page->shownStorePacks()), QStringList{u"premium_gifts"_s});
    // An empty search shows the whole list again, the eight built-in packs that are left when the
    // service cannot be reached.
    page->searchField()->clear();
    QCOMPARE(page->shownStorePacks().size(), 8);
}

void EmojiStorePageTest::unreachableCatalogListsTheBuiltInPacks() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    EmojiStorePage* page = openStore();
    QVERIFY(page);
    // The ids show that the right packs are listed in the right order; the labels collected below
    // show that a card was really drawn for each and that its name is translated.
    QCOMPARE(idsOf(page->shownStorePacks()), idsOf(BuiltInStickerPacks::all()));
    QStringList names;
    for (QLabel* label : page->findChildren<QLabel*>(u"store_pack_name"_s)) {
        if (label->isVisible())
            names.append(label->text());
    }
    QCOMPARE(names.size(), 8);
    QCOMPARE(names.at(6), u"Duck"_s);  // localized for the English interface
}

void EmojiStoreCustomTest::organizeSelectsAndDeletesAlsoFromFavourites() {
    m_world->signIn(u"ana"_s);
    const auto emoji = [](const QString& id) {
        return CustomEmojiItem::fromJson(
            QJsonObject{{u"id"_s, id},
                        {u"path"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"remote_url"_s, QString(u"https://cdn.test/"_s + id + u".png"_s)},
                        {u"created_at"_s, u"2026-01-01T00:00:00Z"_s}});
    };
    m_world->run(EmojiStoreService::saveCustomEmojis({emoji(u"a"_s), emoji(u"b"_s)}));
    // "custom:a" marks one of the two custom emoji, while "emoji:x" has nothing to do with them.
    // Deleting "a" must take the first code along and leave the second.
    m_world->run(EmojiStoreService::setFavoriteCodes({u"custom:a"_s, u"emoji:x"_s}));
    EmojiStorePage* page = openStore(EmojiStorePage::createTab);
    QVERIFY(page);
    // Outside organize mode the heart shows the mark and a tap on the card does nothing.
    auto* cardA = childWithProperty<QWidget>(page, "customId", u"a"_s);
    QVERIFY(cardA->findChild<QToolButton*>(u"custom_heart"_s)->property("favorite").toBool());
    click(cardA);
    QVERIFY(page->selectedCustomIds().isEmpty());

    // The same button enters and leaves organize mode, and its text changes with the mode. The
    // delete button starts disabled because nothing is selected yet.
    click(shownChild<QPushButton>(page, u"custom_organize"_s));
    QVERIFY(page->isOrganizing());
    QCOMPARE(shownChild<QPushButton>(page, u"custom_organize"_s)->text(), u"Done"_s);
    auto* remove = shownChild<QPushButton>(page, u"custom_delete_selected"_s);
    QVERIFY(!remove->isEnabled());
    // The same tap that did nothing before now selects the card. The card and the delete button
    // are looked up again afterwards, as a change of selection may have rebuilt them.
    click(childWithProperty<QWidget>(page, "customId", u"a"_s));
    QCOMPARE(page->selectedCustomIds(), QSet<QString>{u"a"_s});
    QVERIFY(childWithProperty<QWidget>(page, "customId", u"a"_s)->findChild<QCheckBox*>()->isChecked());
    remove = shownChild<QPushButton>(page, u"custom_delete_selected"_s);
    QVERIFY(remove->isEnabled());
    // Deleting empties the selection but does not leave organize mode, so the user can go on with
    // the next emoji.
    QVERIFY(reloadAfter(page, [&] { click(remove); }));
    QCOMPARE(idsOf(page->customEmojis()), QStringList{u"b"_s});
    QCOMPARE(page->favoriteCodes(), QStringList{u"emoji:x"_s});
    QVERIFY(page->isOrganizing());
    QVERIFY(page->selectedCustomIds().isEmpty());
    // Leaving organize mode clears the selection again.
    click(childWithProperty<QWidget>(page, "customId", u"b"_s));
    // Leaving the mode drops the selection without deleting anything, so a later visit starts with
    // none selected.
    click(shownChild<QPushButton>(page, u"custom_organize"_s));
    QVERIFY(!page->isOrganizing());
    QVERIFY(page->selectedCustomIds().isEmpty());
}

void EmojiStorePageTest::packSheetHeartAndAction() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    EmojiStorePage* page = openStore();
    QVERIFY(page);
    click(childWithProperty<QWidget>(page, "packId", u"animated_faces"_s, u"store_card"_s));
    // The tap opens the sheet at once, without a load, so it can be read straight away.
    ModalBottomSheet* sheet = page->packSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->content()->height(), 420);
    auto* heart = sheet->content()->findChild<QPushButton*>(u"pack_sheet_heart"_s);
    QVERIFY(!heart->property("favorite").toBool());
    // The heart marks a single emoji of the pack, not the pack as a whole: one code is stored. The
    // sheet stays open through the page's load, so the same button can be read again afterwards.
    QVERIFY(reloadAfter(page, [&] { click(heart); }));
    QCOMPARE(page->favoriteCodes(), QStringList{u"emoji:\U0001F602"_s});
    QVERIFY(heart->property("favorite").toBool());
    auto* action = sheet->content()->findChild<QPushButton*>(u"pack_sheet_action"_s);
    QCOMPARE(action->text(), u"Add"_s);
    // The spy is connected before the click because adding the pack also closes the sheet. After
    // that only the page is read, since the sheet and its buttons may be gone.
    QSignalSpy closed(sheet, &ModalBottomSheet::closed);
    click(action);
    QVERIFY(waitFor([&closed] { return closed.count() == 1; }));
    QVERIFY(page->installedPackIds().contains(u"animated_faces"_s));
}

// Pictures for review, in English and simplified Chinese, light and dark: the Store tab with the
// double's catalog, My Stickers, Create with ana's own emoji, Create in organize mode with one
// selected, and the sheet of a built-in pack.
class StickerStorePicturesTest : public testing::StorePicturesCase<StorePageCase> {
    Q_OBJECT

private Q_SLOTS:
    // The asset root and the picture folder are the same for all rows and are set once; the look,
    // the language and the world belong to a row and are undone by stopRow() after each.
    void initTestCase() { setUpPictures(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void cleanup() { stopRow(); }
    void storeTabs_data() { testing::addScreenshotRows(); }
    void storeTabs();
};

void StickerStorePicturesTest::storeTabs() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    // Open the page only after this call: starting the world sets English, and the row's own
    // language is applied behind it.
    startRow(language, dark);
    m_world->signIn(u"ana"_s);
    const QList<CustomEmojiItem> own = seedCustomEmoji();
    m_world->run(EmojiStoreService::saveCustomEmojis(own));
    // The favourite is own1 and the emoji selected further down is own0, so the organizing picture
    // shows the heart and the tick on different cards.
    m_world->run(EmojiStoreService::setFavoriteCodes({u"custom:own1"_s}));
    EmojiStorePage* page = openStore(EmojiStorePage::storeTab);
    QVERIFY(page);
    // Each picture is taken after settle(), or images still on their way from the service would be
    // missing and animations caught at their start.
    settle();
    save(u"store"_s);
    page->setCurrentTab(EmojiStorePage::myStickersTab);
    settle();
    save(u"store_my_stickers"_s);
    page->setCurrentTab(EmojiStorePage::createTab);
    settle();
    save(u"store_create"_s);
    page->toggleOrganize();
    page->toggleSelected(own.first().id);
    // The window's layout does not let it be narrower than its contents need, so a row too wide
    // for 420 pixels would have widened the window by the time it is measured.
    settle();
    // The row of three buttons fits the window in every language.
    QCOMPARE(m_window->width(), 420);
    save(u"store_create_organizing"_s);
    // Organize mode is left before the tab changes, so that the last picture starts from the
    // page's normal state.
    page->toggleOrganize();
    page->setCurrentTab(EmojiStorePage::storeTab);
    settle();
    // openPackDetail() takes the pack itself and not its id, hence the search. If the catalog had
    // no such pack, no sheet would open and the check below would fail.
    for (const StickerPack& pack : page->catalog()) {
        if (pack.id == u"cubigator")
            page->openPackDetail(pack);
    }
    QVERIFY(page->packSheet());
    settle();
    save(u"store_pack_sheet"_s);
}

// The test classes carry Q_OBJECT in a source file and not in a header, so the generated moc code
// has to be included here, behind their definitions.
ZUVARO_TEST_MAIN(EmojiStorePageTest)
ZUVARO_TEST_MAIN(EmojiStoreCustomTest)
ZUVARO_TEST_MAIN(StickerStorePicturesTest)

#include "tst_emoji_store_page.moc"
