/*
 * Drives a meeting page's controller, and in the last test the page widget itself, through server
 * frames, joins, leaves and ends, and checks the requests, messages, session and media that
 * result. The usual path is to start the world, create a meeting, open a page, let time pass,
 * clear the request log and then act, so that the counts cover the action alone. Delays are pinned
 * from both sides by advancing to one millisecond before them and then by the last one. A fresh
 * world for each run keeps the tests apart.
 */
#include "tests/meeting/tst_meeting_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/rtc/rtc_exception.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_world.h"
#include "framework/async.h"
#include "tests/support/fake_realtime.h"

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

// Ids are numbers in the world but strings in the frames and in the page, so comparisons and
// pushed frames go through this form.
QString annId() {
    return QString::number(MeetingWorld::kAnn);
}

// Answers every confirmation with `answer` and records what was asked.
struct Answering {
    // Grows by one for each question, so its size tells whether the page asked at all and whether
    // it asked twice.
    QList<MeetingPageController::Confirmation> asked;
    bool answer = true;
    // The handler keeps a pointer to this object, which therefore must not move or go away while
    // the page may still ask. The answer is read at the time of the question and not at the time
    // of install.
    void install(MeetingPageController& page) {
        page.setConfirmHandler([this](MeetingPageController::Confirmation question) -> QCoro::Task<bool> {
            asked.append(question);
            co_return answer;
        });
    }
};

// The task is taken by value so that the coroutine's own frame keeps it alive across suspensions.
// The bool behind `done` belongs to the caller and has to outlive the task. If the task throws,
// the flag stays false.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Runs `task` without waiting for it; `done` turns true at its end.
void runInBackground(QCoro::Task<void> task, bool& done) {
    // Cleared before the start, because a task that never has to wait may finish inside the call;
    // clearing it afterwards would wipe out that result.
    done = false;
    zuvaro::fireAndForget(runToEnd(std::move(task), &done));
}

}  // namespace

MeetingPageTest::MeetingPageTest() = default;
// Defined where meeting_world.h is included, since deleting the world needs its complete type.
MeetingPageTest::~MeetingPageTest() = default;

// Qt Test calls this before every test function and again before every data row, so request logs,
// messages and scripted answers never carry over.
void MeetingPageTest::init() {
    m_world = std::make_unique<MeetingWorld>();
}

// Runs after a failed check too, as QVERIFY and QCOMPARE simply return from the test. The page is
// a local of the test and so is destroyed before the world whose container it uses.
void MeetingPageTest::cleanup() {
    m_world.reset();
}

// A frame counts only if it names this meeting. The frames below carry either a foreign meeting_id
// or none, and even a kick aimed at Ann's own id must be ignored then.
void MeetingPageTest::framesOfAnotherMeetingChangeNothing() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    // A full copy of the session taken before the frames, so that the later comparison catches a
    // change in any field that the state's equality covers, not just in the meeting id.
    const zuvaro::app::MeetingSessionState session = m_world->session().state();
    QCOMPARE(session.meetingId, id);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    QSignalSpy reviewed(page.get(), &MeetingPageController::joinRequestReviewed);

    // The second pass puts the same fields under "data", the other place where a frame may carry
    // them. That makes ten frames, five in each form.
    for (const bool underData : {false, true}) {
        m_world->push(u"meeting_member_joined"_s, {{u"meeting_id"_s, u"mtg_other"_s}}, underData);
        m_world->push(u"meeting_member_kicked"_s, {{u"target_user_id"_s, annId()}}, underData);
        m_world->push(u"meeting_member_kicked"_s,
                      {{u"meeting_id"_s, u"mtg_other"_s}, {u"target_user_id"_s, annId()}}, underData);
        m_world->push(u"meeting_join_request_reviewed"_s, {{u"meeting_id"_s, u"mtg_other"_s}}, underData);
        m_world->push(u"meeting_ended"_s, {}, underData);
    }
    // Counts of zero prove something only once the frames have come through, hence the barrier.
    // The second of virtual time after it gives a delayed reload or close the chance to show up.
    QVERIFY(m_world->barrier());
    m_world->advance(1s);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 0);
    QCOMPARE(m_world->session().state(), session);
    QCOMPARE(m_world->messages, QStringList{});
    QCOMPARE(m_world->closeRequests, 0);
    QCOMPARE(reviewed.size(), 0);
}

