// The emoji and sticker panel over the service double with a real preferences file: its tabs
// from the installed packs, the grids and what each tile reports, favourites, the custom emoji
// codes and their folder rule, the way into the store and back, and that only the stickers in
// view play.

#include "app/core/router/app_router.h"
#include "app/features/chat/pages/emoji_store_page.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/sticker_image.h"
#include "framework/preferences.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"
#include "tests/sticker_store/store_page_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// Drives a real PanelEmojiPicker through its widgets and checks what it reports, stores and plays.
// A typical case signs in, seeds packs, favourites or custom emoji, and only then opens the panel,
// so that its first load already sees the data. Tiles are found by their "choiceValue" property or
// object name, clicks on them arrive through the panel's callback in m_choices, and
// pickerChoiceCode turns a choice into the text the cases compare. Changes made after opening
// become visible only with a further load, which reloadAfter waits for. Cleanup drops the panel
// pointer before the world is stopped.
Q_DECLARE_METATYPE(zuvaro::app::PickerChoice)

namespace {

// Walks all descendants and keeps those on screen that carry a "choiceValue", which leaves out the
// labels and pictures inside a tile. The result keeps the child order of the page, and cases that
// pick tiles by position depend on that. A null page gives an empty list, so a failed showTab ends
// in a failed comparison and not in a crash.
QList<QWidget*> visibleTiles(QWidget* page, const QString& name = {}) {
    QList<QWidget*> tiles;
    if (!page)
        return tiles;
    for (QWidget* tile : page->findChildren<QWidget*>(name)) {
        if (tile->isVisible() && tile->property("choiceValue").isValid())
            tiles.append(tile);
    }
    return tiles;
}

// Takes the first visible tile with this value, which is an emoji or an asset path. A tile that is
// hidden or not built gives nullptr, so the scrolling case can use a null result as proof that a
// row has gone.
QWidget* tileFor(QWidget* page, const QString& value) {
    for (QWidget* tile : visibleTiles(page)) {
        if (tile->property("choiceValue").toString() == value)
            return tile;
    }
    return nullptr;
}

// Builds a catalogue entry in which the id also serves as name and description. With an empty file
// list, files.value(0) yields an empty preview name where at(0) would assert.
QJsonObject catalogPack(const QString& id, const QStringList& files) {
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, id},
                       {u"description"_s, id},
                       {u"preview_emoji"_s, u"\u2B50"_s},
                       {u"preview_file"_s, files.value(0)},
                       {u"sticker_files"_s, QJsonArray::fromStringList(files)},
                       {u"is_built_in"_s, false}};
}

}  // namespace

