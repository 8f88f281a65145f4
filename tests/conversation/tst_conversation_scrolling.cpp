/*
 * Tests the message list while it scrolls, jumps and loads, and then the look of the whole page.
 * Offset 0 is the newest end and maxOffset() the oldest, so a growing offset moves back in time.
 * openScrollable() prepares the list: it seeds older messages, opens the page, loads older pages
 * until there is enough to scroll and walks over the rows so that their heights are known. The
 * tests then set exact offsets, and advance() moves the time of animations and highlights, while
 * settle() and the QTRY checks wait for answers.
 */
#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_background_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

int olderPageRequests(ConversationHarness& harness) {
    int count = 0;
    for (const testing::RecordedRequest& request :
         harness.service().requestsTo(u"/api/v1/message/list"_s, "GET")) {
        // Only requests for messages before a given seq count; the first page is asked for without
        // before_seq.
        if (request.query.hasQueryItem(u"before_seq"_s)) {
            ++count;
        }
    }
    return count;
}

// Opens the private chat embedded, with `older` more texts below the seeded ones, and waits
// until its list shows rows and can scroll at least `scrollable` pixels; false (and a reason)
// when the list cannot yet.
bool openScrollable(ConversationHarness& harness, int older, int scrollable, QString* reason) {
    // Seeded before the page opens, so that its first load already finds the longer history.
    if (older > 0) {
        harness.seedOlderHistory(older);
    }
    // Failures come back as false with a reason, because a QVERIFY in a helper would return from
    // the helper only and let the test run on.
    if (!harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_) ||
        !harness.waitOpened()) {
        *reason = u"the page did not open"_s;
        return false;
    }
    LazyListView* list = harness.state().messageArea()->list();
    if (!harness.settle([list] { return list->rowCount() > 0; }, 3000)) {
        *reason = u"the message list put no rows into the list view"_s;
        return false;
    }
    // The first page may be too short: going to the oldest end loads older pages, as a user
    // scrolling up does.
    for (int page = 0; page < 6 && list->maxOffset() < scrollable; ++page) {
        const int before = list->maxOffset();
        harness.advance(400ms);  // past the window in which equal GETs are shared
        // Sets the offset to the current maximum, which is the oldest end, where the list asks for
        // an older page.
        list->setOffset(before);
        // The result is ignored on purpose: a round that brings nothing new is repeated until six
        // rounds are used up, and the check after the loop decides.
        harness.settle([list, before] { return list->maxOffset() > before; }, 3000);
    }
    if (list->maxOffset() < scrollable) {
        *reason = u"the list scrolls only %1 px"_s.arg(list->maxOffset());
        return false;
    }
    // A load still on its way would add rows and shift maxOffset() during the measuring below.
    harness.settle([&harness] { return !harness.state().messageArea()->isLoadingMore(); }, 3000);
    list->setOffset(0);
    harness.processEvents();
    // Every row measured once, staying 500 px from the oldest end so that no older page is
    // asked for meanwhile (the rows built beyond the viewport reach that end), so that the
    // offsets below are exact.
    for (int offset = 0; offset <= list->maxOffset() - 500; offset += 200) {
        // With maxOffset() at 1200 this visits 0, 200, 400 and 600, and the step after the loop
        // goes to 700. The limit is read again each round, since measured rows can change the
        // total height.
        list->setOffset(offset);
        harness.processEvents();
    }
    // The lower bound of 0 covers a list that scrolls less than 500 px.
    list->setOffset(std::max(0, list->maxOffset() - 500));
    harness.processEvents();
    list->setOffset(0);
    harness.processEvents();
    return true;
}

// A widget that does not exist counts as not shown, so parts that are made only when needed can be
// checked the same way as hidden ones.
bool shownFor(QWidget* widget) {
    return widget && widget->isVisible();
}

}  // namespace

