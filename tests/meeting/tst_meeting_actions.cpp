/*
 * Drives the join, leave and end actions of a meeting page and checks what each one sends, shows
 * and does to the media and the shared session. A test starts a fresh MeetingWorld, creates a
 * meeting on the service double, opens Ann's page, runs an action and compares the recorded
 * requests and messages. To see the order of steps inside an action, a test holds an answer on the
 * double or a step in the media hub, looks at the half-done state and then releases it. Delays are
 * checked on the virtual clock, one millisecond before they are due and again when they are.
 */
#include "tests/meeting/tst_meeting_actions.h"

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

// Answers every confirmation with `answer` and records what was asked.
struct Answering {
    QList<MeetingPageController::Confirmation> asked;
    bool answer = true;
    void install(MeetingPageController& page) {
        // The handler points back to this object, so it has to live for as long as the page may
        // still ask.
        page.setConfirmHandler([this](MeetingPageController::Confirmation question) -> QCoro::Task<bool> {
            asked.append(question);
            co_return answer;
        });
    }
};

// The task is taken by value and so lives in this coroutine's own frame until it ends. The flag is
// only pointed to and must outlive the task; it stays false if the task never gets to its end.
QCoro::Task<void> runToEnd(QCoro::Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Runs `task` without waiting for it; `done` turns true at its end.
void runInBackground(QCoro::Task<void> task, bool& done) {
    // Cleared before the wrapper starts, since a task that is already finished sets the flag
    // before fireAndForget() returns. QCoro tasks start when they are called, so the action has
    // run up to its first real wait by the time it is passed in here.
    done = false;
    zuvaro::fireAndForget(runToEnd(std::move(task), &done));
}

}  // namespace

// Constructor and destructor are defined here because `m_world` needs the complete MeetingWorld
// type to delete it.
MeetingActionsTest::MeetingActionsTest() = default;
MeetingActionsTest::~MeetingActionsTest() = default;

void MeetingActionsTest::init() {
    // Qt Test calls this before each test function and again for each data row, so no state of the
    // world carries over from one row to the next.
    m_world = std::make_unique<MeetingWorld>();
}

void MeetingActionsTest::cleanup() {
    // Runs after a failed check as well. The pages are locals of the test functions and are gone
    // by now, as the world's containers require.
    m_world.reset();
}

void MeetingActionsTest::joinNeedingApprovalStartsNoMedia() {
    QVERIFY(m_world->start());
    // Nobody is invited, so Ann is no participant yet, and that is what makes her join wait for
    // the host.
    const QString id = m_world->createMeeting(MeetingWorld::kBo);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(!page->myParticipant());
    // Gets past the client's throttle of repeated reads; otherwise the reload after the join,
    // counted below, might not reach the double.
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Request submitted. Waiting for host approval."_s});
    // Neither form of media was begun: no LiveKit room, no Agora engine, and no token asked for.
    QVERIFY(m_world->rtc.rooms().isEmpty());
    QVERIFY(m_world->rtc.engines().isEmpty());
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 0);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    // The status comes from the one reload counted above; before the join there was no participant
    // to ask.
    QCOMPARE(page->myParticipant()->status, u"pending"_s);
    QVERIFY(!page->isActionBusy());
}

void MeetingActionsTest::joinWhoseMediaFailsLeavesAgain() {
    QVERIFY(m_world->start());
    // Ann is invited this time, so the join goes through without the host's approval and the page
    // goes on to the media.
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    // Only the media connection is refused. The service has already taken Ann in by then, so the
    // page has to send a leave to undo it.
    m_world->rtc.refuseNext(u"connect"_s, zuvaro::rtc::RtcErrorCode::invalidToken, u"refused"_s);

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Audio/video connection failed. Left the meeting."_s});
    const QList<QJsonObject> leaves = m_world->bodies(u"/meeting/leave"_s);
    QCOMPARE(leaves.size(), 1);
    // The whole body is compared. The reason tells this leave from one the user asked for, which
    // carries the meeting id alone.
    QCOMPARE(leaves[0], (QJsonObject{{u"meeting_id"_s, id}, {u"reason"_s, u"rtc_error"_s}}));
    // The hub still lists a room after it is disposed, so the count of one further down means that
    // no second room was ever made.
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
    QVERIFY(!page->liveKitRoom());
    QVERIFY(!page->isRtcAutoReconnect());
    // No reconnect follows the failed join.
    m_world->advance(10s);
    QCOMPARE(m_world->rtc.rooms().size(), 1);
    QCOMPARE(page->myParticipant()->status, u"left"_s);
}

