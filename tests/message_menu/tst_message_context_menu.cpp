/*
 * Drives the message context menu as a live widget in a shown 1000 by 700 window, with time
 * supplied by a virtual clock. A typical case opens the menu through a coroutine, moves the clock
 * by the length of an animation, sends mouse or key events, and reads back geometry, progress
 * values, haptic counts and the callbacks that were recorded. The world and the window are rebuilt
 * around each case and each data row, so no menu carries over. Placement, the translate label and
 * the quick reaction list are checked by calling their functions directly, with no menu open.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/widgets/message_context_menu.h"
#include "app/features/chat/widgets/message_context_menu_parts.h"
#include "app/features/chat/widgets/panel_emoji_picker.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/clock.h"
#include "framework/state/provider_container.h"
#include "tests/message_menu/menu_actions.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The id is a hash of the text, so two fixtures with the same content share an id and different
// texts normally get different ones. The time and seq are fixed, which keeps the message the same
// on each run.
MessageItem messageFixture(const QString& content, bool outgoing = false) {
    MessageItem item;
    item.id = u"m-"_s + QString::number(qHash(content));
    item.chatId = u"chat-1"_s;
    item.senderId = outgoing ? u"me"_s : u"u-bob"_s;
    item.senderName = outgoing ? u"Me"_s : u"Bob"_s;
    item.content = content;
    item.isOutgoing = outgoing;
    item.status = MessageStatus::sent;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000);
    item.seq = 10;
    return item;
}

// The menu's world: the virtual clock, a container and the packaged assets.
struct MenuWorld {
    // Member order matters here: the clock is built before the scope that is given it, and on
    // destruction the container goes first, while the virtual clock is still installed.
    VirtualClock clock;
    ScopedClock scoped{clock};
    ProviderContainer providers;

    // The asset root is static state, set again for each world and not restored afterwards.
    MenuWorld() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    ProviderContainer& container() { return providers; }
};

// Every callback of the menu, counting what ran and in what order.
struct Recorder {
    // Holds label keys such as "copy", not enum values, so a failed comparison prints readable
    // names in the order the callbacks ran.
    QStringList ran;
    QStringList reactions;

    // Only the actions in given get a callback; the other slots stay as they were
    // default-constructed, and the menu leaves their rows out. onReaction is set whatever given
    // holds, so an empty set still yields a working reaction bar. The lambdas capture this, so
    // they may run only while the recorder is alive.
    MessageContextMenuActions actions(MessageMenuActions given) {
        MessageContextMenuActions result;
        result.onReaction = [this](const QString& emoji) { reactions.append(emoji); };
        for (const MessageMenuAction action : allMessageMenuActions()) {
            if (given.testFlag(action)) {
                const QString key = messageMenuLabelKey(action);
                result.callbackFor(action) = [this, key] { ran.append(key); };
            }
        }
        return result;
    }
};

// The message, actions and flag are taken by value because a coroutine keeps its parameters in its
// own frame, past the caller's temporaries. The container is only a reference and must outlive the
// wait. The flag turns true once the awaited menu call has finished.
QCoro::Task<> openAndMark(ProviderContainer& container, QWidget* context, MessageItem message,
                          MessageContextMenuActions actions, QPoint position, std::shared_ptr<bool> ended) {
    co_await showMessageContextMenu(container, context, std::move(message), std::move(actions), position);
    *ended = true;
}

}  // namespace

// The context menu as a widget over a window, on the virtual clock.
class MessageContextMenuTest : public QObject {
    Q_OBJECT
    zuvaro::testing::HapticsRecorder m_haptics;

    // Declared before the window, so that implicit destruction takes the window down first, the
    // same order cleanup() follows.
    std::unique_ptr<MenuWorld> world;
    std::unique_ptr<QWidget> window;
    // Replaced by a fresh flag on each open(), so it speaks for the latest menu only; an earlier
    // coroutine still holds its own flag.
    std::shared_ptr<bool> ended;

    // Takes a position in window coordinates and maps it to global ones for the call. The returned
    // task is dropped: the coroutine starts at once and runs up to its first wait, so the menu can
    // be looked up right after. The lookup returns the first menu found in the window, so a
    // previous one must be deleted before opening another.
    MessageContextMenu* open(const MessageItem& message, MessageContextMenuActions actions, QPoint position) {
        ended = std::make_shared<bool>(false);
        openAndMark(world->container(), window.get(), message, std::move(actions),
                    window->mapToGlobal(position), ended);
        return window->findChild<MessageContextMenu*>();
    }

    // Moves virtual time, then runs one pass of the event loop so that whatever the clock set off
    // or posted is handled before the caller reads the menu's state.
    void advance(std::chrono::milliseconds span) {
        world->clock.advance(span);
        QCoreApplication::processEvents();
    }

    // Deferred deletes are flushed by hand, because a plain processEvents() can leave them pending
    // when no outer event loop runs. Both halves must hold: the widget has left the window, and
    // the coroutine that waited for it has finished.
    bool menuGone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return window->findChild<MessageContextMenu*>() == nullptr && *ended;
    }

private Q_SLOTS:
    // Qt Test calls this before each case and each data row. The language is reset because some
    // cases switch it, and the world comes before the window so that the widgets are created under
    // the virtual clock.
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        world = std::make_unique<MenuWorld>();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        AppTheme::light().applyTo(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The order is deliberate: the window takes an open menu down with it, the pending deletes run
    // next, and only then does the container the menu was opened with go away.
    void cleanup() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        world.reset();
    }

    // The rows keep a 20 px margin on each side. In the first, the pointer at 990, 690 is too far
    // right and down, so the corner moves to 1000 - 20 - 220 = 760 and 700 - 20 - 320 = 360.
    void position_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("10 px from the bottom-right corner")
            << QPoint(990, 690) << QSize(1000, 700) << QSize(220, 320) << QPoint(760, 360);
        // The same pointer with a larger menu gives 1000 - 20 - 300 = 680 and 700 - 20 - 560 =
        // 120, which shows that the size passed in counts, not a fixed one.
        QTest::newRow("a taller, wider menu there: its own size")
            << QPoint(990, 690) << QSize(1000, 700) << QSize(300, 560) << QPoint(680, 120);
        QTest::newRow("near the top-left corner")
            << QPoint(5, 5) << QSize(1000, 700) << QSize(220, 320) << QPoint(20, 20);
        QTest::newRow("room enough: at the pointer")
            << QPoint(300, 200) << QSize(1000, 700) << QSize(220, 320) << QPoint(300, 200);
        // Here the far limit falls below the near one: 200 - 20 - 220 = -40 and 300 - 20 - 320 =
        // -40. The near margin wins, so the menu overflows at the right and bottom rather than at
        // its start.
        QTest::newRow("window smaller than the menu keeps 20 px at the start")
            << QPoint(100, 100) << QSize(200, 300) << QSize(220, 320) << QPoint(20, 20);
    }

    // The fetched window is a size and hides the member of the same name within this body; the
    // real window plays no part in the result.
    void position() {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, window);
        QFETCH(QSize, menu);
        QFETCH(QPoint, topLeft);
        QCOMPARE(MessageContextMenu::clampedPosition(pointer, window, menu), topLeft);
    }

    // Opened at any corner, every row and the whole reaction bar stay inside the window, also
    // with all the rows the list can hold.
    void everyEntryStaysInsideTheWindow_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<bool>("own");
        QTest::newRow("bottom-right, own message") << QPoint(990, 690) << true;
        QTest::newRow("bottom-right, someone else's") << QPoint(990, 690) << false;
        QTest::newRow("bottom-left") << QPoint(10, 690) << false;
        QTest::newRow("top-right, own message") << QPoint(990, 10) << true;
    }
    void everyEntryStaysInsideTheWindow() {
        QFETCH(QPoint, pointer);
        QFETCH(bool, own);
        Recorder recorder;
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s, own), recorder.actions(menu_test::everyAction()), pointer);
        QVERIFY(menu);
        // The rows are hidden while the menu opens, so the boxes are measured once the 250 ms are
        // over.
        advance(250ms);
        // Guards the loop below, which would pass trivially on a short list. A text of one's own
        // gives ten rows and someone else's nine, since edit is left out there.
        QVERIFY(menu->rows().size() >= 8);
        // One pixel looser than kEdgeMargin on each side, so a box that touches the margin line
        // exactly still counts as inside.
        const QRect inside = window->rect().adjusted(
            MessageContextMenu::kEdgeMargin - 1, MessageContextMenu::kEdgeMargin - 1,
            -MessageContextMenu::kEdgeMargin + 1, -MessageContextMenu::kEdgeMargin + 1);
        for (const MessageMenuAction action : menu->rows()) {
            QAbstractButton* row = menu->rowButton(action);
            const QRect box(row->mapTo(window.get(), QPoint(0, 0)), row->size());
            QVERIFY2(inside.contains(box), qPrintable(row->text()));
        }
        // The number of reactions is not repeated here: the loop stops at the first index for
        // which no button exists.
        for (int i = 0; menu->reactionButton(i); ++i) {
            QAbstractButton* reaction = menu->reactionButton(i);
            QVERIFY(inside.contains(QRect(reaction->mapTo(window.get(), QPoint(0, 0)), reaction->size())));
        }
        QAbstractButton* plus = menu->plusButton();
        QVERIFY(inside.contains(QRect(plus->mapTo(window.get(), QPoint(0, 0)), plus->size())));
        if (pointer == QPoint(990, 690) && own)
            QVERIFY(!testing::saveScreenshot(*window, testing::screenshotFolder(u"message_menu"_s),
                                             u"menu_at_the_bottom_right"_s)
                         .isEmpty());
    }

    // Covers the opening from start to end. Halfway through, progress and blur are checked only to
    // lie between their limits, so the case does not depend on the easing curve; exact values are
    // asked for at 0 ms and 250 ms.
    void opensOverTheWindowIn250ms() {
        Recorder recorder;
        // The counter keeps running, so the case compares against its value before opening rather
        // than against zero.
        const int mediumBefore = m_haptics.global.mediumCount();
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s), recorder.actions(menu_test::everyAction()), QPoint(990, 690));
        QVERIFY(menu);
        // The menu widget covers the whole window, so its own coordinates match the window's and
        // its contents are placed inside it.
        QCOMPARE(menu->geometry(), window->rect());
        const QSize size = menu->menuSize();
        // The pointer is 10 px from the corner, so clamping decides both axes. With a 220 by 320
        // menu this would be 760, 360.
        QCOMPARE(menu->contentTopLeft(), QPoint(1000 - 20 - size.width(), 700 - 20 - size.height()));
        QCOMPARE(m_haptics.global.mediumCount(), mediumBefore + 1);
        QCOMPARE(menu->openProgress(), 0.0);
        advance(125ms);
        QVERIFY(menu->openProgress() > 0.0 && menu->openProgress() < 1.0);
        QVERIFY(menu->blurSigma() > 0.0 && menu->blurSigma() < MessageContextMenu::kMaxBlurSigma);
        // The backdrop is already partly blurred at this point, but the rows are not shown yet, so
        // there is nothing to click before the opening has finished.
        QVERIFY(!menu->rowButton(MessageMenuAction::copy)->isVisible());
        advance(125ms);
        QCOMPARE(menu->openProgress(), 1.0);
        QCOMPARE(menu->blurSigma(), 15.0);
        QCOMPARE(menu->backdropDarkness(), 0.3);
        QAbstractButton* copy = menu->rowButton(MessageMenuAction::copy);
        QVERIFY(copy && copy->isVisible());
        // The action list's card starts at the clamped corner (its shadow lies around it).
        QVERIFY(menu->reactionButton(0)->mapTo(menu, QPoint(0, 0)).y() >= menu->contentTopLeft().y());
        // The coroutine stays suspended for as long as the menu is open, even when its opening
        // animation is done.
        QVERIFY(!*ended);
    }

    // The order of the rows comes from the menu, not from the callbacks. Save as and show in
    // folder are offered here too, but get no row on a text message.
    void rowsFollowTheCallbacks() {
        Recorder recorder;
        MessageItem own = messageFixture(u"mine"_s, true);
        MessageContextMenu* menu = open(own, recorder.actions(menu_test::everyAction()), QPoint(100, 100));
        QCOMPARE(menu->rows(),
                 (QList<MessageMenuAction>{MessageMenuAction::reply, MessageMenuAction::copy,
                                           MessageMenuAction::translate, MessageMenuAction::forward,
                                           MessageMenuAction::favorite, MessageMenuAction::edit,
                                           MessageMenuAction::revoke, MessageMenuAction::pin,
                                           MessageMenuAction::select, MessageMenuAction::delete_}));
        QCOMPARE(menu->rowButton(MessageMenuAction::reply)->text(), u"Reply"_s);
        // The expected text is looked up because this action's key, select_action, differs from
        // its enumerator's name.
        QCOMPARE(menu->rowButton(MessageMenuAction::select)->text(),
                 AppLocalizations::current().get(u"select_action"));
        // dismiss() only starts the closing. The 250 ms and the deferred delete must pass before
        // the next open(), or its lookup could find this menu instead of the new one.
        menu->dismiss();
        advance(250ms);
        QVERIFY(menuGone());

        // Only what the page offers.
        MessageContextMenu* few =
            open(own, recorder.actions(MessageMenuAction::reply | MessageMenuAction::copy), QPoint(100, 100));
        QCOMPARE(few->rows(), (QList<MessageMenuAction>{MessageMenuAction::reply, MessageMenuAction::copy}));
        QVERIFY(!few->rowButton(MessageMenuAction::delete_));
    }

    // The rule in these rows: a real text from the table is kept, while an empty one or the bare
    // key "translate" is replaced by a built-in label for the current language. Simplified and
    // traditional Chinese each have their own.
    void translateLabel_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("table text kept") << u"Übersetzen"_s << AppLanguage::en << u"Übersetzen"_s;
        QTest::newRow("key itself, English") << u"translate"_s << AppLanguage::en << u"Translate"_s;
        QTest::newRow("empty, simplified") << QString() << AppLanguage::zhCN << u"翻译"_s;
        QTest::newRow("key itself, traditional") << u"translate"_s << AppLanguage::zhTW << u"翻譯"_s;
    }

    void translateLabel() {
        QFETCH(QString, table);
        QFETCH(AppLanguage, language);
        QFETCH(QString, label);
        AppLocalizations::setCurrentLanguage(language);
        QCOMPARE(MessageContextMenu::translateLabel(table), label);
    }

    // The line below translate and the line above favorite enclose forward, so forward carries
    // none itself and no border is drawn twice. The flags are read without moving the clock,
    // because they do not depend on the opening animation.
    void separatorsAndTheRedDelete() {
        Recorder recorder;
        MessageContextMenu* menu = open(messageFixture(u"mine"_s, true),
                                        recorder.actions(menu_test::everyAction()), QPoint(100, 100));
        const auto row = [menu](MessageMenuAction action) {
            return qobject_cast<MessageMenuRow*>(menu->rowButton(action));
        };
        QVERIFY(row(MessageMenuAction::reply)->separatorBelow());
        QVERIFY(row(MessageMenuAction::translate)->separatorBelow());
        QVERIFY(!row(MessageMenuAction::forward)->separatorAbove() &&
                !row(MessageMenuAction::forward)->separatorBelow());
        QVERIFY(row(MessageMenuAction::favorite)->separatorAbove());
        QVERIFY(row(MessageMenuAction::delete_)->separatorAbove());
        QVERIFY(row(MessageMenuAction::delete_)->isDestructive());
        QVERIFY(!row(MessageMenuAction::pin)->isDestructive());
    }

    // A row's callback waits for the whole closing animation. The click gives its haptic tick and
    // starts the closing at once, nothing has run after 249 ms, and "copy" is recorded at 250 ms.
    void actionRunsAfterTheMenuClosed() {
        Recorder recorder;
        const int selectionBefore = m_haptics.global.selectionCount();
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s),
                 recorder.actions(MessageMenuAction::copy | MessageMenuAction::reply), QPoint(100, 100));
        advance(250ms);
        QTest::mouseClick(menu->rowButton(MessageMenuAction::copy), Qt::LeftButton);
        QCOMPARE(m_haptics.global.selectionCount(), selectionBefore + 1);
        QVERIFY(menu->isClosing());
        advance(249ms);
        QVERIFY(recorder.ran.isEmpty());
        advance(1ms);
        QCOMPARE(recorder.ran, QStringList{u"copy"_s});
        QVERIFY(menuGone());
    }

    // Unlike a row's action, a reaction is reported on the click itself, while the menu is still
    // closing. No action is offered here, which shows that the reaction bar does not depend on the
    // rows.
    void reactionRunsAtOnce() {
        Recorder recorder;
        MessageContextMenu* menu = open(messageFixture(u"hi"_s), recorder.actions({}), QPoint(100, 100));
        advance(250ms);
        // The buttons run from 0 to 5, and the first index past the end gives null, which the loop
        // over reactions in an earlier case relies on.
        QCOMPARE(menu->reactionButton(6), nullptr);
        QTest::mouseClick(menu->reactionButton(1), Qt::LeftButton);
        // Strings are compared by code unit, so the heart must arrive with its variation selector
        // U+FE0F; the bare U+2764 would fail.
        QCOMPARE(recorder.reactions, QStringList{u"\u2764\uFE0F"_s});
        advance(250ms);
        QVERIFY(menuGone());
        // Checked again after the closing, so that finishing the animation does not report the
        // same reaction a second time.
        QCOMPARE(recorder.reactions.size(), 1);
    }

    // The position in the list is the button's index, and each emoji is paired with its animation
    // file, so reordering one without the other shows up here.
    void quickReactionsInOrder() {
        QStringList emoji;
        QStringList files;
        for (const QuickReaction& reaction : quickReactions()) {
            emoji.append(reaction.emoji);
            files.append(reaction.animationFile);
        }
        QCOMPARE(emoji, (QStringList{u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s}));
        QCOMPARE(files, (QStringList{u"thumbs_up.json"_s, u"heart.json"_s, u"joy.json"_s, u"surprised.json"_s,
                                     u"crying.json"_s, u"pray.json"_s}));
    }

    // Follows the plus button through open, closed and open again, each taking 300 ms, before a
    // choice is made. Neither the taps on plus nor a sticker may close the menu or reach a
    // callback.
    void plusKeepsTheMenuOpenAndItsEmojiIsAReaction() {
        Recorder recorder;
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s), recorder.actions(menu_test::everyAction()), QPoint(100, 100));
        advance(250ms);
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        QVERIFY(menu->isEmojiPanelOpen());
        advance(300ms);
        QCOMPARE(menu->panelProgress(), 1.0);
        QVERIFY(!menu->isClosing());
        QVERIFY(menu->emojiPicker() && menu->emojiPicker()->isVisible());
        QVERIFY(recorder.ran.isEmpty() && recorder.reactions.isEmpty());
        // A second tap closes the panel, a third opens it again; the menu stays.
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        advance(300ms);
        QCOMPARE(menu->panelProgress(), 0.0);
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        advance(300ms);
        QVERIFY(!menu->isClosing());

        // The picker hands its choice over; an emoji becomes the reaction, a sticker does not.
        PickerChoice sticker;
        // Passed straight to the menu in place of a click in the picker; only the kind keeps it
        // from becoming a reaction.
        sticker.kind = PickerChoice::Kind::builtInSticker;
        sticker.value = u"cat_1"_s;
        menu->choosePanelEmoji(sticker);
        QVERIFY(recorder.reactions.isEmpty() && !menu->isClosing());
        QWidget* tile = nullptr;
        // The picker may hold tiles that are not showing at the moment, and a mouse click needs a
        // visible target, so the first visible tile is taken.
        for (QWidget* candidate : menu->emojiPicker()->findChildren<QWidget*>(u"emoji_tile"_s)) {
            if (candidate->isVisible() && !tile)
                tile = candidate;
        }
        QVERIFY(tile);
        // Read before the click, so the expected value does not depend on the tile once the panel
        // starts to close.
        const QString chosen = tile->property("choiceValue").toString();
        QVERIFY(!chosen.isEmpty());
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(recorder.reactions, QStringList{chosen});
        // Closing runs the panel back first, then the menu.
        advance(299ms);
        // At 299 ms the panel is still on its way back and the menu has not begun to close, so its
        // progress is exactly 1.0.
        QVERIFY(window->findChild<MessageContextMenu*>());
        QVERIFY(menu->openProgress() == 1.0);
        // Kept apart from the next step: this last millisecond completes the panel's 300, and its
        // end is handled before the menu's own 250 are counted. The whole closing takes 550 ms.
        advance(1ms);
        advance(250ms);
        QVERIFY(menuGone());
    }

    // Escape goes where the keys go (the field that had them before the menu opened): the emoji
    // panel closes first, then the menu, nothing is chosen, and the field has the keys again.
    void escapeClosesTheInnermostFirstAndRunsNothing() {
        auto* field = new QLineEdit(window.get());
        field->setGeometry(10, 650, 300, 30);
        field->show();
        window->activateWindow();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // checks mean nothing until activation has arrived.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);
        int escapesBeneath = 0;
        // A rival Escape shortcut in the same window. Its count has to stay at zero, which shows
        // that the open menu takes the key before the page beneath can react.
        auto* beneath = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        connect(beneath, &QShortcut::activated, this, [&escapesBeneath] { ++escapesBeneath; });
        Recorder recorder;
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s), recorder.actions(menu_test::everyAction()), QPoint(100, 100));
        advance(250ms);
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        advance(300ms);
        QVERIFY(menu->isEmojiPanelOpen());
        // With no widget given, Qt Test picks the receiver as the application would, starting from
        // a grabber, popup or modal widget and then the focus. The cast is needed to choose the
        // QWidget overload over the QWindow one.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        QVERIFY(!menu->isEmojiPanelOpen());
        QVERIFY(!menu->isClosing());
        // The panel is allowed to finish closing, so the second Escape meets the menu alone.
        advance(300ms);
        QCOMPARE(menu->panelProgress(), 0.0);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        QVERIFY(menu->isClosing());
        advance(250ms);
        QVERIFY(menuGone());
        QVERIFY(recorder.ran.isEmpty());
        QVERIFY(recorder.reactions.isEmpty());
        QCOMPARE(escapesBeneath, 0);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Two clicks a few pixels inside a widget's corner, with opposite results: on the actions card
    // the menu stays, on the menu itself it closes without running a callback.
    void backdropTapRunsNothing() {
        Recorder recorder;
        MessageContextMenu* menu =
            open(messageFixture(u"hi"_s), recorder.actions(menu_test::everyAction()), QPoint(400, 200));
        advance(250ms);
        // A press on a card is not the backdrop.
        QTest::mouseClick(menu->findChild<QWidget*>(u"message_menu_actions"_s), Qt::LeftButton, {},
                          QPoint(3, 3));
        QVERIFY(!menu->isClosing());
        // The point 5, 5 lies within the edge margin, where no card is placed, so the click
        // reaches the backdrop.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(menu->isClosing());
        advance(250ms);
        QVERIFY(menuGone());
        QVERIFY(recorder.ran.isEmpty());
        QVERIFY(recorder.reactions.isEmpty());
    }

    // The open menu over a conversation-like window, in both themes and two languages, as
    // pictures in the screenshot folder.
    void screenshots_data() { testing::addScreenshotRows(); }

    // Saves two pictures for each language and theme, one of the menu and one with its emoji
    // panel. The only checks are that the window was exposed and that saving returned a path.
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        AppLocalizations::setCurrentLanguage(language);
        // A named local, so the chosen appearance lasts until the end of the case and covers both
        // pictures.
        const testing::ClientAppearance appearance(dark);
        // A window of its own, without the light theme the other cases give theirs.
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(window.get());
        const QStringList lines{u"Bob: Morning! Plans for the launch?"_s, u"Carol: I'll bring snacks 🍪"_s,
                                u"Me: Sounds good, see you there."_s, u"Bob: Don't forget the slides"_s};
        for (const QString& line : lines) {
            auto* label = new QLabel(line, window.get());
            QFont font = label->font();
            font.setPixelSize(16);
            label->setFont(font);
            column->addWidget(label);
        }
        column->addStretch();
        // Lets the column lay out its labels before the menu opens over them.
        QCoreApplication::processEvents();
        Recorder recorder;
        MessageContextMenu* menu = open(messageFixture(u"Sounds good, see you there."_s, true),
                                        recorder.actions(menu_test::everyAction()), QPoint(420, 120));
        advance(250ms);
        advance(400ms);  // the reactions' animations move on a little
        const QString folder = testing::screenshotFolder(u"message_menu"_s);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!testing::saveScreenshot(*window, folder, u"message_menu_"_s + tag).isEmpty());
        QTest::mouseClick(menu->plusButton(), Qt::LeftButton);
        advance(300ms);
        QVERIFY(!testing::saveScreenshot(*window, folder, u"message_menu_panel_"_s + tag).isEmpty());
    }

    // An action without a callback gets no row at all, so there is no button that could close the
    // menu without doing anything.
    void absentCallbackKeepsTheMenuOpen() {
        Recorder recorder;
        MessageContextMenuActions actions = recorder.actions(MessageMenuAction::reply);
        MessageContextMenu* menu = open(messageFixture(u"hi"_s), actions, QPoint(100, 100));
        advance(250ms);
        QCOMPARE(menu->rows(), QList<MessageMenuAction>{MessageMenuAction::reply});
        QVERIFY(!menu->rowButton(MessageMenuAction::select));
        QVERIFY(!menu->isClosing());
    }
};

// The moc output is included at the end because the Q_OBJECT class is defined in this .cpp and not
// in a header.
ZUVARO_TEST_MAIN(MessageContextMenuTest)
#include "tst_message_context_menu.moc"
