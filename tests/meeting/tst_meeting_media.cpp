/*
 * Drives a meeting page's audio and video against a scripted server and a media hub of test
 * doubles, in the channel form (agora), the room form (livekit) or both. Each test starts from a
 * fresh MeetingWorld, puts a meeting in it, opens a MeetingPageController and then moves the
 * world's clock step by step with advance and settle. Whatever is to be refused, held back or
 * answered differently has to be set up before the step that meets it. Results are read from two
 * sides: the state the page reports, and the operations and requests that the hub and the server
 * recorded.
 */
#include "tests/meeting/tst_meeting_media.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/desktop/keep_awake.h"
#include "app/core/services/rtc/rtc_factory_provider.h"
#include "app/core/services/rtc/rtc_room.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/services/meeting_session_service.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MeetingPageController;
using zuvaro::testing::FakeRtcPeer;

namespace {

// Ann's page of a meeting of Bo's in which she has joined, with its media up.
struct JoinedPage {
    // Kept beside the page because the tests go on naming the meeting to the server, as in muteAs,
    // and open it a second time after the page is gone.
    QString id;
    std::unique_ptr<MeetingPageController> page;
};

// The provider is set before anyone joins or the page opens, since the page takes it from what the
// server tells it. Bo creates the meeting and so is not among the invitees. The result of
// settleJoined is dropped here, so a test that depends on running media checks isRtcJoined itself.
JoinedPage joinedPage(MeetingWorld& world, const QString& provider, const QString& type = u"video"_s,
                      const QList<qint64>& alsoJoined = {}) {
    JoinedPage joined;
    QList<qint64> invitees{MeetingWorld::kAnn};
    invitees.append(alsoJoined);
    joined.id = world.createMeeting(MeetingWorld::kBo, type, invitees);
    world.useProvider(joined.id, provider);
    // These users join on the server only: no page is opened for them, so they show up in the
    // participant list but put nobody into the hub's channel or room.
    for (const qint64 user : alsoJoined)
        world.joinAs(user, joined.id);
    world.joinAs(MeetingWorld::kAnn, joined.id);
    joined.page = world.open(joined.id);
    world.settleJoined(*joined.page);
    return joined;
}

// Names the newest engine or room, or gives a null string when none was made yet. A reconnect
// makes a new one, so a value taken before the network loss differs from one taken after it, which
// is how cameraOffSurvivesAReconnect tells the two joins apart.
QString sessionOf(const MeetingWorld& world, const QString& provider) {
    if (provider == u"livekit")
        return world.rtc.lastRoom() ? world.rtc.lastRoom()->session() : QString();
    return world.rtc.lastEngine() ? world.rtc.lastEngine()->session() : QString();
}

// How many join attempts of the provider the hub saw.
qsizetype joinAttempts(const MeetingWorld& world, const QString& provider) {
    // The two forms log their join under different names: a room is entered by "connect", a
    // channel by "joinChannel".
    const QString name = provider == u"livekit" ? u"connect"_s : u"joinChannel"_s;
    // The count runs over the operations of the whole hub and not of one session, so it keeps
    // growing across reconnects that make a new engine or room. Refused attempts count too: after
    // a single refused join the result is 1.
    return std::count_if(world.rtc.operations().cbegin(), world.rtc.operations().cend(),
                         [&](const zuvaro::testing::RtcOperation& op) { return op.name == name; });
}

// Whether the others in the page's channel or room receive the camera of its newest session.
bool sendsCamera(MeetingWorld& world, const MeetingPageController& page, const QString& provider) {
    const bool room = provider == u"livekit";
    // The casts give both branches one pointer type, which the conditional expression needs, and
    // allow the comparison with the session held by a hub member. The pointer is null when no
    // engine or room exists, and the answer is then false.
    const QObject* session =
        room ? static_cast<QObject*>(world.rtc.lastRoom()) : static_cast<QObject*>(world.rtc.lastEngine());
    const auto form =
        room ? zuvaro::testing::FakeRtcPeer::Form::room : zuvaro::testing::FakeRtcPeer::Form::channel;
    // The hub's member list is asked, not the page, so the answer is what the others would
    // receive. A page that believes its camera is on while the hub has no video from it gives
    // false.
    for (const zuvaro::testing::FakeRtcHub::Member& member : world.rtc.membersOf(form, page.rtcChannelName()))
        if (session && member.session == session)
            return member.video;
    return false;
}

}  // namespace

// Constructor and destructor are defined here, where meeting_world.h has made MeetingWorld a
// complete type, as destroying the object behind m_world requires.
MeetingMediaTest::MeetingMediaTest() = default;
MeetingMediaTest::~MeetingMediaTest() = default;

// Qt Test runs init before and cleanup after every test function, and once for each data row, so
// scripted answers, refusals and recorded requests do not reach the next row.
void MeetingMediaTest::init() {
    m_world = std::make_unique<MeetingWorld>();
}

// Runs after the test's own locals are gone, so pages that use the world's container are destroyed
// before the world is.
void MeetingMediaTest::cleanup() {
    m_world.reset();
}