// What the panel's cases share: the opened panel, a load after an action, a tab shown.
class PickerCase : public testing::StoreScreenFixture {
protected:
    // Starts each panel with an empty list of choices, so a count of 1 after a click means that
    // click alone. The load ends some time after construction, hence the wait; nullptr means it
    // never finished, and callers put the call in QVERIFY to stop there.
    PanelEmojiPicker* openPicker(int height = 360) {
        m_choices.clear();
        m_picker = place(new PanelEmojiPicker(
            m_world->container(), [this](const PickerChoice& choice) { m_choices.append(choice); }, height));
        if (!waitFor([this] { return m_picker->isLoaded(); }))
            return nullptr;
        return m_picker;
    }
    // The spy is connected before the action runs, so a load that finishes inside the action is
    // counted too. The result says only that at least one load was signalled, not what it changed;
    // callers compare the data afterwards.
    bool reloadAfter(const std::function<void()>& action) {
        QSignalSpy loaded(m_picker, &PanelEmojiPicker::dataLoaded);
        action();
        return waitFor([&loaded] { return loaded.count() > 0; });
    }
    // Waits until the page has come to rest at x = 0, because a click or a visibility check during
    // the tab change would meet a page still out of place. What comes back is the panel's current
    // page once the wait ends, whether or not it was met.
    QWidget* showTab(int index) {
        m_picker->goToTab(index);
        waitFor([this, index] {
            QWidget* page = m_picker->currentPage();
            return page && page->isVisible() && page->x() == 0 && m_picker->currentTab() == index;
        });
        return m_picker->currentPage();
    }
    // Flattens the tabs to text: fixed words for the emoji and favourites tabs, the pack id for
    // the others. A position in this list is the index that showTab and goToTab take.
    QStringList tabIds() const {
        QStringList ids;
        for (const PanelEmojiPicker::Tab& tab : m_picker->tabs()) {
            ids.append(tab.type == PanelEmojiPicker::TabType::emoji       ? u"emoji"_s
                       : tab.type == PanelEmojiPicker::TabType::favorites ? u"favorites"_s
                                                                          : tab.pack.id);
        }
        return ids;
    }
    // Gives the container a router with a single blank home page at "/", enough for the store to
    // be opened on top and closed again. The case that needs it calls this before anything reads
    // appRouterProvider.
    void installRouter() {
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

    // Set by openPicker, or by hand in the case that looks at the panel before its first load. The
    // helpers below openPicker use it without a null check, so a panel must exist before they are
    // called.
    PanelEmojiPicker* m_picker = nullptr;
    // Every choice the panel has reported since it was opened, oldest first.
    QList<PickerChoice> m_choices;
};

// The tabs and what each kind of tile reports.
class PanelEmojiPickerTest : public PickerCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    // QTest gives the function name without the row name, so this one comparison covers all rows
    // of codesOfChoices.
    void init() {
        // The codes' table needs no service.
        if (qstrcmp(QTest::currentTestFunction(), "codesOfChoices") != 0)
            startWorld();
    }
    // Runs after every row as well, including those of codesOfChoices, for which init started no
    // world.
    void cleanup() {
        m_picker = nullptr;
        stopWorld();
    }

    void defaultTabsAndTheEmptyFavouritesGrid();
    void anEmojiIsChosenAnimatedAndBecomesRecent();
    void aBuiltInStickerGivesItsAssetCode();
    void codesOfChoices_data();
    void codesOfChoices();
    void packFilesOfAStorePack();
    void customEmojiChoices();
    void deleteKeyReportsBackspace();
};

// Favourites and long presses, the way into the store and back, and the stickers that play.
class PanelEmojiPickerFavouritesTest : public PickerCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init() { startWorld(); }
    void cleanup() {
        m_picker = nullptr;
        stopWorld();
    }

    void favouritesGridAndLongPresses();
    void aFullFavouriteListTakesNoMore();
    void storeOpensOnItsTabAndThePanelReloads();
    void onlyStickersInViewPlay();
};

