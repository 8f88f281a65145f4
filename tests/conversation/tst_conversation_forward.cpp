// Forwarding over the double: the rule, the target sheet and its checks, one message and a
// selection in their order.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/async.h"
#include "tests/conversation/conversation_picture_look.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"

#include <QAccessible>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Prepares a forward test: opens the chat, gives the window a snack bar host and loads the chat
// list. It returns false as soon as the chat fails to open. The tests look up target rows by chat
// id once the sheet is open, so the chat list has to be in place before this returns true.
bool openForward(ConversationHarness& harness, const QString& chat, ChatType type) {
    if (!harness.openEmbedded(chat, u"Chat"_s, type) || !harness.waitOpened())
        return false;
    // forwardSnack reads the message through this host, so it is installed before a test triggers
    // any forward.
    SnackBarHost::install(&harness.window());
    fireAndForget(harness.chatList().loadFromServer());
    // A minimum and not an exact count, because some tests seed another group before they call
    // this.
    return harness.settle([&] { return harness.chatList().state().allChats().size() >= 3; });
}

// Turns a test label into the harness's message id and looks that id up in the loaded list. The
// result is a copy, so a test can change it without touching the list. It is empty when the
// message is not in the list; callers that dereference it at once rely on the label being loaded,
// while the deletion test waits for the empty result.
std::optional<MessageItem> forwardMessage(ConversationHarness& harness, const QString& chat,
                                          const QString& label) {
    for (const MessageItem& row : harness.messageList(chat).messages()) {
        if (row.id == harness.messageId(label))
            return row;
    }
    return std::nullopt;
}

// A missing host and a host with no current bar both give an empty string, so a comparison with a
// real message fails instead of crashing.
QString forwardSnack(QWidget& window) {
    SnackBarHost* host = SnackBarHost::of(&window);
    return host && host->currentBar() ? host->currentBar()->message() : QString();
}

// Looks for an exact match among the top toasts first and then among the labels, anywhere below
// the window. Visibility is not checked, so a hidden label with the same text counts too.
bool windowShowsText(QWidget& window, const QString& text) {
    for (TopToastWidget* toast : window.findChildren<TopToastWidget*>()) {
        if (toast->message() == text)
            return true;
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// Target rows share one object name and are told apart by their "chatId" property. Null means that
// the chat has no row, either because it is not offered or because it has not appeared yet, so
// some tests poll this function.
QWidget* targetRow(ConversationHarness& harness, const QString& chatId) {
    for (QWidget* row : harness.window().findChildren<QWidget*>(u"forward_target_row"_s)) {
        if (row->property("chatId").toString() == chatId)
            return row;
    }
    return nullptr;
}

// Collects the JSON bodies of the forward POSTs recorded so far. The list is cumulative, so the
// counts that tests compare are totals for their own harness, and the order tests read the sending
// order from it.
QList<QJsonObject> forwards(ConversationHarness& harness) {
    QList<QJsonObject> bodies;
    for (const auto& request : harness.service().requestsTo(u"/api/v1/message/forward"_s, "POST"))
        bodies.append(request.jsonObject());
    return bodies;
}

// A dismissed sheet can still be found among the window's children, so finding one is not enough:
// only a sheet that is not yet dismissed counts as open.
bool sheetOpen(ConversationHarness& harness) {
    for (ModalBottomSheet* sheet : harness.window().findChildren<ModalBottomSheet*>()) {
        if (!sheet->isDismissed())
            return true;
    }
    return false;
}

}  // namespace

// Qt Test runs this before each test function and each data row. The language is global and
// forwardRule switches it to zh-CN, so without this the next row would meet Chinese texts where it
// expects English.
void ConversationForwardTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// Role 1 is a plain member and 2 an admin. The burn row keeps forwarding on, so the burn flag
// alone must cause its refusal. hintZh stays empty where the sheet opens, because it is read only
// after a refusal.
void ConversationForwardTest::forwardRule_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("allowForward");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("hintZh");
    QTest::newRow("member, forwarding off") << 1 << false << false << false << u"本群不允许转发消息"_s;
    QTest::newRow("admin, forwarding off") << 2 << false << false << true << QString();
    QTest::newRow("member, forwarding on") << 1 << true << false << true << QString();
    QTest::newRow("burn message") << 1 << true << true << false << u"阅后即焚消息不支持转发"_s;
}