// Five frame types in two layouts give ten rows, each expecting exactly one silent reload.
void MeetingPageTest::reloadFrames_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("underData");
    for (const char* type : {"meeting_invite", "meeting_member_joined", "meeting_member_left", "meeting_ended",
                             "meeting_title_updated"}) {
        QTest::addRow("%s, top level", type) << QString::fromLatin1(type) << false;
        QTest::addRow("%s, under data", type) << QString::fromLatin1(type) << true;
    }
}

void MeetingPageTest::reloadFrames() {
    QFETCH(QString, type);
    QFETCH(bool, underData);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    bool loadingShown = false;
    // Remembers whether loading was on at any change. Looking at isLoading() only at the end would
    // miss a spinner that came and went with the reload. The page is also the context object, so
    // the connection ends with it.
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { loadingShown = loadingShown || page->isLoading(); });

    m_world->push(type, {{u"meeting_id"_s, id}}, underData);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
    // The wait above ends at the first request. Passing the barrier and counting again is what
    // would reveal a second reload for the same frame.
    QVERIFY(m_world->barrier());
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s)[0].query.queryItemValue(u"meeting_id"_s), id);
    QVERIFY(!loadingShown);
    QVERIFY(m_world->messages.isEmpty());
}

// `how` picks the shape of the kick: "double" has the host really kick Ann on the fake server, the
// others push a handmade frame. `closeable` tells whether the page's route can close, which
// decides what happens after the message.
void MeetingPageTest::removalOfTheUser_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closeable");
    QTest::newRow("the host's kick over the double") << u"double"_s << true;
    QTest::newRow("own id under data") << u"own"_s << true;
    QTest::newRow("own id as user_id") << u"user_id"_s << true;
    // A kick for this meeting that names no target is taken as aimed at the signed-in user.
    QTest::newRow("no target") << u"none"_s << true;
    QTest::newRow("the host's kick, the route cannot close") << u"double"_s << false;
}

void MeetingPageTest::removalOfTheUser() {
    QFETCH(QString, how);
    QFETCH(bool, closeable);
    QVERIFY(m_world->start());
    m_world->closeable = closeable;
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    // Ann has already joined on the server, so the page connects its media by itself once loaded;
    // nobody calls joinMeeting() here. Advancing by zero on each try lets work queued without a
    // delay run between the checks.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page->isRtcJoined();
    }));
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    QVERIFY(room && room->isConnected());
    // The holder name is derived from the meeting id, so the test can ask about this page's hold
    // without access to the page's internals.
    const QString holder = MeetingPageController::keepAwakeHolder(id);
    QVERIFY(m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(holder));
    QCOMPARE(m_world->session().state().meetingId, id);
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    if (how == u"double")
        QCOMPARE(m_world->kickAs(MeetingWorld::kBo, id, MeetingWorld::kAnn).code(), 0);
    else if (how == u"own")
        m_world->push(u"meeting_member_kicked"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, annId()}}, true);
    else if (how == u"user_id")
        m_world->push(u"meeting_member_kicked"_s, {{u"meeting_id"_s, id}, {u"user_id"_s, annId()}});
    else
        m_world->push(u"meeting_member_kicked"_s, {{u"meeting_id"_s, id}});
    QVERIFY(m_world->settle([&] { return !m_world->messages.isEmpty(); }));
    QCOMPARE(m_world->messages, QStringList{u"You were removed from the meeting by the host"_s});
    // Session, room, reconnect and keep-awake must all be given up on removal. A reconnect flag
    // left standing would let the page try to get back into a meeting it was thrown out of.
    QVERIFY(!m_world->session().state().hasMeeting());
    QVERIFY(m_world->settle([&] { return room->isDisposed(); }));
    QVERIFY(!room->isConnected());
    QVERIFY(!page->liveKitRoom());
    QVERIFY(!page->isRtcAutoReconnect());
    QVERIFY(!m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(holder));

    // The close comes 250 ms after the removal: no request after 249 ms, exactly one after the
    // last millisecond.
    m_world->advance(249ms);
    QCOMPARE(m_world->closeRequests, 0);
    m_world->advance(1ms);
    QCOMPARE(m_world->closeRequests, 1);
    QVERIFY(m_world->barrier());
    // A route that cannot close reloads instead; a kick itself never reloads.
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), closeable ? 0 : 1);
    // Still the first room, so neither the teardown nor the reload opened a new connection.
    QCOMPARE(m_world->rtc.rooms().size(), 1);
}

