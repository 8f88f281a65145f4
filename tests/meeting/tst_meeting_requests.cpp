/*
 * Drives the join-request and host-transfer flows of a meeting page against a service double and a
 * clock the test moves by hand. The tests check the dialogs shown, the requests sent, the messages
 * and the participants' states. ScriptedChoices takes the place of the join-request dialogs: the
 * page's call waits in run() until the test calls answer(), so a test can act while a dialog is
 * open. Tests wait with settle() for what should happen, and call barrier() before most checks
 * that nothing more happened. The last test uses the page's real dialogs and saves pictures of
 * them.
 */
#include "tests/meeting/tst_meeting_requests.h"

#include "app/core/i18n/app_localizations.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MeetingPageController;

namespace {

// Kept without the "/api/v1" prefix, the form that requests() and bodies() are given here.
// Scripting the service double takes the full path, so the prefix is put in front there.
const QString kReviewPath = u"/meeting/join-request/review"_s;

// The page's join-request dialogs, answered by the test: each stays open until answer().
struct ScriptedChoices {
    // One waiting dialog. Both members are shared pointers because the list entry and the
    // suspended run() each hold a copy: what answer() writes through its copy is what run() reads,
    // even after the entry has left the list.
    struct Open {
        std::shared_ptr<zuvaro::Completion> done;
        std::shared_ptr<QString> answer;
    };
    // A log in order of appearance that is not shortened when a dialog closes, so shown[1] is the
    // second dialog of the whole test, open or not.
    QList<MeetingPageController::Choice> shown;
    // How many detail loads the double had seen when each dialog opened.
    QList<qsizetype> detailLoadsAtShow;
    // Dialogs not yet answered, oldest first. This one shrinks with each answer().
    std::vector<Open> open;
    // The highest number of dialogs open at the same moment. A value of 1 at the end of a test
    // proves that no two dialogs ever overlapped, which checks made between steps could miss.
    qsizetype mostOpen = 0;
    // Not owned, and null until install(). run() reads it without a check, so it has to be set
    // before the page can ask anything.
    MeetingWorld* world = nullptr;

    // The handler holds a plain pointer to this object, so the object must stay where it is and be
    // alive whenever the page asks for a choice.
    void install(MeetingPageController& page, MeetingWorld& on) {
        world = &on;
        page.setChoiceHandler(
            [this](MeetingPageController::Choice choice) { return run(std::move(choice)); });
    }
    // Records the dialog first and then suspends, so a test sees it in shown and open while the
    // page still waits for the result. The choice is taken by value because a coroutine keeps its
    // own parameters across the suspension, while a reference could dangle.
    QCoro::Task<QString> run(MeetingPageController::Choice choice) {
        shown.append(choice);
        detailLoadsAtShow.append(world->requests(u"/meeting/detail"_s).size());
        // The local copy lives in the coroutine's frame and keeps the completion and the answer
        // alive after answer() has erased the list entry.
        Open entry{std::make_shared<zuvaro::Completion>(), std::make_shared<QString>()};
        open.push_back(entry);
        mostOpen = std::max<qsizetype>(mostOpen, qsizetype(open.size()));
        zuvaro::Completion::Awaiter waiter = entry.done->wait();
        co_await waiter;
        co_return *entry.answer;
    }
    // Answers the oldest open dialog; there must be one, as front() is called without a check. The
    // order matters. The entry is copied before the erase destroys it, the key is stored before
    // complete() lets run() read it, and the entry leaves the list before the page goes on, so
    // that a dialog opened in reply is not counted in mostOpen as a second one.
    void answer(const QString& key) {
        const Open entry = open.front();
        open.erase(open.begin());
        *entry.answer = key;
        entry.done->complete();
    }
};

// The exact body expected for a decision. JSON objects compare by type as well as value, so the
// user id must be text and approve a real boolean: approving Bo gives target_user_id "47002" and
// approve true.
QJsonObject reviewBody(const QString& id, qint64 target, bool approve) {
    return QJsonObject{
        {u"meeting_id"_s, id}, {u"target_user_id"_s, QString::number(target)}, {u"approve"_s, approve}};
}

// Looks a user up in the page's loaded detail, where ids are text, hence the conversion. The
// result is empty both when no detail is loaded and when the user is not in it. It is a copy, so a
// caller can keep it while the page replaces its detail.
std::optional<zuvaro::app::MeetingParticipant> participantOf(const MeetingPageController& page, qint64 user) {
    if (!page.detail())
        return std::nullopt;
    for (const zuvaro::app::MeetingParticipant& participant : page.detail()->participants) {
        if (participant.userId == QString::number(user))
            return participant;
    }
    return std::nullopt;
}

}  // namespace