// The two maps have different keys and leave out different entries: userNames goes by user id,
// uidNames by media uid. An entry that lacks one key can still appear in the other map.
void MeetingMediaTest::nameMaps() {
    QVERIFY(m_world->start());
    // Each participant covers one case. The first is plain. The second has its uid as a string,
    // which must still become the number 12, and an empty name, which gives way to the user id
    // "47002". The third has uid 0, so it is missing from uidNames. The fourth has an empty user
    // id, so it is missing from userNames but still gives 14 its name.
    m_world->env.service.scriptRaw(
        u"/api/v1/meeting/detail"_s, 200,
        R"({"code":0,"message":"ok","data":{"meeting_id":"m9","status":"active","participants":[
            {"user_id":"47001","agora_uid":11,"user_name":"Ann","status":"invited"},
            {"user_id":"47002","agora_uid":"12","user_name":""},
            {"user_id":"47003","agora_uid":0,"user_name":"Cy"},
            {"user_id":"","agora_uid":14,"user_name":"Ghost"}]}})",
        "application/json");
    auto page = m_world->openLoaded(u"m9"_s);
    QVERIFY(page);
    QCOMPARE(
        page->userNames(),
        (QHash<QString, QString>{{u"47001"_s, u"Ann"_s}, {u"47002"_s, u"47002"_s}, {u"47003"_s, u"Cy"_s}}));
    QCOMPARE(page->uidNames(), (QHash<qint64, QString>{{11, u"Ann"_s}, {12, u"47002"_s}, {14, u"Ghost"_s}}));
}

void MeetingMediaTest::remotesFollowTheMediaEvents_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("agora") << u"agora"_s;
    QTest::newRow("livekit") << u"livekit"_s;
}

// The remote sets must come from media events alone. The peer here is in the channel or room
// without being a participant of the meeting, so anything derived from the participant list would
// fail at one end or the other.
void MeetingMediaTest::remotesFollowTheMediaEvents() {
    QFETCH(QString, provider);
    QVERIFY(m_world->start());
    JoinedPage joined = joinedPage(*m_world, provider);
    MeetingPageController& page = *joined.page;
    QVERIFY(page.isRtcJoined());
    QCOMPARE(page.rtcProvider(), provider);
    // Read from the page and not built by the test, because the peer has to enter exactly the
    // space the page is in; the next check then pins how that name is formed from the meeting id.
    const QString space = page.rtcChannelName();
    QCOMPARE(space, u"room_"_s + joined.id);
    // Bo is in the meeting's list but not in the media yet.
    QVERIFY(page.remoteUids().isEmpty());
    QVERIFY(page.liveKitRemoteIdentities().isEmpty());

    const bool room = provider == u"livekit";
    // The peer is given both a uid and an identity, and each form uses one of them: a channel
    // reports 777, a room reports "visitor".
    FakeRtcPeer peer(m_world->rtc, room ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel, space, 777,
                     u"visitor"_s);
    peer.run(FakeRtcPeer::Step::join);
    m_world->advance(0ms);
    // Joining alone gives an identity without a track. The page keeps these in two collections, so
    // someone without a camera is present in the first and absent from the second.
    if (room) {
        QCOMPARE(page.liveKitRemoteIdentities(), QSet<QString>{u"visitor"_s});
        QVERIFY(page.liveKitRemoteVideoTracks().empty());
    } else {
        QCOMPARE(page.remoteUids(), QSet<qint64>{777});
    }
    peer.run(FakeRtcPeer::Step::publishVideo);
    m_world->advance(0ms);
    if (room) {
        QCOMPARE(page.liveKitRemoteVideoTracks().size(), size_t(1));
        QCOMPARE(page.liveKitRemoteVideoTracks().begin()->first, u"visitor"_s);
    }
    peer.run(FakeRtcPeer::Step::unpublishVideo);
    m_world->advance(0ms);
    // Switching the camera off removes the track but not the person. If the page dropped the
    // identity as well, someone who only turned off video would vanish from the meeting.
    if (room) {
        QVERIFY(page.liveKitRemoteVideoTracks().empty());
        QCOMPARE(page.liveKitRemoteIdentities(), QSet<QString>{u"visitor"_s});
    }
    peer.run(FakeRtcPeer::Step::leave);
    m_world->advance(0ms);
    QVERIFY(page.remoteUids().isEmpty());
    QVERIFY(page.liveKitRemoteIdentities().isEmpty());
    // None of it touched the participant list.
    QCOMPARE(page.detail()->participants.size(), 2);
}

void MeetingMediaTest::failuresAreRetriedWithGrowingDelays_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("livekit, English")
        << u"livekit"_s << AppLanguage::en << u"Network unstable. Reconnecting in 1 seconds (attempt 1)."_s
        << u"Network unstable. Reconnecting in 2 seconds (attempt 2)."_s;
    QTest::newRow("agora, simplified") << u"agora"_s << AppLanguage::zhCN << u"网络波动，1 秒后第 1 次重连"_s
                                       << u"网络波动，2 秒后第 2 次重连"_s;
    QTest::newRow("livekit, traditional")
        << u"livekit"_s << AppLanguage::zhTW << u"網路波動，1 秒後第 1 次重新連線"_s
        << u"網路波動，2 秒後第 2 次重新連線"_s;
}