void MeetingActionsTest::goodJoinConnects() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    // Opening the page as an invited user does not join anything by itself.
    QVERIFY(!m_world->session().state().isJoined);
    m_world->advance(1s);

    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Joined the meeting"_s});
    // Lets what is already due run before the media are looked at; no time passes.
    m_world->advance(0ms);
    QVERIFY(page->isRtcJoined());
    QCOMPARE(page->rtcProvider(), u"livekit"_s);
    QVERIFY(m_world->rtc.lastRoom()->isConnected());
    // The hold is named after the meeting, so the id is needed to ask for it.
    QVERIFY(m_world->container()
                .read(zuvaro::app::keepAwakeProvider)
                .isHeld(MeetingPageController::keepAwakeHolder(id)));
    QVERIFY(m_world->session().state().isJoined);
    // The reload that followed found the media up and joined nothing more.
    QCOMPARE(m_world->rtc.rooms().size(), 1);
}

void MeetingActionsTest::leaveTearsDownFirst() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    // Ann is joined on the double before her page opens, so the page brings up its media on its
    // own and joinMeeting() is not needed.
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    m_world->advance(1s);
    // The request reaches the double but its answer waits, which freezes the leave between the
    // teardown of the media and the end of the action.
    m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/leave"_s);

    bool sessionCleared = false;
    // The session is filled again by the reload, so its final state could not show that it had
    // been cleared. The flag therefore keeps the first sight of an empty session. With the page as
    // context, the connection ends together with it.
    connect(&m_world->session(), &zuvaro::app::MeetingSessionService::stateChanged, page.get(),
            [&] { sessionCleared = sessionCleared || !m_world->session().state().hasMeeting(); });
    bool left = false;
    runInBackground(page->leaveMeeting(), left);
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    // The media went before the request.
    QVERIFY(room->isDisposed());
    QVERIFY(!m_world->container()
                 .read(zuvaro::app::keepAwakeProvider)
                 .isHeld(MeetingPageController::keepAwakeHolder(id)));
    // Until the leave is answered the session keeps its meeting and the page stays busy, although
    // the media are gone.
    QCOMPARE(m_world->session().state().meetingId, id);
    QVERIFY(page->isActionBusy());
    m_world->env.service.releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return left; }));
    QCOMPARE(m_world->messages, QStringList{u"Left the meeting"_s});
    // Cleared, then the reload of the still running meeting shows it again, not joined.
    QVERIFY(sessionCleared);
    QCOMPARE(m_world->session().state().meetingId, id);
    QVERIFY(!m_world->session().state().isJoined);
    QVERIFY(
        m_world->settle([&] { return page->myParticipant() && page->myParticipant()->status == u"left"; }));
    QVERIFY(!page->isActionBusy());
    // Join is offered again: it works.
    m_world->advance(1s);
    // The list is emptied so that the comparison below sees the message of the second join alone.
    m_world->messages.clear();
    QVERIFY(startTask(page->joinMeeting()));
    QCOMPARE(m_world->messages, QStringList{u"Joined the meeting"_s});
}

// Each provider takes its media down through a different call, and `heldStep` names the one to
// stop in.
void MeetingActionsTest::leaveGoesOutWhenThePageClosesDuringTheTeardown_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("heldStep");
    QTest::newRow("livekit: the room's disconnect") << u"livekit"_s << u"disconnect"_s;
    QTest::newRow("agora: leaving the channel") << u"agora"_s << u"leaveChannel"_s;
}