// Constructor and destructor are defined in this file, where MeetingWorld is a complete type;
// destroying a unique_ptr to it needs that.
MeetingRequestsTest::MeetingRequestsTest() = default;
MeetingRequestsTest::~MeetingRequestsTest() = default;

// Only builds the world. Each test calls start() itself and checks the result.
void MeetingRequestsTest::init() {
    m_world = std::make_unique<MeetingWorld>();
}

// Qt Test runs this after every data row too, so recorded messages, requests and scripted answers
// do not carry over from one row to the next.
void MeetingRequestsTest::cleanup() {
    m_world.reset();
}

// Bo, Cy and Dee ask at nearly the same time and get one answer each: approve, decline, later. The
// dialogs must come one by one in that order, with the decision and the reload of the previous
// request finished before the next one opens.
void MeetingRequestsTest::threeRequestsInTurn() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(page->isCurrentUserHost());
    ScriptedChoices dialogs;
    dialogs.install(*page, *m_world);
    m_world->advance(1s);
    // Drops what loading the page sent, so the bodies counted below come from the answers alone.
    m_world->env.service.clearRequests();

    for (const qint64 user : {MeetingWorld::kBo, MeetingWorld::kCy, MeetingWorld::kDee})
        QVERIFY(m_world->joinAs(user, id).data()->approvalRequired);
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 1; }));
    // The settle above ends as soon as one dialog is there. Checking the count again after the
    // barrier shows that the other two requests did not open dialogs of their own.
    QVERIFY(m_world->barrier());
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY(page->isJoinRequestDialogOpen());
    // Three asked, but the request on screen has already left the queue, so two remain.
    QCOMPARE(page->pendingJoinRequests().size(), 2);
    const MeetingPageController::Choice& first = dialogs.shown[0];
    QCOMPARE(first.title, u"Join Request"_s);
    QCOMPARE(first.text, u"Nick bo wants to join the meeting. Approve?"_s);
    QCOMPARE(first.options.size(), 3);
    QCOMPARE(first.options[0].text, u"Later"_s);
    QCOMPARE(first.options[1].text, u"Decline"_s);
    QCOMPARE(first.options[2].text, u"Approve"_s);
    QVERIFY(!first.options[0].filled && !first.options[1].filled && first.options[2].filled);
    // An open dialog alone sends nothing; the first decision goes out only after the answer.
    QVERIFY(m_world->bodies(kReviewPath).isEmpty());

    // Approved: the decision goes out, then the reload, then the next dialog.
    const qsizetype loadsBefore = m_world->requests(u"/meeting/detail"_s).size();
    // Past the REST client's throttle of repeated reads, so that the reload is a new one.
    m_world->advance(1s);
    dialogs.answer(MeetingPageController::approveKey());
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 2; }));
    QCOMPARE(m_world->bodies(kReviewPath), (QList<QJsonObject>{reviewBody(id, MeetingWorld::kBo, true)}));
    QCOMPARE(m_world->messages, QStringList{u"Join request approved"_s});
    // The count was taken at the moment the second dialog opened, so a larger number than before
    // the answer proves that the reload came first, not merely that it came at some time.
    QVERIFY(dialogs.detailLoadsAtShow[1] > loadsBefore);
    QCOMPARE(participantOf(*page, MeetingWorld::kBo)->status, u"joined"_s);
    QCOMPARE(dialogs.shown[1].text, u"Nick cy wants to join the meeting. Approve?"_s);

    // Past the REST client's throttle of repeated reads, so that the reload is a new one.
    m_world->advance(1s);
    dialogs.answer(MeetingPageController::declineKey());
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 3; }));
    QCOMPARE(m_world->bodies(kReviewPath).size(), 2);
    QCOMPARE(m_world->bodies(kReviewPath)[1], reviewBody(id, MeetingWorld::kCy, false));
    QCOMPARE(m_world->messages, (QStringList{u"Join request approved"_s, u"Join request rejected"_s}));
    QCOMPARE(participantOf(*page, MeetingWorld::kCy)->status, u"declined"_s);
    QCOMPARE(dialogs.shown[2].text, u"Nick dee wants to join the meeting. Approve?"_s);

    // Later drops it for good: nothing is sent and nothing comes back.
    // Past the REST client's throttle of repeated reads, so that the reload is a new one.
    m_world->advance(1s);
    dialogs.answer(MeetingPageController::laterKey());
    QVERIFY(m_world->settle([&] { return !page->isJoinRequestDialogOpen(); }));
    QVERIFY(m_world->barrier());
    m_world->advance(1s);
    // Still the two bodies for Bo and Cy: Later adds neither a request nor, as checked below, a
    // message.
    QCOMPARE(m_world->bodies(kReviewPath).size(), 2);
    QCOMPARE(dialogs.shown.size(), 3);
    QVERIFY(page->pendingJoinRequests().isEmpty());
    QCOMPARE(dialogs.mostOpen, 1);
    QCOMPARE(m_world->messages.size(), 2);

    // The member may ask again, and the host is asked again.
    QVERIFY(m_world->joinAs(MeetingWorld::kDee, id).data()->approvalRequired);
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 4; }));
    QCOMPARE(dialogs.shown[3].text, u"Nick dee wants to join the meeting. Approve?"_s);
}