void PanelEmojiPickerTest::defaultTabsAndTheEmptyFavouritesGrid() {
    m_world->signIn(u"ana"_s);
    // Built by hand because openPicker returns only after the load, when the spinner state checked
    // here is over. The callback is empty since nothing is chosen in this case.
    auto* picker = place(new PanelEmojiPicker(m_world->container(), {}, 360));
    m_picker = picker;
    // Until the first load: only the spinner, at the given height.
    QVERIFY(!picker->isLoaded());
    QVERIFY(picker->findChild<QWidget*>(u"emoji_picker_loading"_s)->isVisible());
    QCOMPARE(picker->height(), 360);
    QVERIFY(waitFor([picker] { return picker->isLoaded(); }));
    // Five tabs mean indexes 0 to 4, which makes the 5 passed to goToTab at the end the first
    // index out of range.
    QCOMPARE(tabIds(),
             (QStringList{u"emoji"_s, u"favorites"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
    QCOMPARE(picker->findChild<QWidget*>(u"emoji_picker_top_bar"_s)->height(),
             PanelEmojiPicker::kTopBarHeight);
    QCOMPARE(picker->findChild<QWidget*>(u"emoji_picker_search"_s)->height(),
             PanelEmojiPicker::kSearchHeight);
    QCOMPARE(picker->findChild<QWidget*>(u"emoji_picker_store"_s)->toolTip(), u"Emoji Store"_s);
    QCOMPARE(picker->findChild<QWidget*>(u"emoji_picker_delete"_s)->toolTip(), u"Delete"_s);
    QWidget* favourites = showTab(1);
    QVERIFY(favourites);
    QCOMPARE(picker->currentTab(), 1);
    // Collects both kinds of cell, so that a size of 1 rules out a favourite tile standing beside
    // the create tile.
    QList<QWidget*> cells;
    for (QWidget* child : favourites->findChildren<QWidget*>()) {
        if (child->isVisible() &&
            (child->objectName() == u"emoji_create_tile" || child->objectName() == u"favorite_tile"))
            cells.append(child);
    }
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.first()->objectName(), u"emoji_create_tile"_s);
    // An index outside the tabs is ignored.
    picker->goToTab(5);
    QCOMPARE(picker->currentTab(), 1);
}

void PanelEmojiPickerTest::anEmojiIsChosenAnimatedAndBecomesRecent() {
    m_world->signIn(u"ana"_s);
    QVERIFY(openPicker());
    QWidget* page = showTab(0);
    QWidget* joy = tileFor(page, u"\U0001F602"_s);
    QVERIFY(joy);
    click(joy);
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(pickerChoiceCode(m_choices.first()), u"\U0001F602"_s);
    QVERIFY(m_choices.first().isAnimated);
    // The recent list is kept under a key that ends in the user's uuid, so each account has its
    // own. value(0) gives an empty string for a missing list, which fails the comparison cleanly.
    QCOMPARE(m_world->preferences().getStringList(u"recent_emojis_uuid-ana"_s).value(0), u"\U0001F602"_s);
}

void PanelEmojiPickerTest::aBuiltInStickerGivesItsAssetCode() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();  // the built-in "duck" pack
    QVERIFY(openPicker());
    QWidget* page = showTab(3);
    QCOMPARE(tabIds().at(3), u"duck"_s);
    QWidget* first = tileFor(page, u"assets/stickers/duck/duck_01.json"_s);
    QVERIFY(first);
    click(first);
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(pickerChoiceCode(m_choices.first()), u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s);
    QVERIFY(!m_choices.first().isAnimated);
    // A long press on a sticker does nothing: no toggle, no load.
    QSignalSpy loaded(m_picker, &PanelEmojiPicker::dataLoaded);
    longPress(first);
    // There is no signal to wait for when nothing should happen, so queued events are run once to
    // let a wrongly started reload show itself in the spy.
    QCoreApplication::processEvents();
    QVERIFY(loaded.isEmpty());
    QVERIFY(m_picker->favoriteCodes().isEmpty());
}

// The position counts from zero and matters only when the file gives no better name. The expected
// codes show the rules for each kind of file: what becomes the sticker id, how the address is
// written and which prefix is used.
void PanelEmojiPickerTest::codesOfChoices_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("animated");
    // The id is the file name without its extension, "wave", so position 4 leaves no trace. The
    // relative path gains a leading slash in the url.
    QTest::newRow("upload path")
        << u"uploads/stickers/p1/wave.webp"_s << 4
        << uR"(__remote_sticker__:{"pack_id":"p1","sticker_id":"wave","url":"/uploads/stickers/p1/wave.webp","emoji":"gif"})"_s
        << false;
    // With no file name in the address, the id comes from the position: 4 + 1 = 5, padded to three
    // digits as "005".
    QTest::newRow("address with an empty path")
        << u"https://cdn.example.test"_s << 4
        << uR"(__remote_sticker__:{"pack_id":"p1","sticker_id":"005","url":"https://cdn.example.test","emoji":"gif"})"_s
        << false;
    QTest::newRow("built-in sticker") << u"assets/stickers/duck/duck_01.json"_s << 0
                                      << u"__builtin_sticker__:assets/stickers/duck/duck_01.json"_s << false;
    // The fallback is the first emoji of the table whatever the position: 2 here still gives the
    // same emoji as 0 would. It counts as an emoji, hence animated.
    QTest::newRow("bare name missing from the table reports the first emoji")
        << u"no_such_animation.json"_s << 2 << u"\U0001F602"_s << true;
}

