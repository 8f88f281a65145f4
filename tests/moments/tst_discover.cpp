// The discover page against the service double with a signed-in client: the two lists and
// their readers, the entry colours, the banner carousel on the virtual clock, refreshing in
// place, opening links through a recording "url_launcher" handler, and the "Square" tile.
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/features/discover/pages/discover_page.h"
#include "app/features/discover/providers/discover_providers.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/media_source_policy.h"
#include "engine/method_channel.h"
#include "framework/router/router.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/fake_discover_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>

using zuvaro::testing::fakeDiscover;

namespace {

// Plays the launcher plug-in: records each address and answers as told.
struct RecordingLauncher {
    // Addresses in the order they came, failed launches included.
    QStringList opened;
    QString failWith;  // an error code to answer with, else success
    RecordingLauncher() {
        // The handler points back at this object, so a test keeps the launcher alive for as long
        // as a page may open links.
        engine::MethodChannel(u"url_launcher"_s).setMethodCallHandler([this](engine::MethodCall call) {
            return answer(this, std::move(call));
        });
    }
    ~RecordingLauncher() { engine::MethodChannel(u"url_launcher"_s).setMethodCallHandler({}); }
    static QCoro::Task<engine::MethodResult> answer(RecordingLauncher* self, engine::MethodCall call) {
        // The address is noted before the answer is chosen, so a test can tell a launch that
        // failed from one that was never tried. Other methods are answered but leave no record.
        if (call.method == u"launch"_s) {
            self->opened.append(call.arguments.toMap().value(u"url"_s).toString());
        }
        if (!self->failWith.isEmpty()) {
            co_return engine::MethodResult::error(self->failWith);
        }
        co_return engine::MethodResult::success(true);
    }
};

QJsonObject entryJson(const QJsonValue& id, const QString& title, const QString& url) {
    QJsonObject json{{u"title"_s, title}, {u"url"_s, url}};
    // An undefined value leaves the "id" key out altogether, which is not the same as sending
    // null. Numbers and strings both go in as given.
    if (!id.isUndefined()) {
        json.insert(u"id"_s, id);
    }
    return json;
}

}  // namespace

// Each test fills the double first, then opens the page, which loads both lists. Later changes to
// the double reach the page through passThrottle and refreshDiscoverEntries, in that order, and
// carousel time passes only when the test advances the environment's clock.
class TstDiscover : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    // Set once for the class, so that asset paths resolve to real files in the tests' asset
    // directory.
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init() {
        // One object runs all the tests, so a flag set by the network failure row would otherwise
        // carry over into the next test.
        m_advanceWhileWaiting = false;
        setUp();
        // The language holder makes its stored language current when built: give it English.
        m_container->read(languageProvider).setLanguage(AppLanguage::en);
    }
    void cleanup() { tearDown(); }

    void listsDropBlankOnesAndSkipNonObjects();
    void defaultTitlesFollowTheLanguage_data();
    void defaultTitlesFollowTheLanguage();
    void failuresGiveEmptyLists_data();
    void failuresGiveEmptyLists();
    void colours_data();
    void colours();
    void carouselTicksInVirtualTime();
    void carouselWithOneBannerNeverMoves();
    void carouselGoesBackToTheFirstOnANewCount();
    void refreshKeepsTheOldListsUntilTheAnswers();
    void opening_data();
    void opening();
    void squareTile();

    void screenshots_data();
    void screenshots();

private:
    // The page belongs to the window in `host`, so the returned pointer is good only while the
    // caller keeps that host.
    DiscoverPage* openPage(ScreenHost& host, bool embedded = false);
    // Set by a test whose requests are retried, to make openPage move the clock while it waits.
    bool m_advanceWhileWaiting = false;
    void seedBanners(int count);
};