// Each row gives the fields of a pushed event and the dialog expected from them. An empty text
// column means that no dialog may open, and dialogText() then skips the title and the buttons.
void MeetingRequestsTest::dialogText_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    const QStringList en{u"Later"_s, u"Decline"_s, u"Approve"_s};
    QTest::newRow("a blank name shows the id")
        << AppLanguage::en << QJsonObject{{u"request_user_id"_s, u"47009"_s}, {u"request_name"_s, u"  "_s}}
        << u"Join Request"_s << u"47009 wants to join the meeting. Approve?"_s << en;
    // Trimming serves only to find out whether a name is blank. A name that is not blank keeps its
    // spaces, which is why two of them stand before "wants".
    QTest::newRow("a name is shown untrimmed")
        << AppLanguage::en << QJsonObject{{u"request_user_id"_s, u"47009"_s}, {u"request_name"_s, u" Zed "_s}}
        << u"Join Request"_s << u" Zed  wants to join the meeting. Approve?"_s << en;
    // The id comes as a JSON number here and as text in other rows; both must give the same
    // sentence.
    QTest::newRow("a numeric id without a name")
        << AppLanguage::en << QJsonObject{{u"request_user_id"_s, 47009}} << u"Join Request"_s
        << u"47009 wants to join the meeting. Approve?"_s << en;
    QTest::newRow("no requester: no dialog") << AppLanguage::en << QJsonObject{{u"request_name"_s, u"Zed"_s}}
                                             << QString() << QString() << QStringList{};
    QTest::newRow("an empty requester: no dialog")
        << AppLanguage::en << QJsonObject{{u"request_user_id"_s, u""_s}, {u"request_name"_s, u"Zed"_s}}
        << QString() << QString() << QStringList{};
    QTest::newRow("simplified Chinese")
        << AppLanguage::zhCN
        << QJsonObject{{u"request_user_id"_s, u"47009"_s}, {u"request_name"_s, u"小明"_s}} << u"入会申请"_s
        << u"小明 申请加入会议，是否同意？"_s << QStringList{u"稍后处理"_s, u"拒绝"_s, u"同意"_s};
    QTest::newRow("traditional Chinese")
        << AppLanguage::zhTW
        << QJsonObject{{u"request_user_id"_s, u"47009"_s}, {u"request_name"_s, u"小明"_s}} << u"入會申請"_s
        << u"小明 申請加入會議，是否同意？"_s << QStringList{u"稍後處理"_s, u"拒絕"_s, u"同意"_s};
}