// The page closes while the media still go down: the leave is sent once they are down, as if
// the page had stayed, and the others no longer see the user joined.
void MeetingActionsTest::leaveGoesOutWhenThePageClosesDuringTheTeardown() {
    QFETCH(QString, provider);
    QFETCH(QString, heldStep);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    // Set before anyone joins, so that the credentials already come in the provider's form.
    m_world->useProvider(id, provider);
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    m_world->advance(1s);
    m_world->env.service.clearRequests();

    // The teardown stops inside this step, so leaveMeeting() is still suspended when the page is
    // destroyed below.
    m_world->rtc.holdNext(heldStep);
    bool left = false;
    runInBackground(page->leaveMeeting(), left);
    QVERIFY(m_world->settle([&] { return m_world->rtc.heldCount(heldStep) == 1; }));
    page.reset();
    // Gives a leave sent too early the time to arrive; without it the count of zero could just
    // mean that the test looked too soon.
    QVERIFY(m_world->barrier());
    QCOMPARE(m_world->requests(u"/meeting/leave"_s).size(), 0);

    m_world->rtc.releaseHeld(heldStep);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/leave"_s).size() == 1; }));
    // No reason is given: this is the user's own leave, not one after a media failure.
    QCOMPARE(m_world->bodies(u"/meeting/leave"_s).first(), (QJsonObject{{u"meeting_id"_s, id}}));
    // The request outlives the page, but the rest of the action does not: no message is shown, and
    // the task never runs to its end.
    QVERIFY(m_world->messages.isEmpty());
    QVERIFY(!left);
}

void MeetingActionsTest::endAsksFirst_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("question");
    QTest::addColumn<QString>("ended");
    // In the order in which the test puts the dialog's texts together: title, text, cancel,
    // confirm.
    const QStringList en{u"End Meeting"_s, u"End this meeting now?"_s, u"Cancel"_s, u"End"_s};
    const QStringList cn{u"结束会议"_s, u"确认结束当前会议吗？"_s, u"取消"_s, u"结束"_s};
    const QStringList tw{u"結束會議"_s, u"確認結束目前會議嗎？"_s, u"取消"_s, u"結束"_s};
    QTest::newRow("English, End") << AppLanguage::en << true << en << u"Meeting ended"_s;
    // No end text is expected here, as the test returns before it would compare one.
    QTest::newRow("English, Cancel") << AppLanguage::en << false << en << QString();
    QTest::newRow("simplified, End") << AppLanguage::zhCN << true << cn << u"会议已结束"_s;
    QTest::newRow("traditional, End") << AppLanguage::zhTW << true << tw << u"會議已結束"_s;
}

void MeetingActionsTest::endAsksFirst() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, answer);
    QFETCH(QStringList, question);
    QFETCH(QString, ended);
    QVERIFY(m_world->start());
    // Switched only now, because the world's constructor has set English; its destructor sets the
    // language again for whatever runs next.
    AppLocalizations::setCurrentLanguage(language);
    // Ann creates the meeting and is its host. Only Bo is joined by hand: her page connects its
    // media on opening without a join.
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
    auto page = m_world->open(id);
    QVERIFY(m_world->settleJoined(*page));
    QVERIFY(page->isCurrentUserHost());
    Answering answering;
    answering.answer = answer;
    answering.install(*page);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    // The service tells the host too; the reload its "meeting_ended" brings is held, so what the
    // page shows of the end comes from the end's own answer.
    m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/detail"_s);

    bool done = false;
    runInBackground(page->endMeeting(), done);
    // After a Cancel the task ends at once. After an End it still waits for a reload on the
    // standing clock, so `done` would not come and the message is the sign to go on.
    QVERIFY(m_world->settle([&] { return !answer ? done : !m_world->messages.isEmpty(); }));
    QCOMPARE(answering.asked.size(), 1);
    const MeetingPageController::Confirmation& asked = answering.asked[0];
    QCOMPARE((QStringList{asked.title, asked.text, asked.cancelText, asked.confirmText}), question);
    if (!answer) {
        // Cancel leaves everything as it was: nothing is sent, the media stay up and the meeting
        // is active.
        QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);
        QVERIFY(page->isRtcJoined());
        QCOMPARE(page->detail()->status, u"active"_s);
        return;
    }
    QCOMPARE(m_world->bodies(u"/meeting/end"_s), (QList<QJsonObject>{{{u"meeting_id"_s, id}}}));
    // Ended at once, before the frame's reload is answered.
    QCOMPARE(page->detail()->status, u"ended"_s);
    // The held answer belongs to the reload that the "meeting_ended" frame set off, the only
    // detail request so far.
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    QCOMPARE(m_world->messages, QStringList{ended});
    QVERIFY(!m_world->session().state().hasMeeting());
    QVERIFY(m_world->rtc.lastRoom()->isDisposed());
    // Remembered before the reloads are answered, to show that neither of them makes the page
    // connect again.
    const int rooms = int(m_world->rtc.rooms().size());
    m_world->env.service.releaseHeldAnswers();
    // The end is followed by a second reload after 600 ms. The clock has stood since the end was
    // answered, so at 599 ms there is still one detail request, and one more millisecond brings
    // the second.
    m_world->advance(599ms);
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 1);
    m_world->advance(1ms);
    // The task includes that last reload, so it ends only once the reload is answered.
    QVERIFY(m_world->settle([&] { return done; }));
    QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 2);
    QCOMPARE(page->detail()->status, u"ended"_s);
    // Its own end heard back shows nothing more and joins nothing again.
    QCOMPARE(m_world->messages, QStringList{ended});
    QVERIFY(!m_world->session().state().hasMeeting());
    QCOMPARE(int(m_world->rtc.rooms().size()), rooms);
    QCOMPARE(m_world->requests(u"/meeting/token"_s).size(), 0);
}