void PanelEmojiPickerTest::codesOfChoices() {
    QFETCH(QString, file);
    QFETCH(int, position);
    QFETCH(QString, code);
    QFETCH(bool, animated);
    // choiceForPackFile is static, so the mapping is checked without a panel. The pack id passed
    // here is the "pack_id" in the expected remote codes.
    const PickerChoice choice = PanelEmojiPicker::choiceForPackFile(u"p1"_s, file, position);
    QCOMPARE(pickerChoiceCode(choice), code);
    QCOMPARE(choice.isAnimated, animated);
}

void PanelEmojiPickerTest::packFilesOfAStorePack() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    // One file of each kind: an uploaded picture, a bare animation name outside the emoji table
    // and one inside it.
    m_world->cloud().catalog = QJsonArray{catalogPack(
        u"p1"_s, {u"uploads/stickers/p1/wave.webp"_s, u"no_such_animation.json"_s, u"joy.json"_s})};
    // The user's stored document names only p1 as installed. The three default packs still get
    // their tabs, after p1, as the tab list below shows.
    m_world->cloud().documents.insert(ana, QJsonObject{{u"installed_pack_ids"_s, QJsonArray{u"p1"_s}},
                                                       {u"favorite_codes"_s, QJsonArray{}},
                                                       {u"custom_emojis"_s, QJsonArray{}},
                                                       {u"updated_at"_s, u"2026-05-01T00:00:00Z"_s}});
    QVERIFY(openPicker());
    QCOMPARE(tabIds(), (QStringList{u"emoji"_s, u"favorites"_s, u"p1"_s, u"cubigator"_s, u"duck"_s,
                                    u"premium_gifts"_s}));
    QWidget* page = showTab(2);
    // Tiles follow the order of the pack's files, so 0 is the upload, 1 the unknown name and 2
    // joy.json. These pointers belong to the grid before the reload at the end and are not used
    // after it.
    const QList<QWidget*> tiles = visibleTiles(page);
    QCOMPARE(tiles.size(), 3);
    click(tiles.at(0));
    QCOMPARE(int(m_choices.last().kind), int(PickerChoice::Kind::remoteSticker));
    QCOMPARE(m_choices.last().stickerId, u"wave"_s);
    // The unknown animation name draws its own file but reports the first table emoji.
    auto* drawn = tiles.at(1)->findChild<StickerImage*>();
    QVERIFY(drawn);
    QVERIFY(drawn->displayPath().endsWith(u"no_such_animation.json"_s));
    click(tiles.at(1));
    QCOMPARE(m_choices.last().value, u"\U0001F602"_s);
    // A long press on a remote sticker does nothing; on an emoji of the pack it marks it.
    longPress(tiles.at(0));
    QVERIFY(m_picker->favoriteCodes().isEmpty());
    // joy.json stands for an emoji of the table, so it is stored under "emoji:" with the character
    // itself, not under its file name.
    QVERIFY(reloadAfter([&] { longPress(tiles.at(2)); }));
    QCOMPARE(m_picker->favoriteCodes(), QStringList{u"emoji:\U0001F602"_s});
}