DiscoverPage* TstDiscover::openPage(ScreenHost& host, bool embedded) {
    host = hostScreen(new DiscoverPage(*m_container, embedded));
    auto* page = host.as<DiscoverPage>();
    // An empty list counts as loaded too: hasValue asks whether there is an answer, not whether it
    // has items.
    const auto loaded = [&] {
        return m_container->read(discoverEntriesProvider).state().hasValue() &&
               m_container->read(discoverBannersProvider).state().hasValue();
    };
    // A dropped connection is retried after pauses on the app's clock.
    const auto settled = [&] {
        if (m_advanceWhileWaiting) {
            // Runs at each poll of the wait, so the retry pauses pass in small steps of virtual
            // time.
            m_env->clock.advance(100ms);
        }
        return loaded();
    };
    // Running out of time only warns and still returns the page; the caller's own checks then fail
    // with more detail.
    if (!QTest::qWaitFor(settled, 10000)) {
        qWarning("the lists did not load");
    }
    // Gives events still queued a turn, so that the page has taken in the lists before its tiles
    // are read.
    QCoreApplication::processEvents();
    return page;
}

// Replaces the double's whole banner list. Ids start at 1 and titles at 0, so a count of 2 gives
// id 1 "Banner 0" and id 2 "Banner 1".
void TstDiscover::seedBanners(int count) {
    QJsonArray banners;
    for (int i = 0; i < count; ++i) {
        banners.append(QJsonObject{
            {u"id"_s, i + 1},
            {u"title"_s, QString(u"Banner "_s + QString::number(i))},
            {u"image_url"_s, QString(u"https://cdn.example/b"_s + QString::number(i) + u".png"_s)},
            {u"url"_s, u"https://example.com/b"_s}});
    }
    fakeDiscover(service()).banners = banners;
}

// ---- Lists ------------------------------------------------------------------------------------

void TstDiscover::listsDropBlankOnesAndSkipNonObjects() {
    // Two of the five survive, ids 1 and 4: a blank image address, a missing one and a plain
    // number are dropped.
    fakeDiscover(service()).banners = QJsonArray{
        QJsonObject{
            {u"id"_s, 1}, {u"title"_s, u" One "_s}, {u"image_url"_s, u" https://cdn.example/1.png "_s}},
        QJsonObject{{u"id"_s, 2}, {u"image_url"_s, u"   "_s}},
        QJsonObject{{u"id"_s, 3}},
        QJsonValue(42),
        QJsonObject{
            {u"id"_s, 4}, {u"image_url"_s, u"/uploads/b.png"_s}, {u"url"_s, u" https://x.example "_s}},
    };
    // Again two of five are kept: a blank address, a missing one and a bare string are dropped.
    // The last entry has no id and a blank icon address, to show what stands in for them.
    fakeDiscover(service()).entries = QJsonArray{
        entryJson(7, u"Seven"_s, u"https://seven.example"_s),
        entryJson(8, u"Blank"_s, u"   "_s),
        QJsonObject{{u"id"_s, 9}, {u"title"_s, u"No url"_s}},
        QJsonValue(u"text"_s),
        QJsonObject{{u"title"_s, u" Titled "_s},
                    {u"url"_s, u"example.com"_s},
                    {u"open_mode"_s, u"external"_s},
                    {u"icon_url"_s, u"  "_s}},
    };
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    const QList<DiscoverBanner> banners = *m_container->read(discoverBannersProvider).state().value;
    QCOMPARE(banners.size(), 2);
    QCOMPARE(banners.at(0).id, u"1"_s);
    QCOMPARE(banners.at(0).title, u"One"_s);
    QCOMPARE(banners.at(0).image_url, u"https://cdn.example/1.png"_s);
    // A path without a host is completed to a full address that still ends in the path as sent.
    QVERIFY(banners.at(1).image_url.endsWith(u"/uploads/b.png"_s));
    QVERIFY(banners.at(1).image_url.startsWith(u"http"_s));
    QCOMPARE(banners.at(1).url, u"https://x.example"_s);
    const QList<DiscoverEntry> entries = *m_container->read(discoverEntriesProvider).state().value;
    QCOMPARE(entries.size(), 2);
    // An entry that sends no "open_mode" counts as "webview".
    QCOMPARE(entries.at(0).open_mode, u"webview"_s);
    QVERIFY(!entries.at(0).openExternally());
    QVERIFY(!entries.at(0).icon_url);
    QCOMPARE(entries.at(1).id, u"Titled"_s);  // the trimmed title stands in for the id
    QVERIFY(entries.at(1).openExternally());
    // A blank icon address reads as none, just like a missing one.
    QVERIFY(!entries.at(1).icon_url);
    // The card: the carousel, then "Square" and one tile per entry, hairlines between tiles.
    QVERIFY(page->carousel());
    const QList<DiscoverTile*> tiles = page->tiles();
    // Two entries and the fixed "Square" tile in front of them make three; the last tile has no
    // hairline below it.
    QCOMPARE(tiles.size(), 3);
    QCOMPARE(tiles.at(0)->title(), u"Square"_s);
    QCOMPARE(tiles.at(1)->title(), u"Seven"_s);
    QVERIFY(tiles.at(0)->hasDivider() && tiles.at(1)->hasDivider() && !tiles.at(2)->hasDivider());
    QCOMPARE(tiles.at(1)->height(), 56);
    // The mark the "Square" tile tints is one of the packaged assets.
    QVERIFY(!QImage(MediaSourcePolicy::assetFilePath(u"assets/icons/tab_moments_active.png")).isNull());
    QCOMPARE(requestsTo(service(), u"/app/discovery"_s, "GET").first().query.isEmpty(), true);
}

void TstDiscover::defaultTitlesFollowTheLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("entry");
    QTest::newRow("en") << AppLanguage::en << u"Discover Banner"_s << u"Discover Entry"_s;
    QTest::newRow("zh-CN") << AppLanguage::zhCN << u"发现轮播图"_s << u"发现入口"_s;
    QTest::newRow("zh-TW") << AppLanguage::zhTW << u"發現輪播圖"_s << u"發現入口"_s;
}

void TstDiscover::defaultTitlesFollowTheLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, banner);
    QFETCH(QString, entry);
    // The defaults are put in while parsing, so the language has to be switched before fromJson
    // runs.
    m_container->read(languageProvider).setLanguage(language);
    // A title of spaces is treated like a missing one.
    QCOMPARE(DiscoverBanner::fromJson(QJsonObject{{u"title"_s, u"  "_s}}).title, banner);
    const DiscoverEntry parsed = DiscoverEntry::fromJson(QJsonObject{{u"url"_s, u"x"_s}});
    QCOMPARE(parsed.title, entry);
    // The default title does not become the id: with neither "id" nor "title" sent, the id stays
    // empty, and an empty id takes colour 1.
    QCOMPARE(parsed.id, QString());
    QCOMPARE(discoverColorIndex(parsed.id), 1);
}

void TstDiscover::failuresGiveEmptyLists_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refusal") << u"refusal"_s;
    QTest::newRow("no data") << u"null"_s;
    QTest::newRow("data of another kind") << u"object"_s;
    QTest::newRow("network failure") << u"drop"_s;
}

void TstDiscover::failuresGiveEmptyLists() {
    QFETCH(QString, kind);
    // Good lists go in first, so in the refusal and network failure rows an empty result can only
    // come from the failure.
    seedBanners(2);
    fakeDiscover(service()).entries = QJsonArray{entryJson(1, u"One"_s, u"https://one.example"_s)};
    for (const QString& path : {u"/api/v1/app/discovery/banners"_s, u"/api/v1/app/discovery"_s}) {
        // Persistent scripts fail the repeated attempts as well; a single failure could be hidden
        // by a retry that succeeds.
        if (kind == u"refusal"_s) {
            service().scriptCode(path, 500, u"down"_s, testing::Script::kPersistent);
        } else if (kind == u"drop"_s) {
            service().scriptDrop(path, testing::Script::kPersistent);
            m_advanceWhileWaiting = true;
        }
    }
    if (kind == u"null"_s) {
        // These two rows answer normally but carry null, or an object where a list is expected.
        fakeDiscover(service()).banners = QJsonValue(QJsonValue::Null);
        fakeDiscover(service()).entries = QJsonValue(QJsonValue::Null);
    } else if (kind == u"object"_s) {
        fakeDiscover(service()).banners = QJsonObject{{u"list"_s, QJsonArray()}};
        fakeDiscover(service()).entries = QJsonObject{{u"list"_s, QJsonArray()}};
    }
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    const AsyncValue<QList<DiscoverEntry>> entries = m_container->read(discoverEntriesProvider).state();
    // A failure ends as a value holding an empty list, not as an error state, so the page still
    // shows its card with the "Square" tile and simply leaves out the carousel.
    QVERIFY(entries.hasValue());
    QVERIFY(entries.value->isEmpty());
    QVERIFY(m_container->read(discoverBannersProvider).state().value->isEmpty());
    QVERIFY(page->groupCard());
    QVERIFY(!page->carousel());
    QCOMPARE(page->tiles().size(), 1);
    QCOMPARE(page->tiles().first()->title(), u"Square"_s);
}