// Refuses eight joins in a row and checks the wait before each new one to the millisecond, then
// that the ninth join clears everything. The first two notices are compared in three languages,
// where the seconds and the attempt number stand in different places of the sentence.
void MeetingMediaTest::failuresAreRetriedWithGrowingDelays() {
    QFETCH(QString, provider);
    QFETCH(AppLanguage, language);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(language);
    const QString joinName = provider == u"livekit" ? u"connect"_s : u"joinChannel"_s;
    // Has to come before the page opens, as opening starts the first join. The 8 is the number of
    // refusals and matches the eight rounds of the loop, so the join made in the last round is the
    // first to succeed.
    m_world->rtc.refuseNext(joinName, std::nullopt, u"unreachable"_s, 8);
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, provider);
    m_world->joinAs(MeetingWorld::kAnn, id);
    auto page = m_world->open(id);
    // Waits for the attempt to be over and not just to be logged by the hub. While it is in flight
    // no reconnect has been planned, and the loop's first checks would come too early.
    QVERIFY(
        m_world->settle([&] { return joinAttempts(*m_world, provider) == 1 && !page->isRtcJoinInFlight(); }));
    QVERIFY(m_world->log.contains(u"[Meeting] join rtc error: "_s));

    QList<QString> notices;
    // Seconds to wait after failure 1, 2, 3 and so on: one wait of 1, two of 2, three of 4, then 8
    // and 8. The entry for a failure is delays[attempt - 1].
    const QList<int> delays{1, 2, 2, 4, 4, 4, 8, 8};
    for (int attempt = 1; attempt <= 8; ++attempt) {
        // The delay is measured from the end of these 100 ms. After failure 4, for example, the
        // page waits 4 s: 3999 ms later there are still four joins, and one more millisecond
        // brings the fifth.
        m_world->advance(100ms);
        QVERIFY2(page->isRtcReconnectPending(), qPrintable(QString::number(attempt)));
        QCOMPARE(page->rtcReconnectAttempts(), attempt);
        // Collected inside the loop because each new failure replaces the notice. Dereferencing is
        // sound here only because the pending reconnect checked above comes with a notice.
        notices.append(*page->rtcNotice());
        const std::chrono::milliseconds delay = std::chrono::seconds(delays[attempt - 1]);
        m_world->advance(delay - 1ms);
        QCOMPARE(joinAttempts(*m_world, provider), attempt);
        m_world->advance(1ms);
        // The attempt number is used for the failure message, since otherwise a timeout would not
        // tell which of the eight rounds it belongs to.
        QVERIFY2(m_world->settle([&] {
            return joinAttempts(*m_world, provider) == attempt + 1 && !page->isRtcJoinInFlight();
        }),
                 qPrintable(QString::number(attempt)));
    }
    QCOMPARE(notices[0], first);
    QCOMPARE(notices[1], second);
    // The ninth attempt got through: the count starts again.
    m_world->advance(0ms);
    // Success must reset the counter as well as the notice. With a counter left at 8, the next
    // short network loss would start with a long wait instead of 1 s.
    QVERIFY(page->isRtcJoined());
    QCOMPARE(page->rtcReconnectAttempts(), 0);
    QVERIFY(!page->rtcNotice());
}

// The leave falls inside the first delay, which is 1 s long, with only 500 ms of it gone. A timer
// that survived the leave would put the user back into the media of a meeting they have left.
void MeetingMediaTest::leavingDuringADelayCancelsIt() {
    QVERIFY(m_world->start());
    m_world->rtc.refuseNext(u"connect"_s, std::nullopt, u"unreachable"_s);
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->joinAs(MeetingWorld::kAnn, id);
    auto page = m_world->open(id);
    QVERIFY(m_world->settle(
        [&] { return joinAttempts(*m_world, u"livekit"_s) == 1 && !page->isRtcJoinInFlight(); }));
    m_world->advance(100ms);
    QVERIFY(page->isRtcReconnectPending());
    m_world->advance(500ms);
    QVERIFY(startTask(page->leaveMeeting()));
    QVERIFY(!page->isRtcReconnectPending());
    // Twenty seconds is far beyond the 1 s that was pending, so a timer merely postponed would
    // also show up as a second join.
    m_world->advance(20s);
    QCOMPARE(joinAttempts(*m_world, u"livekit"_s), 1);
    QVERIFY(!page->isRtcJoined());
}

void MeetingMediaTest::tokenRenewal_data() {
    QTest::addColumn<bool>("requestToken");
    QTest::newRow("token will expire") << false;
    QTest::newRow("request token") << true;
}

// The engine can announce an expiring token or ask for one outright. Both must lead to the same
// result: one token request and one renewToken on the running engine, with no reconnect and no
// notice to the user.
void MeetingMediaTest::tokenRenewal() {
    QFETCH(bool, requestToken);
    QVERIFY(m_world->start());
    JoinedPage joined = joinedPage(*m_world, u"agora"_s);
    QVERIFY(joined.page->isRtcJoined());
    zuvaro::testing::FakeRtcEngine* engine = m_world->rtc.lastEngine();
    m_world->advance(1s);
    // The join has already asked for a token. Clearing the record makes the later count of 1 stand
    // for the renewal alone.
    m_world->env.service.clearRequests();
    // The token as the server writes it, blanks and all.
    m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[joined.id].insert(
        u"token"_s, u" fresh-token "_s);
    if (requestToken)
        engine->sendRequestToken();
    else
        engine->sendTokenWillExpire(u"old"_s);
    // Waits for the call on the engine and not for the request, because the request goes out first
    // and its answer still has to be handed over.
    QVERIFY(
        m_world->settle([&] { return !m_world->rtc.calls(engine->session(), {u"renewToken"_s}).isEmpty(); }));
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    // The blanks must arrive untouched. A token is compared as a whole by whoever checks it, so
    // trimming it on the way would hand the engine a different token from the one the server gave.
    QCOMPARE(m_world->rtc.calls(engine->session(), {u"renewToken"_s}),
             QStringList{u"renewToken(\" fresh-token \")"_s});
    QVERIFY(!joined.page->isRtcReconnectPending());
    QVERIFY(!joined.page->rtcNotice());
}

