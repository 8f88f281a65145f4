// The meeting screen's media panel and video grid over the double with the fake media layer: the
// grid's pages, the grid following the room, the tiles' colours in both themes, the restriction
// box, a voice meeting and the connecting state.
#include "tests/meeting/meeting_glyph_checks.h"
#include "tests/meeting/meeting_screen_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

class MeetingGridTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Pages and placeholders by the number of tiles and the columns.
    void gridPages_data() {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageTiles");
        QTest::newRow("own, 2 columns") << 1 << 2 << 1 << 1;
        QTest::newRow("own, 3 columns") << 1 << 3 << 1 << 1;
        QTest::newRow("7 in 2 columns") << 7 << 2 << 2 << 1;
        QTest::newRow("10 in 3 columns") << 10 << 3 << 2 << 1;
        QTest::newRow("9 in 3 columns") << 9 << 3 << 1 << 9;
    }
    void gridPages() {
        QFETCH(int, tiles);
        QFETCH(int, columns);
        QFETCH(int, pages);
        QFETCH(int, lastPageTiles);
        QList<zuvaro::app::MeetingVideoTile> list;
        for (int i = 0; i < tiles; ++i)
            list.append({u"tile_%1"_s.arg(i), u"T%1"_s.arg(i), i == 0, {}, {}});
        MeetingVideoGrid grid(list, columns, 0, nullptr);
        grid.resize(640, 400);
        grid.show();
        QCOMPARE(grid.pageCount(), pages);
        const QList<zuvaro::app::MeetingVideoTileWidget*> cells = grid.cellsOf(pages - 1);
        QCOMPARE(int(cells.size()), columns * 3);
        int placeholders = 0;
        for (auto* cell : cells)
            placeholders += cell->isPlaceholder() ? 1 : 0;
        QCOMPARE(placeholders, columns * 3 - lastPageTiles);
        QCOMPARE(bool(grid.dots()), pages > 1);
        // Sizes from the grid's width.
        QCOMPARE(MeetingVideoGrid::spacingFor(640), 8);
        QCOMPARE(MeetingVideoGrid::spacingFor(599), 6);
        const double width = MeetingVideoGrid::tileWidthFor(640, columns);
        QCOMPARE(width, (640.0 - (columns - 1) * 8) / columns);
        QCOMPARE(grid.height(),
                 int(3 * MeetingVideoGrid::tileHeightFor(width, columns) + 16) + (pages > 1 ? 20 : 0));
    }

    // The own tile only in a joined video meeting: one page; remote tiles follow the media.
    void gridOnTheScreen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("placeholders");
        QTest::newRow("899") << 899 << 5;
        QTest::newRow("900") << 900 << 8;
    }
    void gridOnTheScreen() {
        QFETCH(int, width);
        QFETCH(int, placeholders);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().isRtcJoined() && page->videoGrid();
        }));
        MeetingVideoGrid* grid = page->videoGrid();
        QCOMPARE(grid->pageCount(), 1);
        int empty = 0;
        for (auto* cell : grid->cellsOf(0))
            empty += cell->isPlaceholder() ? 1 : 0;
        QCOMPARE(empty, placeholders);
        QVERIFY(!grid->dots());
        QVERIFY(find(page, u"meeting_tile_local"_s));
    }

    // Six people in the media beside the user, in two columns: two pages, the second with one
    // tile and five placeholders. The remote tiles come from the media's participants (not the
    // participant list), in ascending order, unknown uids as "UID " and the number, each with
    // the video view of that participant. A page turn keeps the views; when people leave and
    // the last page goes, the index moves back after the frame, so the grid grows again on the
    // first page.
    void gridFollowsTheMedia_data() {
        QTest::addColumn<QString>("provider");
        QTest::newRow("agora") << u"agora"_s;
        QTest::newRow("livekit") << u"livekit"_s;
    }
    void gridFollowsTheMedia() {
        QFETCH(QString, provider);
        const bool room = provider == u"livekit"_s;
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        m_world->useProvider(id, provider);
        MeetingPage* page = openScreen(id, 800);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && page->videoGrid();
        }));
        const QString space = page->controller().rtcChannelName();
        // Bo on his own installation, camera on: a known participant.
        QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
        QVERIFY(m_world->startBo());
        std::unique_ptr<zuvaro::app::MeetingPageController> bo = m_world->openAsBo(id);
        QVERIFY(m_world->settleJoined(*bo));
        std::vector<std::unique_ptr<FakeRtcPeer>> peers;
        // Joined in reverse, shown in ascending order.
        for (int i = 5; i >= 1; --i) {
            peers.push_back(std::make_unique<FakeRtcPeer>(
                m_world->rtc, room ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel, space, 900 + i,
                u"visitor-%1"_s.arg(i)));
            peers.back()->run(FakeRtcPeer::Step::join);
            peers.back()->run(FakeRtcPeer::Step::publishVideo);
        }
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 2;
        }));
        // The remote tiles by uid (numbers) or identity (text), ascending: Bo under his name,
        // the guests the media layer knows nobody of by uid or identity.
        qint64 boUid = 0;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == QString::number(MeetingWorld::kBo))
                boUid = p.agoraUid;
        QVERIFY(boUid > 0);
        const QString boName = page->controller().detail()->participants.at(1).userName;
        QVERIFY(!boName.isEmpty());
        QStringList expected{u"You"_s};
        QStringList labels;
        if (room) {
            QStringList keys{QString::number(MeetingWorld::kBo)};
            for (int i = 1; i <= 5; ++i)
                keys.append(u"visitor-%1"_s.arg(i));
            std::sort(keys.begin(), keys.end());
            for (const QString& key : keys) {
                expected.append(key == QString::number(MeetingWorld::kBo) ? boName : key);
                labels.append(key + u"/camera"_s);
            }
        } else {
            QList<qint64> uids{boUid};
            for (int i = 1; i <= 5; ++i)
                uids.append(900 + i);
            std::sort(uids.begin(), uids.end());
            for (qint64 uid : uids) {
                expected.append(uid == boUid ? boName : u"UID %1"_s.arg(uid));
                labels.append(u"%1@"_s.arg(uid) + space);
            }
        }
        expected += QStringList(5, u"-"_s);
        MeetingVideoGrid* grid = page->videoGrid();
        QCOMPARE(grid->columns(), 2);
        QVERIFY(grid->dots());
        QStringList names;
        for (int p = 0; p < 2; ++p)
            for (MeetingVideoTileWidget* cell : grid->cellsOf(p))
                names.append(cell->isPlaceholder()
                                 ? u"-"_s
                                 : cell->findChild<QLabel*>(u"meeting_tile_name"_s)->text());
        QCOMPARE(names, expected);
        // The participant list did not change: Ann and Bo.
        QCOMPARE(page->controller().detail()->participants.size(), 2);
        // Each remote tile shows that participant's own view, the fake's pattern naming it.
        QStringList shown;
        for (int p = 0; p < 2; ++p)
            for (MeetingVideoTileWidget* cell : grid->cellsOf(p))
                if (!cell->isPlaceholder() && cell->objectName() != u"meeting_tile_local"_s)
                    shown.append(cell->videoView() ? cell->videoView()->trackLabel() : QString());
        QCOMPARE(shown, labels);

        const int made = page->videoViews()->createdCount();
        grid->settleOn(1);
        QCOMPARE(page->controller().videoPageIndex(), 1);
        QCOMPARE(grid->currentPage(), 1);
        QCOMPARE(page->videoViews()->createdCount(), made);

        // A guest leaves: one page; the index follows after the frame.
        FakeRtcPeer* last = peers.front().get();
        last->run(FakeRtcPeer::Step::leave);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 1 &&
                   page->controller().videoPageIndex() == 0;
        }));
        QCOMPARE(page->videoGrid()->currentPage(), 0);
        QVERIFY(!page->videoGrid()->dots());
        QCOMPARE(page->videoViews()->createdCount(), made);
        // Somebody new: two pages again, and the grid stays on the first.
        FakeRtcPeer newcomer(m_world->rtc, room ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel, space,
                             950, u"visitor-7"_s);
        newcomer.run(FakeRtcPeer::Step::join);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->videoGrid() && page->videoGrid()->pageCount() == 2;
        }));
        QCOMPARE(page->videoGrid()->currentPage(), 0);
        QCOMPARE(page->controller().videoPageIndex(), 0);
    }
};