void ConversationForwardTest::forwardRule() {
    QFETCH(int, role);
    QFETCH(bool, allowForward);
    QFETCH(bool, burn);
    QFETCH(bool, sheet);
    QFETCH(QString, hintZh);
    ConversationHarness harness;
    QVERIFY(harness.start());
    // Set before the chat opens, so that the page loads its details with this role and permission.
    harness.setChatDetails(harness.groupChatId(),
                           QJsonObject{{u"my_role"_s, role}, {u"allow_forward"_s, allowForward}});
    QVERIFY(openForward(harness, harness.groupChatId(), ChatType::group));
    MessageItem message = *forwardMessage(harness, harness.groupChatId(), u"g_1"_s);
    // Only the local copy is marked; the message in the list stays as it was. The rule is
    // therefore tested on the item handed to handleForward.
    message.burnAfterRead = burn;
    harness.state().handleForward(message);
    harness.processEvents();
    QCOMPARE(sheetOpen(harness), sheet);
    // Both refusals read the same in English, so that text cannot show which rule fired. The
    // second attempt in Chinese can: the member row must give the group's reason and the burn row
    // the burn reason.
    if (!sheet) {
        QCOMPARE(forwardSnack(harness.window()), u"This message cannot be forwarded"_s);
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        harness.state().handleForward(message);
        // The English bar from the first attempt may still be the current one, so the test waits
        // for the new text instead of comparing at once.
        QVERIFY(harness.settle([&] { return forwardSnack(harness.window()) == hintZh; }));
    }
    // Holds for the rows that open the sheet as well: opening it sends nothing until a target is
    // picked.
    QVERIFY(forwards(harness).isEmpty());
}

// Sends one message towards two targets in turn. The channel refuses it and the group accepts it,
// so the single request counted at the end can only come from the second attempt.
void ConversationForwardTest::oneMessageAndTargetChecks() {
    // As the client's root view does before any screen is built.
    installAccessibleInterfaces();
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    const MessageItem message = *forwardMessage(harness, harness.privateChatId(), u"p_day1_bob"_s);
    // A channel where Alice only reads: the sheet closes with the reason, nothing goes out.
    harness.state().handleForward(message);
    QVERIFY(sheetOpen(harness));
    QVERIFY(!targetRow(harness, harness.privateChatId()));  // never the open chat
    QWidget* channel = targetRow(harness, harness.channelChatId());
    QVERIFY(channel);
    QTest::mouseClick(channel, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(harness.settle([&] {
        return windowShowsText(harness.window(),
                               u"Only admins can post here, so this message cannot be forwarded"_s);
    }));
    QVERIFY(!sheetOpen(harness));
    QVERIFY(forwards(harness).isEmpty());
    // The group Alice owns, picked by a screen reader's press on its name: POST
    // "/message/forward" and the toast.
    QString name;
    // The name is taken from the loaded chat list because it is needed twice: as the row's
    // accessible name and inside the success toast.
    for (const ChatItem& row : harness.chatList().state().allChats()) {
        if (row.id == harness.groupChatId())
            name = row.name;
    }
    harness.state().handleForward(message);
    // Reaches the row through its accessible interface, with no mouse event involved. The role,
    // the name and the press action must all work for the forward to start.
    QAccessibleInterface* group =
        QAccessible::queryAccessibleInterface(targetRow(harness, harness.groupChatId()));
    QCOMPARE(group->role(), QAccessible::Button);
    QCOMPARE(group->text(QAccessible::Name), name);
    group->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(harness.settle([&] { return forwards(harness).size() == 1; }));
    const QJsonObject body = forwards(harness).first();
    // Going through QVariant lets the comparison hold whether the JSON carries the chat id as a
    // number or as a string; toString() on a JSON number would give an empty string. The message
    // id below is read directly, so it must be a JSON string.
    QCOMPARE(body.value(u"source_chat_id"_s).toVariant().toString(), harness.privateChatId());
    QCOMPARE(body.value(u"source_msg_id"_s).toString(), message.id);
    QCOMPARE(body.value(u"target_chat_id"_s).toVariant().toString(), harness.groupChatId());
    QVERIFY(!sheetOpen(harness));
    QVERIFY(harness.settle([&] { return windowShowsText(harness.window(), u"Forwarded to "_s + name); }));
}

// Here the refusal depends on the target and not on the open chat: the private chat lets the
// message go, and the details of the picked group stop it.
void ConversationForwardTest::mutedGroupTargetRefusesAMember() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({{u"Bob"_s, u"bob2"_s}});
    // Both values matter: the user is a plain member (role 1) of a group where members may not
    // send.
    harness.setChatDetails(group, QJsonObject{{u"my_role"_s, 1}, {u"can_send_message"_s, false}});
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    const MessageItem message = *forwardMessage(harness, harness.privateChatId(), u"p_day1_bob"_s);
    harness.state().handleForward(message);
    QWidget* target = nullptr;
    // openForward waits for three chats only, so the seeded group's row may come later. The lambda
    // stores the pointer it finds, and the click then uses that same row.
    QVERIFY(harness.settle([&] { return (target = targetRow(harness, group)) != nullptr; }));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(harness.settle([&] {
        return windowShowsText(harness.window(),
                               u"This group is muted, so the message cannot be forwarded"_s);
    }));
    QVERIFY(!sheetOpen(harness));
    // Gives a delayed request a second to show up, so that the empty list below means more than
    // "not sent yet".
    harness.advance(1s);
    QVERIFY(forwards(harness).isEmpty());
}

