/*
 * Feeds realtime frames to a meeting page's controller and checks their effect on the session, the
 * detail requests, the messages and the request to close the page. The tests with a signed-in user
 * open a page, let a second pass and clear the request log, so later counts cover only what the
 * frame caused. Frames are either pushed by the test or follow from an action on the double, such
 * as a kick or a mute. Expected effects are awaited with settle, while checks that nothing
 * happened come after a barrier or more clock time.
 */
#include "tests/meeting/tst_meeting_frames.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/test_class_runner.h"

#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MeetingPageController;

namespace {

// Frames carry user ids as text while the world's constants are numbers, so Ann's id is converted
// here once for all frames.
QString annId() {
    return QString::number(MeetingWorld::kAnn);
}

}  // namespace

MeetingFramesTest::MeetingFramesTest() = default;
MeetingFramesTest::~MeetingFramesTest() = default;

// Runs before each test function and each of its data rows, so no request count, message or close
// request carries over from one row to the next.
void MeetingFramesTest::init() {
    m_world = std::make_unique<MeetingWorld>();
}

// Runs after a failed row too. The page is a local of the test function, so it is already
// destroyed when the world it was opened from goes away.
void MeetingFramesTest::cleanup() {
    m_world.reset();
}

void MeetingFramesTest::framesOfAnotherMeetingChangeNothing() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    const zuvaro::app::MeetingSessionState session = m_world->session().state();
    // Without this the comparison at the end could pass on a session that never held the meeting.
    QCOMPARE(session.meetingId, id);
    // Requests that opening the page still has due within this second land in the log before it is
    // cleared.
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // The page accepts a frame's fields at the top level or under data, so both forms have to be
    // ignored here.
    for (const bool underData : {false, true}) {
        m_world->push(u"meeting_member_joined"_s, {{u"meeting_id"_s, u"mtg_other"_s}}, underData);
        // Ann's own id without a meeting id: the target alone must not remove her.
        m_world->push(u"meeting_member_kicked"_s, {{u"target_user_id"_s, annId()}}, underData);
        m_world->push(u"meeting_member_kicked"_s,
                      {{u"meeting_id"_s, u"mtg_other"_s}, {u"target_user_id"_s, annId()}}, underData);
        m_world->push(u"meeting_join_request_reviewed"_s, {{u"meeting_id"_s, u"mtg_other"_s}}, underData);
        m_world->push(u"meeting_ended"_s, {}, underData);
    }
    // Everything below checks for absence and would pass too early if the frames had not been
    // handled yet.
    QVERIFY(m_world->barrier());
    m_world->advance(1s);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 0);
    QCOMPARE(m_world->session().state(), session);
    QCOMPARE(m_world->messages, QStringList{});
    QCOMPARE(m_world->closeRequests, 0);
}

// Five frame types in two layouts give ten rows, each expecting the same single reload.
void MeetingFramesTest::reloadFrames_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("underData");
    for (const char* type : {"meeting_invite", "meeting_member_joined", "meeting_member_left",
                             "meeting_ended", "meeting_title_updated"}) {
        QTest::addRow("%s, top level", type) << QString::fromLatin1(type) << false;
        QTest::addRow("%s, under data", type) << QString::fromLatin1(type) << true;
    }
}

void MeetingFramesTest::reloadFrames() {
    QFETCH(QString, type);
    QFETCH(bool, underData);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    // Latches on the first change that shows loading, so a loading state that has ended again
    // before the check is still caught.
    bool loadingShown = false;
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { loadingShown = loadingShown || page->isLoading(); });

    m_world->push(type, {{u"meeting_id"_s, id}}, underData);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
    QVERIFY(m_world->barrier());
    // Settle stops at the first request, so a second one for the same frame would show up only in
    // this repeated count after the barrier.
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s)[0].query.queryItemValue(u"meeting_id"_s), id);
    QVERIFY(!loadingShown);
    QVERIFY(m_world->messages.isEmpty());
}

// The column "how" picks where the kick comes from and which field names Ann; the last row repeats
// the first with a route that refuses to close.
void MeetingFramesTest::removalOfTheUser_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closeable");
    QTest::newRow("the host's kick over the double") << u"double"_s << true;
    QTest::newRow("own id under data") << u"own"_s << true;
    QTest::newRow("own id as user_id") << u"user_id"_s << true;
    QTest::newRow("the host's kick, the route cannot close") << u"double"_s << false;
}