void PanelEmojiPickerTest::customEmojiChoices() {
    m_world->signIn(u"ana"_s);
    const QString folder = EmojiStoreService::customEmojiFolder();
    // The folder must exist before the picture is saved into it, as QImage::save creates no
    // directories. mkpath also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(folder));
    const QString inside = folder + u"/mine.png"_s;
    // The pixels are never set; these pictures only need to exist as readable files.
    QVERIFY(QImage(8, 8, QImage::Format_ARGB32).save(inside));
    const QString outside = m_pictures.filePath(u"elsewhere.png"_s);
    QVERIFY(QImage(8, 8, QImage::Format_ARGB32).save(outside));
    // This text begins with the folder's path yet climbs two levels out of it, so comparing the
    // start of the string would accept it. The path has to be resolved before it is judged.
    const QString sneaky = folder + u"/../../elsewhere.png"_s;

    const auto item = [](const QString& id, const QString& path, std::optional<QString> url) {
        CustomEmojiItem emoji;
        emoji.id = id;
        emoji.path = path;
        emoji.remoteUrl = std::move(url);
        return emoji;
    };
    using Kind = PickerChoice::Kind;
    // When an emoji has both a local file and a web address, the address wins and the file is not
    // mentioned in the code.
    const std::optional<PickerChoice> both =
        PanelEmojiPicker::choiceForCustomEmoji(item(u"a"_s, inside, u"https://cdn.test/a.png"_s));
    QVERIFY(both);
    QCOMPARE(pickerChoiceCode(*both), u"__custom_emoji_url__:https://cdn.test/a.png"_s);
    // Without an address the local file is used, and the code holds its canonical path, with links
    // and relative parts resolved. The expected text is therefore built from canonicalFilePath and
    // not from the path as written.
    const std::optional<PickerChoice> local =
        PanelEmojiPicker::choiceForCustomEmoji(item(u"b"_s, inside, {}));
    QVERIFY(local);
    QCOMPARE(int(local->kind), int(Kind::customEmojiFile));
    QCOMPARE(pickerChoiceCode(*local), u"__custom_emoji__:"_s + QFileInfo(inside).canonicalFilePath());
    // No choice at all is returned for a file beside the folder, for one that leaves it through
    // "..", and for an emoji with neither file nor address.
    QVERIFY(!PanelEmojiPicker::choiceForCustomEmoji(item(u"c"_s, outside, {})));
    QVERIFY(!PanelEmojiPicker::choiceForCustomEmoji(item(u"d"_s, sneaky, {})));
    QVERIFY(!PanelEmojiPicker::choiceForCustomEmoji(item(u"e"_s, {}, {})));
    // An address that is no web address is not sent as one.
    QVERIFY(!PanelEmojiPicker::choiceForCustomEmoji(item(u"f"_s, outside, u"file:///etc/passwd"_s)));

    // Through the favourites grid: the tile of an emoji outside the folder reports nothing.
    m_world->run(
        EmojiStoreService::saveCustomEmojis({item(u"in"_s, inside, {}), item(u"out"_s, outside, {})}, false));
    // A custom favourite refers to its emoji by id, "custom:" plus "in" or "out", so the emoji
    // saved just before are what these codes resolve to.
    m_world->run(EmojiStoreService::setFavoriteCodes({u"custom:in"_s, u"custom:out"_s}, false));
    m_world->goOffline();
    QVERIFY(openPicker());
    QWidget* page = showTab(1);
    QList<QWidget*> favourites;
    // Favourite cells are looked up by object name, as the check must also count a cell that
    // reports nothing.
    for (QWidget* tile : page->findChildren<QWidget*>(u"favorite_tile"_s)) {
        if (tile->isVisible())
            favourites.append(tile);
    }
    QCOMPARE(favourites.size(), 2);
    click(favourites.at(0));
    click(favourites.at(1));
    // Two cells were clicked and one choice arrived, so the emoji outside the folder keeps its
    // place in the grid but stays silent.
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(int(m_choices.first().kind), int(Kind::customEmojiFile));
}