// Selects three messages, removes one from the list and forwards the rest. The selection is made
// by id and can outlive its message, so the forward has to work from what the list still holds.
void ConversationForwardTest::selectionLeavesOutMessagesGoneFromTheList() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({{u"Bob"_s, u"bob2"_s}});
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    ChatDetailPageState& state = harness.state();
    const QString gone = harness.messageId(u"p_day1_alice"_s);
    for (const QString& label : {u"p_day1_bob"_s, u"p_day1_alice"_s, u"p_reply"_s})
        state.enterSelectionMode(*forwardMessage(harness, harness.privateChatId(), label));
    QCOMPARE(state.selectedMessageIds().size(), 3);
    // One of them leaves the list (deleted on this device) while selected.
    fireAndForget(harness.messageList(harness.privateChatId()).deleteMessage(gone));
    // The deletion runs asynchronously, so the forward starts only after the message has really
    // left the list.
    QVERIFY(
        harness.settle([&] { return !forwardMessage(harness, harness.privateChatId(), u"p_day1_alice"_s); }));
    state.forwardSelectedMessages();
    QVERIFY(sheetOpen(harness));
    // Three were selected and one is gone, so the sheet must already count 2 before a target is
    // picked.
    QVERIFY(windowShowsText(harness.window(), u"Forward 2 messages to..."_s));
    QWidget* target = nullptr;
    QVERIFY(harness.settle([&] { return (target = targetRow(harness, group)) != nullptr; }));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    // Waits for both signs of completion: two recorded requests, and the page out of selection
    // mode.
    QVERIFY(harness.settle([&] { return forwards(harness).size() == 2 && !state.isSelectionMode(); }));
    QStringList order;
    for (const QJsonObject& body : forwards(harness))
        order.append(body.value(u"source_msg_id"_s).toString());
    // Comparing the whole list checks two things at once: the deleted message was not sent, and
    // the remaining two kept their order.
    QCOMPARE(order, (QStringList{harness.messageId(u"p_day1_bob"_s), harness.messageId(u"p_reply"_s)}));
    QVERIFY(harness.settle(
        [&] { return windowShowsText(harness.window(), u"Forwarded 2 messages to Ten of us"_s); }));
}

// One selected message takes the same path as several, but both the sheet title and the result
// must say "1 message" and not "1 messages".
void ConversationForwardTest::aSelectionOfOneReadsTheSingular() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({{u"Bob"_s, u"bob2"_s}});
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    ChatDetailPageState& state = harness.state();
    state.enterSelectionMode(*forwardMessage(harness, harness.privateChatId(), u"p_reply"_s));
    state.forwardSelectedMessages();
    QVERIFY(sheetOpen(harness));
    QVERIFY(windowShowsText(harness.window(), u"Forward 1 message to..."_s));
    QWidget* target = nullptr;
    QVERIFY(harness.settle([&] { return (target = targetRow(harness, group)) != nullptr; }));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(harness.settle([&] { return forwards(harness).size() == 1 && !state.isSelectionMode(); }));
    QVERIFY(harness.settle(
        [&] { return windowShowsText(harness.window(), u"Forwarded 1 message to Ten of us"_s); }));
}