// A renewal that fails cannot be repaired on the running engine, so the page falls back to the
// ordinary reconnect with its first delay of 1 s and fresh credentials.
void MeetingMediaTest::failingRenewalReconnects() {
    QVERIFY(m_world->start());
    JoinedPage joined = joinedPage(*m_world, u"agora"_s);
    zuvaro::testing::FakeRtcEngine* engine = m_world->rtc.lastEngine();
    m_world->advance(1s);
    m_world->env.service.scriptCode(u"/api/v1/meeting/token"_s, 500, u"token service down"_s);
    QList<QString> notices;
    // The renewal notice is soon replaced by the reconnect notice, so reading the page afterwards
    // would miss it. Recording the notice on each change catches it. The page is also the context
    // object, so the connection ends with the page.
    connect(joined.page.get(), &MeetingPageController::changed, joined.page.get(),
            [&] { notices.append(joined.page->rtcNotice().value_or(QString())); });
    engine->sendTokenWillExpire(u"old"_s);
    QVERIFY(m_world->settle([&] { return joined.page->isRtcReconnectPending(); }));
    QVERIFY(notices.contains(u"Failed to renew audio/video credentials. Retrying."_s));
    QCOMPARE(*joined.page->rtcNotice(), u"Network unstable. Reconnecting in 1 seconds (attempt 1)."_s);
    QVERIFY(m_world->log.contains(u"[Meeting] renew token failed: token service down"_s));
    QVERIFY(m_world->rtc.calls(engine->session(), {u"renewToken"_s}).isEmpty());
    // The reconnect: the old engine goes, a new one joins.
    m_world->advance(1s);
    // The count of two engines is part of the condition because the page must join with a new one.
    // Once this holds, the first engine must have been released, or two would run at once.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return joined.page->isRtcJoined() && m_world->rtc.engines().size() == 2;
    }));
    QVERIFY(engine->isReleased());
}

void MeetingMediaTest::cameraOffSurvivesAReconnect_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("byTheHost");
    QTest::newRow("livekit, the user's own") << u"livekit"_s << false;
    QTest::newRow("livekit, the host's order") << u"livekit"_s << true;
    QTest::newRow("agora, the user's own") << u"agora"_s << false;
    QTest::newRow("agora, the host's order") << u"agora"_s << true;
}

// A reconnect is a join like the first, and a first join publishes the camera. The test shows that
// the muted state outlasts the session it was set in, whoever set it, and that the camera can
// still be switched on later in the new session.
void MeetingMediaTest::cameraOffSurvivesAReconnect() {
    QFETCH(QString, provider);
    QFETCH(bool, byTheHost);
    QVERIFY(m_world->start());
    JoinedPage joined = joinedPage(*m_world, provider);
    MeetingPageController& page = *joined.page;
    QVERIFY(page.isRtcJoined());
    const bool room = provider == u"livekit";
    // A first join publishes the camera.
    if (room)
        QVERIFY(m_world->rtc.lastRoom()->isCameraEnabled());
    else
        QVERIFY(m_world->rtc.calls(sessionOf(*m_world, provider), {u"joinChannel"_s})
                    .first()
                    .contains(u"\"publishCameraTrack\":true"_s));
    m_world->advance(1s);
    if (byTheHost) {
        QCOMPARE(m_world->muteAs(MeetingWorld::kBo, joined.id, MeetingWorld::kAnn, std::nullopt, true).code(),
                 0);
        // The order reaches the page through the server, so it has to be waited for. It sets two
        // flags: the one for the host's order and the local one, which is what the new join must
        // respect.
        QVERIFY(m_world->settle([&] { return page.isServerVideoMuted(); }));
        QVERIFY(page.isLocalVideoMuted());
    } else {
        QCoro::waitFor(page.toggleMuteVideo());
        QVERIFY(page.isLocalVideoMuted());
    }
    // Taken before the connection is lost. Without it the later wait could accept the old session
    // as the reconnected one.
    const QString before = sessionOf(*m_world, provider);
    // The network goes: the media reconnect by themselves.
    if (room)
        m_world->rtc.lastRoom()->sendDisconnected(u"connection lost"_s);
    else
        m_world->rtc.lastEngine()->sendConnectionState(zuvaro::rtc::ConnectionState::failed, u"NETWORK"_s);
    QVERIFY(page.isRtcReconnectPending());
    m_world->advance(1s);
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return page.isRtcJoined() && sessionOf(*m_world, provider) != before;
    }));
    QVERIFY(page.isLocalVideoMuted());
    // The two forms keep the camera off in different ways. A room is connected and then told
    // setCameraEnabled(false). A channel join carries the choice in its options, so the option
    // itself must be false, and no preview may start, as that would turn the camera on locally.
    if (room) {
        QVERIFY(!m_world->rtc.lastRoom()->isCameraEnabled());
        QVERIFY(!page.liveKitLocalVideoTrack());
        QVERIFY(m_world->rtc.calls(sessionOf(*m_world, provider), {u"setCameraEnabled"_s})
                    .contains(u"setCameraEnabled(false)"_s));
    } else {
        // Calls are filtered by the new session, so this sees the options of the reconnect only.
        // The first join, with publishCameraTrack true, belongs to the old session.
        const QStringList joins = m_world->rtc.calls(sessionOf(*m_world, provider), {u"joinChannel"_s});
        QCOMPARE(joins.size(), 1);
        QVERIFY2(joins[0].contains(u"\"publishCameraTrack\":false"_s), qPrintable(joins[0]));
        QVERIFY(m_world->rtc.calls(sessionOf(*m_world, provider), {u"startPreview"_s}).isEmpty());
    }

    // Switched on again, by the user or by the host lifting the order, the camera that was off
    // at this join is what the others receive.
    QVERIFY(!sendsCamera(*m_world, page, provider));
    m_world->advance(1s);
    if (byTheHost)
        QCOMPARE(
            m_world->muteAs(MeetingWorld::kBo, joined.id, MeetingWorld::kAnn, std::nullopt, false).code(), 0);
    else
        QCoro::waitFor(page.toggleMuteVideo());
    // Both sides must agree: the page no longer shows the camera as muted, and the hub has video
    // from its session. The second matters most here, since this session joined without a camera
    // and has to start publishing one afterwards.
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        return !page.isLocalVideoMuted() && sendsCamera(*m_world, page, provider);
    }));
}

void MeetingMediaTest::minimisingTearsDownAndReopeningReconnects_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("agora") << u"agora"_s;
    QTest::newRow("livekit") << u"livekit"_s;
}