void ConversationScrollingTest::scrollDownButtonShowsAboveTwoHundred() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QString reason;
    QVERIFY2(openScrollable(harness, 60, 400, &reason), qPrintable(reason));
    ChatDetailPageState& state = harness.state();
    LazyListView* list = state.messageArea()->list();
    auto* button = harness.window().findChild<QWidget*>(u"chat_scroll_to_bottom"_s);
    QVERIFY(button);
    QVERIFY(!button->isVisible());

    // The limit is exclusive: at 200 px the button stays away, at 201 px it shows.
    list->setOffset(200);
    harness.processEvents();
    QVERIFY(!state.messageArea()->showsScrollToBottom());
    QVERIFY(!button->isVisible());
    list->setOffset(201);
    harness.processEvents();
    QVERIFY(state.messageArea()->showsScrollToBottom());
    QTRY_VERIFY(button->isVisible());
    // The circle 16 px from the right edge and 100 px from the bottom edge of the page.
    const QRect page = button->parentWidget()->rect();
    const int shadow = ScrollToBottomButton::kShadowMargin;
    // The widget is larger than the circle it draws, by the shadow on each side, so the margin is
    // taken off before measuring.
    const QRect circle = button->geometry().marginsRemoved(QMargins(shadow, shadow, shadow, shadow));
    QCOMPARE(circle.width(), ScrollToBottomButton::kSize);
    // QRect::right() is the last pixel inside, hence the extra 1: on a page 400 px wide, a circle
    // ending at pixel 383 leaves 400 - 383 - 1 = 16.
    QCOMPARE(page.width() - circle.right() - 1, 16);
    QCOMPARE(page.height() - circle.bottom() - 1, 100);
    list->setOffset(150);
    harness.processEvents();
    QVERIFY(!state.messageArea()->showsScrollToBottom());
    QTRY_VERIFY(!button->isVisible());

    // Its tap runs the scroll to the newest end.
    list->setOffset(600);
    harness.processEvents();
    QTRY_VERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    harness.advance(150ms);
    QVERIFY(list->offset() > 0);  // on its way over 300 ms
    // Makes 350 ms in all, past the 300 ms the scroll takes.
    harness.advance(200ms);
    QCOMPARE(list->offset(), 0);
    QTRY_VERIFY(!button->isVisible());
}

void ConversationScrollingTest::olderPageLoadsOnceNearTheOldestEnd() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QString reason;
    QVERIFY2(openScrollable(harness, 100, 1200, &reason), qPrintable(reason));
    ChatDetailPageState& state = harness.state();
    LazyListView* list = state.messageArea()->list();
    harness.advance(400ms);  // past the window in which equal GETs are shared
    harness.service().clearRequests();
    // Keeps the answer back, so that the load stays under way for as long as the test needs; the
    // returned id removes the rule again.
    const int held = harness.service().scriptHoldAnswer(u"/api/v1/message/list"_s, 10);

    // Read once: with the answer held, no rows arrive that would move the oldest end.
    const int far = list->maxOffset();
    list->setOffset(far - 500);
    harness.processEvents();
    QVERIFY(!state.messageArea()->isLoadingMore());
    // A condition that is never true makes settle() simply run for its 200 ms, time enough for an
    // unwanted request to show up.
    harness.settle([] { return false; }, 200);
    QCOMPARE(olderPageRequests(harness), 0);

    // One pixel closer, at 499 px from the oldest end, the load starts.
    list->setOffset(far - 499);
    harness.processEvents();
    QVERIFY(state.messageArea()->isLoadingMore());
    QTRY_COMPARE(olderPageRequests(harness), 1);
    // Further movement while the page is on its way starts nothing more.
    for (int offset = far - 480; offset <= far; offset += 40) {
        list->setOffset(offset);
        harness.processEvents();
    }
    harness.settle([] { return false; }, 200);
    QCOMPARE(olderPageRequests(harness), 1);

    // The rule goes first, so that requests made after the release are answered as usual.
    harness.service().removeScript(held);
    harness.service().releaseHeldAnswers();
    QTRY_VERIFY(!state.messageArea()->isLoadingMore());
}