void MeetingRequestsTest::dialogText() {
    QFETCH(AppLanguage, language);
    QFETCH(QJsonObject, request);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    QVERIFY(m_world->start());
    AppLocalizations::setCurrentLanguage(language);
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    ScriptedChoices dialogs;
    dialogs.install(*page, *m_world);
    // The meeting's id exists only once the test has created the meeting, so the rows leave it out
    // and it is added here.
    request.insert(u"meeting_id"_s, id);
    m_world->push(u"meeting_join_request"_s, request, true);
    // After the barrier the result is read at once, with no settle, because some rows expect
    // nothing and there would be no event to wait for.
    QVERIFY(m_world->barrier());
    if (text.isEmpty()) {
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(!page->isJoinRequestDialogOpen());
        QVERIFY(page->pendingJoinRequests().isEmpty());
        return;
    }
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].title, title);
    QCOMPARE(dialogs.shown[0].text, text);
    QStringList shownButtons;
    for (const MeetingPageController::ChoiceOption& option : dialogs.shown[0].options)
        shownButtons.append(option.text);
    QCOMPARE(shownButtons, buttons);
    // Dismissed: nothing is sent.
    dialogs.answer(QString());
    // A dismissed dialog returns a key that is none of the three buttons. It must end the pass
    // like Later does, without being taken for a decline.
    QVERIFY(m_world->settle([&] { return !page->isJoinRequestDialogOpen(); }));
    m_world->advance(1s);
    QVERIFY(m_world->bodies(kReviewPath).isEmpty());
    QVERIFY(m_world->messages.isEmpty());
}

// Covers requests that arrive while a decision is still being sent. Holding the service's answer
// keeps the first pass waiting with no dialog open. The dialogs must still come as Bo, Cy, Dee,
// each once and never two together, although two passes share the queue.
void MeetingRequestsTest::requestDuringASendStartsASecondPass() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    ScriptedChoices dialogs;
    dialogs.install(*page, *m_world);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    m_world->env.service.scriptHoldAnswer(u"/api/v1"_s + kReviewPath);

    QVERIFY(m_world->joinAs(MeetingWorld::kBo, id).data()->approvalRequired);
    QVERIFY(m_world->settle([&] { return dialogs.open.size() == 1; }));
    dialogs.answer(MeetingPageController::approveKey());
    // Waits until the approval has reached the service and its answer is held back; before that
    // point Cy's request would not fall into the send.
    QVERIFY(m_world->settle([&] { return m_world->env.service.heldAnswerCount() == 1; }));
    QVERIFY(!page->isJoinRequestDialogOpen());

    // Cy asks while Bo's decision is on its way: a second pass shows her dialog at once.
    QVERIFY(m_world->joinAs(MeetingWorld::kCy, id).data()->approvalRequired);
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 2; }));
    QCOMPARE(dialogs.shown[1].text, u"Nick cy wants to join the meeting. Approve?"_s);
    // Dee's request, while that dialog is open, is only queued.
    QVERIFY(m_world->joinAs(MeetingWorld::kDee, id).data()->approvalRequired);
    QVERIFY(m_world->barrier());
    QCOMPARE(dialogs.shown.size(), 2);
    // Cy's request is on screen and no longer queued, so the one left is Dee's.
    QCOMPARE(page->pendingJoinRequests().size(), 1);

    // The first pass, answered now, stops at its next check; the second goes on with Dee.
    m_world->env.service.releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return m_world->messages.size() == 1; }));
    QCOMPARE(m_world->messages, QStringList{u"Join request approved"_s});
    // Gives the first pass time to go on after its message. It must not take Dee from the queue
    // while Cy's dialog, opened by the second pass, is still unanswered.
    QVERIFY(m_world->barrier());
    QCOMPARE(dialogs.shown.size(), 2);
    dialogs.answer(MeetingPageController::declineKey());
    QVERIFY(m_world->settle([&] { return dialogs.shown.size() == 3; }));
    QCOMPARE(dialogs.shown[2].text, u"Nick dee wants to join the meeting. Approve?"_s);
    dialogs.answer(MeetingPageController::approveKey());
    QVERIFY(m_world->settle([&] { return m_world->messages.size() == 3; }));
    // One body per person, in the order of the answers, shows that neither pass repeated or
    // skipped a request.
    QCOMPARE(m_world->bodies(kReviewPath), (QList<QJsonObject>{reviewBody(id, MeetingWorld::kBo, true),
                                                               reviewBody(id, MeetingWorld::kCy, false),
                                                               reviewBody(id, MeetingWorld::kDee, true)}));
    QCOMPARE(dialogs.mostOpen, 1);
    QVERIFY(m_world->barrier());
    QCOMPARE(dialogs.shown.size(), 3);
}