// Minimising ends the page and its media but not the membership in the meeting. The test checks
// that the teardown leaves nothing running, and that opening the page again needs no new join by
// the user.
void MeetingMediaTest::minimisingTearsDownAndReopeningReconnects() {
    QFETCH(QString, provider);
    QVERIFY(m_world->start());
    JoinedPage joined = joinedPage(*m_world, provider, u"video"_s, {MeetingWorld::kCy});
    MeetingPageController* page = joined.page.get();
    QVERIFY(page->isRtcJoined());
    // The hold that keeps the device awake is looked up by a name made from the meeting id, so the
    // same string serves for the closed page and for the reopened one.
    const QString holder = MeetingPageController::keepAwakeHolder(joined.id);
    zuvaro::app::KeepAwake& keepAwake = m_world->container().read(zuvaro::app::keepAwakeProvider);
    QVERIFY(keepAwake.isHeld(holder));
    FakeRtcPeer peer(m_world->rtc,
                     provider == u"livekit" ? FakeRtcPeer::Form::room : FakeRtcPeer::Form::channel,
                     page->rtcChannelName(), 555, u"peer"_s);
    peer.run(FakeRtcPeer::Step::join);
    peer.run(FakeRtcPeer::Step::publishVideo);
    m_world->advance(0ms);
    QVERIFY(!page->remoteUids().isEmpty() || !page->liveKitRemoteIdentities().isEmpty());

    // Minimised: the chip keeps the session, the page goes with its media.
    m_world->session().setMinimized(true);
    // The state is set to minimised first, then the page is disposed. dispose ends the media but
    // leaves the object alive, which is why its fields can still be read below.
    page->dispose();
    m_world->advance(0ms);
    if (provider == u"livekit") {
        QVERIFY(m_world->rtc.lastRoom()->isDisposed());
        QVERIFY(!m_world->rtc.lastRoom()->isConnected());
    } else {
        QVERIFY(m_world->rtc.lastEngine()->isReleased());
        // The order counts: the channel is left and the preview stopped while the engine still
        // exists, and release comes last because nothing can be asked of the engine after it.
        QCOMPARE(m_world->rtc.calls(m_world->rtc.lastEngine()->session(),
                                    {u"leaveChannel"_s, u"stopPreview"_s, u"release"_s}),
                 (QStringList{u"leaveChannel()"_s, u"stopPreview()"_s, u"release()"_s}));
    }
    QVERIFY(!keepAwake.isHeld(holder));
    QVERIFY(m_world->session().state().isVisible());
    // Every field of the teardown is back at its start.
    QVERIFY(!page->rtcEngine());
    QVERIFY(!page->liveKitRoom());
    QVERIFY(page->rtcChannelName().isEmpty());
    // The provider goes back to "agora" in the livekit row too, as that is the value a page starts
    // with and not the one last used.
    QCOMPARE(page->rtcProvider(), u"agora"_s);
    QVERIFY(!page->isRtcJoined());
    QVERIFY(!page->isRtcJoining());
    QVERIFY(!page->isRtcJoinInFlight());
    QVERIFY(!page->isRtcTearingDown());
    QVERIFY(page->remoteUids().isEmpty());
    QVERIFY(page->liveKitRemoteIdentities().isEmpty());
    QVERIFY(page->liveKitRemoteVideoTracks().empty());
    QVERIFY(!page->liveKitLocalVideoTrack());
    QCOMPARE(page->rtcMeetingType(), u"video"_s);
    // From here on the raw pointer page dangles; what follows uses reopened.
    joined.page.reset();

    // The chip reopens the page: still a joined participant, so the media come back.
    m_world->advance(1s);
    m_world->session().setMinimized(false);
    // Engines and rooms are added up so that one sum serves both providers. The hub still lists
    // ended sessions, so the count is taken just before reopening and exactly one more is
    // expected.
    const qsizetype sessions = m_world->rtc.engines().size() + m_world->rtc.rooms().size();
    auto reopened = m_world->open(joined.id);
    QVERIFY(m_world->settleJoined(*reopened));
    QCOMPARE(m_world->rtc.engines().size() + m_world->rtc.rooms().size(), sessions + 1);
    QVERIFY(keepAwake.isHeld(holder));
    // The peer never left the hub's space, so the new session must report someone who was there
    // before it joined, and not just those who arrive later.
    QVERIFY(!reopened->remoteUids().isEmpty() || !reopened->liveKitRemoteIdentities().isEmpty());
}

void MeetingMediaTest::threeClientsSeeEachOther_data() {
    QTest::addColumn<QString>("provider");
    QTest::newRow("agora") << u"agora"_s;
    QTest::newRow("livekit") << u"livekit"_s;
}