// Follows a removal through its steps: the message, the cleared session, the disposed room, the
// released keep-awake hold and finally the delayed request to close.
void MeetingFramesTest::removalOfTheUser() {
    QFETCH(QString, how);
    QFETCH(bool, closeable);
    QVERIFY(m_world->start());
    m_world->closeable = closeable;
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    // Taken before the kick because the page gives up its room on removal, and the checks
    // afterwards need the same object.
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    QVERIFY(room && room->isConnected());
    const QString holder = MeetingPageController::keepAwakeHolder(id);
    // Shows that the hold exists now, so its absence later proves a release.
    QVERIFY(m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(holder));
    QCOMPARE(m_world->session().state().meetingId, id);
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // Only the first way performs a kick on the double as Bo; the other two push a bare frame,
    // with the target under data or with user_id at the top level.
    if (how == u"double")
        QCOMPARE(m_world->kickAs(MeetingWorld::kBo, id, MeetingWorld::kAnn).code(), 0);
    else if (how == u"own")
        m_world->push(u"meeting_member_kicked"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, annId()}},
                      true);
    else
        m_world->push(u"meeting_member_kicked"_s, {{u"meeting_id"_s, id}, {u"user_id"_s, annId()}});
    QVERIFY(m_world->settle([&] { return !m_world->messages.isEmpty(); }));
    QCOMPARE(m_world->messages, QStringList{u"You were removed from the meeting by the host"_s});
    QVERIFY(!m_world->session().state().hasMeeting());
    // Awaited on its own, since the message may appear before the room has been disposed.
    QVERIFY(m_world->settle([&] { return room->isDisposed(); }));
    QVERIFY(!room->isConnected());
    QVERIFY(!page->liveKitRoom());
    QVERIFY(!page->isRtcAutoReconnect());
    QVERIFY(!m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(holder));

    // Pins the delay before closing to the millisecond: after 249 ms there is no request, and one
    // more millisecond, 250 in all, brings exactly one.
    m_world->advance(249ms);
    QCOMPARE(m_world->closeRequests, 0);
    m_world->advance(1ms);
    QCOMPARE(m_world->closeRequests, 1);
    QVERIFY(m_world->barrier());
    // A route that cannot close reloads instead; a kick itself never reloads.
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), closeable ? 0 : 1);
    // Still only the first room, so the removed page did not connect to the media again.
    QCOMPARE(m_world->rtc.rooms().size(), 1);
}

// The rows cover a missing target, an empty one under data, and an empty target together with an
// empty user_id.
void MeetingFramesTest::aKickNamingNobodyIsIgnored_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<bool>("underData");
    QTest::newRow("no target at all") << QJsonObject{} << false;
    QTest::newRow("empty target_user_id") << QJsonObject{{u"target_user_id"_s, u""_s}} << true;
    QTest::newRow("empty target and user_id")
        << QJsonObject{{u"target_user_id"_s, u""_s}, {u"user_id"_s, u""_s}} << false;
}

// A removal frame that names no one neither removes the user nor reloads.
void MeetingFramesTest::aKickNamingNobodyIsIgnored() {
    QFETCH(QJsonObject, payload);
    QFETCH(bool, underData);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    QVERIFY(room && room->isConnected());
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // The id exists only once the meeting has been created, so it is added here; without it the
    // frame could be ignored for its meeting instead of its missing target.
    payload.insert(u"meeting_id"_s, id);
    m_world->push(u"meeting_member_kicked"_s, payload, underData);
    QVERIFY(m_world->barrier());
    // A second is well past the 250 ms after which a real removal asks to close the page.
    m_world->advance(1s);
    QVERIFY(m_world->messages.isEmpty());
    QCOMPARE(m_world->closeRequests, 0);
    QVERIFY(page->isRtcJoined());
    QVERIFY(page->isRtcAutoReconnect());
    QVERIFY(room->isConnected() && !room->isDisposed());
    QCOMPARE(m_world->session().state().meetingId, id);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 0);
}