// The two rows would end differently if the check went on after the sheet closed: the group would
// produce a request and a success toast, the channel a refusal text. Neither may appear.
void ConversationForwardTest::sheetClosedWhileTheTargetLoads_data() {
    QTest::addColumn<bool>("channel");
    // The group Alice owns would take the forward; the channel where she reads would refuse it.
    QTest::newRow("a group that would take it") << false;
    QTest::newRow("a channel that would refuse it") << true;
}

// Closes the sheet between the tap on a target and the answer to the check on that target. The
// details request is held, so the gap lasts until the test releases it.
void ConversationForwardTest::sheetClosedWhileTheTargetLoads() {
    QFETCH(bool, channel);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    const QString targetId = channel ? harness.channelChatId() : harness.groupChatId();
    const QString detailsPath = u"/api/v1/chat/"_s + targetId;
    // Holds each GET of the target's details. The script is persistent, so a repeated read stays
    // unanswered as well.
    testing::Script held;
    held.method = "GET";
    held.path = detailsPath;
    held.holdAnswer = true;
    held.times = testing::Script::kPersistent;
    harness.service().addScript(held);
    // The details may have been read before, so the tap is recognised by a growing count and not
    // by a fixed number.
    const qsizetype readsBefore = harness.service().requestsTo(detailsPath, "GET").size();
    const MessageItem message = *forwardMessage(harness, harness.privateChatId(), u"p_day1_bob"_s);
    harness.state().handleForward(message);
    QVERIFY(sheetOpen(harness));
    QWidget* target = targetRow(harness, targetId);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    // The check waits for the target's details, and the user closes the sheet meanwhile.
    QVERIFY(harness.settle(
        [&] { return harness.service().requestsTo(detailsPath, "GET").size() > readsBefore; }));
    // The tap alone does not close the sheet; it stays open while the target is being checked.
    QVERIFY(sheetOpen(harness));
    for (ModalBottomSheet* sheet : harness.window().findChildren<ModalBottomSheet*>())
        sheet->dismiss();
    harness.advance(500ms);
    QVERIFY(!sheetOpen(harness));
    // The persistent script goes first, otherwise a new read of the same path would be held again
    // after the release.
    harness.service().clearScripts();
    // At least one released answer proves that the check was still waiting when the sheet closed.
    QVERIFY(harness.service().releaseHeldAnswers() >= 1);
    // Waits until the details have arrived. Without this, the checks for "nothing happened" could
    // pass simply because no answer had come.
    QVERIFY(harness.settle([&] {
        const auto& details = harness.container().read(chatDetailProvider(targetId)).state();
        return details.hasValue();
    }));
    // Leaves time for whatever follows the arrival of the details to run before its absence is
    // checked.
    harness.advance(1s);
    QVERIFY(forwards(harness).isEmpty());
    QVERIFY(!windowShowsText(harness.window(),
                             u"Only admins can post here, so this message cannot be forwarded"_s));
    QVERIFY(harness.window().findChildren<TopToastWidget*>().isEmpty());
}

void ConversationForwardTest::selectionGoesOldestFirst_data() {
    QTest::addColumn<int>("refusedAfter");  // -1: none refused; -2: all; else the count let through first
    QTest::addColumn<QString>("result");
    // Each row selects three messages. With 1, the first passes, the second is refused and the
    // third passes again, which gives "2 of 3".
    QTest::newRow("all accepted") << -1 << u"Forwarded 3 messages to Ten of us"_s;
    QTest::newRow("second refused") << 1 << u"Forwarded 2 of 3 messages to Ten of us"_s;
    QTest::newRow("all refused") << -2 << u"Forward failed"_s;
}