// The panel around the grid: the restriction box, a voice meeting, the tiles' colours in both
// themes and the connecting state.
class MeetingMediaPanelTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The restriction box: a member under the host's orders sees which; the host never does.
    void restriction_data() {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("text");
        QTest::newRow("audio") << false << true << false << u"The host muted your audio"_s;
        QTest::newRow("video") << false << false << true << u"The host turned off your video"_s;
        QTest::newRow("both") << false << true << true << u"The host restricted your audio and video"_s;
        QTest::newRow("host") << true << true << true << QString();
    }
    void restriction() {
        QFETCH(bool, host);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QString, text);
        QString id;
        if (host) {
            id = m_world->createMeeting(MeetingWorld::kAnn);
            scriptDetail(id, u"active"_s, u"video"_s, u"T"_s,
                         {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s,
                                            u"joined"_s, audio, video)},
                         20);
        } else {
            id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
            QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
            QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, audio, video).code(), 0);
        }
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() &&
                   (host || (page->controller().isServerAudioMuted() == audio &&
                             page->controller().isServerVideoMuted() == video));
        }));
        QLabel* box = find<QLabel>(page, u"media_restriction"_s);
        QCOMPARE(box ? box->text() : QString(), text);
    }

    // A voice meeting: no grid and no video buttons, the microphone's only.
    void voiceMeetingControls() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && find(page, u"media_mute"_s) &&
                   find(page, u"media_mute"_s)->isEnabled();
        }));
        QVERIFY(!page->videoGrid());
        QVERIFY(!find(page, u"media_camera"_s));
        QVERIFY(!find(page, u"media_switch_camera"_s));
        using meeting_glyphs::showsGlyph;
        using zuvaro::app::AppGlyph;
        QVERIFY(showsGlyph(find<QLabel>(page, u"media_title"_s), AppGlyph::waveform, u"Group Audio"_s));
        QVERIFY(showsGlyph(find<QLabel>(page, u"media_state"_s), AppGlyph::link, u"Connected"_s));
        QVERIFY(showsGlyph(find<QLabel>(page, u"meeting_overview_kind"_s), AppGlyph::mic, u"Voice"_s));
        QVERIFY(showsGlyph(find<QLabel>(page, u"participants_count"_s), AppGlyph::group, u"2"_s));
        const QList<QLabel*> roles = page->findChildren<QLabel*>(u"participant_role"_s);
        QVERIFY(!roles.isEmpty());
        for (QLabel* role : roles) {
            QVERIFY(showsGlyph(role, AppGlyph::shield, u"Host"_s) ||
                    showsGlyph(role, AppGlyph::person, u"Member"_s));
        }
        // The status tiles' icons are pictures, not characters.
        for (const QString& tile : {u"meeting_status_speaker"_s, u"meeting_status_network"_s}) {
            auto* icon = find(page, tile)->findChild<QLabel*>(u"status_icon"_s);
            QVERIFY2(icon->text().isEmpty() && !icon->pixmap().isNull(),
                     qPrintable(tile + u": "_s + icon->text()));
        }
    }

    // The panel's tiles follow the theme: in the dark theme the status tiles and the placeholder
    // cells are dark boxes on the dark card (not the light theme's pale ones), the placeholders a
    // step lighter than the tiles, and the outlined buttons' text reads on the card.
    void tilesFollowTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tilesFollowTheTheme() {
        QFETCH(bool, dark);
        const zuvaro::testing::ClientAppearance appearance(dark);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id, 899);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().isRtcJoined() && page->videoGrid();
        }));
        QCoreApplication::processEvents();
        // The colour a widget draws at `at`, as it shows on screen.
        const auto shown = [](QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); };
        QWidget* tile = find(page, u"meeting_status_mic"_s);
        QVERIFY(tile);
        const QColor tileColour = shown(tile, QPoint(tile->width() - 16, tile->height() / 2));
        MeetingVideoTileWidget* placeholder = nullptr;
        for (auto* cell : page->videoGrid()->cellsOf(0)) {
            if (cell->isPlaceholder())
                placeholder = cell;
        }
        QVERIFY(placeholder);
        const QColor cellColour = shown(placeholder, QPoint(16, placeholder->height() / 2));
        auto* camera = find<QPushButton>(page, u"media_camera"_s);
        QVERIFY(camera);
        camera->ensurePolished();
        const QColor buttonText = camera->palette().color(QPalette::ButtonText);
        if (dark) {
            QVERIFY2(tileColour.lightnessF() < 0.3, qPrintable(tileColour.name()));
            QVERIFY2(cellColour.lightnessF() < 0.3, qPrintable(cellColour.name()));
            QVERIFY2(buttonText.lightnessF() > 0.7, qPrintable(buttonText.name()));
        } else {
            QVERIFY2(tileColour.lightnessF() > 0.9, qPrintable(tileColour.name()));
            QVERIFY2(cellColour.lightnessF() > 0.9, qPrintable(cellColour.name()));
            QVERIFY2(buttonText.lightnessF() < 0.4, qPrintable(buttonText.name()));
        }
    }

    // While the media connect, every control is disabled and the network tile reads
    // "Connecting" in amber; once connected they work.
    void connecting() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        m_world->rtc.holdNext(u"connect"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 800);
        auto* page = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
        page->resize(m_window->size());
        m_window->show();
        QVERIFY(m_world->settle([&] {
            m_world->advance(100ms);
            return m_world->rtc.heldCount(u"connect"_s) == 1 && page->controller().isRtcJoining() &&
                   find(page, u"media_mute"_s);
        }));
        QWidget* network = find(page, u"meeting_status_network"_s);
        QCOMPARE(network->property("stateText").toString(), u"Connecting"_s);
        QCOMPARE(network->property("stateColor").value<QColor>(), QColor(0xF5, 0x9F, 0x00));
        QVERIFY(meeting_glyphs::showsGlyph(find<QLabel>(page, u"media_state"_s),
                                           zuvaro::app::AppGlyph::refresh, u"Connecting"_s));
        QCOMPARE(find<QLabel>(page, u"media_hint"_s)->text(), u"Connecting audio and video..."_s);
        for (const QString& name : {u"media_mute"_s, u"media_camera"_s, u"media_switch_camera"_s})
            QVERIFY2(!find(page, name)->isEnabled(), qPrintable(name));

        m_world->rtc.releaseHeld(u"connect"_s);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && find(page, u"media_mute"_s)->isEnabled();
        }));
        QCOMPARE(find(page, u"meeting_status_network"_s)->property("stateText").toString(), u"Good"_s);
        for (const QString& name : {u"media_camera"_s, u"media_switch_camera"_s})
            QVERIFY2(find(page, name)->isEnabled(), qPrintable(name));
        QVERIFY(!find(page, u"media_hint"_s));
    }
};

ZUVARO_TEST_MAIN(MeetingGridTest)
ZUVARO_TEST_MAIN(MeetingMediaPanelTest)
#include "tst_meeting_grid.moc"