// Runs three real page controllers against each other instead of scripted peers. Each has to find
// the other two, which shows that what one page publishes is what the others receive.
void MeetingMediaTest::threeClientsSeeEachOther() {
    QFETCH(QString, provider);
    QVERIFY(m_world->start());
    const QString id =
        m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn, MeetingWorld::kCy});
    m_world->useProvider(id, provider);
    m_world->joinAs(MeetingWorld::kAnn, id);
    m_world->joinAs(MeetingWorld::kCy, id);

    // Bo's and Cy's own clients, on the same media hub.
    std::vector<std::unique_ptr<zuvaro::ProviderContainer>> others;
    std::vector<std::unique_ptr<MeetingPageController>> pages;
    pages.push_back(m_world->open(id));
    for (const auto& [user, name] :
         {std::pair{MeetingWorld::kBo, u"bo"_s}, std::pair{MeetingWorld::kCy, u"cy"_s}}) {
        auto container = zuvaro::testing::clientContainer(m_world->env.service,
                                                          m_world->env.dir.filePath(name + u".ini"_s));
        // The override comes before anything reads the provider in this container. It makes this
        // client's factory work on the world's hub; with a hub of its own the client would be
        // alone in its channel.
        container->overrideProvider(zuvaro::app::rtcFactoryProvider, [this](zuvaro::ProviderContainer&) {
            return std::unique_ptr<zuvaro::rtc::RtcFactory>(
                std::make_unique<zuvaro::testing::FakeRtcFactory>(m_world->rtc));
        });
        QVERIFY(zuvaro::testing::signInClient(m_world->env, *container, user, name));
        auto page = std::make_unique<MeetingPageController>(*container, id, std::nullopt, std::nullopt);
        page->start();
        pages.push_back(std::move(page));
        others.push_back(std::move(container));
    }
    QVERIFY(m_world->settle([&] {
        m_world->advance(0ms);
        for (const auto& page : pages) {
            if (!page->isRtcJoined())
                return false;
            // Two is the number of others for each of the three. In a room the tracks are counted
            // as well, because an identity can be known before its video has arrived.
            const int seen = provider == u"livekit" ? int(page->liveKitRemoteIdentities().size())
                                                    : int(page->remoteUids().size());
            if (seen != 2 || (provider == u"livekit" && page->liveKitRemoteVideoTracks().size() != 2))
                return false;
        }
        return true;
    }));
    if (provider == u"livekit") {
        // pages[0] is Ann's and pages[1] is Bo's, in the order they were pushed. Each set lacks
        // the page's own user id, so nobody is listed as their own remote.
        QCOMPARE(pages[0]->liveKitRemoteIdentities(), (QSet<QString>{u"47002"_s, u"47003"_s}));
        QCOMPARE(pages[1]->liveKitRemoteIdentities(), (QSet<QString>{u"47001"_s, u"47003"_s}));
    } else {
        // Each under the uid the double gave its participant.
        QSet<qint64> uids;
        for (const zuvaro::app::MeetingParticipant& p : pages[0]->detail()->participants)
            uids.insert(p.agoraUid);
        for (const auto& page : pages) {
            QVERIFY(page->remoteUids().size() == 2);
            // contains with a set as argument tests for a subset: both remote uids must belong to
            // participants of the meeting, so a video can be matched with a name.
            QVERIFY(uids.contains(page->remoteUids()));
        }
    }
    // Pages first, since each was built on a reference to its container.
    pages.clear();
    others.clear();
}

// Credentials without a usable app id must not reach an engine, so none is created. The case is
// still treated as temporary: the page says what is missing and then plans the usual reconnect.
void MeetingMediaTest::missingParametersAreNotJoined() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, u"agora"_s);
    // A single blank and not an empty string: the value has to be judged after trimming, or it
    // would pass as present.
    m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[id].insert(u"app_id"_s,
                                                                                               u" "_s);
    m_world->joinAs(MeetingWorld::kAnn, id);
    auto page = m_world->open(id);
    QStringList notices;
    // The notice about missing parameters gives way to the reconnect notice, so it is caught as it
    // passes.
    connect(page.get(), &MeetingPageController::changed, page.get(),
            [&] { notices.append(page->rtcNotice().value_or(QString())); });
    QVERIFY(m_world->settle([&] { return page->isRtcReconnectPending(); }));
    QVERIFY(m_world->rtc.engines().isEmpty());
    QVERIFY(notices.contains(u"Audio/video parameters are missing. Please try again later."_s));
    QCOMPARE(*page->rtcNotice(), u"Network unstable. Reconnecting in 1 seconds (attempt 1)."_s);
}
void MeetingMediaTest::aLiveKitAddressInTheClearIsRefusedOnce_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("why");
    QTest::newRow("english")
        << AppLanguage::en
        << u"The media server's address is not secure, so audio and video cannot connect."_s;
    QTest::newRow("simplified") << AppLanguage::zhCN << u"媒体服务器地址不安全，无法连接音视频"_s;
    QTest::newRow("traditional") << AppLanguage::zhTW << u"媒體伺服器位址不安全，無法連線音訊與視訊"_s;
}

// A plain ws:// address of another machine would carry the token in the clear: the page says
// why and does not try that address again, on its clock or its own.
void MeetingMediaTest::aLiveKitAddressInTheClearIsRefusedOnce() {
    // Unlike missing parameters, this refusal plans no reconnect: the attempt count stays at 0 and
    // the notice stays in place. The page was opened by someone already joined, so the reason
    // appears as a notice and not as a message.
    QFETCH(AppLanguage, language);
    QFETCH(QString, why);
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(language);
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, u"livekit"_s);
    m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[id].insert(
        u"server_url"_s, u"ws://media.example.com:7880/rtc"_s);
    m_world->joinAs(MeetingWorld::kAnn, id);
    auto page = m_world->open(id);
    QStringList notices;
    // changed also fires when something other than the notice changes. Only a text that differs
    // from the last one is kept, so the final count tells how often the reason appeared anew and
    // not how often the page was updated.
    connect(page.get(), &MeetingPageController::changed, page.get(), [&] {
        const QString notice = page->rtcNotice().value_or(QString());
        if (notices.isEmpty() || notices.last() != notice)
            notices.append(notice);
    });
    QVERIFY(m_world->settle([&] { return page->rtcNotice() == std::optional<QString>(why); }));
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    // Past every reconnect delay, several times over.
    for (int step = 0; step < 6; ++step)
        m_world->advance(10s);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    // No room was ever made, so the address was turned down before any connection could carry the
    // token.
    QVERIFY(m_world->rtc.rooms().isEmpty());
    QVERIFY(!page->isRtcReconnectPending());
    QVERIFY(!page->isRtcJoining() && !page->isRtcJoined());
    QCOMPARE(page->rtcReconnectAttempts(), 0);
    QCOMPARE(page->rtcNotice(), std::optional<QString>(why));
    QCOMPARE(notices.filter(why).size(), 1);
    QVERIFY(m_world->messages.isEmpty());
}