void TstDiscover::colours_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    // "abc" and "1" share index 1, so the index alone cannot tell whether the hash itself has
    // changed; the test also compares the full hash of "abc".
    QTest::newRow("abc") << u"abc"_s << 1;
    QTest::newRow("1") << u"1"_s << 1;
    QTest::newRow("2") << u"2"_s << 2;
    QTest::newRow("3") << u"3"_s << 3;
    QTest::newRow("empty") << QString() << 1;
}

void TstDiscover::colours() {
    QFETCH(QString, id);
    QFETCH(int, index);
    QCOMPARE(discoverColorIndex(id), index);
    if (id == u"abc"_s) {
        QCOMPARE(discoverIdHash(id), 756227931u);
    }
    if (id.isEmpty()) {
        // The hash of an empty id is 1, not 0, which matches its colour index of 1.
        QCOMPARE(discoverIdHash(id), 1u);
    }
    // An entry without "id" takes its title's colour.
    if (!id.isEmpty()) {
        const DiscoverEntry entry =
            DiscoverEntry::fromJson(QJsonObject{{u"title"_s, id}, {u"url"_s, u"x"_s}});
        // The title stands in for the missing id, so the colour is the one the same text gives as
        // an id.
        QCOMPARE(entry.color, discoverEntryColors().at(index));
    }
    // The dark theme without an icon uses its own blue.
    const DiscoverIcon dark(std::nullopt, discoverEntryColors().at(index), true);
    // The entry's own colour is passed in here too, and the dark theme ignores it; the light icon
    // below keeps it.
    QCOMPARE(dark.glyphColor(), QColor(0xFF8AB9FFu));
    const DiscoverIcon light(std::nullopt, discoverEntryColors().at(index), false);
    QCOMPARE(light.glyphColor(), discoverEntryColors().at(index));
    QVERIFY(light.showsGlyph());
}

// ---- Carousel ---------------------------------------------------------------------------------

