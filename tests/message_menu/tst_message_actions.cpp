/*
 * Drives an embedded chat page through its message menu and checks the outcome in the window, in
 * the message list and in the requests that the service double recorded. Each test function starts
 * with a new harness and has to open a chat before it looks up messages. The usual path is to emit
 * the list's options signal, click a row of the menu that appears, and advance the clock by 250
 * ms; only when the menu has closed does the row's action run. Effects that pass through the
 * service are awaited with settle or advanceUntil.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/widgets/chat_input_bar.h"

#include <QPlainTextEdit>
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "tests/message_menu/menu_test_support.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <chrono>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The page's message actions over the service double: the options it offers, reactions,
// copy, pin, reply and the tap on a bubble.
class MessageActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConversationHarness> h;

    // False when the page can't be opened or doesn't finish opening, so callers wrap it in
    // QVERIFY.
    bool openChat(const QString& chatId, ChatType type) {
        if (!h->openEmbedded(chatId, u"Chat"_s, type))
            return false;
        return h->waitOpened();
    }

    // Translates the harness's label into the message's id and looks that up in the loaded list.
    // The result is a copy: a test may change its type or content without touching the list, but
    // has to call again to see later changes. Nullopt when the list doesn't hold the message.
    std::optional<MessageItem> message(const QString& chatId, const QString& label) {
        const QString id = h->messageId(label);
        for (const MessageItem& item : h->messageList(chatId).messages()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }

    // Opens the options of `item` and waits until the menu stands open.
    MessageContextMenu* openOptions(const MessageItem& item, QPoint position = QPoint(300, 300)) {
        // Emits what the list area would emit, so no bubble has to be on screen. The position is
        // given in window coordinates and turned into the global ones that the signal carries.
        Q_EMIT h->state().messageArea()->messageOptionsRequested(item, h->window().mapToGlobal(position));
        // Takes the first menu found in the window, so an earlier one has to be gone already; that
        // is why tests wait for menuClosed() before they open the next.
        MessageContextMenu* menu = h->window().findChild<MessageContextMenu*>();
        if (!menu)
            return nullptr;
        h->advance(250ms);
        return menu;
    }

    // True once no menu is left among the window's children. Pending deferred deletes are
    // delivered by hand on each try, since a menu released with deleteLater would otherwise still
    // be found.
    bool menuClosed() {
        return h->settle([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return h->window().findChild<MessageContextMenu*>() == nullptr;
        });
    }

    // Chooses a row and lets the menu close so that its action runs.
    bool choose(MessageContextMenu* menu, MessageMenuAction action) {
        // A row that this message's menu doesn't offer gives null, and choose() then reports false
        // without a click.
        QAbstractButton* row = menu->rowButton(action);
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton);
        h->advance(250ms);
        return menuClosed();
    }

    // The options read the chat's details (role, pin right) when the menu opens.
    bool detailsLoaded(const QString& chatId) {
        // Two layers have to be filled: the provider must have a value, and that value must hold
        // the chat's details. An answer without details still counts as not loaded.
        return h->settle([&] {
            const auto& details = h->container().read(chatDetailProvider(chatId)).state();
            return details.value.has_value() && details.value->has_value();
        });
    }

    // Reads the list anew on each call, so it can be polled. An empty result means either no
    // reactions or no such message.
    QList<MessageReaction> reactionsOf(const QString& chatId, const QString& id) {
        for (const MessageItem& item : h->messageList(chatId).messages()) {
            if (item.id == id)
                return item.reactions;
        }
        return {};
    }

private Q_SLOTS:
    void init() {
        // The tests compare English texts such as "Action failed", so the language is set before
        // the page is built.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        h = std::make_unique<ConversationHarness>();
        QVERIFY(h->start());
    }

    // Qt Test calls this after a failed function too, so no window or service double reaches the
    // next one.
    void cleanup() { h.reset(); }

    void privateChatOffersItsRows() {
        QVERIFY(openChat(h->privateChatId(), ChatType::private_));
        const std::optional<MessageItem> text = message(h->privateChatId(), u"p_day1_bob"_s);
        QVERIFY(text);
        MessageContextMenu* menu = openOptions(*text);
        QVERIFY(menu);
        // An incoming text: forwarding, selecting and deleting come with the selection work.
        QCOMPARE(menu->rows(),
                 (QList<MessageMenuAction>{MessageMenuAction::reply, MessageMenuAction::copy,
                                           MessageMenuAction::translate, MessageMenuAction::forward,
                                           MessageMenuAction::favorite, MessageMenuAction::select,
                                           MessageMenuAction::delete_}));
        // The menu widget reaches beyond its rows, so a click near its corner hits none of them
        // and closes it without an action.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(3, 3));  // the backdrop
        h->advance(250ms);
        QVERIFY(menuClosed());
        QVERIFY(!h->state().composer()->replyingTo());

        // A locked burn message from Bob offers neither Reply, Copy nor Forward: only Select and
        // Delete, which every message has.
        QVERIFY(h->advanceUntil([&] {
            const std::optional<MessageItem> item = message(h->privateChatId(), u"p_burn"_s);
            return item && item->burnLocked;
        }));
        // Fetched again after the wait, since the copies seen by the condition are gone.
        const std::optional<MessageItem> burn = message(h->privateChatId(), u"p_burn"_s);
        QVERIFY(burn && burn->burnLocked && !burn->isOutgoing);
        menu = openOptions(*burn);
        QVERIFY(menu);
        QCOMPARE(menu->rows(),
                 (QList<MessageMenuAction>{MessageMenuAction::select, MessageMenuAction::delete_}));
    }

    // A voice message of one's own offers Edit (which then refuses it), Save as and Show in
    // folder but not Open; a red packet neither Copy nor Edit; Select and Delete are always there.
    void rowsOfVoiceAndRedPacketMessages() {
        // No voice message or red packet is needed in the chat: copies of two text messages get
        // another type, and the menu goes by the item that the signal hands it.
        QVERIFY(openChat(h->privateChatId(), ChatType::private_));
        std::optional<MessageItem> voice = message(h->privateChatId(), u"p_day1_alice"_s);
        QVERIFY(voice);
        voice->type = MessageItemType::voice;
        voice->isOutgoing = true;
        voice->createdAt = Clock::current().now() - 1min;
        MessageContextMenu* menu = openOptions(*voice);
        QVERIFY(menu);
        QList<MessageMenuAction> rows = menu->rows();
        for (const MessageMenuAction action :
             {MessageMenuAction::edit, MessageMenuAction::saveAs, MessageMenuAction::showInFolder,
              MessageMenuAction::select, MessageMenuAction::delete_})
            QVERIFY(rows.contains(action));
        QVERIFY(!rows.contains(MessageMenuAction::openFile));
        // The row is there and can be clicked, yet the composer must not enter editing: offering
        // Edit and accepting the message are separate decisions.
        QVERIFY(choose(menu, MessageMenuAction::edit));
        QVERIFY(!h->state().composer()->editingMessage());

        std::optional<MessageItem> packet = message(h->privateChatId(), u"p_day1_bob"_s);
        QVERIFY(packet);
        // As a plain text this same message offers Copy, as the first test shows, so its absence
        // below comes from the type alone.
        packet->type = MessageItemType::redPacket;
        menu = openOptions(*packet);
        QVERIFY(menu);
        rows = menu->rows();
        QVERIFY(!rows.contains(MessageMenuAction::copy));
        QVERIFY(!rows.contains(MessageMenuAction::edit));
        QVERIFY(rows.contains(MessageMenuAction::select));
        QVERIFY(rows.contains(MessageMenuAction::delete_));
    }

    void reactionsToggleOverHttp() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        const QString id = h->messageId(u"p_day1_bob"_s);
        const QString alice = ConversationHarness::uuidOf(ConversationHarness::kAlice);
        // Ticks are checked as a difference from here, so those that came before don't matter.
        const int lightBefore = h->lightTicks();

        // 👍: added, at once, while the menu is still closing.
        MessageContextMenu* menu = openOptions(*message(chat, u"p_day1_bob"_s));
        QTest::mouseClick(menu->reactionButton(0), Qt::LeftButton);
        // Waits for the list to change without first advancing the 250 ms for closing. Unlike the
        // menu's rows, a reaction doesn't wait for the menu to be gone.
        QVERIFY(h->settle([&] { return !reactionsOf(chat, id).isEmpty(); }));
        QCOMPARE(h->lightTicks(), lightBefore + 1);
        QCOMPARE(h->service().requestsTo(u"/api/v1/message/reaction/add"_s, "POST").size(), 1);
        QCOMPARE(h->service()
                     .requestsTo(u"/api/v1/message/reaction/add"_s)
                     .constLast()
                     .jsonObject()
                     .value(u"emoji"),
                 QJsonValue(u"👍"_s));
        QList<MessageReaction> reactions = reactionsOf(chat, id);
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions[0].userId, alice);  // the toggle compares this with the uuid
        h->advance(250ms);
        QVERIFY(menuClosed());

        // ❤️ beside it: a second reaction, the heart with its variation selector.
        menu = openOptions(*message(chat, u"p_day1_bob"_s));
        QTest::mouseClick(menu->reactionButton(1), Qt::LeftButton);
        // A different emoji from the same user adds to the first and doesn't replace it.
        QVERIFY(h->settle([&] { return reactionsOf(chat, id).size() == 2; }));
        QCOMPARE(h->service()
                     .requestsTo(u"/api/v1/message/reaction/add"_s)
                     .constLast()
                     .jsonObject()
                     .value(u"emoji"),
                 QJsonValue(u"\u2764\uFE0F"_s));
        h->advance(250ms);
        QVERIFY(menuClosed());

        // 👍 again takes it back.
        menu = openOptions(*message(chat, u"p_day1_bob"_s));
        QTest::mouseClick(menu->reactionButton(0), Qt::LeftButton);
        // The menu was opened with a freshly read message that already carries Alice's 👍, so the
        // same button now removes it. From two reactions one is left, the heart.
        QVERIFY(h->settle([&] { return reactionsOf(chat, id).size() == 1; }));
        QCOMPARE(h->service().requestsTo(u"/api/v1/message/reaction/remove"_s, "POST").size(), 1);
        QCOMPARE(reactionsOf(chat, id).constFirst().emoji, u"\u2764\uFE0F"_s);
        h->advance(250ms);
        QVERIFY(menuClosed());
    }

    void refusedReactionShowsActionFailedForOneSecond() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        // Set only after the chat has opened, so that the next add request is refused. The bar
        // must then show the app's own text and not the server's "nope".
        h->service().scriptCode(u"/api/v1/message/reaction/add"_s, 500, u"nope"_s);
        MessageContextMenu* menu = openOptions(*message(chat, u"p_day1_bob"_s));
        QTest::mouseClick(menu->reactionButton(2), Qt::LeftButton);
        QVERIFY(h->settle([&] { return menu_test::showsText(h->window(), u"Action failed"_s); }));
        QCOMPARE(menu_test::floatingBar(h->window())->background(),
                 zuvaro::app::PlainSnackBar::failureBackground());
        // After a refusal the list holds no reaction, so the page doesn't show one that the server
        // didn't take.
        QVERIFY(reactionsOf(chat, h->messageId(u"p_day1_bob"_s)).isEmpty());
        // 900 ms in, the bar still has to stand; 400 ms more make 1300, past its one second. The
        // last check polls because the bar may need some further turns to go.
        h->advance(900ms);
        QVERIFY(menu_test::showsText(h->window(), u"Action failed"_s));
        h->advance(400ms);
        QVERIFY(h->settle([&] { return !menu_test::showsText(h->window(), u"Action failed"_s); }));
    }

    void copyPutsTheTextOrFileNameOnTheClipboard() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        // A known text to begin with, so the check at 249 ms can tell an untouched clipboard from
        // one already written.
        ConversationHarness::setClipboardText(u"before"_s);
        const std::optional<MessageItem> text = message(chat, u"p_day1_bob"_s);
        const int lightBefore = h->lightTicks();
        MessageContextMenu* menu = openOptions(*text);
        QTest::mouseClick(menu->rowButton(MessageMenuAction::copy), Qt::LeftButton);
        // Stops 1 ms short of the 250 ms for closing, so the two steps pin down the moment at
        // which the action may run. choose() would advance past it in one go.
        h->advance(249ms);
        QCOMPARE(ConversationHarness::clipboardText(), u"before"_s);  // not before the menu is gone
        h->advance(1ms);
        QVERIFY(menuClosed());
        QCOMPARE(ConversationHarness::clipboardText(), text->content);
        QCOMPARE(h->lightTicks(), lightBefore + 1);

        // A file's content is its address on the server, which is of no use on the clipboard; the
        // file name is expected instead. The made-up id isn't in the list, so Copy has to work
        // from the item that the menu was given.
        MessageItem file = *text;
        file.id = u"file-1"_s;
        file.type = MessageItemType::file;
        file.content = u"/uploads/files/abc.pdf"_s;
        file.fileName = u"report.pdf"_s;
        menu = openOptions(file);
        QVERIFY(choose(menu, MessageMenuAction::copy));
        QCOMPARE(ConversationHarness::clipboardText(), u"report.pdf"_s);
    }

    void pinInAGroup() {
        const QString chat = h->groupChatId();  // Alice owns it
        QVERIFY(openChat(chat, ChatType::group));
        const std::optional<MessageItem> item = message(chat, u"g_1"_s);
        QVERIFY(item);
        // The menu reads the details once, when it opens. Opened too early it could lack the Pin
        // row even for the owner.
        QVERIFY(detailsLoaded(chat));
        MessageContextMenu* menu = openOptions(*item);
        QVERIFY(menu->rows().contains(MessageMenuAction::pin));
        QVERIFY(choose(menu, MessageMenuAction::pin));
        QVERIFY(h->settle([&] { return menu_test::showsText(h->window(), u"Message pinned"_s); }));
        const QList<zuvaro::testing::RecordedRequest> pins =
            h->service().requestsTo(u"/api/v1/chat/"_s + chat + u"/pin-message"_s, "POST");
        // Exactly one request, so a click that sent the pin twice would fail here.
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins[0].jsonObject(), (QJsonObject{{u"message_id"_s, item->id}}));
        // The double keeps it as the chat's pinned message.
        const std::optional<QJsonValue> pinned =
            h->callAs(ConversationHarness::kAlice, "GET", u"/chat/"_s + chat + u"/pin-message"_s);
        // Asked through the service's own interface, so this checks the stored state and not only
        // what the page sent. The message goes out as message_id and comes back as msg_id.
        QVERIFY(pinned && pinned->isObject());
        QCOMPARE(pinned->toObject().value(u"msg_id").toString(), item->id);
    }

    // The rows show when a server's text is fit to show: English text passes through in the
    // English app, while Chinese text or mere spaces give way to the app's own message.
    void pinRefusals_data() {
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English server text as it stands")
            << u"Pinning is off here"_s << u"Pinning is off here"_s;
        QTest::newRow("Chinese server text, English fallback") << u"没有权限"_s << u"Failed to pin message"_s;
        QTest::newRow("blank server text, fallback") << u"  "_s << u"Failed to pin message"_s;
    }

    void pinRefusals() {
        QFETCH(QString, serverText);
        QFETCH(QString, shown);
        const QString chat = h->channelChatId();  // Alice is a plain member
        // Has to be set before the chat opens, as the page loads its details then. A plain member
        // gets the Pin row through this right.
        h->setChatDetails(chat, QJsonObject{{u"can_pin_messages"_s, true}});
        QVERIFY(openChat(chat, ChatType::channel));
        // The message is dereferenced further down without a check, so the list has to be filled
        // first.
        QVERIFY(h->settle([&] { return !h->messageList(chat).messages().isEmpty(); }));
        QVERIFY(detailsLoaded(chat));
        // The menu offers Pin by the details it has, but the service decides: here it answers 403
        // although the right was granted.
        h->service().scriptCode(u"/api/v1/chat/"_s + chat + u"/pin-message"_s, 403, serverText);
        MessageContextMenu* menu = openOptions(*message(chat, u"c_1"_s));
        QVERIFY(menu);
        QVERIFY(menu->rows().contains(MessageMenuAction::pin));
        QVERIFY(choose(menu, MessageMenuAction::pin));
        QVERIFY(h->settle([&] { return menu_test::showsText(h->window(), shown); }));
        // A refusal must not also leave the success text standing.
        QVERIFY(!menu_test::showsText(h->window(), u"Message pinned"_s));
    }

    void replyAndCancel() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        ChatComposer& composer = *h->state().composer();
        const std::optional<MessageItem> text = message(chat, u"p_day1_bob"_s);
        // Starts an edit only so that the reply has one to end.
        composer.startEdit(*message(chat, u"p_day1_alice"_s));
        const int selectionBefore = h->selectionTicks();
        QVERIFY(choose(openOptions(*text), MessageMenuAction::reply));
        QVERIFY(composer.replyingTo() && composer.replyingTo()->id == text->id);
        QVERIFY(!composer.editingMessage());                 // a reply ends an edit
        QCOMPARE(h->selectionTicks(), selectionBefore + 2);  // the row, then the reply
        // The composer's editor takes the focus (the window's focus child, active or not).
        QTRY_COMPARE(h->window().focusWidget(), static_cast<QWidget*>(composer.inputBar()->editor()));
        // Cancelling clears the quoted message for good; the composer keeps no trace of it.
        composer.cancelReply();
        QVERIFY(!composer.replyingTo());

        // A burn message is never quoted: its menu has no Reply.
        MessageContextMenu* burnMenu = openOptions(*message(chat, u"p_burn"_s));
        QVERIFY(burnMenu);
        QVERIFY(!burnMenu->rows().contains(MessageMenuAction::reply));
    }

    void tapOnABurnMessageRevealsIt() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        // Bob's burn message locks once the page has marked the chat read.
        QVERIFY(h->advanceUntil([&] {
            const std::optional<MessageItem> item = message(chat, u"p_burn"_s);
            return item && item->burnLocked;
        }));
        const std::optional<MessageItem> burn = message(chat, u"p_burn"_s);
        QVERIFY(burn);
        // The notice about the opened message needs a snack bar host. One is installed on the
        // window only if the page doesn't find one yet, so there are never two.
        if (!SnackBarHost::of(h->page()))
            SnackBarHost::install(&h->window());
        // Checks the decision by itself first; the signal below then has the page carry it out.
        QCOMPARE(ChatDetailPageState::messageTapActionFor(*burn, ChatType::private_),
                 ChatDetailPageState::MessageTapAction::revealBurn);
        Q_EMIT h->state().messageArea()->messageTapped(*burn);
        // Reads the message from the list on each try, since the copy in burn stays locked
        // whatever happens.
        QVERIFY(h->settle([&] { return !message(chat, u"p_burn"_s)->burnLocked; }));
        QVERIFY(h->settle([&] {
            // Matched by its beginning, because the time left follows and changes.
            return menu_test::showsTextStarting(
                h->window(), u"Burn-after-read message opened. It will self-destruct in "_s);
        }));
        // Plain texts get no tap action from the page.
        QCOMPARE(
            ChatDetailPageState::messageTapActionFor(*message(chat, u"p_day1_bob"_s), ChatType::private_),
            ChatDetailPageState::MessageTapAction::none);
    }

    void callRecordTapRedialsOnlyInPrivateChats() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        // A text turned into a call record. Only the choice of action is asked for, so no call is
        // started.
        MessageItem record = *message(chat, u"p_day1_bob"_s);
        record.type = MessageItemType::call;
        record.content = u"Video call 00:42"_s;
        QCOMPARE(ChatDetailPageState::messageTapActionFor(record, ChatType::private_),
                 ChatDetailPageState::MessageTapAction::redialCall);
        // The same record in a group: the kind of chat alone turns redialling into no action.
        QCOMPARE(ChatDetailPageState::messageTapActionFor(record, ChatType::group),
                 ChatDetailPageState::MessageTapAction::none);
    }

    void pressAndHoldAndSecondaryClickOpenTheMenu() {
        const QString chat = h->privateChatId();
        QVERIFY(openChat(chat, ChatType::private_));
        // Past the read at 600 ms, whose status change rebuilds the rows it touches.
        h->advance(700ms);
        const QString id = h->messageId(u"p_last"_s);
        // The row is found afresh each time: a change to its message rebuilds it.
        const auto findBubble = [&]() -> MessageBubble* {
            MessageBubble* found = nullptr;
            // Polls until a visible bubble shows the message, passing over hidden ones. Null when
            // none turns up, so callers check before use.
            h->settle([&] {
                for (MessageBubble* candidate : h->window().findChildren<MessageBubble*>()) {
                    if (candidate->item().id == id && candidate->isVisible())
                        found = candidate;
                }
                return found != nullptr;
            });
            return found;
        };
        MessageBubble* bubble = findBubble();
        QVERIFY(bubble);
        // Aims at the middle of the drawn content, as the bubble's widget may be larger than that.
        // The point is in the bubble's own coordinates and serves for all three presses.
        const QPoint inside = bubble->contentRect().center().toPoint();
        const int mediumBefore = h->mediumTicks();
        // Only the press is sent, with no release, so a menu that waited for the full click would
        // not be there yet.
        QTest::mousePress(bubble, Qt::RightButton, {}, inside);
        MessageContextMenu* menu = h->window().findChild<MessageContextMenu*>();
        QVERIFY(menu);  // at once, on the button going down
        QCOMPARE(menu->message().id, id);
        // The menu keeps its position in window coordinates, so the bubble's point is mapped to
        // the window before comparing.
        QCOMPARE(menu->position(), bubble->mapTo(&h->window(), inside));
        QCOMPARE(h->mediumTicks(), mediumBefore + 1);
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(3, 3));
        h->advance(250ms);
        QVERIFY(menuClosed());

        // Held 500 ms without moving.
        bubble = findBubble();
        QVERIFY(bubble);
        // The row may be rebuilt while the button is down. The guarded pointer turns null then,
        // and the release is left out instead of going to a deleted widget.
        const QPointer<MessageBubble> held(bubble);
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        // 499 ms must not open the menu and 1 ms more must, which sets the limit at exactly 500
        // ms.
        h->advance(499ms);
        QVERIFY(!h->window().findChild<MessageContextMenu*>());
        h->advance(1ms);
        menu = h->window().findChild<MessageContextMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->message().id, id);
        if (held)
            QTest::mouseRelease(held, Qt::LeftButton, {}, inside);
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(3, 3));
        h->advance(250ms);
        QVERIFY(menuClosed());

        // A press that moves away is no press-and-hold.
        bubble = findBubble();
        QVERIFY(bubble);
        QTest::mousePress(bubble, Qt::LeftButton, {}, inside);
        // 30 pixels sideways end the hold. The 600 ms that follow are past the 500 ms limit, so a
        // timer left running would open the menu.
        QTest::mouseMove(bubble, inside + QPoint(30, 0));
        h->advance(600ms);
        QVERIFY(!h->window().findChild<MessageContextMenu*>());
        // Searches again for the bubble, since the pressed one may have been replaced, and lets go
        // at the place where the pointer now is.
        if (MessageBubble* again = findBubble())
            QTest::mouseRelease(again, Qt::LeftButton, {}, inside + QPoint(30, 0));
    }
};

ZUVARO_TEST_MAIN(MessageActionsTest)
#include "tst_message_actions.moc"