// The kick of Cy reaches Ann's page as the same frame type as her own removal would, so only the
// target separates a reload from leaving.
void MeetingFramesTest::removalOfSomeoneElseOnlyReloads() {
    QVERIFY(m_world->start());
    const QString id =
        m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn, MeetingWorld::kCy});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    QCOMPARE(m_world->joinAs(MeetingWorld::kCy, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    QCOMPARE(m_world->kickAs(MeetingWorld::kBo, id, MeetingWorld::kCy).code(), 0);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
    QVERIFY(m_world->barrier());
    QVERIFY(m_world->messages.isEmpty());
    QCOMPARE(m_world->closeRequests, 0);
    QVERIFY(page->isRtcJoined());
    QCOMPARE(m_world->session().state().meetingId, id);
    // The kicked participant stays in the reloaded detail with a new status; Cy was named last
    // when the meeting was created.
    QCOMPARE(page->detail()->participants.last().status, u"kicked"_s);
}

// The request log is cleared only once, so the expected number of detail requests grows by one
// with each step, from 1 to 4.
void MeetingFramesTest::muteAndHostFrames() {
    QVERIFY(m_world->start());
    const QString id =
        m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn, MeetingWorld::kCy});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    QCOMPARE(m_world->joinAs(MeetingWorld::kCy, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // The host mutes Ann: the frame applies the order, and the reload brings the same flags.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true, true).code(), 0);
    QVERIFY(m_world->settle([&] { return page->isServerAudioMuted() && page->isServerVideoMuted(); }));
    // The host's order also mutes the local microphone, not just the flag that records the order.
    QVERIFY(page->isLocalAudioMuted());
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
    m_world->advance(1s);

    // Muting Cy only reloads.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kCy, true, std::nullopt).code(), 0);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 2; }));
    m_world->advance(1s);

    // Ann becomes host: both flags go down before the reload (the double still has her muted,
    // so the reload puts them back).
    QList<std::pair<bool, bool>> flags;
    // Records the flags at every change, because the pair that the frame sets is soon overwritten
    // by the reload and could not be read afterwards.
    connect(page.get(), &MeetingPageController::changed, page.get(), [&] {
        flags.append({page->isServerAudioMuted(), page->isServerVideoMuted()});
    });
    m_world->push(u"meeting_host_changed"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, annId()}});
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 3; }));
    // Two changes are needed at least, one from the frame and one from the reload's answer, before
    // first and last can mean different moments.
    QVERIFY(m_world->settle([&] { return flags.size() >= 2; }));
    QCOMPARE(flags.first(), (std::pair{false, false}));
    QCOMPARE(flags.last(), (std::pair{true, true}));
    m_world->advance(1s);

    // Someone else's new role only reloads.
    flags.clear();
    m_world->push(u"meeting_host_changed"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, u"47003"_s}},
                  true);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 4; }));
    QVERIFY(m_world->barrier());
    // An empty list passes too: what matters is that no change showed the flags down.
    for (const auto& seen : flags)
        QCOMPARE(seen, (std::pair{true, true}));
}

// A lost connection may have swallowed frames, so the page has to fetch the detail again once the
// socket is back, without showing that it loads.
void MeetingFramesTest::reconnectedReloadsSilently() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    bool loadingShown = false;
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { loadingShown = loadingShown || page->isLoading(); });

    // The count of 1 confirms that Ann had a socket to lose; otherwise no reconnection would
    // follow.
    QCOMPARE(m_world->env.service.realtime().closeUserSockets(MeetingWorld::kAnn), 1);
    // Reconnecting takes clock time, so the clock moves in steps of 250 ms, for at most a minute,
    // until the reload is seen.
    QVERIFY(m_world->env.advanceUntil([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; },
                                      60s, 250ms));
    QVERIFY(!loadingShown);
}

// With nobody signed in the page's user id is empty: an empty target is nobody's.
void MeetingFramesTest::withoutSignedInUserNothingIsOwn() {
    // Has to be set before start, which brings the world up with or without Ann signed in.
    m_world->signInAnn = false;
    QVERIFY(m_world->start());
    // No meeting is created on the double; the id only has to match the one in the frames below.
    auto page = m_world->open(u"mtg_1"_s);
    QVERIFY(page->currentUserId().isEmpty());
    zuvaro::app::WebSocketService& ws = m_world->container().read(zuvaro::app::webSocketServiceProvider);
    // The text goes straight to the client's socket service. The page's user id is empty as well,
    // so a plain comparison with an empty target would count as a match and remove or mute the
    // user.
    ws.handleIncomingText(uR"({"type":"meeting_member_kicked","meeting_id":"mtg_1"})"_s);
    ws.handleIncomingText(uR"({"type":"meeting_member_kicked","meeting_id":"mtg_1","target_user_id":""})"_s);
    ws.handleIncomingText(uR"({"type":"meeting_member_muted","meeting_id":"mtg_1","target_user_id":""})"_s);
    ws.handleIncomingText(
        uR"({"type":"meeting_host_changed","data":{"meeting_id":"mtg_1","target_user_id":""}})"_s);
    // Gives a wrongly started removal time to reach its delayed close request.
    m_world->advance(1s);
    QVERIFY(m_world->messages.isEmpty());
    QVERIFY(!page->isServerAudioMuted());
    QVERIFY(!page->isLocalAudioMuted());
    QCOMPARE(m_world->closeRequests, 0);
}

ZUVARO_TEST_MAIN(MeetingFramesTest)

#include "moc_tst_meeting_frames.cpp"
