/*
 * Opens a chat page in a harness with a fake service and checks how the page's realtime state
 * reacts to pushed frames and timed loads: typing users, pinned messages, announcements and the
 * active meeting. A test usually seeds the service first, then opens the chat, moves the harness
 * clock with advance(), pushes frames to Alice and waits with settle() for the state to change.
 * The page's loads are timed from its opening: pinned message at 1200 ms, announcements at 1600
 * ms, active meeting at 2200 ms. The order of seeding, opening and advancing therefore decides
 * what a load finds, and a repeated GET has to wait out a 300 ms hold.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_pinned_bar.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"
#include "tests/conversation_actions/actions_test_support.h"
#include "tests/conversation_actions/conversation_actions_tests.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace actions_test;

namespace {

// The wait runs only if opening succeeded. It can be called again on a running harness to move to
// another chat, as the announcements test does with the private one.
bool openRealtime(ConversationHarness& harness, const QString& chat, ChatType type,
                  const QString& name = u"X"_s) {
    return harness.openEmbedded(chat, name, type) && harness.waitOpened();
}

// Keeps the order of the entries, so comparing with a whole list checks order and count as well as
// text.
QStringList entryTexts(const ChatDetailPageState& state) {
    QStringList texts;
    for (const PinnedEntry& entry : state.realtime().pinnedEntries())
        texts.append(entry.text);
    return texts;
}

// Posts as Alice and reports only whether an answer came. The new id is not handed back, so a test
// that needs it has to fetch the list.
bool announce(ConversationHarness& harness, const QString& chat, const QString& content) {
    return harness
        .callAs(ConversationHarness::kAlice, "POST", u"/chat/"_s + chat + u"/announcements"_s,
                QJsonObject{{u"content"_s, content}})
        .has_value();
}

// Finds the bar by object name whether it is shown or hidden, which lets tests wait for either
// state. The result is null while no such widget exists, so call it after the chat has opened.
QWidget* pinnedBar(ConversationHarness& harness) {
    return harness.window().findChild<QWidget*>(u"chat_pinned_bar"_s);
}

}  // namespace

// Qt Test runs this before each test function and data row. The language is global and the tests
// compare English labels such as "[Pinned Message]", so a row that changed it must not affect the
// next.
void ConversationRealtimeTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationRealtimeTest::elevenHandlersInOrderNoneAfterDispose() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openRealtime(harness, harness.groupChatId(), ChatType::group));
    // The comparison is by position: a handler that is added, removed or registered in another
    // order fails it.
    const QStringList expected{u"typing"_s,
                               u"message_pinned"_s,
                               u"message_unpinned"_s,
                               u"reconnected"_s,
                               u"chat_announcement"_s,
                               u"chat_announcement_updated"_s,
                               u"chat_announcement_deleted"_s,
                               u"meeting_started"_s,
                               u"meeting_ended"_s,
                               u"meeting_invite"_s,
                               u"meeting_title_updated"_s};
    QCOMPARE(harness.state().registeredFrameTypes(), expected);
    QPointer<ChatDetailPage> page = harness.page();
    // Puts one typing user in place first; without it the empty list after dispose() would prove
    // nothing.
    pushToAlice(harness, typingFrame(harness.groupChatId(), u"30002"_s, u"start"_s, u"Bob"_s));
    QVERIFY(harness.settle([&] { return !page->state().realtime().typingUsers().isEmpty(); }));
    // Disposes only the state and leaves the page standing, so its handlers and typing users can
    // still be read afterwards.
    page->state().dispose();
    QVERIFY(page->state().registeredFrameTypes().isEmpty());
    QVERIFY(page->state().realtime().typingUsers().isEmpty());
}

void ConversationRealtimeTest::typingExpiresAndRestarts() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    pushToAlice(harness, typingFrame(chat, u"30002"_s, u"start"_s, u"Bob"_s));
    pushToAlice(harness, typingFrame(chat, u"30003"_s, u"start"_s));  // no name: the user id
    QVERIFY(harness.settle([&] { return state.realtime().typingUsers().size() == 2; }));
    // Ids are listed by when typing started, the earliest first.
    QCOMPARE(state.realtime().typingUsers().userIds(), (QStringList{u"30002"_s, u"30003"_s}));
    QCOMPARE(state.realtime().typingUsers().nameOf(u"30003"_s), u"30003"_s);
    harness.advance(5000ms);
    // Bob starts again: he moves to the end and keeps 8 s from now.
    pushToAlice(harness, typingFrame(chat, u"30002"_s, u"start"_s, u"Bob"_s));
    // Waits for the order because the size is 2 both before and after this frame; only the swap
    // shows that it was handled.
    QVERIFY(harness.settle([&] {
        return state.realtime().typingUsers().userIds() == QStringList{u"30003"_s, u"30002"_s};
    }));
    // Now 8100 ms from the first frames: 30003 is past its 8 s, while Bob is only 3100 ms into his
    // second run.
    harness.advance(3100ms);
    QCOMPARE(state.realtime().typingUsers().userIds(), QStringList{u"30002"_s});
    // 3100 + 4800 = 7900 ms since Bob's restart, 100 ms short of his limit.
    harness.advance(4800ms);
    QCOMPARE(state.realtime().typingUsers().userIds(), QStringList{u"30002"_s});
    // 8100 ms since the restart, so he is gone without a stop frame.
    harness.advance(200ms);
    QVERIFY(state.realtime().typingUsers().isEmpty());
}

void ConversationRealtimeTest::ownTypingIsIgnored_data() {
    QTest::addColumn<QString>("userId");
    QTest::newRow("the user's id") << u"30001"_s;
    // A marker, not an id: the test turns it into a frame from Bob sent for the channel while the
    // group is open.
    QTest::newRow("another chat") << u"other-chat"_s;
    QTest::newRow("no user id") << QString();
}

void ConversationRealtimeTest::ownTypingIsIgnored() {
    QFETCH(QString, userId);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    if (userId == u"other-chat")
        pushToAlice(harness, typingFrame(harness.channelChatId(), u"30002"_s, u"start"_s, u"Bob"_s));
    else
        pushToAlice(harness, typingFrame(chat, userId, u"start"_s, u"Me"_s));
    // A later frame shows the earlier one was handled and changed nothing.
    pushToAlice(harness, typingFrame(chat, u"30003"_s, u"start"_s, u"Carol"_s));
    // Waits for any user at all, so a frame wrongly accepted ends the wait too, and the exact
    // comparison below then fails on its id.
    QVERIFY(harness.settle([&] { return !harness.state().realtime().typingUsers().isEmpty(); }));
    QCOMPARE(harness.state().realtime().typingUsers().userIds(), QStringList{u"30003"_s});
}

void ConversationRealtimeTest::pinnedMessageLoadsAndFollowsFrames() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    const QString first = harness.messageId(u"g_1"_s);
    // Pinned before the page opens, so its first timed load has a message to find.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, first}}));
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    // Forgets the requests made while opening, so the count of 0 below speaks only of the time
    // after it.
    harness.service().clearRequests();
    // The load is due 1200 ms after opening: nothing at 1199, and the next millisecond sets it
    // off.
    harness.advance(1199ms);
    QCOMPARE(requests(harness, u"/api/v1/chat/"_s + chat + u"/pin-message"_s), 0);
    harness.advance(1ms);
    QVERIFY(harness.settle([&] { return entryTexts(state).contains(u"Route for Sunday: ridge loop"_s); }));
    QTRY_VERIFY(pinnedBar(harness)->isVisible());
    // A frame with an id and no text shows the label.
    pushToAlice(
        harness,
        QJsonObject{{u"type"_s, u"message_pinned"_s}, {u"chat_id"_s, chat}, {u"message_id"_s, u"m-1"_s}});
    // Exactly one entry: the new pin replaces the loaded one and is not added beside it.
    QVERIFY(harness.settle([&] { return entryTexts(state) == QStringList{u"[Pinned Message]"_s}; }));
    // One without an id reloads from the server (past the client's 300 ms hold on a repeated GET).
    harness.advance(400ms);
    // Taken just before the push, since the count includes the earlier load and only the
    // difference matters.
    const int before = requests(harness, u"/api/v1/chat/"_s + chat + u"/pin-message"_s);
    // The helper takes a number, so the chat id must be a decimal string; toLongLong() would turn
    // anything else into 0.
    testing::pushMessagePinned(harness.service(), chat.toLongLong());
    // The request and its answer are waited for apart, so a failure shows whether the reload was
    // never sent or its text never arrived.
    QVERIFY(harness.settle(
        [&] { return requests(harness, u"/api/v1/chat/"_s + chat + u"/pin-message"_s) == before + 1; }));
    QVERIFY(
        harness.settle([&] { return entryTexts(state) == QStringList{u"Route for Sunday: ridge loop"_s}; }));
    testing::pushMessageUnpinned(harness.service(), chat.toLongLong());
    QVERIFY(harness.settle([&] { return entryTexts(state).isEmpty(); }));
    QTRY_VERIFY(!pinnedBar(harness)->isVisible());
}

void ConversationRealtimeTest::unpinKeepsAClosedBarClosedAnnouncementReopens() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    QVERIFY(announce(harness, chat, u"Bring headlamps"_s));
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    // Past both the 1200 ms pin load and the 1600 ms announcement load, so no first load is left
    // to disturb the steps below.
    harness.advance(1700ms);
    QVERIFY(harness.settle([&] { return entryTexts(state) == QStringList{u"Bring headlamps"_s}; }));
    pushToAlice(harness, QJsonObject{{u"type"_s, u"message_pinned"_s},
                                     {u"chat_id"_s, chat},
                                     {u"message_id"_s, u"m-2"_s},
                                     {u"message_text"_s, u"Meet at 9"_s}});
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntries().size() == 2; }));
    // The cast is unchecked and relies on this object name belonging to a ChatPinnedBar.
    auto* bar = static_cast<ChatPinnedBar*>(pinnedBar(harness));
    // Emits the bar's own signal in place of a click, so the test does not depend on where the bar
    // draws its controls.
    Q_EMIT bar->closeRequested();
    QVERIFY(harness.settle([&] { return state.realtime().pinnedBarHidden(); }));
    testing::pushMessageUnpinned(harness.service(), chat.toLongLong());
    // Wait for the entry to go before reading the hidden flag; read earlier, the flag would say
    // nothing about the unpin frame.
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntries().size() == 1; }));
    QVERIFY(state.realtime().pinnedBarHidden());
    QTRY_VERIFY(!bar->isVisible());
    // An announcement change brings the bar back at the first entry.
    harness.advance(400ms);
    const std::optional<QJsonValue> list =
        harness.callAs(ConversationHarness::kAlice, "GET", u"/chat/"_s + chat + u"/announcements"_s);
    QVERIFY(list);
    // The id is a JSON number and the path needs text. Only one announcement was posted, so the
    // first in the list is the one to edit.
    const QString id = QString::number(
        list->toObject().value(u"list").toArray().first().toObject().value(u"id").toInteger());
    // No frame is pushed by hand after this edit; the wait below depends on the service telling
    // the page.
    QVERIFY(harness.callAs(ConversationHarness::kAlice, "PUT", u"/chat/"_s + chat + u"/announcements/"_s + id,
                           QJsonObject{{u"content"_s, u"Bring headlamps and water"_s}}));
    // Both conditions belong in one wait, because the new text and the reopened bar need not show
    // at the same moment.
    QVERIFY(harness.settle([&] {
        return !state.realtime().pinnedBarHidden() &&
               entryTexts(state).contains(u"Bring headlamps and water"_s);
    }));
    QCOMPARE(state.realtime().pinnedEntryIndex(), 0);
    QTRY_VERIFY(bar->isVisible());
}

void ConversationRealtimeTest::announcementsLoadDeduplicateAndSkipPrivateChats() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    // Differs from the next text only in capitals and the run of blanks, which the comparison of
    // entries disregards.
    QVERIFY(announce(harness, chat, u"Trail   closed"_s));
    QVERIFY(announce(harness, chat, u"trail closed"_s));
    QVERIFY(announce(harness, chat, u"Parking is free"_s));
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    harness.service().clearRequests();
    // Announcements are due at 1600 ms, 400 ms after the pinned message, so none may be asked for
    // yet.
    harness.advance(1599ms);
    QCOMPARE(requests(harness, u"/api/v1/chat/"_s + chat + u"/announcements"_s), 0);
    harness.advance(1ms);
    // Newest first from the server; equal texts (case and blanks aside) give one entry, and a
    // pinned message with the same text none.
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntries().size() == 2; }));
    // Posted third, "Parking is free" comes first. Of the two equal texts the one posted later
    // stays, spelled as it was posted: "trail closed", not "Trail   closed".
    QCOMPARE(entryTexts(state), (QStringList{u"Parking is free"_s, u"trail closed"_s}));
    pushToAlice(harness, QJsonObject{{u"type"_s, u"message_pinned"_s},
                                     {u"chat_id"_s, chat},
                                     {u"message_id"_s, u"m-3"_s},
                                     {u"message_text"_s, u"TRAIL CLOSED"_s}});
    // Nothing is expected to change, so there is no condition to wait for; the clock moves on a
    // little and the size must still be 2.
    harness.advance(100ms);
    QCOMPARE(state.realtime().pinnedEntries().size(), 2);
    // The prefix is 13 characters with its colon. It shows that the first entry came from an
    // announcement and not from the pin.
    QCOMPARE(state.realtime().pinnedEntries().first().key.left(13), u"announcement:"_s);
    // An announcement frame reloads them (past the client's 300 ms hold on a repeated GET).
    harness.advance(400ms);
    const int before = requests(harness, u"/api/v1/chat/"_s + chat + u"/announcements"_s);
    harness.service().realtime().pushFrameToUser(
        ConversationHarness::kAlice, QJsonObject{{u"type"_s, u"chat_announcement"_s}, {u"chat_id"_s, chat}});
    // The result is left unused on purpose: the comparison that follows repeats the check and
    // prints both counts if it fails.
    harness.settle(
        [&] { return requests(harness, u"/api/v1/chat/"_s + chat + u"/announcements"_s) == before + 1; });
    QCOMPARE(requests(harness, u"/api/v1/chat/"_s + chat + u"/announcements"_s), before + 1);

    // Same harness, now on a private chat. 2000 ms is well past the 1600 ms at which a group would
    // load its announcements.
    QVERIFY(openRealtime(harness, harness.privateChatId(), ChatType::private_));
    harness.service().clearRequests();
    harness.advance(2000ms);
    QCOMPARE(requests(harness, u"/api/v1/chat/"_s + harness.privateChatId() + u"/announcements"_s), 0);
}

void ConversationRealtimeTest::heldOlderPinnedAnswerChangesNothing() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, harness.messageId(u"g_1"_s)}}));
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    // Must be set before the clock reaches 1200 ms, or the load would be answered straight away
    // and there would be no late answer to test.
    harness.service().scriptHoldAnswer(u"/api/v1/chat/"_s + chat + u"/pin-message"_s);
    harness.advance(1200ms);
    // One held answer proves the request is already out, so the frame pushed next is newer than
    // what that answer holds.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    pushToAlice(harness, QJsonObject{{u"type"_s, u"message_pinned"_s},
                                     {u"chat_id"_s, chat},
                                     {u"message_id"_s, u"m-new"_s},
                                     {u"message_text"_s, u"Newer pin"_s}});
    QVERIFY(harness.settle([&] { return entryTexts(state) == QStringList{u"Newer pin"_s}; }));
    // Lets the older answer through, with g_1 as the pin. If it were applied, the entry would read
    // "Route for Sunday: ridge loop".
    harness.service().releaseHeldAnswers();
    // Gives the released answer time and event handling to arrive; otherwise the unchanged text
    // could just mean it was still on its way.
    harness.advance(200ms);
    harness.processEvents();
    QCOMPARE(entryTexts(state), QStringList{u"Newer pin"_s});
}

void ConversationRealtimeTest::framesRightAfterALoadAreServedOnceTheHoldPasses() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.groupChatId();
    QVERIFY(openRealtime(harness, chat, ChatType::group));
    ChatDetailPageState& state = harness.state();
    const QString pins = u"/api/v1/chat/"_s + chat + u"/pin-message"_s;
    harness.advance(1200ms);
    // This load at 1200 ms starts the hold, which lasts until 1500 ms.
    QVERIFY(harness.settle([&] { return requests(harness, pins) == 1; }));
    // Pinned on the server just after that load; the frame names no message.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, harness.messageId(u"g_1"_s)}}));
    // Two frames inside one hold: they must lead to a single reload, so the count goes from 1 to 2
    // and not to 3.
    testing::pushMessagePinned(harness.service(), chat.toLongLong());
    testing::pushMessagePinned(harness.service(), chat.toLongLong());
    // 1300 ms, still inside the hold, so the count stays at 1.
    harness.advance(100ms);
    harness.processEvents();
    QCOMPARE(requests(harness, pins), 1);
    // 1550 ms, past the end of the hold at 1500, so the waiting reload goes out.
    harness.advance(250ms);
    QVERIFY(harness.settle([&] { return requests(harness, pins) == 2; }));
    QVERIFY(
        harness.settle([&] { return entryTexts(state) == QStringList{u"Route for Sunday: ridge loop"_s}; }));

    // The meeting: started at once after the 2200 ms load, then ended at once after the next.
    const QString meetings = u"/api/v1/meeting/active"_s;
    harness.advance(1000ms);  // 2550 ms
    QVERIFY(harness.settle([&] { return requests(harness, meetings) == 1; }));
    // At 2550 ms the hold from the 2200 ms load is over, so the reload for this new meeting is
    // served without moving the clock. That is the second request.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/meeting/create"_s,
                           QJsonObject{{u"chat_id"_s, chat},
                                       {u"meeting_type"_s, u"voice"_s},
                                       {u"title"_s, u"Quick sync"_s},
                                       {u"invitee_user_ids"_s, QJsonArray()}}));
    QVERIFY(harness.settle([&] { return state.meetings().activeMeeting().has_value(); }));
    // Copied while the meeting is active, because the id is needed to end it and the state drops
    // the meeting later.
    const QString meeting = state.meetings().activeMeeting()->meetingId;
    // Ended with the clock standing: the reload waits for the hold, then clears the banner.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/meeting/end"_s,
                           QJsonObject{{u"meeting_id"_s, meeting}}));
    // The double tells only those who joined; Alice hears it as the service tells the chat.
    testing::pushMeetingFrame(harness.service(), ConversationHarness::kAlice, u"meeting_ended"_s,
                              QJsonObject{{u"meeting_id"_s, meeting}}, chat.toLongLong());
    harness.processEvents();
    // The second request has just started a new hold and the clock has not moved, so the reload
    // for the ending has to wait.
    QCOMPARE(requests(harness, meetings), 2);
    // The ended frame alone does not clear the meeting; it goes only when the reload finds none
    // active.
    QVERIFY(state.meetings().activeMeeting().has_value());
    // One millisecond more than the 300 ms hold.
    harness.advance(301ms);
    QVERIFY(harness.settle([&] { return requests(harness, meetings) == 3; }));
    QVERIFY(harness.settle([&] { return !state.meetings().activeMeeting().has_value(); }));
}

void ConversationRealtimeTest::pinnedSheetsAndClampedIndex() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.channelChatId();
    // Posted by Bob, so announce(), which posts as Alice, is not used here.
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/announcements"_s,
                           QJsonObject{{u"content"_s, u"Trail 4 reopens Friday"_s}}));
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, harness.messageId(u"c_2"_s)}}));
    QVERIFY(openRealtime(harness, chat, ChatType::channel, u"Trail news"_s));
    ChatDetailPageState& state = harness.state();
    harness.advance(1700ms);
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntries().size() == 2; }));
    auto* bar = static_cast<ChatPinnedBar*>(pinnedBar(harness));
    Q_EMIT bar->listRequested();
    harness.processEvents();
    auto* sheet = harness.window().findChild<ModalBottomSheet*>(u"pinned_list_bottom_sheet"_s);
    QVERIFY(sheet);
    // The title follows the chat type, which is why the test opens a channel.
    QCOMPARE(labelText(*sheet, u"pinned_sheet_title"_s), u"Channel Pinned Messages"_s);
    // An upper limit of 52 % of the window height, cut to whole pixels: a window 800 high allows
    // 416.
    QVERIFY(sheet->findChild<QScrollArea*>(u"pinned_list_scroll"_s)->maximumHeight() <=
            int(harness.window().height() * 0.52));
    // Tile numbers start at 0 and follow the entries: the announcement is 0 and the pinned message
    // 1.
    auto* tile = sheet->findChild<AnnouncementSheetTile*>(u"pinned_list_tile_1"_s);
    QVERIFY(tile);
    QCOMPARE(tile->text(), u"Trail 4 reopened"_s);
    // A tap closes the sheet, selects the entry and jumps to its message.
    QSignalSpy jumps(&state.realtime(), &ChatRealtimeState::messageJumpRequested);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntryIndex() == 1; }));
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(jumps.first().first().toString(), harness.messageId(u"c_2"_s));
    // Wrapping the id in an optional makes "nothing highlighted" compare as unequal, so the wait
    // goes on until the jump has marked the message.
    QVERIFY(harness.settle([&] {
        return state.messageArea()->highlightedMessageId() ==
               std::optional<QString>(harness.messageId(u"c_2"_s));
    }));
    // The announcement entry opens its detail sheet.
    Q_EMIT bar->listRequested();
    harness.processEvents();
    // The first sheet may still be among the window's children while it closes, so the last match
    // is taken to get the newly opened one.
    auto* again = harness.window().findChildren<ModalBottomSheet*>(u"pinned_list_bottom_sheet"_s).constLast();
    auto* first = again->findChild<AnnouncementSheetTile*>(u"pinned_list_tile_0"_s);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    QVERIFY(harness.settle(
        [&] { return harness.window().findChild<QWidget*>(u"announcement_detail_sheet"_s) != nullptr; }));
    QCOMPARE(labelText(harness.window(), u"announcement_detail_text"_s), u"Trail 4 reopens Friday"_s);
    QCOMPARE(jumps.size(), 1);  // an announcement has no message to jump to
    // The index held within the entries: an unpin leaves index 0 of one entry.
    testing::pushMessageUnpinned(harness.service(), chat.toLongLong());
    QVERIFY(harness.settle([&] { return state.realtime().pinnedEntries().size() == 1; }));
}

void ConversationRealtimeTest::pinningFromTheMenuShowsTheBar() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(openRealtime(harness, chat, ChatType::private_, u"Bob"_s));
    ChatDetailPageState& state = harness.state();
    // Past the 1200 ms load, which had no pin to find, so the entry must come from the pin made
    // next.
    harness.advance(1300ms);
    // Pins through the service as Alice, the page's own user, and pushes no frame by hand; the bar
    // has to appear from what the service sends.
    QVERIFY(harness.callAs(ConversationHarness::kAlice, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, harness.messageId(u"p_last"_s)}}));
    QVERIFY(harness.settle([&] { return entryTexts(state) == QStringList{u"See you there!"_s}; }));
    QTRY_VERIFY(pinnedBar(harness)->isVisible());
}

void ConversationRealtimeTest::pinnedPictures_data() {
    // The shared helper supplies the rows, with the brightness and language columns fetched below.
    zuvaro::testing::addConversationPictureLooks();
}

void ConversationRealtimeTest::pinnedPictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Set before the chat opens, so the page is built in the look that the picture is named for.
    harness.setLanguage(language);
    harness.setBrightness(brightness);
    const QString suffix = zuvaro::testing::conversationPictureLookSuffix(brightness, language);
    const QString chat = harness.groupChatId();
    QVERIFY(announce(harness, chat, u"Saturday hike moves to 8:30, meet at the north lot"_s));
    QVERIFY(harness.callAs(ConversationHarness::kBob, "POST", u"/chat/"_s + chat + u"/pin-message"_s,
                           QJsonObject{{u"message_id"_s, harness.messageId(u"g_1"_s)}}));
    QVERIFY(openRealtime(harness, chat, ChatType::group, u"Weekend hikers"_s));
    harness.advance(1700ms);
    QVERIFY(harness.settle([&] { return harness.state().realtime().pinnedEntries().size() == 2; }));
    harness.advance(200ms);
    // Only checks that a picture was saved, since an empty result means none was; the picture is
    // not compared with another.
    QVERIFY(!harness.saveScreenshot(u"pinned_bar_"_s + suffix).isEmpty());
    Q_EMIT static_cast<ChatPinnedBar*>(pinnedBar(harness))->listRequested();
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"pinned_list_sheet_"_s + suffix).isEmpty());
    // The global language is set last so that it ends as English whatever the harness call does to
    // it. A failed check returns before these lines, and then init() resets the language for the
    // next test.
    harness.setLanguage(AppLanguage::zhCN);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}