void TstDiscover::carouselTicksInVirtualTime() {
    seedBanners(3);
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    DiscoverBannerCarousel* carousel = page->carousel();
    QVERIFY(carousel);
    QVERIFY(carousel->timerActive());
    QVERIFY(carousel->showsDots());
    QCOMPARE(carousel->dotRects().size(), 3);
    // The current dot is a pill 16 wide, the others are circles 6 across.
    QCOMPARE(carousel->dotRects().at(0).width(), 16.0);
    QCOMPARE(carousel->dotRects().at(1).width(), 6.0);
    QCOMPARE(carousel->dotRects().at(0).height(), 6.0);
    // The height follows the width: 405 wide would give 150.
    QCOMPARE(carousel->height(), qRound(carousel->width() / 2.7));
    // The carousel turns every 4 seconds, so at 3.9 seconds the first page must still be there.
    m_env->clock.advance(3900ms);
    QCOMPARE(carousel->currentIndex(), 0);
    // The first 100 ms reach the turn at 4 seconds and the other 400 let the slide finish, so the
    // position is exactly 1.0 and not part of the way.
    m_env->clock.advance(100ms + 400ms);
    QCOMPARE(carousel->currentIndex(), 1);
    QCOMPARE(carousel->position(), 1.0);
    // The dots get another 200 ms to reach their new widths. The clock now stands at 4.6 seconds.
    m_env->clock.advance(200ms);
    QCOMPARE(carousel->dotRects().at(1).width(), 16.0);
    // The dots show over the pages: the current one is lighter than the page beside it.
    const QImage shown = carousel->grab().toImage();
    const QPoint dot = carousel->dotRects().at(1).center().toPoint();
    // Compares the middle of the dot with a point 20 pixels above it, which lies on the page
    // itself.
    QVERIFY(shown.pixelColor(dot).lightness() > shown.pixelColor(dot - QPoint(0, 20)).lightness());
    // From 4.6 to 8.6 seconds: past the turn at 8 with 600 ms to spare for the slide. The next
    // step does the same around 12 seconds.
    m_env->clock.advance(4s);
    QCOMPARE(carousel->currentIndex(), 2);
    m_env->clock.advance(4s);
    QCOMPARE(carousel->currentIndex(), 0);  // round to the first
    // A swipe moves the page, the index follows, and the timer runs on as it was.
    QTest::mousePress(carousel, Qt::LeftButton, {}, QPoint(300, 40));
    // Dragging 150 pixels to the left brings in the next page, from 0 to 1.
    QTest::mouseMove(carousel, QPoint(150, 40));
    QTest::mouseRelease(carousel, Qt::LeftButton, {}, QPoint(150, 40));
    // This ends at 13 seconds, well short of the turn at 16, so the new index comes from the swipe
    // and not from the timer.
    m_env->clock.advance(400ms);
    QCOMPARE(carousel->currentIndex(), 1);
    QVERIFY(carousel->timerActive());
}

void TstDiscover::carouselWithOneBannerNeverMoves() {
    seedBanners(1);
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    DiscoverBannerCarousel* carousel = page->carousel();
    QVERIFY(carousel);
    QVERIFY(!carousel->showsDots());
    QVERIFY(carousel->dotRects().isEmpty());
    QVERIFY(!carousel->timerActive());
    // Time enough for five turns, had there been a timer.
    m_env->clock.advance(20s);
    QCOMPARE(carousel->currentIndex(), 0);
    QCOMPARE(carousel->position(), 0.0);
}

void TstDiscover::carouselGoesBackToTheFirstOnANewCount() {
    seedBanners(3);
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    // A guarded pointer, because the end of the test checks that the widget is really destroyed.
    QPointer<DiscoverBannerCarousel> carousel = page->carousel();
    // Past the turn at 4 seconds and its slide, so the carousel is off its first page before the
    // lists change.
    m_env->clock.advance(4500ms);
    QCOMPARE(carousel->currentIndex(), 1);
    // The same count with other content keeps the page.
    QJsonArray other = fakeDiscover(service()).banners.toArray();
    QJsonObject changed = other.at(0).toObject();
    changed.insert(u"image_url"_s, u"https://cdn.example/new.png"_s);
    other.replace(0, changed);
    fakeDiscover(service()).banners = other;
    // Without this the refresh would fall under the client's throttle of repeated reads. It costs
    // one second of carousel time, which still ends before the turn at 8 seconds.
    passThrottle();
    QVERIFY(run(refreshDiscoverEntries(*m_container)));
    // The page hands the new banners to the carousel it already has instead of building another,
    // which is why the index can survive.
    QCOMPARE(page->carousel(), carousel.data());
    QCOMPARE(carousel->currentIndex(), 1);
    // Two banners: back to the first, the timer started again.
    seedBanners(2);
    passThrottle();
    QVERIFY(run(refreshDiscoverEntries(*m_container)));
    QCOMPARE(page->carousel(), carousel.data());
    QCOMPARE(carousel->banners().size(), 2);
    QCOMPARE(carousel->currentIndex(), 0);
    QCOMPARE(carousel->position(), 0.0);
    // The refresh came at about 6.5 seconds. A timer left running would turn at 8, within this
    // wait; staying on the first page for 3.9 seconds shows that the count began afresh, and the
    // next 600 ms pass the new turn.
    m_env->clock.advance(3900ms);
    QCOMPARE(carousel->currentIndex(), 0);
    m_env->clock.advance(600ms);
    QCOMPARE(carousel->currentIndex(), 1);
    // Removing the carousel stops its timer with it.
    fakeDiscover(service()).banners = QJsonArray();
    passThrottle();
    QVERIFY(run(refreshDiscoverEntries(*m_container)));
    // The page lets go of the carousel at once, but the widget itself is deleted later from the
    // event loop, hence the waiting check.
    QVERIFY(!page->carousel());
    QTRY_VERIFY(!carousel);
}