// A page whose user is not the host must ignore join requests completely: no dialog, no queue
// entry, no message.
void MeetingRequestsTest::memberSeesNoDialog() {
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
    QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(!page->isCurrentUserHost());
    ScriptedChoices dialogs;
    dialogs.install(*page, *m_world);
    // Pushed by hand, so the check does not depend on whether the service tells members about
    // Dee's real request below.
    m_world->push(u"meeting_join_request"_s,
                  {{u"meeting_id"_s, id}, {u"request_user_id"_s, u"47004"_s}, {u"request_name"_s, u"Dee"_s}});
    QVERIFY(m_world->joinAs(MeetingWorld::kDee, id).data()->approvalRequired);
    QVERIFY(m_world->barrier());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(page->pendingJoinRequests().isEmpty());
    QVERIFY(m_world->messages.isEmpty());
}

// "how" picks the branch in requesterSide() that produces the event, and "shown" is the single
// message it must cause. An empty "shown" means that the page must not react.
void MeetingRequestsTest::requesterSide_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    QTest::newRow("approved") << u"approved"_s
                              << u"The host approved your request. Joining the meeting now."_s;
    // The test sends the reason with a space at each end, so this row also checks that it is
    // trimmed.
    QTest::newRow("declined with a reason") << u"reason"_s << u"Full today"_s;
    QTest::newRow("declined without one") << u"blank"_s << u"The host declined your join request"_s;
    // This event has request_user_id in place of target_user_id, and its approved field is the
    // text "true". The expected message is the one for a decline, so only a real boolean counts as
    // approval.
    QTest::newRow("named by request_user_id")
        << u"request_user_id"_s << u"The host declined your join request"_s;
    QTest::newRow("about someone else") << u"other"_s << QString();
}

// The other side of the flow: Ann asks to join Bo's meeting, is left pending, and then learns of
// the decision. Approval must lead to the media by itself, a decline only to a reload.
void MeetingRequestsTest::requesterSide() {
    QFETCH(QString, how);
    QFETCH(QString, shown);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    m_world->advance(1s);
    QCoro::waitFor(page->joinMeeting());
    QVERIFY(m_world->settle([&] { return page->myParticipant().has_value(); }));
    QCOMPARE(m_world->messages, QStringList{u"Request submitted. Waiting for host approval."_s});
    QCOMPARE(page->myParticipant()->status, u"pending"_s);
    m_world->messages.clear();
    m_world->advance(1s);
    // From here on a recorded detail request can only be a reaction to the decision.
    m_world->env.service.clearRequests();

    // The first three rows decide through the service. The other two only push an event, which
    // allows field forms and targets chosen by the test.
    if (how == u"approved")
        QCOMPARE(m_world->reviewAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, true).code(), 0);
    else if (how == u"reason")
        QCOMPARE(
            m_world->reviewAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, false, u" Full today "_s).code(), 0);
    else if (how == u"blank")
        QCOMPARE(m_world->reviewAs(MeetingWorld::kBo, id, MeetingWorld::kAnn, false).code(), 0);
    else if (how == u"request_user_id")
        m_world->push(
            u"meeting_join_request_reviewed"_s,
            {{u"meeting_id"_s, id}, {u"request_user_id"_s, u"47001"_s}, {u"approved"_s, u"true"_s}});
    else
        m_world->push(u"meeting_join_request_reviewed"_s,
                      {{u"meeting_id"_s, id}, {u"target_user_id"_s, u"47003"_s}, {u"approved"_s, true}},
                      true);
    QVERIFY(m_world->barrier());
    if (shown.isEmpty()) {
        // A full second is longer than the 250 ms delay of the approved case, so a reload that was
        // merely postponed would show up here as well.
        m_world->advance(1s);
        QVERIFY(m_world->messages.isEmpty());
        QVERIFY(m_world->requests(u"/meeting/detail"_s).isEmpty());
        return;
    }
    QCOMPARE(m_world->messages, QStringList{shown});
    if (how != u"approved") {
        QVERIFY(m_world->settle([&] { return m_world->requests(u"/meeting/detail"_s).size() == 1; }));
        QVERIFY(m_world->barrier());
        QVERIFY(!page->isRtcJoining() && !page->isRtcJoined());
        return;
    }
    // 250 ms later the reload shows Ann joined, and the media connect from it.
    m_world->advance(249ms);
    // One millisecond before the delay ends nothing has been loaded, so the next step tests the
    // exact limit: 249 + 1 = 250 ms.
    QVERIFY(m_world->requests(u"/meeting/detail"_s).isEmpty());
    m_world->advance(1ms);
    QVERIFY(m_world->settleJoined(*page));
    QCOMPARE(page->myParticipant()->status, u"joined"_s);
    QVERIFY(m_world->rtc.lastRoom() && m_world->rtc.lastRoom()->isConnected());
    // The approval has already made Ann a participant, so the page connects from the reloaded
    // detail and sends no second join request.
    QVERIFY(m_world->requests(u"/meeting/join"_s).isEmpty());
    QCOMPARE(m_world->messages, QStringList{shown});
}