void ConversationScrollingTest::jumpReachesAMessageFarAbove() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QString reason;
    QVERIFY2(openScrollable(harness, 100, 400, &reason), qPrintable(reason));
    ChatDetailPageState& state = harness.state();
    LazyListView* list = state.messageArea()->list();
    const QString target = harness.messageId(u"older_20"_s);
    QVERIFY(!target.isEmpty());
    harness.advance(400ms);
    // Sends the signal itself, as a tap on a quoted reply would, so no bubble with a quote is
    // needed.
    Q_EMIT state.messageArea()->replyTapped(target);
    // Allows 20 s because the target lies far above and older pages may have to be loaded before
    // it has a row.
    QVERIFY(harness.advanceUntil([&] { return state.messageArea()->highlightedMessageId() == target; }, 20s,
                                 20ms));
    const int index = state.messageArea()->displayIndexOfMessage(target);
    QVERIFY(index >= 0);
    QVERIFY(!list->builtWidget(index));
    // Brought into view over 400 ms although its row had never been built.
    harness.advance(450ms);
    QVERIFY(list->rowRect(index).intersects(list->viewport()->rect()));
    QVERIFY(list->builtWidget(index));
    const QRect viewport = list->viewport()->rect();
    // The row ends centred in the viewport; 2 px are allowed for rounding.
    QVERIFY(qAbs(list->rowRect(index).center().y() - viewport.center().y()) <= 2);
    // 450 + 1549 = 1999 ms after the highlight it is still there, and the next millisecond ends it
    // at 2000 ms.
    harness.advance(1549ms);
    QCOMPARE(state.messageArea()->highlightedMessageId(), std::optional<QString>(target));
    harness.advance(1ms);
    QVERIFY(!state.messageArea()->highlightedMessageId());
}

void ConversationScrollingTest::jumpToAnAlbumMemberHighlightsItsRow() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QString reason;
    // With 0 and 0 nothing is seeded and no scrolling is required; an open page with rows is
    // enough.
    QVERIFY2(openScrollable(harness, 0, 0, &reason), qPrintable(reason));
    ChatDetailPageState& state = harness.state();
    const QString member = harness.messageId(u"p_album_1"_s);
    const int index = state.messageArea()->displayIndexOfMessage(member);
    QVERIFY(index >= 0);
    // Members of an album share one row, so the first and the third lead to the same index.
    QCOMPARE(state.messageArea()->displayIndexOfMessage(harness.messageId(u"p_album_3"_s)), index);
    MessageDisplayItem row;
    for (const MessageDisplayItem& item : state.messageArea()->displayItems()) {
        if (item.isAlbum() && item.message().id == harness.messageId(u"p_album_3"_s)) {
            row = item;
        }
    }
    // The loop leaves a default item behind when it finds nothing; this check tells the two cases
    // apart.
    QVERIFY(row.isAlbum());
    QCOMPARE(qsizetype(row.albumMessages().size()), qsizetype(3));
    Q_EMIT state.messageArea()->replyTapped(member);
    QVERIFY(harness.advanceUntil([&] { return state.messageArea()->highlightedMessageId().has_value(); }, 5s,
                                 20ms));
    // The tap named the first picture, but the highlight carries the id of the row's own message,
    // which is the third one.
    QCOMPARE(*state.messageArea()->highlightedMessageId(), row.message().id);
    QCOMPARE(row.message().id, harness.messageId(u"p_album_3"_s));
    harness.advance(2000ms);
    QVERIFY(!state.messageArea()->highlightedMessageId());
}

void ConversationScrollingTest::jumpToAnUnknownMessageSaysSo() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // The language is global and the expected text is English, so every way out of this test has
    // to set it back.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ChatDetailPageState& state = harness.state();
    harness.advance(400ms);
    Q_EMIT state.messageArea()->replyTapped(u"no-such-message"_s);
    const auto shown = [&] {
        for (const FloatingSnackBar* bar : harness.window().findChildren<FloatingSnackBar*>()) {
            if (bar->isVisible() && bar->text() == u"The message is not in the current view") {
                return true;
            }
        }
        return false;
    };
    const bool appeared = harness.advanceUntil(shown, 20s, 20ms);
    // A failing QVERIFY returns at once, so the language is restored before it and the following
    // tests do not run in English.
    if (!appeared) {
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    }
    QVERIFY(appeared);
    QVERIFY(!state.messageArea()->highlightedMessageId());
    // The notice is still up after 900 ms and gone after 1300 ms.
    harness.advance(900ms);
    QVERIFY(shown());
    harness.advance(400ms);
    QTRY_VERIFY(!shown());
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void ConversationScrollingTest::pageColumnAndPictures_data() {
    // The shared helper supplies the brightness and language columns that the test fetches.
    zuvaro::testing::addConversationPictureLooks();
}