// The counterpart to the user's own removal: the same kind of kick, aimed at Cy, must leave Ann's
// media, session and route alone and only refresh the participants.
void MeetingPageTest::removalOfSomeoneElseOnlyReloads() {
    QVERIFY(m_world->start());
    const QString id =
        m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn, MeetingWorld::kCy});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    QCOMPARE(m_world->joinAs(MeetingWorld::kCy, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page->isRtcJoined();
    }));
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    QCOMPARE(m_world->kickAs(MeetingWorld::kBo, id, MeetingWorld::kCy).code(), 0);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
    QVERIFY(m_world->barrier());
    QVERIFY(m_world->messages.isEmpty());
    QCOMPARE(m_world->closeRequests, 0);
    QVERIFY(page->isRtcJoined());
    QCOMPARE(m_world->session().state().meetingId, id);
    // Shows that the reload's answer was applied and not merely requested. The check counts on Cy,
    // named last when the meeting was created, also being last in the list.
    QCOMPARE(page->detail()->participants.last().status, u"kicked"_s);
}

// The detail requests are cleared once and then counted on through the whole test, so each of the
// four steps adds one: 1, 2, 3 and 4. A step added in between shifts the numbers of those after
// it.
void MeetingPageTest::muteAndHostFrames() {
    QVERIFY(m_world->start());
    const QString id =
        m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn, MeetingWorld::kCy});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    QCOMPARE(m_world->joinAs(MeetingWorld::kCy, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QSignalSpy ordered(page.get(), &MeetingPageController::selfMuteOrdered);
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // The host mutes Ann: her hook hears it, and the reload brings the order's flags.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true, true).code(), 0);
    QVERIFY(m_world->settle([&] { return page->isServerAudioMuted() && page->isServerVideoMuted(); }));
    QCOMPARE(ordered.size(), 1);
    // The signal passes on a JSON object that still names the target, so a listener can see whom
    // the order is for.
    QCOMPARE(ordered[0][0].toJsonObject().value(u"target_user_id"_s).toString(), annId());
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    m_world->advance(1s);

    // Muting Cy only reloads.
    QCOMPARE(m_world->muteAs(MeetingWorld::kBo, id, MeetingWorld::kCy, true, std::nullopt).code(), 0);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 2; }));
    QCOMPARE(ordered.size(), 1);
    m_world->advance(1s);

    // Ann becomes host: both flags go down before the reload (the double still has her muted,
    // so the reload puts them back).
    QList<std::pair<bool, bool>> flags;
    // Connected only now, so the list starts with the host change and leaves out the changes from
    // the two mutes. Each entry is a snapshot of both flags at one change.
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { flags.append({page->isServerAudioMuted(), page->isServerVideoMuted()}); });
    m_world->push(u"meeting_host_changed"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, annId()}});
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 3; }));
    // The third request is logged before its answer has been applied, so the test waits for a
    // second snapshot as well. The first entry then shows the flags lowered by the frame, the last
    // one the flags as reloaded.
    QVERIFY(m_world->settle([&] { return flags.size() >= 2; }));
    QCOMPARE(flags.first(), (std::pair{false, false}));
    QCOMPARE(flags.last(), (std::pair{true, true}));
    m_world->advance(1s);

    // Someone else's new role only reloads.
    flags.clear();
    m_world->push(u"meeting_host_changed"_s, {{u"meeting_id"_s, id}, {u"target_user_id"_s, u"47003"_s}}, true);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 4; }));
    QVERIFY(m_world->barrier());
    // Another user's promotion must not lower Ann's flags even for a moment; a single change seen
    // with either one down would fail here.
    for (const auto& seen : flags)
        QCOMPARE(seen, (std::pair{true, true}));
}