void MeetingRequestsTest::hostTransfer_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("confirmed") << u"confirm"_s;
    QTest::newRow("cancelled") << u"cancel"_s;
    QTest::newRow("refused by the service") << u"refused"_s;
}

// Ann hands the meeting to Bo. The confirmation is the same in all three rows; what follows
// depends on the answer and on the service.
void MeetingRequestsTest::hostTransfer() {
    QFETCH(QString, how);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
    auto page = m_world->openLoaded(id);
    QVERIFY(page);
    QVERIFY(page->isCurrentUserHost());
    QList<MeetingPageController::Confirmation> asked;
    // Records the question and answers at once without suspending, so unlike ScriptedChoices it
    // needs no separate step to answer.
    page->setConfirmHandler([&asked, how](MeetingPageController::Confirmation question) -> QCoro::Task<bool> {
        asked.append(question);
        co_return how != u"cancel";
    });
    ScriptedChoices dialogs;
    dialogs.install(*page, *m_world);
    m_world->advance(1s);
    m_world->env.service.clearRequests();
    if (how == u"refused")
        m_world->env.service.scriptCode(u"/api/v1/meeting/host/transfer"_s, 500, QString());

    const std::optional<zuvaro::app::MeetingParticipant> bo = participantOf(*page, MeetingWorld::kBo);
    QVERIFY(bo);
    // Runs the event loop until the whole transfer has ended, so the checks below can read the
    // results without a settle.
    QCoro::waitFor(page->transferHost(*bo));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, u"Transfer Host"_s);
    QCOMPARE(asked[0].text, u"Transfer host privileges to Nick bo?"_s);
    QCOMPARE(asked[0].cancelText, u"Cancel"_s);
    QCOMPARE(asked[0].confirmText, u"Confirm"_s);
    QVERIFY(!page->isActionBusy());
    if (how == u"cancel") {
        QVERIFY(m_world->requests(u"/meeting/host/transfer"_s).isEmpty());
        QVERIFY(m_world->messages.isEmpty());
        QVERIFY(page->isCurrentUserHost());
        return;
    }
    QCOMPARE(m_world->bodies(u"/meeting/host/transfer"_s),
             (QList<QJsonObject>{{{u"meeting_id"_s, id}, {u"target_user_id"_s, u"47002"_s}}}));
    if (how == u"refused") {
        QCOMPARE(m_world->messages, QStringList{u"Failed to transfer host"_s});
        // A refused transfer leaves the page as it was: no reload, and Ann is still the host.
        QVERIFY(m_world->requests(u"/meeting/detail"_s).isEmpty());
        QVERIFY(page->isCurrentUserHost());
        return;
    }
    QCOMPARE(m_world->messages, QStringList{u"Host transferred"_s});
    QVERIFY(!page->isCurrentUserHost());
    QCOMPARE(participantOf(*page, MeetingWorld::kBo)->role, u"host"_s);
    QCOMPARE(participantOf(*page, MeetingWorld::kAnn)->role, u"member"_s);
    // A former host's page no longer takes join requests.
    m_world->push(u"meeting_join_request"_s, {{u"meeting_id"_s, id}, {u"request_user_id"_s, u"47004"_s}});
    QVERIFY(m_world->barrier());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(page->pendingJoinRequests().isEmpty());
}

