// The chat media list of the profiles over a signed-in client against the double: paging to the
// service's total, a failed later page asked for again on the next scroll, pages that fill
// nothing, a refused first page with its Retry, the empty state, the rows of each kind and copy,
// the copy notices, the voice player on the test's own audio plug-in, the addresses a tile may
// load, and the profiles' openers.
#include "app/core/router/app_router.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/features/profile/common/search_messages_page.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/router.h"
#include "tests/profile_media/profile_copy_metatype.h"
#include "tests/profile_media/profile_media_world.h"
#include "tests/support/audio_platform.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace profile_media_test;

// Each test function, and each data row, runs on a new MediaWorld made in init(). Pages are either
// built directly with open() and openLoaded(), or reached through the router and built with
// topView(). Network work is driven by settle(), which moves the virtual clock, while audio and
// navigation are awaited with the QTRY macros, which spin the event loop in real time.
class ProfileMediaListTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MediaWorld> m_world;

    MediaWorld& world() { return *m_world; }
    // The page is a child of the world's window and is deleted with it. It is returned without
    // waiting, so a caller can still see the loading state. Without a chat argument it shows the
    // group.
    MediaListPage* open(const QString& kind, ProfileCopy copy = ProfileCopy::group,
                        std::optional<qint64> chat = std::nullopt) {
        const MediaListCopy config = MediaListCopy::of(copy);
        auto* page =
            new MediaListPage(world().container(), config, QString::number(chat.value_or(world().groupId())),
                              config.titleOf(kind), kind, world().window());
        page->resize(world().window()->size());
        page->show();
        return page;
    }
    // Waits for loading to end, not for it to succeed, and returns null on a timeout, so callers
    // verify the pointer before using it.
    MediaListPage* openLoaded(const QString& kind, ProfileCopy copy = ProfileCopy::group) {
        MediaListPage* page = open(kind, copy);
        if (!world().settle([&] { return !page->isLoading(); }))
            return nullptr;
        return page;
    }
    // Lists the page numbers in the order they were requested and keeps repeats, so a page asked
    // for twice appears twice.
    QStringList pagesAsked() {
        QStringList pages;
        for (const testing::RecordedRequest& request : world().requests(u"/message/media"_s, "GET"))
            pages.append(request.query.queryItemValue(u"page"_s));
        return pages;
    }
    // Moves the offset directly instead of sending wheel events; this is what triggers the next
    // page in the paging tests.
    static void scrollToEnd(MediaListPage* page) { page->list()->setOffset(page->list()->maxOffset()); }
    // Clicks the centre of the widget in its own coordinates. A failed QVERIFY here returns from
    // this helper, while the calling test carries on with the failure recorded.
    static void tap(QWidget* widget) {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }
    // Row keys are a prefix for the kind followed by the item id: "f_" for files, "l_" for links
    // and "v_" for voice.
    QWidget* row(MediaListPage* page, const QString& key) { return page->list()->builtWidget(key); }
    router::Router& router() { return world().container().read(appRouterProvider); }
    // The view of the page on top, built as the router's view builds it.
    QWidget* topView() {
        // No router view is mounted in these tests, so the page's view is built by hand. Each call
        // builds a new one, even for the same page, and m_views keeps it alive until cleanup().
        const router::Page& page = router().stack().last().page;
        m_views.emplace_back(page.view(router().state()));
        QWidget* view = m_views.back().get();
        view->resize(world().window()->size());
        view->show();
        return view;
    }
    std::vector<std::unique_ptr<QWidget>> m_views;