void TstDiscover::refreshKeepsTheOldListsUntilTheAnswers() {
    fakeDiscover(service()).entries = QJsonArray{entryJson(1, u"Old"_s, u"https://old.example"_s)};
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    QCOMPARE(page->tiles().size(), 2);
    fakeDiscover(service()).entries = QJsonArray{entryJson(1, u"New"_s, u"https://new.example"_s),
                                                 entryJson(2, u"Two"_s, u"https://two.example"_s)};
    passThrottle();
    // Holds the answer back for 300 ms, leaving time to look at the page while the refresh is
    // under way.
    service().scriptDelay(u"/api/v1/app/discovery"_s, 300);
    const int entryRequests = fakeDiscover(service()).entryRequests;
    const int bannerRequests = fakeDiscover(service()).bannerRequests;
    // Started without waiting, since the checks that follow need it unfinished.
    const auto refresh = started(refreshDiscoverEntries(*m_container));
    // Reloading keeps the earlier value in the state, so the page goes on showing "Square" and
    // "Old" with no spinner.
    QVERIFY(m_container->read(discoverEntriesProvider).state().isReloading);
    QCOMPARE(page->tiles().size(), 2);
    QCOMPARE(page->tiles().at(1)->title(), u"Old"_s);
    QVERIFY(!page->spinner());
    QTRY_VERIFY(refresh->done());
    QCOMPARE(page->tiles().size(), 3);
    QCOMPARE(page->tiles().at(1)->title(), u"New"_s);
    // One refresh asks once for each list; the counts are compared with those taken before it, as
    // opening the page has already made requests.
    QCOMPARE(fakeDiscover(service()).entryRequests, entryRequests + 1);
    QCOMPARE(fakeDiscover(service()).bannerRequests, bannerRequests + 1);
    // A pull to refresh calls the same.
    QVERIFY(page->refreshIndicator());
}

// ---- Opening ----------------------------------------------------------------------------------

void TstDiscover::opening_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("failWith");
    QTest::addColumn<QString>("opened");  // what reached the launcher, empty: nothing
    QTest::addColumn<bool>("error");
    QTest::newRow("no scheme") << u"example.com"_s << QString() << u"https://example.com"_s << false;
    QTest::newRow("http") << u"http://a.example/x?y=1"_s << QString() << u"http://a.example/x?y=1"_s << false;
    QTest::newRow("https, spaces around")
        << u"  https://b.example  "_s << QString() << u"https://b.example"_s << false;
    // Mail links are passed on unchanged, so web addresses are not the only ones let through.
    QTest::newRow("mailto") << u"mailto:a@b.c"_s << QString() << u"mailto:a@b.c"_s << false;
    // This and the next few schemes are stopped before the launcher: nothing is recorded and the
    // user sees the error.
    QTest::newRow("file") << u"file:///etc/passwd"_s << QString() << QString() << true;
    QTest::newRow("smb") << u"smb://h/s"_s << QString() << QString() << true;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString() << QString() << true;
    QTest::newRow("custom handler") << u"steam://run/1"_s << QString() << QString() << true;
    QTest::newRow("blank") << u" "_s << QString() << QString() << true;
    // Here the launcher is reached and answers with an error, so the row expects both a recorded
    // address and the message.
    QTest::newRow("launch failed") << u"https://c.example"_s << u"launch-failed"_s << u"https://c.example"_s
                                   << true;
    QTest::newRow("refused scheme") << u"https://d.example"_s << u"unsupported-scheme"_s
                                    << u"https://d.example"_s << true;
}