// Frames may be missed while the socket is down, so coming back has to fetch the detail again, and
// without showing the loading state.
void MeetingPageTest::reconnectedReloadsSilently() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    bool loadingShown = false;
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { loadingShown = loadingShown || page->isLoading(); });

    // The result is the number of sockets closed; one confirms that Ann was connected and that the
    // drop really happened.
    QCOMPARE(m_world->env.service.realtime().closeUserSockets(MeetingWorld::kAnn), 1);
    // The length of the reconnect wait is left open: time moves in steps of 250 ms, for at most 60
    // s, until the reload is seen.
    QVERIFY(m_world->env.advanceUntil([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }, 60s,
                                      250ms));
    QVERIFY(!loadingShown);
}

// With nobody signed in the page's user id is empty: an empty target is nobody's.
void MeetingPageTest::withoutSignedInUserNothingIsOwn() {
    // Has to be set before start(), while the world is still to be brought up.
    m_world->signInAnn = false;
    QVERIFY(m_world->start());
    auto page = m_world->open(u"mtg_1"_s);
    QVERIFY(page->currentUserId().isEmpty());
    QSignalSpy ordered(page.get(), &MeetingPageController::selfMuteOrdered);
    zuvaro::app::WebSocketService& ws = m_world->container().read(zuvaro::app::webSocketServiceProvider);
    // These frames go to the socket service directly as text. This one has no target, which counts
    // as the user's own kick when Ann is signed in; with an empty user id it must not.
    ws.handleIncomingText(uR"({"type":"meeting_member_kicked","meeting_id":"mtg_1"})"_s);
    ws.handleIncomingText(uR"({"type":"meeting_member_kicked","meeting_id":"mtg_1","target_user_id":""})"_s);
    ws.handleIncomingText(uR"({"type":"meeting_member_muted","meeting_id":"mtg_1","target_user_id":""})"_s);
    ws.handleIncomingText(uR"({"type":"meeting_host_changed","data":{"meeting_id":"mtg_1","target_user_id":""}})"_s);
    m_world->advance(1s);
    QVERIFY(m_world->messages.isEmpty());
    QCOMPARE(ordered.size(), 0);
    QCOMPARE(m_world->closeRequests, 0);
}

// ---- join, leave, end -------------------------------------------------------------------

void MeetingPageTest::joinNeedingApprovalStartsNoMedia() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(!page->myParticipant());
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Request submitted. Waiting for host approval."_s});
    QVERIFY(m_world->rtc.rooms().isEmpty());
    QVERIFY(m_world->rtc.engines().isEmpty());
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    QCOMPARE(page->myParticipant()->status, u"pending"_s);
    QVERIFY(!page->isActionBusy());
}

// The join succeeds on the server and only the media connection is refused. The page then has to
// take the join back, or the others would see a participant who is not connected.
void MeetingPageTest::joinWhoseMediaFailsLeavesAgain() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    m_world->rtc.refuseNext(u"connect"_s, zuvaro::rtc::RtcErrorCode::invalidToken, u"refused"_s);

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Audio/video connection failed. Left the meeting."_s});
    const QList<QJsonObject> leaves = m_world->bodies(u"/meeting/leave"_s);
    QCOMPARE(leaves.size(), 1);
    // The reason field sets this leave apart from one the user asked for.
    QCOMPARE(leaves[0], (QJsonObject{{u"meeting_id"_s, id}, {u"reason"_s, u"rtc_error"_s}}));
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
    QVERIFY(!page->liveKitRoom());
    QVERIFY(!page->isRtcAutoReconnect());
    // No reconnect follows the failed join.
    m_world->advance(10s);
    // A retry during the ten seconds would have created a second room.
    QCOMPARE(m_world->rtc.rooms().size(), 1);
    QCOMPARE(page->myParticipant()->status, u"left"_s);
}