void PanelEmojiPickerFavouritesTest::favouritesGridAndLongPresses() {
    m_world->signIn(u"ana"_s);
    // Four sorts of code: an emoji with an animation, an emoji without one, a custom emoji that
    // was never saved, and plain text after "emoji:". All four must keep a cell, so that the grid
    // matches the stored list.
    m_world->run(EmojiStoreService::setFavoriteCodes(
        {u"emoji:\U0001F602"_s, u"emoji:\U0001F9FF"_s, u"custom:gone"_s, u"emoji:x"_s}, false));
    m_world->goOffline();
    QVERIFY(openPicker());
    QWidget* page = showTab(1);
    QList<QWidget*> cells;
    for (QWidget* tile : page->findChildren<QWidget*>(u"favorite_tile"_s)) {
        if (tile->isVisible())
            cells.append(tile);
    }
    QCOMPARE(cells.size(), 4);
    // One in the table draws its animation; one outside it is text; a missing custom emoji is
    // an empty cell that reports nothing.
    QVERIFY(cells.at(0)->findChild<StickerImage*>());
    QVERIFY(!cells.at(1)->findChild<StickerImage*>());
    click(cells.at(1));
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(m_choices.first().value, u"\U0001F9FF"_s);
    // The choice is marked animated although the tile shows only text: the mark follows from being
    // an emoji, not from how the cell is drawn.
    QVERIFY(m_choices.first().isAnimated);
    click(cells.at(2));
    QCOMPARE(m_choices.size(), 1);
    // A long press removes a favourite emoji, and the grid follows.
    QVERIFY(reloadAfter([&] { longPress(cells.at(0)); }));
    // Only the pressed code is taken out; the other three keep their order, even the one whose
    // emoji is missing.
    QCOMPARE(m_picker->favoriteCodes(), (QStringList{u"emoji:\U0001F9FF"_s, u"custom:gone"_s, u"emoji:x"_s}));
    // And on the emoji grid it marks one, with the heart on its tile.
    page = showTab(0);
    QVERIFY(reloadAfter([&] { longPress(tileFor(page, u"\U0001F602"_s)); }));
    // A new favourite goes to the end, so removing and marking the same emoji again moves it from
    // first to last place.
    QCOMPARE(m_picker->favoriteCodes().constLast(), u"emoji:\U0001F602"_s);
}

void PanelEmojiPickerFavouritesTest::aFullFavouriteListTakesNoMore() {
    m_world->signIn(u"ana"_s);
    QStringList codes;
    // Fills the list to its limit with 500 different codes, e0 to e499, none of them the emoji
    // that is pressed later.
    for (int i = 0; i < 500; ++i)
        codes.append(u"emoji:e%1"_s.arg(i));
    m_world->run(EmojiStoreService::setFavoriteCodes(codes, false));
    m_world->goOffline();
    QVERIFY(openPicker());
    QCOMPARE(m_picker->favoriteCodes().size(), 500);
    QWidget* page = showTab(0);
    // The panel reloads even when the mark is refused, so waiting for the load works here too.
    // Afterwards the list is exactly the old one: nothing added and no older entry pushed out.
    QVERIFY(reloadAfter([&] { longPress(tileFor(page, u"\U0001F602"_s)); }));
    QCOMPARE(m_picker->favoriteCodes(), codes);
}

void PanelEmojiPickerTest::deleteKeyReportsBackspace() {
    m_world->signIn(u"ana"_s);
    QVERIFY(openPicker());
    click(m_picker->findChild<QWidget*>(u"emoji_picker_delete"_s));
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(pickerChoiceCode(m_choices.first()), u"BACKSPACE"_s);
    QVERIFY(!m_choices.first().isAnimated);
}