void MeetingActionsTest::cancelledEndIsSentAgain_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("secondSucceeds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("English, sent again") << AppLanguage::en << true << u"Meeting ended"_s;
    QTest::newRow("simplified, sent again") << AppLanguage::zhCN << true << u"会议已结束"_s;
    QTest::newRow("traditional, sent again") << AppLanguage::zhTW << true << u"會議已結束"_s;
    // When the second attempt fails too, the text expected is about the cancelled first request
    // and not the "boom" scripted for the second.
    QTest::newRow("English, the second fails") << AppLanguage::en << false << u"Request was cancelled."_s;
    // A Chinese text outside simplified Chinese reads as the operation's own failure.
    QTest::newRow("traditional, the second fails") << AppLanguage::zhTW << false << u"結束會議失敗"_s;
}

void MeetingActionsTest::cancelledEndIsSentAgain() {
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
    // Waits until the request has reached the double, so that the abort hits one that is really
    // under way.
    QVERIFY(m_world->settle([&] { return m_world->env.service.pendingRequestCount() == 1; }));
    QList<QNetworkReply*> running;
    // Finished replies can remain children of the client until they are deleted, so only running
    // ones count. Exactly one may be left, and its path is checked, or the abort could hit some
    // other request.
    for (QNetworkReply* reply : client.findChildren<QNetworkReply*>()) {
        if (reply->isRunning())
            running.append(reply);
    }
    QCOMPARE(running.size(), 1);
    QVERIFY(running[0]->url().path().endsWith(u"/meeting/end"_s));
    // An aborted QNetworkReply finishes with a cancellation error, which is the case the page
    // answers by trying again.
    running[0]->abort();
    // The page is free again while the second attempt is still to come, and the cancellation
    // itself shows no message.
    QVERIFY(m_world->settle([&] { return !page->isActionBusy(); }));
    QVERIFY(m_world->messages.isEmpty());
    // The second attempt goes out 300 ms after the cancellation: at 299 ms only the first request
    // is recorded, at 300 ms both are.
    m_world->advance(299ms);
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
    m_world->advance(1ms);
    QVERIFY(m_world->settle([&] { return !m_world->messages.isEmpty(); }));
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 2);
    QCOMPARE(m_world->messages, QStringList{shown});
    // Two failed attempts leave the meeting active on the page.
    QCOMPARE(page->detail()->status, secondSucceeds ? u"ended"_s : u"active"_s);
    if (secondSucceeds) {
        QVERIFY(!m_world->session().state().hasMeeting());
        // The reload after the end is due 600 ms after the second attempt succeeds, so the whole
        // task takes 300 + 600 = 900 ms of the virtual clock.
        m_world->advance(600ms);
        QVERIFY(m_world->settle([&] { return done; }));
        // Read again for the "meeting_ended" frame the double sends the joined, and once more
        // 600 ms after the end.
        QCOMPARE(m_world->requests(u"/meeting/detail"_s).size(), 2);
    }
}

void MeetingActionsTest::memberCannotEnd() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    // Joined but not host, so what stops the end is the missing role and not a missing membership.
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(!page->isCurrentUserHost());
    Answering answering;
    answering.install(*page);
    QVERIFY(startTask(page->endMeeting()));
    // The page asks and sends even for a member. The request is refused, the refusal is shown, and
    // neither the meeting nor the session changes.
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 1);
    QCOMPARE(m_world->messages, QStringList{u"only the host can end the meeting"_s});
    QCOMPARE(page->detail()->status, u"active"_s);
    QCOMPARE(m_world->session().state().meetingId, id);
}