// Shows the page's real dialogs in two languages, light and dark, and saves a picture of each. All
// four rows share one world and one meeting, so each must leave Ann as host and Bo as joined, or
// the next could not open the same dialogs.
void MeetingRequestsTest::dialogsOfThePage() {
    const QString folder = zuvaro::testing::screenshotFolder(u"meeting"_s);
    QVERIFY(m_world->start());
    const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
    QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
    struct Row {
        const char* name;
        AppLanguage language;
        bool dark;
    };
    for (const Row& row :
         {Row{"en_light", AppLanguage::en, false}, Row{"en_dark", AppLanguage::en, true},
          Row{"zh_CN_light", AppLanguage::zhCN, false}, Row{"zh_CN_dark", AppLanguage::zhCN, true}}) {
        AppLocalizations::setCurrentLanguage(row.language);
        // Declared before the page, so it is destroyed after it and the appearance holds for the
        // page's whole life.
        zuvaro::testing::ClientAppearance appearance(row.dark);
        zuvaro::app::MeetingPage page(m_world->container(), id, QString::number(MeetingWorld::kChat),
                                      u"Team"_s);
        page.resize(900, 640);
        page.show();
        MeetingPageController& controller = page.controller();
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return !controller.isLoading() && controller.isRtcJoined();
        }));

        m_world->push(
            u"meeting_join_request"_s,
            {{u"meeting_id"_s, id}, {u"request_user_id"_s, u"47004"_s}, {u"request_name"_s, u"Nick dee"_s}});
        QVERIFY(m_world->settle([&] { return page.openDialog() && page.openDialog()->isVisible(); }));
        zuvaro::app::RootDialog* request = page.openDialog();
        QCOMPARE(request->titleText(), row.language == AppLanguage::en ? u"Join Request"_s : u"入会申请"_s);
        QVERIFY(request->button(MeetingPageController::approveKey())->isDefault());
        QCOMPARE(request->buttonKind(MeetingPageController::approveKey()),
                 zuvaro::app::RootDialog::ButtonKind::filled);
        QCOMPARE(request->buttonKind(MeetingPageController::laterKey()),
                 zuvaro::app::RootDialog::ButtonKind::plain);
        QVERIFY(!zuvaro::testing::saveScreenshot(*request, folder,
                                                 u"join_request_"_s + QString::fromLatin1(row.name))
                     .isEmpty());
        // Later is the choice that sends nothing, so the same request can be pushed again in the
        // next row.
        request->closeWith(MeetingPageController::laterKey());
        QVERIFY(m_world->settle([&] { return !controller.isJoinRequestDialogOpen(); }));

        const std::optional<zuvaro::app::MeetingParticipant> bo =
            participantOf(controller, MeetingWorld::kBo);
        QVERIFY(bo);
        zuvaro::fireAndForget(controller.transferHost(*bo));
        // The wait above looks at the controller's state, not at the page's dialog pointer.
        // Comparing with the old dialog makes sure that the join request is not taken for the
        // transfer dialog.
        QVERIFY(m_world->settle([&] { return page.openDialog() && page.openDialog() != request; }));
        zuvaro::app::RootDialog* transfer = page.openDialog();
        QVERIFY(m_world->settle([&] { return transfer->isVisible(); }));
        QCOMPARE(transfer->titleText(),
                 row.language == AppLanguage::en ? u"Transfer Host"_s : u"转移主持人"_s);
        QCOMPARE(transfer->buttonKind(u"confirmButton"_s), zuvaro::app::RootDialog::ButtonKind::filled);
        QVERIFY(!zuvaro::testing::saveScreenshot(*transfer, folder,
                                                 u"transfer_host_"_s + QString::fromLatin1(row.name))
                     .isEmpty());
        // Cancelling keeps the host unchanged for the next row.
        transfer->closeWith(u"cancelButton"_s);
        QVERIFY(m_world->settle([&] { return !page.openDialog(); }));
        m_world->advance(1s);
    }
    // Across all four rows neither a decision nor a transfer may have reached the service.
    QVERIFY(m_world->bodies(kReviewPath).isEmpty());
    QVERIFY(m_world->requests(u"/meeting/host/transfer"_s).isEmpty());
}

ZUVARO_TEST_MAIN(MeetingRequestsTest)

#include "moc_tst_meeting_requests.cpp"