void PanelEmojiPickerFavouritesTest::storeOpensOnItsTabAndThePanelReloads() {
    // Comes first so that the container hands out this router when the view, and later the panel,
    // ask for it.
    installRouter();
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    // A pack beyond the defaults, whose tab is the current one when it goes.
    m_world->run(EmojiStoreService::addPack(u"animated_faces"_s));
    router::Router& router = m_world->container().read(appRouterProvider);
    auto* view = new router::RouterView(router);
    // Page changes then need no transition to finish before the next click.
    view->setAnimationsEnabled(false);
    place(view);
    QVERIFY(openPicker(260));
    QCOMPARE(m_picker->height(), 260);
    // The three defaults hold indexes 2 to 4, so the added pack lands on 5. value() gives an empty
    // string if the tab is missing.
    QCOMPARE(tabIds().value(5), u"animated_faces"_s);
    showTab(5);
    QCOMPARE(m_picker->currentTab(), 5);

    // Clicks a button of the panel and returns the store page only if it opened on the expected
    // tab, so one QVERIFY covers both. The store must be closed beforehand: a store page already
    // on view would satisfy the wait at once.
    const auto storeOn = [&](const QString& button, int tab) -> EmojiStorePage* {
        click(m_picker->findChild<QWidget*>(button));
        if (!waitFor([&view] { return qobject_cast<EmojiStorePage*>(view->currentPage()) != nullptr; }))
            return nullptr;
        auto* store = qobject_cast<EmojiStorePage*>(view->currentPage());
        return store && store->currentTab() == tab ? store : nullptr;
    };
    // Connected before the first click, so the count of 1 below covers the whole opening. The
    // signal's argument is true when the store opens and false when it closes.
    QSignalSpy shown(m_picker, &PanelEmojiPicker::storePageShown);
    EmojiStorePage* store = storeOn(u"emoji_picker_my_emoji"_s, EmojiStorePage::myStickersTab);
    QVERIFY(store);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toBool(), true);
    QVERIFY(m_picker->isStoreOpen());
    QSignalSpy storeLoaded(store, &EmojiStorePage::dataLoaded);
    QVERIFY(waitFor([&storeLoaded] { return storeLoaded.count() > 0; }));
    // Removing the pack of the panel's current tab: after the store closes the panel reloads
    // and shows the emoji tab.
    QVERIFY(waitFor([&] { return store->findChildren<QWidget*>().size() > 0 && !store->isLoading(); }));
    // Forgets the store's first load, so that the next wait can only be met by the load that
    // follows the removal.
    storeLoaded.clear();
    // The task is started without waiting for its result; the store's dataLoaded signal tells when
    // the removal has taken effect.
    fireAndForget(store->togglePack(u"animated_faces"_s));
    QVERIFY(waitFor([&storeLoaded] { return storeLoaded.count() > 0; }));
    // Listens before the back button is clicked, because closing the store is what sets off the
    // panel's reload.
    QSignalSpy loaded(m_picker, &PanelEmojiPicker::dataLoaded);
    click(store->findChild<QWidget*>(u"store_back"_s));
    QVERIFY(waitFor([&loaded] { return loaded.count() > 0; }));
    QVERIFY(!m_picker->isStoreOpen());
    QCOMPARE(shown.last().first().toBool(), false);
    QCOMPARE(tabIds(),
             (QStringList{u"emoji"_s, u"favorites"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s}));
    // Tab 5 no longer exists once the pack is gone, and the panel falls back to index 0 instead of
    // to a neighbouring tab.
    QCOMPARE(m_picker->currentTab(), 0);

    // The search entry opens the store on its first tab, the create tile on Create.
    store = storeOn(u"emoji_picker_search"_s, EmojiStorePage::storeTab);
    QVERIFY(store);
    // The same spy serves a second closing. Waiting for that reload before showTab means the
    // create tile is taken from the reloaded panel.
    loaded.clear();
    click(store->findChild<QWidget*>(u"store_back"_s));
    QVERIFY(waitFor([&loaded] { return loaded.count() > 0; }));
    QWidget* favourites = showTab(1);
    QWidget* create = favourites->findChild<QWidget*>(u"emoji_create_tile"_s);
    QVERIFY(create);
    click(create);
    QVERIFY(waitFor([&view] { return qobject_cast<EmojiStorePage*>(view->currentPage()) != nullptr; }));
    QCOMPARE(qobject_cast<EmojiStorePage*>(view->currentPage())->currentTab(),
             int(EmojiStorePage::createTab));
}