private Q_SLOTS:
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }

    void init() {
        // The language is global and anEmptyKindShowsItsText changes it, so it is put back before
        // each test; the other tests compare English texts.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<MediaWorld>();
        QVERIFY(m_world->start());
    }
    void cleanup() {
        // The views come from the container's router and were built on its state, so they go
        // before the world that owns it.
        m_views.clear();
        m_world.reset();
    }

    // ---- paging ----

    void pagesUpToTheTotal_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("files") << u"file"_s;
        QTest::newRow("media grid") << u"media"_s;
        QTest::newRow("voice") << u"voice"_s;
    }
    void pagesUpToTheTotal() {
        QFETCH(QString, kind);
        // With a limit of 20, 45 messages make pages of 20, 20 and 5, so the item count goes 20,
        // 40, 45 and the third page is the last.
        world().addMany(world().groupId(), kind, 45);
        MediaListPage* page = openLoaded(kind);
        QVERIFY(page);
        QCOMPARE(page->items().size(), 20);
        QCOMPARE(pagesAsked(), QStringList{u"1"_s});
        QCOMPARE(world().requests(u"/message/media"_s).first().query.queryItemValue(u"limit"_s), u"20"_s);
        QCOMPARE(world().requests(u"/message/media"_s).first().query.queryItemValue(u"type"_s), kind);
        QVERIFY(page->hasMore());
        // The "more" row stands at the end of the list while further pages remain; once the total
        // is reached its index is -1.
        QVERIFY(page->list()->indexOfKey(u"more"_s) >= 0);
        // A page that fills the view asks for nothing more by itself.
        QVERIFY(world().env->settleIo());
        // Moving the clock between two rounds of I/O gives a delayed request the chance to go out,
        // so the count of 1 below means that none was waiting.
        world().env->clock.advance(1s);
        QVERIFY(world().env->settleIo());
        QCOMPARE(pagesAsked().size(), 1);

        scrollToEnd(page);
        QVERIFY(world().settle([&] { return page->items().size() == 40; }));
        QCOMPARE(page->page(), 2);
        scrollToEnd(page);
        QVERIFY(world().settle([&] { return page->items().size() == 45; }));
        QCOMPARE(page->page(), 3);
        QVERIFY(!page->hasMore());
        QCOMPARE(page->list()->indexOfKey(u"more"_s), -1);
        // A scroll to the end after the last page must not ask for a page 4; the final list of
        // pages shows that it did not.
        scrollToEnd(page);
        QVERIFY(world().env->settleIo());
        world().env->clock.advance(1s);
        QVERIFY(world().env->settleIo());
        QCOMPARE(pagesAsked(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    }

    void aFailedLaterPageIsAskedForOnTheNextScroll() {
        world().addMany(world().groupId(), u"file"_s, 45);
        testing::Script refusal;
        refusal.method = "GET";
        refusal.path = u"/api/v1/message/media"_s;
        refusal.reply = testing::FakeReply::failure(500, u"busy"_s);
        // Lets the first matching request through, so page 1 loads and the refusal meets page 2.
        // The request after that is answered normally, which the end of the test relies on.
        refusal.passThrough = 1;
        world().service().addScript(refusal);
        MediaListPage* page = openLoaded(u"file"_s);
        QVERIFY(page);
        scrollToEnd(page);
        // Both conditions are needed: the count alone is already met while the reply is still on
        // its way, and isLoading() alone could be false before the request has started.
        QVERIFY(world().settle([&] { return pagesAsked().size() == 2 && !page->isLoading(); }));
        QCOMPARE(page->items().size(), 20);
        QVERIFY(page->hasMore());
        // The page number moves on only with a page that arrived. It stays at 1 here, so the next
        // attempt asks for page 2 again instead of skipping to 3.
        QCOMPARE(page->page(), 1);
        QVERIFY(page->list()->indexOfKey(u"more"_s) >= 0);
        // Nothing is asked for by itself after a failure.
        world().env->clock.advance(5s);
        QVERIFY(world().env->settleIo());
        QCOMPARE(pagesAsked(), (QStringList{u"1"_s, u"2"_s}));
        // The next scroll asks for the same page again.
        page->list()->setOffset(page->list()->maxOffset() - 1);
        // One pixel short of the end still counts as reaching it, and it differs from the offset
        // set before, so the list sees a real scroll.
        QVERIFY(world().settle([&] { return page->items().size() == 40; }));
        QCOMPARE(pagesAsked(), (QStringList{u"1"_s, u"2"_s, u"2"_s}));
    }

    void pagesThatFillNothingLoadTheNextWithoutAScroll() {
        // Link messages the double counts but whose scheme, in capitals, finds no link.
        for (int i = 0; i < 25; ++i)
            world().addMessage(world().groupId(), 1,
                               QJsonObject{{u"text"_s, u"HTTPS://EXAMPLE.COM/%1"_s.arg(i)}});
        // This makes 26 messages, which the service splits into 20 and 6.
        world().addMessage(world().groupId(), 1, QJsonObject{{u"text"_s, u"oldest https://a.example/x"_s}});
        MediaListPage* page = open(u"link"_s);
        // Waits for the item count as well as for the end of loading, since loading may pause
        // between the two pages. No scroll is made: a single card cannot fill an 800 pixel high
        // window, so the page has to go on by itself.
        QVERIFY(world().settle([&] { return page->items().size() == 26 && !page->isLoading(); }));
        QCOMPARE(pagesAsked(), (QStringList{u"1"_s, u"2"_s}));
        QVERIFY(!page->hasMore());
        // Only the one link takes room.
        QCOMPARE(page->list()->rowCount(), 1);
    }

    void aRefusedFirstPageShowsTheErrorWithRetry_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("refused") << false;
        QTest::newRow("dropped") << true;
    }
    void aRefusedFirstPageShowsTheErrorWithRetry() {
        QFETCH(bool, dropped);
        world().addMany(world().groupId(), u"file"_s, 3);
        testing::Script failure;
        failure.method = "GET";
        failure.path = u"/api/v1/message/media"_s;
        if (dropped) {
            failure.drop = true;
            // Keeps dropping requests until clearScripts(), so a repeat by the client cannot
            // succeed before the error is shown.
            failure.times = testing::Script::kPersistent;
        } else {
            failure.reply = testing::FakeReply::failure(403, u"not a member of this chat"_s);
        }
        world().service().addScript(failure);
        MediaListPage* page = open(u"file"_s);
        // Allows 60 seconds instead of the default 10, as a dropped connection may take longer
        // than a refusal to be reported as failed.
        QVERIFY(world().settle([&] { return page->firstLoadFailed(); }, 60s));
        auto* error = page->findChild<QWidget*>(u"mediaListError"_s);
        QVERIFY(error && error->isVisible());
        QCOMPARE(page->findChild<QLabel*>(u"mediaListErrorText"_s)->text(), u"Failed to load"_s);
        // A failed load and an empty chat are separate states; showing the empty text here would
        // tell the user there are no files when there are three.
        QVERIFY(!page->findChild<QWidget*>(u"mediaListEmpty"_s)->isVisible());
        // Has to come before the retry, or the persistent drop would meet that request too.
        world().service().clearScripts();
        auto* retry = page->findChild<QPushButton*>(u"mediaListRetry"_s);
        QCOMPARE(retry->text(), u"Retry"_s);
        // Taken as a baseline rather than assumed to be 1, since the dropped case may have sent
        // the request more than once.
        const int asked = int(pagesAsked().size());
        // Past the client's window for a repeated GET.
        world().env->clock.advance(1s);
        retry->click();
        // Waits first for a new request to leave and then for its items, so a timeout shows which
        // half failed.
        QVERIFY(world().settle([&] { return pagesAsked().size() > asked; }));
        QVERIFY(world().settle([&] { return page->items().size() == 3; }));
        QVERIFY(page->list()->isVisible());
    }

    void anEmptyKindShowsItsText_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("media") << u"media"_s << AppLanguage::en << u"No Photos and Videos"_s;
        QTest::newRow("voice, simplified") << u"voice"_s << AppLanguage::zhCN << u"暂无语音消息"_s;
        QTest::newRow("files, traditional") << u"file"_s << AppLanguage::zhTW << u"暫無檔案"_s;
    }
    void anEmptyKindShowsItsText() {
        QFETCH(QString, kind);
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        // Set before the page is created, so its texts are taken in this language.
        AppLocalizations::setCurrentLanguage(language);
        MediaListPage* page = open(kind);
        // Checked before settle() runs, while the first load is still pending. The world seeds no
        // messages, so the same page then turns to the empty text.
        QVERIFY(page->findChild<QWidget*>(u"mediaListSpinner"_s)->isVisible());
        QVERIFY(world().settle([&] { return !page->isLoading(); }));
        QVERIFY(page->findChild<QWidget*>(u"mediaListEmpty"_s)->isVisible());
        QCOMPARE(page->findChild<QLabel*>(u"mediaListEmptyText"_s)->text(), text);
    }

    // ---- rows ----

    void fileRowsCopyTheirLink_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("user") << ProfileCopy::user << u"Unknown File"_s;
        QTest::newRow("group") << ProfileCopy::group << u"Unknown File"_s;
        QTest::newRow("channel") << ProfileCopy::channel << u"Unknown file"_s;
    }
    void fileRowsCopyTheirLink() {
        QFETCH(ProfileCopy, copy);
        QFETCH(QString, unknown);
        // The message carries nothing but this address: no name, no size and no sender name, so
        // the row has to fall back for each of them.
        const QString url = world().mediaAddress(u"/uploads/files/nameless"_s);
        world().addMessage(world().groupId(), 5, QJsonObject{{u"file"_s, QJsonObject{{u"url"_s, url}}}}, {},
                           false);
        MediaListPage* page = openLoaded(u"file"_s, copy);
        QVERIFY(page);
        QCOMPARE(page->items().size(), 1);
        const QString key = u"f_"_s + page->items().first().id;
        QWidget* file = row(page, key);
        QVERIFY(file);
        // Without a name: the copy's unknown-file text; without size and sender: two separators.
        const QPixmap picture = file->grab();
        // Grabbing the row runs its painting with the missing fields. The picture is checked only
        // for existing; the fallback text itself is compared through the page's copy at the end.
        QVERIFY(!picture.isNull());
        // The clipboard is shared by the whole process, so it is emptied to keep text from an
        // earlier test or data row from passing for this one.
        QGuiApplication::clipboard()->clear();
        tap(file);
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        QCOMPARE(world().barText(page), u"File link copied"_s);
        QCOMPARE(world().barDuration(page), 1000ms);
        // The user and group copies write "Unknown File" and the channel copy "Unknown file", so
        // this comparison depends on case.
        QVERIFY(page->copy().unknownFileText() == unknown);
    }

    void linkRowsCopyEachLink() {
        world().addMessage(world().groupId(), 1,
                           QJsonObject{{u"text"_s, u"two: https://b.example/x, and http://a.example"_s}});
        MediaListPage* page = openLoaded(u"link"_s, ProfileCopy::user);
        QVERIFY(page);
        const QString id = page->items().first().id;
        // One message makes one card, and each link in it gets a row named by the message id and
        // the link's index, counted from 0 in the order of the text.
        QWidget* card = row(page, u"l_"_s + id);
        QVERIFY(card);
        QWidget* second = card->findChild<QWidget*>(u"linkRow_%1_1"_s.arg(id));
        QWidget* first = card->findChild<QWidget*>(u"linkRow_%1_0"_s.arg(id));
        QVERIFY(first && second);
        // The rows are told apart by name, so their order on screen is checked separately.
        QVERIFY(first->geometry().top() < second->geometry().top());
        tap(first);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://b.example/x,"_s);
        QCOMPARE(world().barText(page), u"Link copied"_s);
        QCOMPARE(world().barDuration(page), 1000ms);
        tap(second);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"http://a.example"_s);
        // Nothing is opened.
        QCOMPARE(router().stack().size(), 1);
    }

    // ---- voice ----

    void voiceTapsPlayStopAndMoveTheMark() {
        // Made before the page, so that the page's player calls land in this recorder and can be
        // read back.
        AudioPlatform audio;
        world().addMany(world().groupId(), u"voice"_s, 3);
        MediaListPage* page = openLoaded(u"voice"_s);
        QVERIFY(page);
        const QString a = page->items().at(0).id;
        const QString b = page->items().at(1).id;
        tap(row(page, u"v_"_s + a));
        QTRY_VERIFY(page->isPlaying() && page->playingId() == a);
        QCOMPARE(audio.lastPlayArguments().value(u"url"_s).toString(), *page->items().at(0).voiceUrl());
        QTRY_VERIFY(row(page, u"v_"_s + a)->property("playing").toBool());
        // The audio set-up runs between the stop and the play.
        QVERIFY(!audio.callsOf(u"setAudioContext"_s).isEmpty());
        // A second tap on the playing row stops it.
        const int stops = int(audio.callsOf(u"stop"_s).size());
        tap(row(page, u"v_"_s + a));
        QTRY_VERIFY(!page->isPlaying());
        QVERIFY(audio.callsOf(u"stop"_s).size() > stops);
        // playingId() is an optional; after a stop it is empty rather than keeping the last id.
        QVERIFY(!page->playingId());
        // Another row takes the mark.
        tap(row(page, u"v_"_s + a));
        QTRY_VERIFY(page->playingId() == a);
        tap(row(page, u"v_"_s + b));
        QTRY_VERIFY(page->isPlaying() && page->playingId() == b);
        // The mark moves rather than being added: once b plays, a's row must have lost its
        // "playing" property.
        QVERIFY(!row(page, u"v_"_s + a)->property("playing").toBool());
        // A clip that ends clears its mark.
        audio.complete(audio.lastPlayedId());
        // The end is reported by the audio platform, without a tap, so the page has to be
        // listening for it.
        QTRY_VERIFY(!page->isPlaying());
        // Closing the page stops a playing clip.
        tap(row(page, u"v_"_s + b));
        QTRY_VERIFY(page->isPlaying());
        // Read before the page is deleted, so the right player can be looked up afterwards.
        const qint64 player = audio.lastPlayedId();
        // Deleting the page also takes it out of its window's children, so the window will not
        // delete it again. The disposal is awaited because it may finish after the destructor has
        // returned.
        delete page;
        QTRY_VERIFY(audio.isDisposed(player));
    }

    void aFailedStartShowsItAndClearsTheMarks() {
        AudioPlatform audio;
        world().addMany(world().groupId(), u"voice"_s, 2);
        MediaListPage* page = openLoaded(u"voice"_s);
        QVERIFY(page);
        const QString a = page->items().at(0).id;
        tap(row(page, u"v_"_s + a));
        QTRY_VERIFY(page->isPlaying());
        // Set only after the first clip plays, so the failure hits the change from one row to
        // another. Neither row may keep its mark: the first has been given up and the second never
        // started.
        audio.failPlays = true;
        tap(row(page, u"v_"_s + page->items().at(1).id));
        QTRY_COMPARE(world().barText(page), u"Playback failed"_s);
        QCOMPARE(world().barDuration(page), 1000ms);
        QVERIFY(!page->isPlaying());
        QVERIFY(!page->playingId());
    }

    void twoQuickTapsLeaveTheSecondPlaying() {
        AudioPlatform audio;
        world().addMany(world().groupId(), u"voice"_s, 2);
        MediaListPage* page = openLoaded(u"voice"_s);
        QVERIFY(page);
        // Copied by value, so the comparisons below do not depend on the page's list.
        const ChatMediaItem second = page->items().at(1);
        tap(row(page, u"v_"_s + page->items().at(0).id));
        // Follows the first tap without waiting for its playback, so two starts overlap and the
        // later one has to win.
        tap(row(page, u"v_"_s + second.id));
        QTRY_VERIFY(page->isPlaying() && page->playingId() == second.id);
        // Keeps the event loop going after the condition is met, so a late result of the first
        // start would have its chance to take over the mark. The checks below then repeat the
        // outcome.
        QCoreApplication::processEvents();
        QVERIFY(world().env->settleIo());
        QCOMPARE(audio.lastPlayArguments().value(u"url"_s).toString(), *second.voiceUrl());
        QCOMPARE(page->playingId(), second.id);
    }

    // ---- addresses ----

    void foreignAddressesAreNeverLoaded() {
        AudioPlatform audio;
        const qint64 chat = world().groupId();
        world().addMessage(chat, 2, QJsonObject{{u"url"_s, u"file:///etc/passwd"_s}});
        world().addMessage(chat, 2, QJsonObject{{u"url"_s, u"qrc:/icons/a.png"_s}});
        world().addMessage(chat, 3, QJsonObject{{u"url"_s, u"file:///tmp/v.mp4"_s}});
        testing::seedFakeMediaFile(world().service(), u"images"_s, u"ok.png"_s, QByteArray());
        world().addMessage(chat, 2,
                           QJsonObject{{u"url"_s, world().mediaAddress(u"/uploads/images/ok.png"_s)}});
        MediaListPage* page = openLoaded(u"media"_s);
        QVERIFY(page);
        // The three foreign messages are still listed beside the one on the service; what they
        // lose is the loading, not their tile.
        QCOMPARE(page->items().size(), 4);
        // The stack depth before the taps: opening a viewer would push a page and change it.
        const int pages = int(router().stack().size());
        int loaders = 0;
        for (const ChatMediaItem& item : page->items()) {
            auto* tile = page->findChild<QWidget*>(u"mediaTile_"_s + item.id);
            QVERIFY(tile);
            auto* image = tile->findChild<CachedNetworkImage*>(u"tileImage"_s);
            const bool foreign =
                item.mediaUrl()->contains(u"file:"_s) || item.mediaUrl()->contains(u"qrc:"_s);
            // Compares both ways at once: a foreign address has no image widget, and the service's
            // own address must have one.
            QCOMPARE(image == nullptr, foreign);
            loaders += image ? 1 : 0;
            if (foreign) {
                tap(tile);
                QCOMPARE(int(router().stack().size()), pages);
            }
        }
        // With one loader among four tiles, the loop is known to have met both cases rather than
        // passing on foreign tiles alone.
        QCOMPARE(loaders, 1);
        // A voice of another scheme is not played.
        MediaListPage* voices = nullptr;
        world().addMessage(chat, 4,
                           QJsonObject{{u"voice"_s, QJsonObject{{u"url"_s, u"file:///tmp/a.m4a"_s}}}});
        voices = openLoaded(u"voice"_s);
        QVERIFY(voices);
        tap(row(voices, u"v_"_s + voices->items().first().id));
        // Lets pending work finish before counting, as a play started late would otherwise be
        // missed by a count of 0.
        QVERIFY(world().env->settleIo());
        QCOMPARE(audio.callsOf(u"play"_s).size(), 0);
        QVERIFY(!voices->isPlaying());
    }

    // ---- openers ----

    void theProfilesOpenTheirCopies() {
        // The group profile's media rows and search button.
        auto* group = new GroupProfilePage(world().container(), QString::number(world().groupId()),
                                           u"Harbour"_s, std::nullopt, false, world().window());
        group->resize(world().window()->size());
        group->show();
        // The cell is looked up repeatedly because it may not exist until the profile has loaded
        // its data.
        QTRY_VERIFY(group->findChild<PanelCell*>(u"media_file"_s));
        group->findChild<PanelCell*>(u"media_file"_s)->tap();
        QTRY_VERIFY(router().stack().size() >= 2);
        // The cast gives null if the opener pushed another kind of page, so the check below also
        // covers which page was opened.
        auto* list = qobject_cast<MediaListPage*>(topView());
        QVERIFY(list);
        QCOMPARE(list->copy().copy, ProfileCopy::group);
        QCOMPARE(list->kind(), u"file"_s);
        QCOMPARE(list->title(), u"File"_s);
        QCOMPARE(list->chatId(), QString::number(world().groupId()));
        // Its back arrow closes it.
        list->findChild<QPushButton*>(u"mediaListBack"_s)->click();
        // The arrow pops the router's page. The view built by topView() is not removed by that; it
        // stays in m_views.
        QTRY_COMPARE(router().stack().size(), 1);
        tap(group->findChild<QWidget*>(u"groupSearchAction"_s));
        QTRY_COMPARE(router().stack().size(), 2);
        auto* groupSearch = qobject_cast<SearchMessagesPage*>(topView());
        QVERIFY(groupSearch);
        QCOMPARE(groupSearch->copy().copy, ProfileCopy::group);
        QCOMPARE(groupSearch->name(), u"Harbour"_s);
        // Takes the search page off; the two channel pages below are then pushed one on the other,
        // and topView() reads the last one each time.
        router().pop();
        openChannelMediaList(world().container(), QString::number(world().channelId()), u"file"_s);
        // The stack is read without waiting, so the opener must have pushed its page by the time
        // it returns.
        auto* channel = qobject_cast<MediaListPage*>(topView());
        QVERIFY(channel);
        QCOMPARE(channel->copy().copy, ProfileCopy::channel);
        QCOMPARE(channel->title(), u"File"_s);
        openChannelMessageSearch(world().container(), QString::number(world().channelId()), QString());
        auto* search = qobject_cast<SearchMessagesPage*>(topView());
        QVERIFY(search);
        QCOMPARE(search->copy().copy, ProfileCopy::channel);
        // No name was passed to the opener, and the page goes by "Channel" instead.
        QCOMPARE(search->name(), u"Channel"_s);
    }

    void theUserProfileOpensItsCopies() {
        auto* profile = new UserProfilePage(world().container(), QString::number(kBo), u"Bo"_s, std::nullopt,
                                            QString::number(world().groupId()), false, world().window());
        profile->resize(world().window()->size());
        profile->show();
        QTRY_VERIFY(!profile->mediaCells().isEmpty());
        // The profile finds its private chat on its own after opening; the test waits for that
        // before using the cells and actions.
        QVERIFY(world().settle([&] { return profile->state().privateChatId.has_value(); }));
        PanelCell* files = profile->findChild<PanelCell*>(u"media_file"_s);
        QVERIFY(files);
        // Later checks are relative to this depth, and each page is popped back to it before the
        // next one is opened.
        const int depth = int(router().stack().size());
        files->tap();
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        auto* list = qobject_cast<MediaListPage*>(topView());
        QVERIFY(list);
        QCOMPARE(list->copy().copy, ProfileCopy::user);
        // The user copy's title is "Files" where the group and channel copies say "File", so the
        // title also shows which copy was used.
        QCOMPARE(list->title(), u"Files"_s);
        // The list belongs to the chat id handed to the profile's constructor, which is the group
        // here.
        QCOMPARE(list->chatId(), QString::number(world().groupId()));
        router().pop();
        QTRY_COMPARE(int(router().stack().size()), depth);
        auto* action = profile->findChild<QWidget*>(u"action_search"_s);
        QVERIFY(action);
        tap(action);
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        auto* search = qobject_cast<SearchMessagesPage*>(topView());
        QVERIFY(search);
        QCOMPARE(search->copy().copy, ProfileCopy::user);
        QCOMPARE(search->name(), u"Bo"_s);
        router().pop();
        QTRY_COMPARE(int(router().stack().size()), depth);
        // The menu's "search_messages" entry opens the same page.
        QTest::mouseClick(profile->moreButton(), Qt::LeftButton);
        QVERIFY(profile->openSheet());
        const QStringList labels = profile->openSheet()->labels();
        // Finds the entry by its label in the current language, so the menu's order may change
        // without breaking the test. A missing label gives -1, which the next line catches before
        // the tap.
        const int entry = int(labels.indexOf(AppLocalizations::current().get(u"search_messages")));
        QVERIFY(entry >= 0);
        profile->openSheet()->tapItem(entry);
        QTRY_COMPARE(int(router().stack().size()), depth + 1);
        auto* fromMenu = qobject_cast<SearchMessagesPage*>(topView());
        QVERIFY(fromMenu);
        QCOMPARE(fromMenu->copy().copy, ProfileCopy::user);
    }
};

ZUVARO_TEST_MAIN(ProfileMediaListTest)
#include "tst_profile_media_list.moc"
