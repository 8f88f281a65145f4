/*
 * Tests placing calls, redialling from call records, and starting, showing, ending and joining
 * group meetings from a chat page. Most tests build a harness around a service double, open a
 * chat, drive it by a method call, a click or a pushed frame, and then check recorded requests,
 * placed calls, the top page or label texts. Where something should happen they wait for the
 * condition with settle; where nothing should, they advance the clock by a fixed span and compare
 * the count. Scripted chat details and service settings go in before the page opens, because
 * opening it starts the loads that read them.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/meeting/meeting_service.h"
#include "app/core/theme/brightness.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/pages/chat_detail_meeting_invite_picker.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/conversation_actions/actions_test_support.h"
#include "tests/conversation_actions/conversation_actions_tests.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace actions_test;

namespace {

// Sets only these three fields and leaves the others at their defaults. An empty nickname is a
// case of its own: the filter test expects such a member to be found by the username.
ChatMember pickerMember(const QString& id, const QString& nickname, const QString& username) {
    ChatMember member;
    member.userId = id;
    member.nickname = nickname;
    member.username = username;
    return member;
}

// Pairs of nickname and username. The order matters, because tests address the seeded members by
// position from 0: Anna is 0, ABBY_99 without a nickname is 1 and Ben is 2.
QList<std::pair<QString, QString>> tenMembers() {
    return {{u"Anna"_s, u"anna"_s}, {QString(), u"ABBY_99"_s}, {u"Ben"_s, u"ben"_s},   {u"Cleo"_s, u"cleo"_s},
            {u"Dora"_s, u"dora"_s}, {u"Eli"_s, u"eli"_s},      {u"Finn"_s, u"finn"_s}, {u"Gus"_s, u"gus"_s},
            {u"Hana"_s, u"hana"_s}, {u"Ivo"_s, u"ivo"_s}};
}

// Returns what the double has recorded so far, so a size of 1 means that exactly one create was
// sent, and a size of 0 that none was.
QList<testing::RecordedRequest> meetingCreates(ConversationHarness& harness) {
    return harness.service().requestsTo(u"/api/v1/meeting/create"_s, "POST");
}

// Runs the meeting start of the open group up to the picker (or to its end without one).
void startMeetingFlow(ConversationHarness& harness, bool video) {
    // The flow is started and left running, since it needs the answer that the click below gives;
    // waiting here for its end would leave nobody to give it.
    fireAndForget(harness.state().meetings().showMeetingStartOptions());
    harness.processEvents();
    QWidget* card =
        harness.window().findChild<QWidget*>(video ? u"meeting_option_video"_s : u"meeting_option_voice"_s);
    // Without the card nothing is clicked. A failed check in a helper would end only the helper,
    // so the caller's wait for the picker or for the create request is what fails the test.
    if (card)
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
}

// Looks the sheet up afresh at each call and gives null while there is none. Callers wait for a
// non-null result before using it, and one test takes null as the sign that the picker was left
// out.
MeetingInvitePickerSheet* picker(ConversationHarness& harness) {
    return harness.window().findChild<MeetingInvitePickerSheet*>();
}

}  // namespace

// The language is set through a static call and outlives a single test, while the labels compared
// below are English. Setting it here also covers a picture row that failed and returned before its
// own reset.
void ConversationCallsTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// The peer comes from target_user_id in the chat's details and not from the title: the chat is
// opened as Bobby, and the call must still go to 30002.
void ConversationCallsTest::startCallPassesTheDetailsPeer() {
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bobby"_s));
    QVERIFY(harness.waitOpened());
    // Opening the page may already have caused ticks, so the count is taken just before the call,
    // and the check below asks for exactly one more.
    const int medium = harness.mediumTicks();
    harness.state().startCall(CallType::video);
    QVERIFY(harness.settle([&] { return harness.placedCalls().size() == 1; }));
    QCOMPARE(harness.placedCalls().first().peerUserId, u"30002"_s);
    QCOMPARE(harness.placedCalls().first().callType, int(CallType::video));
    QCOMPARE(harness.mediumTicks(), medium + 1);
    // The route may change later than the call is recorded, so the top page is polled instead of
    // compared once.
    QTRY_COMPARE(harness.topPageName(), u"/call"_s);
}

// The action=call in the location asks for a voice call without a tap. While the details are held
// there is no peer to ring, so the call has to wait for them, and it must then be placed once and
// not be lost.
void ConversationCallsTest::callActionWaitsForDelayedDetails() {
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    // Held, not delayed: a delay runs on the wall clock, which a slow run (the sanitizers) used up
    // before the action's step on the virtual clock.
    harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chat);
    QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bob&action=call"_s));
    QVERIFY(harness.page());
    // Makes sure the details request has reached the double and is held before time moves.
    // Otherwise the zero below could just mean that the page had not asked yet.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    harness.advance(600ms);
    QCOMPARE(harness.placedCalls().size(), 0);
    QCOMPARE(harness.service().releaseHeldAnswers(), 1);
    QVERIFY(harness.settle([&] { return harness.placedCalls().size() == 1; }, 15000));
    QCOMPARE(harness.placedCalls().first().peerUserId, u"30002"_s);
    QCOMPARE(harness.placedCalls().first().callType, int(CallType::voice));
}

void ConversationCallsTest::callWithoutPeerRefuses() {
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    // A group's details name no peer, and the group is no row with one.
    const QString chat = harness.groupChatId();
    QVERIFY(harness.openEmbedded(chat, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    harness.state().startCall(CallType::voice);
    // Waiting for the text first brings the attempt to its end, so the zero after it cannot hide a
    // call that is still on its way.
    QVERIFY(harness.settle([&] { return floatingText(harness.window()) == u"Failed to start the call"_s; }));
    QCOMPARE(harness.placedCalls().size(), 0);
}

void ConversationCallsTest::refusedCallShowsTheControllersText() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Calls switched off on the service: the controller refuses with its own text.
    QJsonObject config = zuvaro::testing::callConfigDefaults(harness.service());
    // Inserting under an existing key replaces its value, so only this switch changes and the
    // other call settings keep their defaults.
    config.insert(u"enabled"_s, false);
    harness.service().familyState<zuvaro::testing::CallState>().config = config;
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    harness.state().startCall(CallType::voice);
    // This text differs from the general "Failed to start the call" of a missing peer, so the
    // check tells the two refusals apart and shows that the controller's reason reaches the bar.
    QVERIFY(harness.settle(
        [&] { return floatingText(harness.window()) == u"Audio and video service is not enabled"_s; }));
    QVERIFY(harness.topPageName() != u"/call"_s);
}

void ConversationCallsTest::placedCallPutsTheCallPageOnTop_data() {
    QTest::addColumn<bool>("embedded");
    QTest::newRow("by location") << false;
    QTest::newRow("embedded") << true;
}

// The row decides only how the chat is opened. The steps after that are shared, so both ways must
// end with the call page above the chat.
void ConversationCallsTest::placedCallPutsTheCallPageOnTop() {
    QFETCH(bool, embedded);
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    if (embedded)
        QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    else
        QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    harness.state().startCall(CallType::voice);
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"/call"_s; }));
}

// The kind of call is read from the record's text: "视频通话 00:42" redials as video and "Voice call
// 01:02" as voice, so both Chinese and English wording have to be understood.
void ConversationCallsTest::callRecordTapRedialsByItsText() {
    ConversationHarness harness;
    harness.placeCallsWithoutMedia();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    harness.setChatDetails(chat, QJsonObject{{u"target_user_id"_s, u"30002"_s}});
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    MessageItem record;
    // Starts from a loaded message of Bob's, so that the id and the other fields are real. Type
    // and text are then changed on the copy, and the list itself stays as it was.
    for (const MessageItem& message : harness.messageList(chat).messages()) {
        if (message.id == harness.messageId(u"p_day1_bob"_s))
            record = message;
    }
    record.type = MessageItemType::call;
    record.content = u"视频通话 00:42"_s;
    // Emitting the message area's signal takes the place of a tap, so no bubble has to be laid out
    // and hit with the mouse.
    Q_EMIT harness.state().messageArea()->messageTapped(record);
    QVERIFY(harness.settle([&] { return harness.placedCalls().size() == 1; }));
    QCOMPARE(harness.placedCalls().constLast().callType, int(CallType::video));
    record.content = u"Voice call 01:02"_s;
    Q_EMIT harness.state().messageArea()->messageTapped(record);
    QVERIFY(harness.settle([&] { return harness.placedCalls().size() == 2; }));
    QCOMPARE(harness.placedCalls().constLast().callType, int(CallType::voice));
    // In a group a call record does nothing.
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    Q_EMIT harness.state().messageArea()->messageTapped(record);
    // There is no condition to wait for when nothing should happen, so some time is passed and the
    // count must still be the 2 from the private chat.
    harness.advance(200ms);
    QCOMPARE(harness.placedCalls().size(), 2);
}

void ConversationCallsTest::invitePickerFilter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("empty keeps all") << u""_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"u-ab"_s};
    QTest::newRow("blanks keep all") << u"   "_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"u-ab"_s};
    // Keeps member 2 through the username ABBY_99, as there is no nickname, and Kim through the id
    // u-ab, although neither "Kim" nor "k" contains the query.
    QTest::newRow("username without nickname") << u"ab"_s << QStringList{u"2"_s, u"u-ab"_s};
    // The query becomes "ANNA" once the blanks are gone and then matches the nickname "Anna"
    // without regard to case.
    QTest::newRow("trimmed and case-blind") << u"  ANNA "_s << QStringList{u"1"_s};
    QTest::newRow("by user id") << u"u-a"_s << QStringList{u"u-ab"_s};
    QTest::newRow("nickname only, not the username") << u"zed"_s << QStringList{u"3"_s};
    QTest::newRow("no match") << u"qq"_s << QStringList{};
}

// Runs the filter as a plain function on four candidates, with no sheet or harness, so a failing
// row points at the matching rules alone.
void ConversationCallsTest::invitePickerFilter() {
    QFETCH(QString, query);
    QFETCH(QStringList, kept);
    const QList<ChatMember> candidates{
        pickerMember(u"1"_s, u"Anna"_s, u"anna"_s), pickerMember(u"2"_s, QString(), u"ABBY_99"_s),
        pickerMember(u"3"_s, u"Zed"_s, u"z"_s), pickerMember(u"u-ab"_s, u"Kim"_s, u"k"_s)};
    // The ids are gathered in the order returned and compared as a list, so the filter must keep
    // the candidates' order as well as choose the right ones.
    QStringList ids;
    for (const ChatMember& member : MeetingInvitePickerSheet::filterCandidates(candidates, query))
        ids.append(member.userId);
    QCOMPARE(ids, kept);
}

// Ticks belong to the sheet and not to the rows on show. Ben is ticked and then hidden by the
// query "ab", yet he still counts in "2 selected" and is still sent as an invitee.
void ConversationCallsTest::invitePickerTicksSurviveAQuery() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers(tenMembers());
    QVERIFY(!group.isEmpty());
    QVERIFY(harness.openEmbedded(group, u"Ten of us"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    startMeetingFlow(harness, true);
    QVERIFY(harness.settle([&] { return picker(harness) != nullptr; }));
    MeetingInvitePickerSheet* sheet = picker(harness);
    QCOMPARE(sheet->candidates().size(), 10);
    QCOMPARE(labelText(*sheet, u"invite_available_tag"_s), u"10 available"_s);
    // Positions count from 0 in tenMembers, so 2 is Ben and 1 is ABBY_99. The sheet and the
    // request body know members by the converted id, not by the seeded one.
    const QString ben = ConversationHarness::uuidOf(ConversationHarness::seededMemberId(2));
    const QString abby = ConversationHarness::uuidOf(ConversationHarness::seededMemberId(1));
    sheet->toggle(ben);
    sheet->setQuery(u"ab"_s);
    QCOMPARE(sheet->shownIds(), QStringList{abby});
    QVERIFY(sheet->findChild<QWidget*>(u"invite_row_"_s + abby));
    sheet->toggle(abby);
    QCOMPARE(labelText(*sheet, u"invite_selected_tag"_s), u"2 selected"_s);
    // A query without a match shows the empty label in place of rows. Clearing it must bring back
    // all ten, which shows that filtering never shortens the candidate list itself.
    sheet->setQuery(u"nobody"_s);
    QVERIFY(sheet->findChild<QLabel*>(u"invite_empty"_s));
    sheet->setQuery(QString());
    QCOMPARE(sheet->shownIds().size(), 10);
    sheet->findChild<QPushButton*>(u"invite_start"_s)->click();
    QVERIFY(harness.settle([&] { return meetingCreates(harness).size() == 1; }));
    const QJsonObject body = meetingCreates(harness).first().jsonObject();
    // Ben stands before ABBY_99 although he comes after her in the member list: the invitees are
    // sent in the order they were ticked.
    QCOMPARE(body.value(u"invitee_user_ids").toArray(), (QJsonArray{ben, abby}));
    QCOMPARE(body.value(u"meeting_type").toString(), u"video"_s);
}

// Cancelling and dismissing both give up the meeting, while skipping and starting with nothing
// ticked both create it with an empty invitee list. The last two must not be mistaken for a
// cancel.
void ConversationCallsTest::invitePickerAnswers_data() {
    QTest::addColumn<QString>("button");  // "" dismisses the sheet
    QTest::addColumn<bool>("creates");
    QTest::newRow("cancel") << u"invite_cancel"_s << false;
    QTest::newRow("dismissed") << QString() << false;
    QTest::newRow("skip") << u"invite_skip"_s << true;
    QTest::newRow("start with nothing ticked") << u"invite_start"_s << true;
}

void ConversationCallsTest::invitePickerAnswers() {
    QFETCH(QString, button);
    QFETCH(bool, creates);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    startMeetingFlow(harness, false);
    QVERIFY(harness.settle([&] { return picker(harness) != nullptr; }));
    // Bob and Carol; never the user herself.
    QCOMPARE(picker(harness)->candidates().size(), 2);
    if (button.isEmpty()) {
        // The dismissal goes to the modal sheet around the picker, so this row closes it without
        // the picker's own cancel and checks that the flow reads that as no meeting too.
        auto* sheet = harness.window().findChild<ModalBottomSheet*>(u"meeting_invite_sheet"_s);
        QVERIFY(sheet);
        sheet->dismiss();
    } else {
        harness.window().findChild<QPushButton*>(button)->click();
    }
    // Gives an unwanted create time to go out in the rows that expect none. The wait below returns
    // at once for those rows, because !creates is already true, and waits for the request in the
    // others.
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return !creates || meetingCreates(harness).size() == 1; }));
    QCOMPARE(meetingCreates(harness).size(), creates ? 1 : 0);
    if (creates) {
        const QJsonObject body = meetingCreates(harness).first().jsonObject();
        QCOMPARE(body.value(u"invitee_user_ids").toArray(), QJsonArray());
        QCOMPARE(body.value(u"meeting_type").toString(), u"voice"_s);
    }
}

// With nobody else to invite there is nothing to pick, so the click on the video card must lead
// straight to the create request.
void ConversationCallsTest::groupWithoutOtherMembersStartsAtOnce() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({}, u"Just me"_s);
    QVERIFY(harness.openEmbedded(group, u"Just me"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    startMeetingFlow(harness, true);
    QVERIFY(harness.settle([&] { return meetingCreates(harness).size() == 1; }));
    // Checked once the request is out: a picker would have held the flow until somebody answered
    // it.
    QVERIFY(!picker(harness));
    QCOMPARE(meetingCreates(harness).first().jsonObject().value(u"invitee_user_ids").toArray(), QJsonArray());
}

void ConversationCallsTest::meetingCreationShowsTheBannerAndOpensTheMeeting() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.groupChatId();
    // The opener gave no name: the title is the chat's own.
    QVERIFY(harness.openByLocation(u"/chat/"_s + group + u"?type=group"_s));
    QVERIFY(harness.waitOpened());
    // The meeting page goes on top of the chat during this test. The QPointer becomes null if the
    // chat page is deleted, so the conditions below can test it instead of reading a dangling
    // pointer.
    QPointer<ChatDetailPage> page = harness.page();
    // The title expected in the request is the chat's own name, so the meeting is started only
    // once the chat's details have a value.
    QVERIFY(harness.settle(
        [&] { return harness.container().read(chatDetailProvider(group)).state().hasValue(); }));
    fireAndForget(page->state().meetings().startMeeting(MeetingType::Video, {}));
    QVERIFY(harness.settle([&] { return meetingCreates(harness).size() == 1; }));
    const QJsonObject body = meetingCreates(harness).first().jsonObject();
    QCOMPARE(body.value(u"chat_id").toVariant().toString(), group);
    QCOMPARE(body.value(u"title").toString(), u"Weekend hikers"_s);
    QCOMPARE(body.value(u"max_participants").toInt(), 32);
    QVERIFY(harness.settle([&] { return page && page->state().meetings().activeMeeting().has_value(); }));
    QCOMPARE(page->state().meetings().activeMeeting()->hostName, u"Alice"_s);
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"meeting"_s; }));
    QVERIFY(harness.router().location().contains(u"chat_id="_s + group));
    // The blank in the title is percent-encoded in the location, hence "Weekend%20hikers" and not
    // the plain text.
    QVERIFY(harness.router().location().contains(u"name=Weekend%20hikers"_s));
    // The banner shows at once under the header.
    auto* banner = page->findChild<QWidget*>(u"chat_meeting_banner"_s);
    QVERIFY(banner);
    // isHidden reports the banner's own state. isVisible would also be false when a parent is
    // hidden, and the chat page now lies under the meeting page.
    QTRY_VERIFY(!banner->isHidden());
    QCOMPARE(labelText(*banner, u"chat_meeting_banner_host"_s), u"Host: Alice"_s);
}

// The first load is due 2200 ms after opening, and the edge is checked from both sides: no request
// at 2199 ms, one after a further millisecond.
void ConversationCallsTest::activeMeetingLoadsInGroupsOnly() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    harness.advance(2199ms);
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), 0);
    harness.advance(1ms);
    QVERIFY(harness.settle([&] { return requests(harness, u"/api/v1/meeting/active"_s) == 1; }));
    // Coming back to the foreground asks for the meeting again, this time 1600 ms later: the count
    // is still 1 at 1599 ms and reaches 2 one millisecond after that.
    harness.setLifecycle(AppLifecycleState::inactive);
    harness.setLifecycle(AppLifecycleState::resumed);
    harness.advance(1599ms);
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), 1);
    harness.advance(1ms);
    QVERIFY(harness.settle([&] { return requests(harness, u"/api/v1/meeting/active"_s) == 2; }));

    QVERIFY(harness.openEmbedded(harness.channelChatId(), u"Trail news"_s, ChatType::channel));
    QVERIFY(harness.waitOpened());
    // Longer than the 2200 ms after which a group would have asked, so an unchanged count of 2
    // shows that a channel does not load at all.
    harness.advance(3000ms);
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), 2);
}

void ConversationCallsTest::compactMeetingTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("16 whole") << u"abcdefghijklmnop"_s << 16 << u"abcdefghijklmnop"_s;
    // The limit counts the title's own characters and the dots come on top: 17 letters at a limit
    // of 16 keep "a" to "p" and become 19 characters long.
    QTest::newRow("17 cut") << u"abcdefghijklmnopq"_s << 16 << u"abcdefghijklmnop..."_s;
    // With its blanks this text has 20 characters. Trimming comes before measuring and leaves 16,
    // so nothing is cut; the other order would have added dots.
    QTest::newRow("trimmed first") << u"  abcdefghijklmnop  "_s << 16 << u"abcdefghijklmnop"_s;
    QTest::newRow("prompt cuts at 18") << u"abcdefghijklmnopqrs"_s << 18 << u"abcdefghijklmnopqr..."_s;
    // Each of these characters is one UTF-16 unit, which is how QString counts, so 17 of them are
    // cut to 16 just like Latin letters.
    QTest::newRow("UTF-16 units") << u"会议会议会议会议会议会议会议会议会"_s << 16
                                  << u"会议会议会议会议会议会议会议会议..."_s;
}

void ConversationCallsTest::compactMeetingTitle() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(ChatMeetingController::compactMeetingTitle(text, limit), expected);
}

void ConversationCallsTest::meetingBannerShowsTheMeeting_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownHost");
    // Both fields are trimmed, so " Bob " is shown without a second blank after "Host:".
    QTest::newRow("titled, hosted") << u"  Trail plan  "_s << u" Bob "_s << u"Trail plan"_s << u"Host: Bob"_s;
    // The fallback title is cut like any other.
    QTest::newRow("blank title") << u"   "_s << u"Bob"_s << u"Group Meeting in..."_s << u"Host: Bob"_s;
    QTest::newRow("no host") << u"Trail plan"_s << QString() << u"Trail plan"_s << u"Tap to join directly"_s;
    // The sixteenth character is the blank after "summit". It is kept, which is why a space stands
    // before the dots.
    QTest::newRow("long title cut at 16")
        << u"Saturday summit planning"_s << u"Bob"_s << u"Saturday summit ..."_s << u"Host: Bob"_s;
    // The label is expected to hold this text in full. Only the drawn line is shortened, so the
    // text check and the elision check below do not contradict each other.
    const QString longHost = u"Bartholomew Montgomery-Fitzwilliam of the Northern Ridge Hiking Club"_s;
    QTest::newRow("long host, one line")
        << u"Trail plan"_s << longHost << u"Trail plan"_s << u"Host: "_s + longHost;
}

void ConversationCallsTest::meetingBannerShowsTheMeeting() {
    QFETCH(QString, title);
    QFETCH(QString, host);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownHost);
    ChatMeetingBanner banner;
    QVERIFY(banner.isHidden());  // the page shows it for a running meeting only
    MeetingActiveInfo meeting;
    meeting.hasActive = true;
    meeting.meetingId = u"m-1"_s;
    meeting.title = title;
    meeting.hostName = host;
    banner.setMeeting(meeting);
    QCOMPARE(labelText(banner, u"chat_meeting_banner_title"_s), shownTitle);
    QCOMPARE(labelText(banner, u"chat_meeting_banner_host"_s), shownHost);
    auto* join = banner.findChild<QPushButton*>(u"chat_meeting_banner_join"_s);
    QVERIFY(join);
    QCOMPARE(join->text(), u"Join"_s);
    // At a narrow width the host line is one line cut with "…"; the Join button stays whole.
    banner.resize(360, banner.sizeHint().height());
    banner.show();
    // The line break, the elision and the button's geometry depend on the laid-out width, so they
    // are read only after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    auto* hostLine = banner.findChild<LineClampLabel*>(u"chat_meeting_banner_host"_s);
    QVERIFY(hostLine);
    QCOMPARE(hostLine->shownLines().size(), 1);
    // One expression serves all rows: only the long host passes 40 characters, while the longest
    // of the others, "Tap to join directly", has 20. So a cut is expected there and nowhere else.
    QCOMPARE(hostLine->isElided(), shownHost.size() > 40);
    // The button must end inside the 360 pixels and keep at least its preferred width, so the host
    // line is the part that gives way.
    QVERIFY(join->geometry().right() < banner.width());
    QVERIFY(join->width() >= join->sizeHint().width());
    QSignalSpy joins(&banner, &ChatMeetingBanner::joinRequested);
    join->click();
    QCOMPARE(joins.size(), 1);
}

void ConversationCallsTest::meetingFramesReloadTheBanner_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("underData");
    QTest::newRow("started") << u"meeting_started"_s << false;
    QTest::newRow("ended under data") << u"meeting_ended"_s << true;
    QTest::newRow("title") << u"meeting_title_updated"_s << false;
    QTest::newRow("invite under data") << u"meeting_invite"_s << true;
}

// A meeting frame of the open group causes one load of the active meeting. The same frame for
// another chat, or for an open private chat, must leave the count at 1.
void ConversationCallsTest::meetingFramesReloadTheBanner() {
    QFETCH(QString, type);
    QFETCH(bool, underData);
    ConversationHarness harness;
    QVERIFY(harness.start());
    // The page takes chat ids as strings and the frame helper takes them as numbers, hence the
    // conversions here and below.
    const qint64 group = harness.groupChatId().toLongLong();
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    const QJsonObject payload{{u"meeting_id"_s, u"mtg_x"_s}, {u"inviter_id"_s, u"30002"_s}};
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, type, payload, group,
                              underData);
    QVERIFY(harness.settle([&] { return requests(harness, u"/api/v1/meeting/active"_s) == 1; }));
    // Another chat's frame does nothing.
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, type, payload,
                              harness.channelChatId().toLongLong(), underData);
    // Kept short on purpose of the count: the page's own first load is due 2200 ms after opening
    // and could raise it without any frame.
    harness.advance(200ms);
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), 1);
    // Nor does any frame in a private chat.
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, type, payload,
                              harness.privateChatId().toLongLong(), underData);
    harness.advance(200ms);
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), 1);
}

// A frame that arrives during a load must neither start a second request beside it nor be lost. It
// has to lead to one more load after the current one, or the banner would stay for a meeting that
// is over.
void ConversationCallsTest::meetingEndedDuringAHeldLoadStillClears() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.groupChatId();
    QVERIFY(harness.openEmbedded(group, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    // Bob starts a meeting; Alice's page learns it.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/meeting/create"_s,
                           QJsonObject{{u"chat_id"_s, group},
                                       {u"meeting_type"_s, u"video"_s},
                                       {u"title"_s, u"Planning"_s},
                                       {u"invitee_user_ids"_s, QJsonArray()}}));
    QVERIFY(harness.settle([&] { return harness.state().meetings().activeMeeting().has_value(); }));
    const QString meeting = harness.state().meetings().activeMeeting()->meetingId;
    // A load is held; the meeting ends meanwhile, and two frames come in quick succession.
    // (Past the client's 300 ms hold on a repeated GET first.)
    harness.advance(400ms);
    harness.service().scriptHoldAnswer(u"/api/v1/meeting/active"_s);
    // Taken after the earlier loads, so the checks below count only what the two frames cause: one
    // request while the answer is held and one more after its release.
    const int before = requests(harness, u"/api/v1/meeting/active"_s);
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_title_updated"_s,
                              QJsonObject{{u"meeting_id"_s, meeting}}, group.toLongLong());
    // The meeting has to end while this request is open, so the hold is confirmed before Bob ends
    // it.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/meeting/end"_s,
                           QJsonObject{{u"meeting_id"_s, meeting}}));
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_ended"_s,
                              QJsonObject{{u"meeting_id"_s, meeting}}, group.toLongLong());
    harness.advance(100ms);
    // One request in flight.
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), before + 1);
    // Moves past the client's 300 ms hold on a repeated GET before the release, so the follow-up
    // load is not caught by it.
    harness.advance(400ms);
    harness.service().releaseHeldAnswers();
    QVERIFY(harness.settle([&] { return requests(harness, u"/api/v1/meeting/active"_s) == before + 2; }));
    // The held answer may still describe the running meeting, so the clearing is awaited only
    // after the second request has gone out.
    QVERIFY(harness.settle([&] { return !harness.state().meetings().activeMeeting().has_value(); }));
}

// The host ends the meeting with the client's own request (the chip's and the meeting page's):
// the chat's banner goes with the service's "meeting_ended" frame, which the host hears too.
void ConversationCallsTest::hostsOwnEndClearsTheBanner() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.groupChatId();
    // The meeting exists before the page is opened, so no frame about its start can reach the
    // page; the page has to find it through its own first load.
    const std::optional<QJsonValue> created =
        harness.callAs(ConversationHarness::kAlice, "POST", u"/meeting/create"_s,
                       QJsonObject{{u"chat_id"_s, group},
                                   {u"meeting_type"_s, u"voice"_s},
                                   {u"title"_s, u"Weekend hikers"_s},
                                   {u"invitee_user_ids"_s, QJsonArray()}});
    QVERIFY(created);
    const QString meeting = created->toObject().value(u"meeting_id"_s).toString();
    QVERIFY(!meeting.isEmpty());
    QVERIFY(harness.openEmbedded(group, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    QPointer<ChatDetailPage> page = harness.page();
    // That load is on a timer, so the clock is moved until the page knows the meeting.
    QVERIFY(
        harness.advanceUntil([&] { return page && page->state().meetings().activeMeeting().has_value(); }));
    auto* banner = page->findChild<QWidget*>(u"chat_meeting_banner"_s);
    QVERIFY(banner);
    QVERIFY(harness.settle([&] { return !banner->isHidden(); }));
    QCOMPARE(labelText(*banner, u"chat_meeting_banner_host"_s), u"Host: Alice"_s);
    const int loads = requests(harness, u"/api/v1/meeting/active"_s);

    // Test and coroutine share the result. If a check fails and the test returns early, the
    // pointer still gives the coroutine a valid place to write, and the inner optional stays empty
    // until a reply has come.
    auto code = std::make_shared<std::optional<int>>();
    // Takes everything as parameters and captures nothing. By-value parameters are kept in the
    // coroutine's own frame, while captures live in the lambda object, which can be gone when the
    // coroutine resumes.
    auto end = [](ProviderContainer& container, QString id,
                  std::shared_ptr<std::optional<int>> out) -> QCoro::Task<void> {
        const api::ApiResponse<QJsonObject> reply =
            co_await container.read(meetingServiceProvider).endMeeting(id);
        *out = reply.code();
    };
    fireAndForget(end(harness.container(), meeting, code));
    QVERIFY(harness.settle([&] { return code->has_value(); }));
    QCOMPARE(**code, 0);
    QVERIFY(harness.advanceUntil(
        [&] { return !page->state().meetings().activeMeeting().has_value() && banner->isHidden(); }, 5s));
    // Exactly one further load: the frame about the end causes it, and the host's own request must
    // not add a second.
    QCOMPARE(requests(harness, u"/api/v1/meeting/active"_s), loads + 1);
}

// A prompt is remembered by meeting and inviter together. Bob's repeated frame for mtg_9 adds no
// sheet, while Carol's invitation to the same meeting opens a second one.
void ConversationCallsTest::invitePromptsOncePerMeetingAndInviter() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const qint64 group = harness.groupChatId().toLongLong();
    QVERIFY(harness.openEmbedded(harness.groupChatId(), u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    // Counts the prompt sheets that exist in the window, so Bob's unanswered sheet is still
    // included when Carol's appears and the count becomes 2.
    const auto prompts = [&] {
        return harness.window().findChildren<ModalBottomSheet*>(u"meeting_invite_prompt_sheet"_s).size();
    };
    const QJsonObject bob{{u"meeting_id"_s, u"mtg_9"_s},
                          {u"inviter_id"_s, u"30002"_s},
                          {u"inviter_name"_s, u"Bob"_s},
                          {u"title"_s, u"Sunday route"_s},
                          {u"meeting_type"_s, u"voice"_s}};
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s, bob,
                              group);
    QVERIFY(harness.settle([&] { return prompts() == 1; }));
    QCOMPARE(labelText(harness.window(), u"invite_prompt_text"_s),
             u"Bob invited you to join the voice group meeting"_s);
    QCOMPARE(labelText(harness.window(), u"invite_prompt_meeting"_s), u"Meeting: Sunday route"_s);
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s, bob,
                              group);
    harness.advance(200ms);
    QCOMPARE(prompts(), 1);
    QJsonObject carol = bob;
    carol.insert(u"inviter_id"_s, u"30003"_s);
    carol.insert(u"inviter_name"_s, u"Carol"_s);
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s, carol,
                              group);
    QVERIFY(harness.settle([&] { return prompts() == 2; }));
    // Without a chat id the root prompts it, not the page.
    QJsonObject elsewhere = bob;
    // A new meeting id rules out that the prompt is missing because the pair was seen before; the
    // chat id of 0 is then the only reason left.
    elsewhere.insert(u"meeting_id"_s, u"mtg_10"_s);
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s, elsewhere,
                              0);
    harness.advance(200ms);
    QCOMPARE(prompts(), 2);
    // Join opens the invitation's meeting.
    harness.window().findChildren<QPushButton*>(u"invite_prompt_join"_s).constLast()->click();
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"meeting"_s; }));
    // The question mark closes the id, so a longer one such as mtg_90 would not pass, while the
    // query after it is left open.
    QVERIFY(harness.router().location().startsWith(u"/meeting/mtg_9?"_s));
}

// Only the meeting id is sent, so each text shows its fallback: "Group Member" for the inviter,
// video for the type and the chat's own name for the title.
void ConversationCallsTest::invitePromptDefaults() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const qint64 group = harness.groupChatId().toLongLong();
    // The opener gave no name: the prompt names the chat.
    QVERIFY(harness.openEmbedded(harness.groupChatId(), QString(), ChatType::group));
    QVERIFY(harness.waitOpened());
    // The fallback title needs the chat's name, so the frame is pushed only after the details have
    // been loaded.
    QVERIFY(harness.settle([&] {
        return harness.container().read(chatDetailProvider(harness.groupChatId())).state().hasValue();
    }));
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s,
                              QJsonObject{{u"meeting_id"_s, u"mtg_5"_s}}, group);
    QVERIFY(harness.settle([&] { return !labelText(harness.window(), u"invite_prompt_text"_s).isEmpty(); }));
    QCOMPARE(labelText(harness.window(), u"invite_prompt_text"_s),
             u"Group Member invited you to join the video group meeting"_s);
    QCOMPARE(labelText(harness.window(), u"invite_prompt_meeting"_s), u"Meeting: Weekend hikers"_s);
    // Later must only close the prompt, so after some time the meeting page must still not be on
    // top.
    harness.window().findChild<QPushButton*>(u"invite_prompt_later"_s)->click();
    harness.advance(200ms);
    QVERIFY(harness.topPageName() != u"meeting"_s);
}

void ConversationCallsTest::meetingPictures_data() {
    zuvaro::testing::addConversationPictureLooks();
}

// Takes one group through the banner, the type sheet, the invite picker and the prompt, and saves
// a picture of each. The stages build on each other, so a step cannot be moved without changing
// what lies under the later pictures.
void ConversationCallsTest::meetingPictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Language and brightness are set before the page opens, so its widgets are built with the
    // row's look from the start.
    harness.setLanguage(language);
    harness.setBrightness(brightness);
    const QString suffix = zuvaro::testing::conversationPictureLookSuffix(brightness, language);
    const QString group = harness.seedGroupWithMembers(tenMembers());
    QVERIFY(harness.openEmbedded(group, u"Ten of us"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    // Member 0, Anna, starts the meeting, so the banner is pictured with a host other than the
    // user.
    QVERIFY(harness.callAs(ConversationHarness::seededMemberId(0), "POST", u"/meeting/create"_s,
                           QJsonObject{{u"chat_id"_s, group},
                                       {u"meeting_type"_s, u"video"_s},
                                       {u"title"_s, u"Quarterly planning and review"_s},
                                       {u"invitee_user_ids"_s, QJsonArray()}}));
    QVERIFY(harness.settle([&] { return harness.state().meetings().activeMeeting().has_value(); }));
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"meeting_banner_"_s + suffix).isEmpty());

    fireAndForget(harness.state().meetings().showMeetingStartOptions());
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"meeting_type_sheet_"_s + suffix).isEmpty());
    QWidget* card = harness.window().findChild<QWidget*>(u"meeting_option_video"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QVERIFY(harness.settle([&] { return picker(harness) != nullptr; }));
    picker(harness)->toggle(ConversationHarness::uuidOf(ConversationHarness::seededMemberId(2)));
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"meeting_invite_picker_"_s + suffix).isEmpty());
    // The picker is cancelled before the invitation is pushed; otherwise it would still be on
    // screen in the prompt's picture.
    picker(harness)->cancel();
    harness.advance(300ms);

    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_invite"_s,
                              QJsonObject{{u"meeting_id"_s, u"mtg_77"_s},
                                          {u"inviter_id"_s, u"30101"_s},
                                          {u"inviter_name"_s, u"Anna"_s},
                                          {u"title"_s, u"Quarterly planning and review"_s},
                                          {u"meeting_type"_s, u"video"_s}},
                              group.toLongLong());
    QVERIFY(harness.settle([&] { return !labelText(harness.window(), u"invite_prompt_text"_s).isEmpty(); }));
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"meeting_invite_prompt_"_s + suffix).isEmpty());
    // The outlined Later shows its label against the card, in both themes.
    auto* later = harness.window().findChild<QPushButton*>(u"invite_prompt_later"_s);
    QVERIFY(later);
    // As drawn over the card (the button itself has no background).
    const QImage face =
        harness.window().grab(QRect(later->mapTo(&harness.window(), QPoint(0, 0)), later->size())).toImage();
    // A tenth of the way in at half the height is past the outline on the left but still short of
    // the centred label, so this pixel gives the colour of the card.
    const QColor ground = face.pixelColor(face.width() / 10, face.height() / 2);
    // Counts pixels whose lightness, on a scale of 0 to 255, is more than 80 away from the card's.
    // The absolute difference lets one rule serve dark text on light and light text on dark.
    int ink = 0;
    // Inside the outline: the label alone.
    for (int y = face.height() / 4; y < face.height() * 3 / 4; ++y) {
        // For a face 120 wide and 40 high this covers x from 30 to 89 and y from 10 to 29.
        for (int x = face.width() / 4; x < face.width() * 3 / 4; ++x)
            ink += qAbs(face.pixelColor(x, y).lightness() - ground.lightness()) > 80;
    }
    QVERIFY2(ink > 20, qPrintable(suffix));
    harness.setLanguage(AppLanguage::zhCN);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}
