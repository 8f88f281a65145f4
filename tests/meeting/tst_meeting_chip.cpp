// The floating meeting chip over the double: shown for a minimised meeting, opening the screen
// again (and reconnecting its media), and a leave the service refuses.
#include "tests/meeting/meeting_glyph_checks.h"
#include "tests/meeting/meeting_screen_fixture.h"
#include "tests/support/test_class_runner.h"

// Drives the floating chip of a minimised meeting against a faked service and media hub. Except in
// the reconnect test, which opens and minimises a real screen, the tests fill the world's session
// with syncFromDetail and then call setMinimized(true); the wrapper follows that state and has an
// overlay only when the meeting is both active and minimised. From there the chip is either
// opened, which pushes a route, or asked to leave or end through a dialog, whose outcome is read
// from the recorded requests, the session and the snack bar.
class MeetingChipTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function and again around each data row, so
    // the two rows of chipLeaveRefused do not share a setup.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The chip: shown while the session is active and minimised, with its texts; dragged it
    // stays inside; End asks, ends and clears.
    void chip() {
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        QVERIFY(!wrapper.overlay());
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s, {MeetingWorld::kBo});
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.title = u"Standup"_s;
        detail.meetingType = u"voice"_s;
        detail.status = u"active"_s;
        detail.maxParticipants = 16;
        // Only the number of participants counts here, so empty ones will do: three of them
        // against maxParticipants 16 give the label 3/16.
        for (int i = 0; i < 3; ++i)
            detail.participants.append(zuvaro::app::MeetingParticipant{});
        // The fourth argument decides the wording: true gives Hosting and End, while false, as in
        // chipOpen, gives Leave.
        m_world->session().syncFromDetail(detail, u"4701"_s, u"Team"_s, true, true);
        QVERIFY(!wrapper.overlay());
        m_world->session().setMinimized(true);
        QVERIFY(wrapper.overlay());
        zuvaro::app::MeetingOverlay* chip = wrapper.overlay();
        QCOMPARE(chip->pos(), QPoint(20, 220));
        QCOMPARE(chip->width(), 186);
        QVERIFY(meeting_glyphs::showsGlyph(chip->findChild<QLabel*>(u"meeting_overlay_people"_s),
                                           zuvaro::app::AppGlyph::group, u"3/16"_s));
        QVERIFY(meeting_glyphs::showsGlyph(chip->findChild<QLabel*>(u"meeting_overlay_kind"_s),
                                           zuvaro::app::AppGlyph::mic, u"Audio"_s));
        auto* tile = chip->findChild<QLabel*>(u"meeting_overlay_icon"_s);
        QVERIFY(tile->text().isEmpty() && !tile->pixmap().isNull());
        QCOMPARE(chip->findChild<QLabel*>(u"meeting_overlay_role"_s)->text(), u"Hosting"_s);
        QCOMPARE(chip->findChild<QPushButton*>(u"meeting_overlay_end"_s)->text(), u"End"_s);
        // Drags are relative: from (20, 220) this one asks for (-480, -280) and stops at (0, 0).
        // The next overshoots the other way and stops at (614, 476), so the chip stays within the
        // 800 by 600 wrapper.
        chip->dragBy(QPoint(-500, -500));
        QCOMPARE(chip->pos(), QPoint(0, 0));
        chip->dragBy(QPoint(5000, 5000));
        QCOMPARE(chip->pos(), QPoint(800 - 186, 600 - 124));

        // Cancel sends nothing; End ends and clears.
        zuvaro::fireAndForget(chip->_leaveOrEndMeeting());
        // The coroutine now stands at its dialog. It was started without waiting because a wait
        // would block before any button could be clicked.
        QVERIFY(chip->openDialog());
        QCOMPARE(chip->openDialog()->titleText(), u"End Meeting"_s);
        QCOMPARE(chip->openDialog()->bodyText(), u"End the current group meeting?"_s);
        QCOMPARE(chip->openDialog()->buttonKind(u"confirmButton"_s),
                 zuvaro::app::RootDialog::ButtonKind::filled);
        chip->openDialog()->button(u"cancelButton"_s)->click();
        // The clock moves on before the count, so that a request sent with a delay would be seen
        // too.
        m_world->advance(1s);
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);
        zuvaro::fireAndForget(chip->_leaveOrEndMeeting());
        chip->openDialog()->button(u"confirmButton"_s)->click();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return !wrapper.overlay();
        }));
        // Two dialogs were opened but just one request went out, so the cancelled round left
        // nothing behind.
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
        QVERIFY(!m_world->session().state().hasMeeting());
        QCOMPARE(snackBarText(&wrapper), u"Meeting ended"_s);
    }

    // Open puts the chip away and opens the screen with the session's ids.
    void chipOpen() {
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.status = u"active"_s;
        m_world->session().syncFromDetail(detail, QString(), QString(), false, true);
        m_world->session().setMinimized(true);
        QVERIFY(wrapper.overlay());
        // Ann created this meeting, yet the button reads Leave: the chip goes by what the session
        // was told, not by who the service has as host.
        QCOMPARE(wrapper.overlay()->findChild<QPushButton*>(u"meeting_overlay_end"_s)->text(), u"Leave"_s);
        // Taken before opening, so that the check below proves exactly one new entry whatever the
        // stack already held.
        const int depth = int(router().stack().size());
        wrapper.overlay()->_openMeetingPage();
        QVERIFY(!m_world->session().state().isMinimized);
        QVERIFY(!wrapper.overlay());
        QCOMPARE(int(router().stack().size()), depth + 1);
    }

    // Minimised, the media go with the page; Open builds the screen again from the session's
    // ids and it connects anew.
    void chipOpenReconnects() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QVERIFY(m_world->settleJoined(page->controller()));
        // The room belongs to the hub and is still asked for its state after the page is deleted.
        // It also stays in the hub's list, which is why the reopened screen is expected to bring
        // the count to rooms + 1.
        zuvaro::testing::FakeRtcRoom* first = m_world->rtc.lastRoom();
        QVERIFY(first && first->isConnected());
        const int rooms = int(m_world->rtc.rooms().size());
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), new QWidget());
        wrapper.resize(800, 600);
        wrapper.show();
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(wrapper.overlay());
        // The route's page goes with the route, and its media with it.
        delete page;
        // Deleting the page does not have to disconnect the room at once, so the test polls until
        // it has.
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return !first->isConnected();
        }));

        wrapper.overlay()->_openMeetingPage();
        QVERIFY(!wrapper.overlay());
        const zuvaro::router::Router::Entry& top = router().stack().last();
        QVERIFY(top.state.name.isEmpty());
        // The test builds the widget itself from the entry's view function and owns it, so it goes
        // away with this scope.
        std::unique_ptr<QWidget> reopened(top.page.view(top.state));
        auto* screen = qobject_cast<MeetingPage*>(reopened.get());
        QVERIFY(screen);
        QCOMPARE(screen->meetingId(), id);
        // The first page is gone, so the chat id and name can only have come through the session.
        QCOMPARE(screen->chatId(), std::optional<QString>(u"4701"_s));
        QCOMPARE(screen->name(), std::optional<QString>(u"Team"_s));
        reopened->resize(1000, 800);
        reopened->show();
        // Being joined is not enough: the count and the connected last room show that a new room
        // was made instead of the first one being taken up again.
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return screen->controller().isRtcJoined() && int(m_world->rtc.rooms().size()) == rooms + 1 &&
                   m_world->rtc.lastRoom()->isConnected();
        }));
        QVERIFY(!m_world->session().state().isMinimized);
    }

    // A refused leave keeps the chip and shows the server's text, or the fallback without one.
    void chipLeaveRefused_data() {
        // Each row pairs the raw body of the answer with the snack bar text it must lead to; an
        // empty message selects the fallback.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server's text")
            << QByteArray(R"({"code":403,"message":"Not in meeting","data":null})") << u"Not in meeting"_s;
        QTest::newRow("no text") << QByteArray(R"({"code":500,"message":"","data":null})")
                                 << u"Failed to leave the meeting"_s;
    }
    void chipLeaveRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        auto* calls = new QWidget();
        zuvaro::app::MeetingOverlayWrapper wrapper(m_world->container(), calls);
        wrapper.resize(800, 600);
        wrapper.show();
        const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        zuvaro::app::MeetingDetail detail;
        detail.meetingId = id;
        detail.status = u"active"_s;
        m_world->session().syncFromDetail(detail, u"4701"_s, u"Team"_s, false, true);
        m_world->session().setMinimized(true);
        // The HTTP status is 200 in both rows. The refusal sits in the body's code, so the leave
        // has to be judged by that and not by the transport.
        m_world->env.service.scriptRaw(u"/api/v1/meeting/leave"_s, 200, answer, "application/json");
        zuvaro::fireAndForget(wrapper.overlay()->_leaveOrEndMeeting());
        QCOMPARE(wrapper.overlay()->openDialog()->titleText(), u"Leave Meeting"_s);
        QCOMPARE(wrapper.overlay()->openDialog()->buttonKind(u"confirmButton"_s),
                 zuvaro::app::RootDialog::ButtonKind::filled);
        wrapper.overlay()->openDialog()->button(u"confirmButton"_s)->click();
        // The snack bar is the last visible sign of the failed leave, so the chip and the session
        // are checked only once it has appeared.
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return !snackBarText(&wrapper).isEmpty();
        }));
        QCOMPARE(snackBarText(&wrapper), shown);
        QVERIFY(wrapper.overlay());
        QVERIFY(m_world->session().state().hasMeeting());
    }
};

// The class with its Q_OBJECT stands in this .cpp, so moc's output has to be included below it;
// without that the meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(MeetingChipTest)
#include "tst_meeting_chip.moc"