// The user's own join with such an address is left again ("rtc_error"), and the message says
// why.
void MeetingMediaTest::anOwnJoinToAnAddressInTheClearSaysWhy() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, u"livekit"_s);
    m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[id].insert(
        u"server_url"_s, u"ws://media.example.com:7880/rtc"_s);
    // The page is loaded while Ann is only invited. The join below is therefore her own act, and
    // its failure is answered with a message and a leave, where a page opened after joining shows
    // a notice and stays.
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages,
             QStringList{u"The media server's address is not secure, so audio and video cannot connect."_s});
    // The server has already counted her as joined when the address is refused, so the page has to
    // take that back, and just once.
    QCOMPARE(m_world->bodies(u"/meeting/leave"_s).size(), 1);
    QCOMPARE(m_world->bodies(u"/meeting/leave"_s).first().value(u"reason"_s).toString(), u"rtc_error"_s);
    QVERIFY(m_world->rtc.rooms().isEmpty());
    for (int step = 0; step < 3; ++step)
        m_world->advance(10s);
    QVERIFY(!page->isRtcReconnectPending());
    QVERIFY(m_world->rtc.rooms().isEmpty());
}

namespace {

const QString kAddressInTheClear = u"ws://media.example.com:7880/rtc"_s;

// A member-joined frame, and the silent reload it starts, answered and followed through.
void reloadOnAFrame(MeetingWorld& world, const QString& meetingId) {
    // Past the REST client's hold of repeated reads, so the reload goes out.
    world.advance(1s);
    const qsizetype before = world.requests(u"/meeting/detail"_s).size();
    world.push(u"meeting_member_joined"_s, QJsonObject{{u"type"_s, u"meeting_member_joined"_s},
                                                       {u"meeting_id"_s, meetingId},
                                                       {u"user_id"_s, QString::number(MeetingWorld::kCy)}});
    // Waits for a detail request beyond those counted before the frame. Without the earlier count,
    // a request from the page's opening would satisfy the wait at once.
    QVERIFY(world.settle([&] { return world.requests(u"/meeting/detail"_s).size() > before; }));
    world.advance(0ms);
    QVERIFY(world.barrier());
    world.advance(0ms);
}

// Ann joined Bo's meeting, whose media address goes in the clear; her page refused it once.
std::unique_ptr<MeetingPageController> refusedPage(MeetingWorld& world, QString* meetingId) {
    *meetingId = world.createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    world.useProvider(*meetingId, u"livekit"_s);
    world.env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[*meetingId].insert(
        u"server_url"_s, kAddressInTheClear);
    world.joinAs(MeetingWorld::kAnn, *meetingId);
    auto page = world.open(*meetingId);
    world.settle([&] {
        world.advance(0ms);
        return world.requests(u"/meeting/token"_s).size() == 1 && page->rtcNotice().has_value() &&
               !page->isRtcJoining();
    });
    return page;
}

}  // namespace

// The detail reloads on every meeting frame; a refused address is asked for again only once a
// minute has passed, then after two, and a secure address in the next credentials joins.
void MeetingMediaTest::reloadsAskAgainForARefusedAddressOnlyAfterAWait() {
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    const QString why = u"The media server's address is not secure, so audio and video cannot connect."_s;
    QString id;
    auto page = refusedPage(*m_world, &id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    QCOMPARE(page->rtcNotice(), std::optional<QString>(why));

    // Frames within the minute: reloads, and no new credentials.
    for (int frame = 0; frame < 5; ++frame)
        reloadOnAFrame(*m_world, id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    m_world->advance(50s);
    reloadOnAFrame(*m_world, id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);

    // Past the minute: one ask, refused again; the wait is now two minutes.
    m_world->advance(5s);
    reloadOnAFrame(*m_world, id);
    reloadOnAFrame(*m_world, id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 2);
    QCOMPARE(page->rtcNotice(), std::optional<QString>(why));
    // The second refusal came at about 62 s and this frame at about 124 s. One minute has passed
    // since then, but not two, so a wait that had not doubled would show up as a third request.
    m_world->advance(60s);
    reloadOnAFrame(*m_world, id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 2);

    // The next credentials carry a secure address (the detail still names the old one).
    const std::optional<zuvaro::testing::FakeRtcHub::Grant> grant =
        m_world->rtc.grantOf(m_world->tokens.last());
    QVERIFY(grant);
    m_world->rtc.grantToken(u"rtc-secure"_s, grant->room, grant->identity);
    const QJsonObject credentials{{u"meeting_id"_s, id},
                                  {u"channel_name"_s, grant->room},
                                  {u"room_name"_s, grant->room},
                                  {u"meeting_type"_s, u"video"_s},
                                  {u"token"_s, u"rtc-secure"_s},
                                  {u"app_id"_s, u""_s},
                                  {u"rtc_provider"_s, u"livekit"_s},
                                  {u"server_url"_s, u"wss://media.example.com/rtc"_s},
                                  {u"identity"_s, grant->identity}};
    // Only the answer to the token request is replaced. Since the detail keeps its old address,
    // the join below can come only from the wait running out and not from a change in the detail.
    m_world->env.service.scriptRaw(
        u"/api/v1/meeting/token"_s, 200,
        QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, credentials}})
            .toJson(QJsonDocument::Compact),
        "application/json");
    // About 123 s after the second refusal, so the two minutes are over and this frame may ask.
    m_world->advance(60s);
    reloadOnAFrame(*m_world, id);
    QVERIFY(m_world->settleJoined(*page));
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 3);
    QCOMPARE(m_world->rtc.rooms().size(), 1);
    QVERIFY(!page->rtcNotice());
}