void ConversationScrollingTest::pageColumnAndPictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(language);
    harness.setBrightness(brightness);
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ChatDetailPageState& state = harness.state();
    QWidget& window = harness.window();

    // The column: header, message area, bottom bar; the background fills the page in the
    // page colour; no pinned bar without entries, no meeting banner outside groups, no drop hint.
    auto* background = window.findChild<ChatBackgroundWidget*>();
    QVERIFY(background);
    QTRY_COMPARE(background->size(), harness.page()->size());
    // It draws the setting's layers for the page's brightness.
    QCOMPARE(background->isDark(), brightness == Brightness::dark);
    // A second widget with the same background, darkness and size serves as the expected picture,
    // so the two have to agree pixel by pixel.
    ChatBackgroundWidget reference(background->background(), background->isDark());
    reference.resize(background->size());
    QCOMPARE(background->grab().toImage(), reference.grab().toImage());
    QVERIFY(shownFor(window.findChild<QWidget*>(u"chat_header"_s)));
    QVERIFY(!shownFor(window.findChild<QWidget*>(u"chat_pinned_bar"_s)));
    QVERIFY(!shownFor(window.findChild<QWidget*>(u"chat_meeting_banner"_s)));
    QVERIFY(!shownFor(window.findChild<QWidget*>(u"chat_drop_hint"_s)));
    QVERIFY(!shownFor(window.findChild<QWidget*>(u"chat_scroll_to_bottom"_s)));

    // The drop hint while files are dragged over the page, in the interface language.
    QWidget* root = window.findChild<QWidget*>(u"chat_detail_root"_s);
    QVERIFY(root);
    // The drag event does not take ownership of the data, so it lives on the stack here, longer
    // than both events.
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(u"/tmp/dragged.png"_s)});
    QDragEnterEvent enter(root->rect().center(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the acceptance can be read on the next line.
    QCoreApplication::sendEvent(root, &enter);
    QVERIFY(enter.isAccepted());
    harness.processEvents();
    auto* hint = window.findChild<QWidget*>(u"chat_drop_hint"_s);
    QTRY_VERIFY(shownFor(hint));
    auto* title = hint->findChild<QLabel*>(u"chat_drop_hint_title"_s);
    QVERIFY(title);
    QCOMPARE(title->text(), language == AppLanguage::en ? u"Release to send files"_s : u"松开发送文件"_s);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(root, &leave);
    harness.processEvents();
    QTRY_VERIFY(!shownFor(hint));

    // The reply preview above the composer, then the picture.
    const QString quoted = harness.messageId(u"p_day1_bob"_s);
    // startReply() takes the message itself and not its id, so it is looked up among the loaded
    // ones.
    for (const MessageItem& message : harness.messageList(harness.privateChatId()).messages()) {
        if (message.id == quoted) {
            state.composer()->startReply(message);
        }
    }
    harness.processEvents();
    harness.advance(500ms);
    // Dark and English give conversation_private_dark_en, so each combination saves a picture of
    // its own.
    const QString name =
        u"conversation_private_%1_%2"_s.arg(brightness == Brightness::dark ? u"dark"_s : u"light"_s,
                                            language == AppLanguage::en ? u"en"_s : u"zh-CN"_s);
    QVERIFY(!harness.saveScreenshot(name).isEmpty());
    // Sets back the language that the row switched, so that it does not carry over into later
    // tests.
    harness.setLanguage(AppLanguage::zhCN);
}