// Checks that the order of the messages, and not of the selection, decides the sending order, and
// that each outcome is reported with its own text.
void ConversationForwardTest::selectionGoesOldestFirst() {
    QFETCH(int, refusedAfter);
    QFETCH(QString, result);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString group = harness.seedGroupWithMembers({{u"Bob"_s, u"bob2"_s}});
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    ChatDetailPageState& state = harness.state();
    const QString oldest = harness.messageId(u"p_day1_bob"_s);
    const QString middle = harness.messageId(u"p_day1_alice"_s);
    const QString newest = harness.messageId(u"p_reply"_s);
    // Selected as newest, oldest, middle. Neither this order nor its reverse is oldest first, so
    // the comparison below cannot succeed by accident.
    state.enterSelectionMode(*forwardMessage(harness, harness.privateChatId(), u"p_reply"_s));
    state.enterSelectionMode(*forwardMessage(harness, harness.privateChatId(), u"p_day1_bob"_s));
    state.enterSelectionMode(*forwardMessage(harness, harness.privateChatId(), u"p_day1_alice"_s));
    // The refusals are scripted before the forward starts. For -2 the count of 3 covers all three
    // requests.
    if (refusedAfter >= 0)
        harness.service().scriptCodeAfter(u"/api/v1/message/forward"_s, refusedAfter, 403, u"no"_s);
    else if (refusedAfter == -2)
        harness.service().scriptCode(u"/api/v1/message/forward"_s, 403, u"no"_s, 3);
    state.forwardSelectedMessages();
    QVERIFY(sheetOpen(harness));
    QVERIFY(windowShowsText(harness.window(), u"Forward 3 messages to..."_s));
    QWidget* target = nullptr;
    QVERIFY(harness.settle([&] { return (target = targetRow(harness, group)) != nullptr; }));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    // Three requests are expected in every row, so a refused message must not stop the ones after
    // it.
    QVERIFY(harness.settle([&] { return forwards(harness).size() == 3 && !state.isSelectionMode(); }));
    QStringList order;
    for (const QJsonObject& body : forwards(harness))
        order.append(body.value(u"source_msg_id"_s).toString());
    QCOMPARE(order, (QStringList{oldest, middle, newest}));
    // The outcome decides where the text appears: full success in a top toast, total failure in a
    // floating snack bar, partial success in the host's current bar.
    if (refusedAfter == -1)
        QVERIFY(harness.settle([&] { return windowShowsText(harness.window(), result); }));
    else if (refusedAfter == -2)
        QVERIFY(harness.settle([&] {
            const QList<FloatingSnackBar*> bars = harness.window().findChildren<FloatingSnackBar*>();
            // The empty check guards constLast(), which needs at least one element. The last bar
            // is read because earlier ones may still be in the tree.
            return !bars.isEmpty() && bars.constLast()->text() == result;
        }));
    else
        QVERIFY(harness.settle([&] { return forwardSnack(harness.window()) == result; }));
}

void ConversationActionPicturesTest::forwarding_data() {
    testing::addConversationPictureLooks();
}

// Takes two pictures per look, the sheet and the result toast. The suffix goes into both file
// names and keeps the looks apart.
void ConversationActionPicturesTest::forwarding() {
    ConversationHarness harness;
    QString suffix;
    QVERIFY(startInPictureLook(harness, suffix));
    QVERIFY(openForward(harness, harness.privateChatId(), ChatType::private_));
    const MessageItem message = *forwardMessage(harness, harness.privateChatId(), u"p_day1_bob"_s);
    // The target sheet, opened fully.
    harness.state().handleForward(message);
    QVERIFY(sheetOpen(harness));
    // sheetOpen is already true while the sheet is still moving, so the picture needs this extra
    // time.
    harness.advance(400ms);
    QVERIFY(!harness.saveScreenshot(u"forward_sheet_"_s + suffix).isEmpty());
    // The result at the top, once it has slid in.
    QTest::mouseClick(targetRow(harness, harness.groupChatId()), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(harness.settle([&] { return forwards(harness).size() == 1; }));
    // The request is recorded before its result has to be on screen, so the toast is waited for
    // separately and then given time to slide in.
    QVERIFY(harness.settle([&] { return !harness.window().findChildren<TopToastWidget*>().isEmpty(); }));
    harness.advance(400ms);
    QVERIFY(!harness.saveScreenshot(u"forward_top_toast_"_s + suffix).isEmpty());
}