void PanelEmojiPickerFavouritesTest::onlyStickersInViewPlay() {
    // Wide tiles: two or three rows of the 30 stickers show at a time.
    m_window->resize(1000, 760);
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    QVERIFY(openPicker());
    QCOMPARE(tabIds().at(2), u"cubigator"_s);
    QWidget* page = showTab(2);
    // The page is itself the scroll area; the cast is needed to reach its scroll bar.
    auto* grid = qobject_cast<QAbstractScrollArea*>(page);
    QVERIFY(grid);
    // Counts only views that are both playing and visible.
    const auto playing = [page] {
        int count = 0;
        for (LottieView* view : page->findChildren<LottieView*>()) {
            if (view->isPlaying() && view->isVisible())
                ++count;
        }
        return count;
    };
    QVERIFY(waitFor([&] { return playing() > 0; }));
    const int atTop = playing();
    // 30 stickers in rows of 6: a 360-high panel shows about three rows, with one more built.
    QVERIFY2(atTop < 30, qPrintable(QString::number(atTop)));
    QVERIFY(atTop <= 6 * 5);
    // The tiles are limited as well as the playback: fewer than 30 visible tiles show that the
    // grid does not lay out the whole pack at once.
    const int firstVisible = visibleTiles(page).size();
    QVERIFY(firstVisible < 30);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(waitFor([&] { return playing() > 0; }));
    QVERIFY(playing() < 30);
    // The first row is gone once scrolled away.
    QVERIFY(!tileFor(page, u"assets/stickers/cubigator/cubigator_01.json"_s));
    // Number 30 is the last sticker of the pack, so finding its tile proves that the scroll
    // reached the end and the last row was built.
    QVERIFY(tileFor(page, u"assets/stickers/cubigator/cubigator_30.json"_s));
}

// Pictures for review, in English and simplified Chinese, light and dark, at the composer's
// 380 x 360: the panel on each default tab (the favourites grid with its create tile only), then
// the favourites grid with emoji and ana's own custom emoji.
class PanelEmojiPickerPicturesTest : public testing::StorePicturesCase<PickerCase> {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpPictures(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void cleanup() {
        m_picker = nullptr;
        stopRow();
    }
    void tabs_data() { testing::addScreenshotRows(); }
    void tabs();
};

void PanelEmojiPickerPicturesTest::tabs() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    // Language and theme are set up before the panel is created, so it is built in the look of
    // this row.
    startRow(language, dark);
    m_window->resize(380, 360);
    m_world->signIn(u"ana"_s);
    QVERIFY(openPicker(360));
    const QStringList names{u"emoji"_s, u"favorites"_s, u"cubigator"_s, u"duck"_s, u"premium_gifts"_s};
    QCOMPARE(tabIds(), names);
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(showTab(i));
        // Lets the page come to rest before the picture is taken, so that runs of the same row can
        // be compared.
        settle();
        save(u"picker_"_s + names.at(i));
    }
    // Seeded only now, since the pictures above need the favourites grid with nothing but its
    // create tile. The codes below refer to these emoji by the ids own0 to own2.
    const QList<CustomEmojiItem> own = seedCustomEmoji();
    m_world->run(EmojiStoreService::saveCustomEmojis(own));
    m_world->run(
        EmojiStoreService::setFavoriteCodes({u"emoji:\U0001F602"_s, u"emoji:\U0001F60D"_s, u"custom:own0"_s,
                                             u"custom:own1"_s, u"emoji:\U0001F44D"_s, u"custom:own2"_s}));
    // The panel is already open and the data was changed behind it through the service, so it has
    // to be told to load again.
    QVERIFY(reloadAfter([this] { fireAndForget(m_picker->loadData()); }));
    QCOMPARE(m_picker->favoriteCodes().size(), 6);
    QVERIFY(showTab(1));
    settle();
    // Has its own name because "picker_favorites" already holds the picture of the empty grid.
    save(u"picker_favorites_filled"_s);
}

// The classes with Q_OBJECT are declared in a source file, so their generated code has to be
// included at the end of it.
ZUVARO_TEST_MAIN(PanelEmojiPickerTest)
ZUVARO_TEST_MAIN(PanelEmojiPickerFavouritesTest)
ZUVARO_TEST_MAIN(PanelEmojiPickerPicturesTest)

#include "tst_panel_emoji_picker.moc"