void MeetingActionsTest::busyKeepsSecondActionOut() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    Answering answering;
    answering.install(*page);
    m_world->env.service.clearRequests();
    // The first join is kept waiting for its answer, which keeps the page busy while the other
    // actions are tried.
    m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/join"_s);

    bool done = false;
    runInBackground(page->joinMeeting(), done);
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    QVERIFY(page->isActionBusy());
    // The three calls return at once without sending anything; their requests are counted at the
    // end.
    QVERIFY(startTask(page->joinMeeting()));
    QVERIFY(startTask(page->leaveMeeting()));
    QVERIFY(startTask(page->endMeeting()));
    // The busy check comes before the confirmation, so the refused end did not even ask its
    // question.
    QVERIFY(answering.asked.isEmpty());
    m_world->env.service.releaseHeldAnswers();
    // The rest of the join needs work that is due on the clock, so each look first runs it with a
    // move of zero.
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
void MeetingActionsTest::closingTheRealPage() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    // Bo stays when Ann leaves, so that the meeting goes on.
    QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
    QWidget window;
    window.resize(800, 600);
    // The window is the parent and would delete the page with itself; the test deletes it earlier,
    // while the window still stands. The chat id is given as text and matches kChat.
    auto* page = new zuvaro::app::MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, &window);
    window.show();
    QVERIFY(m_world->settleJoined(page->controller()));
    QCOMPARE(page->controller().chatId(), std::optional<QString>(u"4701"_s));
    QCOMPARE(m_world->session().state().chatName, u"Team"_s);
    // The page was given the chat and passes its id and name on to the shared session.
    QCOMPARE(m_world->session().state().chatId, u"4701"_s);

    bool ended = false;
    runInBackground(page->controller().endMeeting(), ended);
    // No wait is needed: endMeeting() runs straight up to its question, and the dialog is open
    // when the call returns.
    QVERIFY(page->openDialog());
    QVERIFY(page->openDialog()->isModal());
    QCOMPARE(page->openDialog()->titleText(), u"End Meeting"_s);
    QCOMPARE(page->openDialog()->buttonKind(u"confirmButton"_s), zuvaro::app::RootDialog::ButtonKind::filled);
    QCOMPARE(page->openDialog()->buttonKind(u"cancelButton"_s), zuvaro::app::RootDialog::ButtonKind::plain);
    // Answering no ends the task, which has sent nothing, and the page stays joined for the leave
    // that follows.
    page->openDialog()->button(u"cancelButton"_s)->click();
    QVERIFY(m_world->settle([&] { return ended; }));
    QCOMPARE(m_world->requests(u"/meeting/end"_s).size(), 0);

    QVERIFY(startTask(page->controller().leaveMeeting()));
    // The bar is looked up by the host that the page's messages use by default, so one shown
    // elsewhere would not be found.
    const zuvaro::app::PlainSnackBar* bar =
        zuvaro::app::PlainSnackBar::current(zuvaro::app::PlainSnackBar::defaultHost(page));
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Left the meeting"_s);
    QCOMPARE(bar->duration(), zuvaro::app::PlainSnackBar::kDefaultDuration);

    // Lets the throttle of repeated reads run out before joining again, so that the page closes
    // with its media up.
    m_world->advance(1s);
    QVERIFY(startTask(page->controller().joinMeeting()));
    m_world->advance(0ms);
    // Fetched after the second join: the room of the first one went with the leave.
    zuvaro::testing::FakeRtcRoom* room = m_world->rtc.lastRoom();
    QVERIFY(room->isConnected());
    QCOMPARE(m_world->session().state().meetingId, id);
    delete page;
    // Deleting the page only starts the disconnect; the room is disposed some event loop turns
    // later, so the test has to wait for it.
    QVERIFY(m_world->settle([&] { return room->isDisposed(); }));
    // Closed, not minimised: the session goes with the page.
    QVERIFY(!m_world->session().state().hasMeeting());
    // The hold has to go with the page, or the machine would be kept awake for a meeting that
    // nobody shows any more.
    QVERIFY(!m_world->container()
                 .read(zuvaro::app::keepAwakeProvider)
                 .isHeld(MeetingPageController::keepAwakeHolder(id)));
}

ZUVARO_TEST_MAIN(MeetingActionsTest)

#include "moc_tst_meeting_actions.cpp"