void MeetingPageTest::goodJoinConnects() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    // Opening the page already puts the meeting into the session, but isJoined stays false until
    // the join has gone through.
    QVERIFY(!m_world->session().state().isJoined);
    m_world->advance(1s);

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Joined the meeting"_s});
    // Runs work queued with no delay; the joined state is checked only after it.
    m_world->advance(0ms);
    QVERIFY(page->isRtcJoined());
    QCOMPARE(page->rtcProvider(), u"livekit"_s);
    QVERIFY(m_world->rtc.lastRoom()->isConnected());
    QVERIFY(m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(MeetingPageController::keepAwakeHolder(id)));
    QVERIFY(m_world->session().state().isJoined);
    // The reload that followed found the media up and joined nothing more.
    QCOMPARE(m_world->rtc.rooms().size(), 1);
}

// Leaving has a fixed order: media and keep-awake go first, then the request is sent, and the
// session is cleared only once the answer is there. A slow server thus cannot keep the microphone
// or camera connected.
void MeetingPageTest::leaveTearsDownFirst() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page->isRtcJoined();
    }));
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    m_world->advance(1s);
    // Holding back the answer freezes the page between sending the request and finishing the
    // leave, the only stretch in which this order can be observed.
    m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/leave"_s);

    bool left = false;
    runInBackground(page->leaveMeeting(), left);
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    // The media went before the request.
    QVERIFY(room->isDisposed());
    QVERIFY(!m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(MeetingPageController::keepAwakeHolder(id)));
    QCOMPARE(m_world->session().state().meetingId, id);
    QVERIFY(page->isActionBusy());
    m_world->env.service.releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return left; }));
    QCOMPARE(m_world->messages, QStringList{u"Left the meeting"_s});
    QVERIFY(!m_world->session().state().hasMeeting());
    // The participant is tested for null first, because the condition is tried again and again
    // while the reload is still on its way.
    QVERIFY(m_world->settle([&] { return page->myParticipant() && page->myParticipant()->status == u"left"; }));
    QVERIFY(!page->isActionBusy());
    // Join is offered again: it works.
    m_world->advance(1s);
    m_world->messages.clear();
    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Joined the meeting"_s});
}

// The question lists title, text, cancel label and confirm label, in the order in which the test
// puts them together. The Cancel row needs no closing message, as the test returns before
// comparing it.
void MeetingPageTest::endAsksFirst_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("question");
    QTest::addColumn<QString>("ended");
    const QStringList en{u"End Meeting"_s, u"End this meeting now?"_s, u"Cancel"_s, u"End"_s};
    const QStringList cn{u"结束会议"_s, u"确认结束当前会议吗？"_s, u"取消"_s, u"结束"_s};
    const QStringList tw{u"結束會議"_s, u"確認結束目前會議嗎？"_s, u"取消"_s, u"結束"_s};
    QTest::newRow("English, End") << AppLanguage::en << true << en << u"Meeting ended"_s;
    QTest::newRow("English, Cancel") << AppLanguage::en << false << en << QString();
    QTest::newRow("simplified, End") << AppLanguage::zhCN << true << cn << u"会议已结束"_s;
    QTest::newRow("traditional, End") << AppLanguage::zhTW << true << tw << u"會議已結束"_s;
}