void MeetingMediaTest::aDetailNamingAnotherAddressIsAskedAtOnce_data() {
    QTest::addColumn<bool>("credentialsDiffer");
    QTest::newRow("the detail names the refused address") << false;
    QTest::newRow("the detail names another address than the credentials") << true;
}

// A refused address is asked for again at once when the detail's address changes from the one
// it named at the refusal; a detail that names another address than the credentials did (the
// credentials' wins) asks nothing on the reloads that follow.
void MeetingMediaTest::aDetailNamingAnotherAddressIsAskedAtOnce() {
    QFETCH(bool, credentialsDiffer);
    QVERIFY(m_world->start());
    QString id;
    std::unique_ptr<MeetingPageController> page;
    // This row needs the detail and the credentials to disagree from the start. The meeting's own
    // record gets a secure address for the detail, while the token answer is scripted to name the
    // one in the clear.
    if (credentialsDiffer) {
        id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        m_world->useProvider(id, u"livekit"_s);
        m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[id].insert(
            u"server_url"_s, u"wss://detail.example.com/rtc"_s);
        const QJsonObject credentials{{u"meeting_id"_s, id},
                                      {u"channel_name"_s, u"room-refused"_s},
                                      {u"room_name"_s, u"room-refused"_s},
                                      {u"meeting_type"_s, u"video"_s},
                                      {u"token"_s, u"rtc-refused"_s},
                                      {u"app_id"_s, u""_s},
                                      {u"rtc_provider"_s, u"livekit"_s},
                                      {u"server_url"_s, kAddressInTheClear}};
        m_world->env.service.scriptRaw(
            u"/api/v1/meeting/token"_s, 200,
            QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, credentials}})
                .toJson(QJsonDocument::Compact),
            "application/json");
        m_world->joinAs(MeetingWorld::kAnn, id);
        page = m_world->open(id);
        m_world->settle([&] {
            m_world->advance(0ms);
            return m_world->requests(u"/meeting/token"_s).size() == 1 && page->rtcNotice().has_value() &&
                   !page->isRtcJoining();
        });
    } else {
        page = refusedPage(*m_world, &id);
    }
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    QVERIFY(page->rtcNotice());
    // The frames take about 3 s in all, well within the first minute. In the row with differing
    // addresses they also show that the page compares the detail with its earlier self: compared
    // with the credentials' address, it would look changed on each reload.
    for (int frame = 0; frame < 3; ++frame)
        reloadOnAFrame(*m_world, id);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 1);
    QVERIFY(!page->isRtcJoined());

    // The new address differs from what the detail named in both rows. The frame after it comes
    // about 4 s after the refusal, so a second request there shows that the change overrides the
    // wait.
    m_world->env.service.familyState<zuvaro::testing::MeetingMediaKeys>().byMeeting[id].insert(
        u"server_url"_s, u"wss://media.example.com/rtc"_s);
    reloadOnAFrame(*m_world, id);
    QVERIFY(m_world->settleJoined(*page));
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 2);
    QVERIFY(!page->rtcNotice());
}

void MeetingMediaTest::aTeardownDuringTheEngineStartEndsThatEngine_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the page is closed") << u"close"_s;
    QTest::newRow("the page is closed and gone") << u"destroy"_s;
    QTest::newRow("the user leaves") << u"leave"_s;
}

// A teardown while the engine still starts: that engine is released, never kept, and joins
// nothing.
void MeetingMediaTest::aTeardownDuringTheEngineStartEndsThatEngine() {
    QFETCH(QString, how);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    m_world->useProvider(id, u"agora"_s);
    m_world->joinAs(MeetingWorld::kAnn, id);
    // Must be set before the page opens. It stops the engine in the middle of its start, which is
    // the moment the teardown has to hit.
    m_world->rtc.holdNext(u"initialize"_s);
    auto page = m_world->open(id);
    QVERIFY(m_world->settle([&] { return m_world->rtc.heldCount(u"initialize"_s) == 1; }));
    // The hub's engine is remembered here because the page may be gone later, while its release
    // and its calls still have to be checked.
    zuvaro::testing::FakeRtcEngine* engine = m_world->rtc.lastEngine();
    QVERIFY(page->isRtcJoinInFlight());

    if (how == u"leave") {
        m_world->advance(1s);
        QVERIFY(startTask(page->leaveMeeting()));
    } else {
        page->dispose();
        // Destroying the page as well shows that the start still under way does not depend on the
        // page being alive when it ends.
        if (how == u"destroy")
            page.reset();
    }
    QVERIFY(m_world->settle([&] { return engine->isReleased(); }));
    // The held start is let go only after the release. Its late completion is the risky part: code
    // that simply went on from there would join the channel with an engine already given up.
    m_world->rtc.releaseHeld(u"initialize"_s);
    m_world->advance(1s);
    QVERIFY(m_world->rtc.calls(engine->session(), {u"joinChannel"_s}).isEmpty());
    QCOMPARE(m_world->rtc.engines().size(), 1);
    // In the "destroy" row the page is null, and only the hub and the keep-awake state can be
    // checked.
    if (page) {
        QVERIFY(!page->rtcEngine());
        QVERIFY(!page->isRtcJoinInFlight());
        QVERIFY(!page->isRtcJoined());
    }
    // Asked of the container and not of the page, so it holds for all three rows: an aborted join
    // must not keep the device awake.
    QVERIFY(!m_world->container()
                 .read(zuvaro::app::keepAwakeProvider)
                 .isHeld(MeetingPageController::keepAwakeHolder(id)));
}

ZUVARO_TEST_MAIN(MeetingMediaTest)

#include "moc_tst_meeting_media.cpp"