void TstDiscover::opening() {
    QFETCH(QString, url);
    QFETCH(QString, failWith);
    QFETCH(QString, opened);
    QFETCH(bool, error);
    RecordingLauncher launcher;
    launcher.failWith = failWith;
    ScreenHost host;
    DiscoverPage* page = openPage(host);
    // Waits for the opening to end, so the launcher's record and the snack bar are both final when
    // they are compared.
    QVERIFY(run(page->_openDiscoverUrl(url)));
    // An empty column means no call at all, so it becomes an empty list and not a list holding one
    // empty address.
    QCOMPARE(launcher.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(
        snackText(page),
        error ? u"This entry is unavailable. Configure a valid link in the admin console."_s : QString());
}

void TstDiscover::squareTile() {
    RecordingLauncher launcher;
    fakeDiscover(service()).entries =
        QJsonArray{QJsonObject{{u"id"_s, 1},
                               {u"title"_s, u"External"_s},
                               {u"url"_s, u"ext.example"_s},
                               {u"open_mode"_s, u"external"_s}},
                   QJsonObject{{u"id"_s, 2}, {u"title"_s, u"Plain"_s}, {u"url"_s, u"plain.example"_s}}};
    {
        // The embedded page switches the desktop's navigation index, while the other form below
        // goes through the router. The inner scope closes this window before the second page is
        // opened.
        ScreenHost host;
        DiscoverPage* page = openPage(host, true);
        QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
        QCOMPARE(m_container->read(desktopNavIndexProvider).value(), kNavMoments);
        // Both open modes open the same way.
        QTest::mouseClick(page->tiles().at(1), Qt::LeftButton);
        QTest::mouseClick(page->tiles().at(2), Qt::LeftButton);
        // A click only starts the opening, so the two addresses are waited for. The list also
        // fixes their order and shows that the click on "Square" launched nothing.
        QTRY_COMPARE(launcher.opened, (QStringList{u"https://ext.example"_s, u"https://plain.example"_s}));
    }
    ScreenHost host;
    DiscoverPage* page = openPage(host, false);
    router::Router& router = m_container->read(appRouterProvider);
    // The page stands in the test's own window and not in the router, so the router is first put
    // on the address the page would have.
    router.go(u"/discover"_s);
    QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
    QCOMPARE(router.state().location(), u"/discover/square"_s);
}

// ---- Screenshots ------------------------------------------------------------------------------

void TstDiscover::screenshots_data() {
    testing::addScreenshotRows();
}

void TstDiscover::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    m_container->read(languageProvider).setLanguage(language);
    // Holds the light or dark look for the rest of the test, so it is made before any page.
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    // The row's tag goes into the file names, so one row does not overwrite the pictures of
    // another.
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    // Rows in a language other than English all take the Chinese texts.
    const bool en = language == AppLanguage::en;
    // The last title is too long for one line on purpose, so that the picture shows how a tile
    // copes with it.
    fakeDiscover(service()).entries =
        QJsonArray{entryJson(1, en ? u"Help centre"_s : u"帮助中心"_s, u"https://help.example"_s),
                   entryJson(2, en ? u"Events"_s : u"活动"_s, u"https://events.example"_s),
                   entryJson(u"abc"_s,
                             en ? u"A very long entry title that does not fit on one line at all"_s
                                : u"一个非常非常长的入口标题，一行放不下的那种"_s,
                             u"https://long.example"_s)};
    {
        // The first picture is taken before any banners are seeded, so it shows the card without a
        // carousel; its window closes with this scope.
        ScreenHost host;
        openPage(host);
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"discover_entries_only_"_s + row).isEmpty());
    }
    seedBanners(3);
    passThrottle();
    // The providers live in the container and outlast the first page, so the seeded banners are
    // fetched by a refresh and not left to the opening of the second page.
    QVERIFY(run(refreshDiscoverEntries(*m_container)));
    ScreenHost host;
    openPage(host);
    QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
    // Lets short animations finish but stays far below the 4 seconds of a turn, so the picture
    // shows the first banner.
    m_env->clock.advance(300ms);
    QVERIFY(!testing::saveScreenshot(*host.window, folder, u"discover_banners_"_s + row).isEmpty());
}

ZUVARO_TEST_MAIN(TstDiscover)
#include "tst_discover.moc"