void MeetingPageTest::endAsksFirst() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, answer);
    QFETCH(QStringList, question);
    QFETCH(QString, ended);
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(language);
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page->isRtcJoined();
    }));
    QVERIFY(page->isCurrentUserHost());
    Answering answering;
    answering.answer = answer;
    answering.install(*page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    bool done = false;
    runInBackground(page->endMeeting(), done);
    // The two answers end differently. After Cancel the task itself finishes; after End it is
    // still waiting to reload when the message appears, so waiting for `done` here would not work
    // without advancing time.
    QVERIFY(m_world->settle([&] { return !answer ? done : !m_world->messages.isEmpty(); }));
    QCOMPARE(answering.asked.size(), 1);
    const MeetingPageController::Confirmation& asked = answering.asked[0];
    QCOMPARE((QStringList{asked.title, asked.text, asked.cancelText, asked.confirmText}), question);
    if (!answer) {
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);
        QVERIFY(page->isRtcJoined());
        QCOMPARE(page->detail()->status, u"active"_s);
        return;
    }
    QCOMPARE(m_world->bodies(u"/meeting/end"_s), (QList<QJsonObject>{{{u"meeting_id"_s, id}}}));
    // Ended at once, before any frame or reload.
    QCOMPARE(page->detail()->status, u"ended"_s);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 0);
    QCOMPARE(m_world->messages, QStringList{ended});
    QVERIFY(!m_world->session().state().hasMeeting());
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
    // The reload follows 600 ms after the end: none after 599 ms, one after the last millisecond.
    // Until then the ended status can only come from the page's own change.
    m_world->advance(599ms);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 0);
    m_world->advance(1ms);
    QVERIFY(m_world->settle([&] { return done; }));
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    QCOMPARE(page->detail()->status, u"ended"_s);
}

void MeetingPageTest::cancelledEndIsSentAgain_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("secondSucceeds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("English, sent again") << AppLanguage::en << true << u"Meeting ended"_s;
    QTest::newRow("simplified, sent again") << AppLanguage::zhCN << true << u"会议已结束"_s;
    QTest::newRow("traditional, sent again") << AppLanguage::zhTW << true << u"會議已結束"_s;
    // The server's second answer says "boom", yet the user sees the text for the cancellation:
    // when the retry fails too, the first error is the one shown.
    QTest::newRow("English, the second fails") << AppLanguage::en << false << u"Request was cancelled."_s;
    QTest::newRow("traditional, the second fails") << AppLanguage::zhTW << false << u"請求已取消"_s;
}

// An end request cancelled on the client's side is sent once more after 300 ms without asking the
// user again. Only the outcome of the second one is shown.
void MeetingPageTest::cancelledEndIsSentAgain() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, secondSucceeds);
    QFETCH(QString, shown);
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(language);
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s, {MeetingWorld::kBo});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    Answering answering;
    answering.install(*page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    // The first end waits on the double long enough to be cancelled by the client: the double
    // never runs it.
    m_world->env.service.scriptDelay(u"/api/v1/meeting/end"_s, 600000);
    if (!secondSucceeds)
        m_world->env.service.scriptCode(u"/api/v1/meeting/end"_s, 500, u"boom"_s);

    bool done = false;
    runInBackground(page->endMeeting(), done);
    zuvaro::api::ApiClient& client = m_world->container().read(zuvaro::app::apiClientProvider);
    QVERIFY(m_world->settle([&] { return m_world->env.service.pendingRequestCount() == 1; }));
    QList<QNetworkReply*> running;
    for (QNetworkReply* reply : client.findChildren<QNetworkReply*>()) {
        // Finished replies can remain children of the client until they are deleted, so only the
        // running ones are collected. The checks below make sure that the one left is the end
        // request before it is aborted.
        if (reply->isRunning())
            running.append(reply);
    }
    QCOMPARE(running.size(), 1);
    QVERIFY(running[0]->url().path().endsWith(u"/meeting/end"_s));
    running[0]->abort();
    // The busy flag drops during the pause before the second attempt, and no message appears yet.
    // That makes it the signal that the cancellation has been handled.
    QVERIFY(m_world->settle([&] { return !page->isActionBusy(); }));
    QVERIFY(m_world->messages.isEmpty());
    // 299 ms still show the single first request; the 300th brings the second.
    m_world->advance(299ms);
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
    m_world->advance(1ms);
    QVERIFY(m_world->settle([&] { return !m_world->messages.isEmpty(); }));
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 2);
    QCOMPARE(m_world->messages, QStringList{shown});
    QCOMPARE(page->detail()->status, secondSucceeds ? u"ended"_s : u"active"_s);
    if (secondSucceeds) {
        QVERIFY(!m_world->session().state().hasMeeting());
        m_world->advance(600ms);
        QVERIFY(m_world->settle([&] { return done; }));
        QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    }
}

// The controller does not stop a member by itself: it asks, sends the request and shows the
// server's refusal word for word. Status and session must stay as they were, since the ended state
// is set only on success.
void MeetingPageTest::memberCannotEnd() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(!page->isCurrentUserHost());
    Answering answering;
    answering.install(*page);
    QVERIFY(startTask(page->endMeeting()));
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
    QCOMPARE(m_world->messages, QStringList{u"only the host can end the meeting"_s});
    QCOMPARE(page->detail()->status, u"active"_s);
    QCOMPARE(m_world->session().state().meetingId, id);
}

// One busy flag guards join, leave and end together. While the first join waits for its held
// answer, the other calls must return without a request, and end must not even put up its
// question.
void MeetingPageTest::busyKeepsSecondActionOut() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    Answering answering;
    answering.install(*page);
    m_world->env.service.clearRequests();
    m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/join"_s);

    bool done = false;
    runInBackground(page->joinMeeting(), done);
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    QVERIFY(page->isActionBusy());
    QVERIFY(startTask(page->joinMeeting()));
    QVERIFY(startTask(page->leaveMeeting()));
    QVERIFY(startTask(page->endMeeting()));
    QVERIFY(answering.asked.isEmpty());
    m_world->env.service.releaseHeldAnswers();
    // The join goes on to connect the media after its answer, so time is nudged by zero on each
    // try until the whole task is done.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return done;
    }));
    QCOMPARE(m_world->requests(u"/meeting/join"_s).size(), 1);
    QCOMPARE(m_world->requests(u"/meeting/leave"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);
    QCOMPARE(m_world->messages, QStringList{u"Joined the meeting"_s});
}

// The page itself: its controller's messages in the plain snack bar, its confirmation as a
// modal dialog whose Cancel answers no, and its media gone with it.
void MeetingPageTest::closingTheRealPage() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    QWidget window;
    window.resize(800, 600);
    // The window is the parent, but the test deletes the page itself further down. Qt then takes
    // it off the parent's list of children, so the window does not delete it a second time.
    auto* page = new zuvaro::app::MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, &window);
    window.show();
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page->controller().isRtcJoined();
    }));
    QCOMPARE(page->controller().chatId(), std::optional<QString>(u"4701"_s));
    QCOMPARE(m_world->session().state().chatName, u"Team"_s);
    QCOMPARE(m_world->session().state().chatId, u"4701"_s);

    bool ended = false;
    runInBackground(page->controller().endMeeting(), ended);
    // The dialog is there as soon as the call returns, while endMeeting() stays suspended until a
    // button answers it. No nested event loop holds up the test.
    QVERIFY(page->openDialog());
    QVERIFY(page->openDialog()->isModal());
    QCOMPARE(page->openDialog()->titleText(), u"End Meeting"_s);
    page->openDialog()->button(u"cancelButton"_s)->click();
    QVERIFY(m_world->settle([&] { return ended; }));
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);

    QVERIFY(startTask(page->controller().leaveMeeting()));
    const zuvaro::app::PlainSnackBar* bar =
        zuvaro::app::PlainSnackBar::current(zuvaro::app::PlainSnackBar::defaultHost(page));
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Left the meeting"_s);
    QCOMPARE(bar->duration(), zuvaro::app::PlainSnackBar::kDefaultDuration);

    // Joins once more so that the page has live media when it is deleted. The room is fetched
    // after this join because leaving disposed of the earlier one.
    m_world->advance(1s);
    QVERIFY(startTask(page->controller().joinMeeting()));
    m_world->advance(0ms);
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    QVERIFY(room->isConnected());
    QCOMPARE(m_world->session().state().meetingId, id);
    // Deleted without leaving first, so the page's own destruction has to release the room, the
    // session and the keep-awake hold. The wait after it allows the room to be disposed of a
    // little later.
    delete page;
    QVERIFY(m_world->settle([&] { return room->isDisposed(); }));
    // Closed, not minimised: the session goes with the page.
    QVERIFY(!m_world->session().state().hasMeeting());
    QVERIFY(!m_world->container().read(zuvaro::app::keepAwakeProvider).isHeld(MeetingPageController::keepAwakeHolder(id)));
}
