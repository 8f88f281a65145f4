/*
 * Tests what an open conversation page does over its life: the first frame, the delayed steps,
 * pause and resume, an account switch, changes of settings, language and theme, and the ways of
 * leaving. A test starts its own ConversationHarness, opens a page on it and moves the harness's
 * time on with advance(), so that a delayed step can be pinned to the millisecond. Effects are
 * read from the requests the harness's service recorded and from the state of the chat list,
 * message list and composer. Where requests are counted, clearing the record first makes the count
 * belong to the step under test.
 */
#include "app/core/i18n/app_language.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_theme.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/pages/selection_action_bar.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// QTest keeps the columns of a data table as QVariant, so the enum needs this declaration before
// addColumn and QFETCH can carry it below.
Q_DECLARE_METATYPE(zuvaro::AppLifecycleState)

int chatReadMarks(ConversationHarness& harness, const QString& chatId) {
    // The chat list marks a chat read without a seq; the message list's own marks carry one.
    int marks = 0;
    for (const testing::RecordedRequest& request :
         harness.service().requestsTo(u"/api/v1/message/read"_s, "POST")) {
        const QJsonObject body = request.jsonObject();
        // Going through QVariant gives the same text whether the id was sent as a JSON number or
        // as a string, so 42 and "42" both match chat 42.
        if (body.value(u"chat_id").toVariant().toString() == chatId && !body.contains(u"msg_seq")) {
            ++marks;
        }
    }
    return marks;
}

namespace {

// Counts since the last clearRequests(). The cast to int lets QCOMPARE set the result against a
// plain literal such as 0 without mixing types.
int requestCount(ConversationHarness& harness, const QString& path, const QByteArray& method = "GET") {
    return int(harness.service().requestsTo(path, method).size());
}

// The query is joined as given, without escaping, so callers pass text already fit for a URL: chat
// 7 with "name=Bob" gives /chat/7?name=Bob, and an empty query leaves out the "?".
QString chatLocation(const QString& chatId, const QString& query = {}) {
    return u"/chat/"_s + chatId + (query.isEmpty() ? QString() : u"?"_s + query);
}

bool subscribed(const ConversationHarness& harness, const QString& chatId) {
    for (const QJsonObject& frame : harness.clientFrames(u"subscribe"_s)) {
        // The compact form has no spaces around separators, which the patterns below rely on.
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        // The id is matched together with its delimiters, so that a short id is not found inside a
        // longer one: for chat 12, "[12," does not occur in "[123,". Both a quoted id and a bare
        // number are recognised.
        if (text.contains(u'"' + chatId + u'"') || text.contains(u':' + chatId + u']') ||
            text.contains(u'[' + chatId + u',') || text.contains(u'[' + chatId + u']')) {
            return true;
        }
    }
    return false;
}

// Searches the whole tree below the window and returns hidden bars too. The pointers stay owned by
// their parents, so they should not be kept while events run.
QList<FloatingSnackBar*> snackBars(ConversationHarness& harness) {
    return harness.window().findChildren<FloatingSnackBar*>();
}

// Makes the client read the settings the double serves now, as a refresh does.
bool refreshSettings(ConversationHarness& harness) {
    // The client holds back a repeat of the same GET within 300 ms.
    harness.advance(std::chrono::milliseconds(400));
    // The service reads first and the provider is invalidated only once that read is done, so that
    // what the provider computes anew comes after the new settings have arrived.
    auto read = startTask(harness.container().read(systemSettingsServiceProvider).getSettings(true));
    if (!harness.settle([&] { return read->done(); })) {
        return false;
    }
    // Without this, whoever watches the provider would go on with the value it computed before the
    // read.
    harness.container().invalidate(systemSettingsProvider);
    harness.processEvents();
    return true;
}

// Notes, at the first paint of a page's message list with rows, what the list had built then:
// the frame the user sees first.
class FirstListFrame : public QObject {
public:
    // Installed on the application, the filter sees events for all widgets, so it needs no pointer
    // to a page that does not exist yet. The harness is held by reference and must outlive this
    // object.
    explicit FirstListFrame(ConversationHarness& harness) : m_harness(harness) {
        qApp->installEventFilter(this);
    }
    ~FirstListFrame() override { qApp->removeEventFilter(this); }

    // Latches at the first matching paint; from then on the other fields keep the figures of that
    // one frame.
    bool seen = false;
    int built = 0;
    int shown = 0;  // built rows that meet the viewport
    QList<int> bubbleLayouts;

protected:
    // Runs before the paint reaches its widget, so the figures describe what was built when
    // painting began. It returns false on every path, so it only watches and no event is
    // swallowed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen || event->type() != QEvent::Paint || !m_harness.page())
            return false;
        // Looked up again at each paint, since the page and its area may come into being after the
        // filter was installed.
        MessageListArea* area = m_harness.state().messageArea();
        LazyListView* list = area ? area->list() : nullptr;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a paint of a widget inside the viewport counts, and only when the list has built
        // rows; paints of the header, of the composer or of an empty list leave the latch open.
        if (!list || list->builtCount() == 0 || !widget || !list->viewport()->isAncestorOf(widget))
            return false;
        seen = true;
        built = list->builtCount();
        // Walks all rows, not just the built ones. A row without a widget is skipped, and the rest
        // count as shown only when their rectangle meets the viewport.
        for (int index = 0; index < list->rowCount(); ++index) {
            if (list->builtWidget(index) && list->rowRect(index).intersects(list->viewport()->rect()))
                ++shown;
        }
        for (const MessageBubble* bubble : list->findChildren<MessageBubble*>())
            bubbleLayouts << bubble->layoutCount();
        return false;
    }

private:
    ConversationHarness& m_harness;
};

}  // namespace

void ConversationOpeningTest::firstFrameTellsTheChatListAndSubscribes() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    // Emptied first, so that the active chat found further down can only have been set by opening
    // the page.
    harness.chatList().setActiveChatId(std::nullopt);
    ChatDetailPage* page = harness.openByLocation(chatLocation(chatId, u"name=Bob"_s));
    QVERIFY(page);
    QCOMPARE(page->chatId(), chatId);
    QCOMPARE(page->chatName(), u"Bob"_s);
    // The location carries no type, and the page falls back to a private chat.
    QCOMPARE(page->chatType(), ChatType::private_);
    QVERIFY(!page->isEmbedded());
    QVERIFY(harness.waitOpened());
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(chatId));
    // Tried repeatedly while events run, because the subscribe frame need not have gone out by the
    // time the page counts as opened.
    QTRY_VERIFY(subscribed(harness, chatId));
    // The list starts at its newest end, drawn reversed, and is active for the open chat.
    QVERIFY(harness.state().messageArea()->list()->isReversed());
    QVERIFY(harness.messageList(chatId).isActive());
    QVERIFY(!harness.messageList(chatId).messages().isEmpty());
}

void ConversationOpeningTest::delayedStepsRunAtTheirTimes() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // Drops what opening itself asked for, so the counts below start at zero.
    harness.service().clearRequests();

    // Brackets the first delayed step: nothing at 599 ms, the read mark at 600 ms.
    harness.advance(599ms);
    QCOMPARE(chatReadMarks(harness, chatId), 0);
    harness.advance(1ms);
    QTRY_COMPARE(chatReadMarks(harness, chatId), 1);

    harness.advance(1899ms);  // 2499 ms after the first frame
    QCOMPARE(requestCount(harness, u"/api/v1/contact/list"_s), 0);
    // Completes 600 + 1899 + 1 = 2500 ms, the moment the contact list is asked for.
    harness.advance(1ms);
    QTRY_VERIFY(requestCount(harness, u"/api/v1/contact/list"_s) >= 1);
    // Long after both steps the count is still one, so the mark is a single shot and not a
    // repeating timer.
    harness.advance(5000ms);
    QCOMPARE(chatReadMarks(harness, chatId), 1);
}

void ConversationOpeningTest::aPageClosedEarlyRunsNoDelayedStep() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    harness.service().clearRequests();
    // Closes the page at 400 ms, before the read mark due at 600 ms. The 3000 ms that follow carry
    // the clock past the contact step at 2500 ms too, so either step would show if it outlived the
    // page.
    harness.advance(400ms);
    harness.closePage();
    QVERIFY(!harness.page());
    harness.advance(3000ms);
    QCOMPARE(chatReadMarks(harness, chatId), 0);
    QCOMPARE(requestCount(harness, u"/api/v1/contact/list"_s), 0);
}

void ConversationOpeningTest::openingJumpsOnlyForAGivenMessage_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("jumps");
    QTest::newRow("no message id") << QString() << false;
    QTest::newRow("an empty message id") << u"messageId="_s << false;
    // The %1 stands for a message id that is known only once a harness has started, so the test
    // function fills it in.
    QTest::newRow("a message id") << u"messageId=%1"_s << true;
    QTest::newRow("a message id and a call") << u"messageId=%1&action=call"_s << true;
    QTest::newRow("an action in other letters") << u"messageId=%1&action=Call"_s << true;
}

void ConversationOpeningTest::openingJumpsOnlyForAGivenMessage() {
    QFETCH(QString, query);
    QFETCH(bool, jumps);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString target = harness.messageId(u"p_day1_bob"_s);
    // Rows without a placeholder are left alone, since QString::arg warns when it finds nothing to
    // replace.
    if (query.contains(u"%1")) {
        query = query.arg(target);
    }
    QVERIFY(harness.openByLocation(chatLocation(harness.privateChatId(), query)));
    QVERIFY(harness.waitOpened());
    // The jump starts 900 ms after opening; 1 ms earlier nothing may be highlighted.
    harness.advance(899ms);
    QVERIFY(!harness.state().messageArea()->highlightedMessageId());
    if (!jumps) {
        // Brings the clock to 2899 ms, well past the 900 ms at which a jump would start. A snack
        // bar would betray an attempted jump that found no message, hence the check for none.
        harness.advance(2000ms);
        QVERIFY(!harness.state().messageArea()->highlightedMessageId());
        const QList<FloatingSnackBar*> bars = snackBars(harness);
        // The message argument may be evaluated even when the check holds, so first() is kept away
        // from an empty list.
        QVERIFY2(bars.isEmpty(), qPrintable(bars.isEmpty() ? QString() : bars.first()->text()));
        return;
    }
    harness.advance(1ms);
    // The target may have to be loaded first; only when it has a row can the highlight be
    // expected.
    QVERIFY(harness.settle([&] { return harness.state().messageArea()->displayIndexOfMessage(target) >= 0; },
                           3000));
    // Steps of 10 ms notice the highlight soon after it is set, instead of running past it in one
    // large step.
    QVERIFY(harness.advanceUntil(
        [&] { return harness.state().messageArea()->highlightedMessageId().has_value(); }, 1500ms, 10ms));
    QCOMPARE(*harness.state().messageArea()->highlightedMessageId(), target);
}

void ConversationOpeningTest::resumeResynchronises() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // Lets the opening's own steps at 600 ms and 2500 ms run out, so that requests seen later come
    // from the resume.
    harness.advance(3000ms);
    harness.setLifecycle(AppLifecycleState::paused);
    // A foreign value makes the restoring visible: the page has to put its own chat back when the
    // app resumes.
    harness.chatList().setActiveChatId(u"elsewhere"_s);
    harness.service().clearRequests();
    const QString details = u"/api/v1/chat/"_s + chatId;

    harness.setLifecycle(AppLifecycleState::resumed);
    // Checked without moving the clock, so the active chat is restored at once, while the details
    // follow 1200 ms later.
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(chatId));
    QVERIFY(harness.messageList(chatId).isActive());
    // Brackets the delay again: no details request at 1199 ms, exactly one at 1200 ms.
    harness.advance(1199ms);
    QCOMPARE(requestCount(harness, details), 0);
    harness.advance(1ms);
    QTRY_COMPARE(requestCount(harness, details), 1);
}

void ConversationOpeningTest::resumeWhileCapturingOnlyRefreshesTheDetails() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    harness.advance(3000ms);
    harness.setLifecycle(AppLifecycleState::paused);
    // Set while paused, as when the app went to the background because the camera took over; the
    // resume then has to take its short path.
    harness.state().setCapturingMedia(true);
    harness.chatList().setActiveChatId(u"elsewhere"_s);
    harness.service().clearRequests();

    harness.setLifecycle(AppLifecycleState::resumed);
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(chatId));
    // Here the details are asked for without advancing the clock, unlike the 1200 ms wait of an
    // ordinary resume.
    QTRY_COMPARE(requestCount(harness, u"/api/v1/chat/"_s + chatId), 1);
    // Runs past those 1200 ms to show that the delayed resynchronisation was not started as well:
    // the details stay at one request, and neither a sync nor a message list request goes out.
    harness.advance(3000ms);
    QCOMPARE(requestCount(harness, u"/api/v1/chat/"_s + chatId), 1);
    QCOMPARE(requestCount(harness, u"/api/v1/message/sync"_s, "POST"), 0);
    QCOMPARE(requestCount(harness, u"/api/v1/message/list"_s), 0);
}

void ConversationOpeningTest::otherLifecycleChangesDoNothing_data() {
    QTest::addColumn<AppLifecycleState>("state");
    QTest::newRow("inactive") << AppLifecycleState::inactive;
    QTest::newRow("hidden") << AppLifecycleState::hidden;
    QTest::newRow("paused") << AppLifecycleState::paused;
}

void ConversationOpeningTest::otherLifecycleChangesDoNothing() {
    QFETCH(AppLifecycleState, state);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // Starts from resumed, so that each state of the table is a real change. The 3000 ms let
    // everything this resume starts finish before the record is cleared.
    harness.setLifecycle(AppLifecycleState::resumed);
    harness.advance(3000ms);
    harness.chatList().setActiveChatId(u"elsewhere"_s);
    harness.service().clearRequests();
    harness.setLifecycle(state);
    harness.advance(3000ms);
    // The foreign chat id survives, which shows that the page did not claim the active chat again.
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(u"elsewhere"_s));
    QCOMPARE(requestCount(harness, u"/api/v1/chat/"_s + chatId), 0);
    QCOMPARE(requestCount(harness, u"/api/v1/message/sync"_s, "POST"), 0);
}

void ConversationOpeningTest::accountSwitchReinitialisesAndSignOutDoesNothing() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    harness.advance(3000ms);
    harness.chatList().setActiveChatId(u"elsewhere"_s);
    harness.service().clearRequests();

    // Another account signs in while the page is shown: the page starts over for it.
    AuthService& auth = harness.container().read(authServiceProvider);
    // Logging in needs the device id, which is itself read asynchronously, so it has to be
    // finished before its value is dereferenced.
    auto deviceId = startTask(harness.container().read(deviceServiceProvider).getDeviceId());
    QVERIFY(harness.settle([&] { return deviceId->done(); }));
    auto login = startTask(auth.login(u"bob"_s, u"pw"_s, *deviceId->value, u"test-pc"_s));
    QVERIFY(harness.advanceUntil([&] { return login->done(); }, 60s));
    // Makes sure that the account really changed; otherwise the checks below would say nothing
    // about a switch.
    QCOMPARE(auth.state().accountId(), ConversationHarness::uuidOf(ConversationHarness::kBob));
    harness.advance(100ms);
    // The mark is compared exactly, so starting over marks the chat once. The two list requests
    // below are only required to have happened, however often.
    QTRY_COMPARE(chatReadMarks(harness, chatId), 1);
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(chatId));
    QVERIFY(requestCount(harness, u"/api/v1/contact/list"_s) >= 1);
    QVERIFY(requestCount(harness, u"/api/v1/message/list"_s) >= 1);

    // Signing out (to no account) does nothing on the page.
    harness.advance(3000ms);
    harness.service().clearRequests();
    // The callback moves the clock on by 50 ms whenever it is called while the logout is awaited,
    // so that waiting for it does not stand still.
    QVERIFY(startTask(auth.logout(), 20000, [&] { harness.advance(50ms); }));
    // The empty account id is what tells signing out from switching: the page starts over only for
    // an account that exists.
    QVERIFY(auth.state().accountId().isEmpty());
    harness.advance(3000ms);
    QCOMPARE(chatReadMarks(harness, chatId), 0);
    QCOMPARE(requestCount(harness, u"/api/v1/contact/list"_s), 0);
}

void ConversationOpeningTest::aPageBuiltHiddenShowsItsRowsOnceShown() {
    // The rows are built when the message area is first shown; a page built before it is shown
    // (a route under another) and given more messages meanwhile shows them all once it shows.
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // The first page only serves to fill the chat's message list; with nothing held, the later
    // check for built rows could not succeed.
    const qsizetype held = harness.messageList(harness.privateChatId()).messages().size();
    QVERIFY(held > 0);
    harness.closePage();

    auto* page = new ChatDetailPage(harness.container(), harness.privateChatId(), u"Bob"_s, std::nullopt,
                                    ChatType::private_, std::nullopt, true, std::nullopt, u"hidden_page"_s,
                                    &harness.window());
    // The page also has the window as parent. Declared after the harness, this pointer is
    // destroyed first and takes the page out of the window's children, so it is not deleted twice.
    const std::unique_ptr<ChatDetailPage> owned(page);
    harness.advance(1000ms);
    QVERIFY(page->isHidden());
    MessageListArea* area = page->state().messageArea();
    QVERIFY(area);
    // Although the messages are there and a second has passed, a hidden page has built no row.
    QCOMPARE(area->list()->builtCount(), 0);

    harness.window().layout()->addWidget(page);
    page->show();
    harness.processEvents();
    QTRY_VERIFY(area->list()->builtCount() > 0);
    QVERIFY(area->list()->isVisible());
    QVERIFY(!area->displayItems().isEmpty());
    // One row for each display item, so nothing that arrived while the page was hidden was lost.
    QCOMPARE(area->list()->rowCount(), int(area->displayItems().size()));
    // The rows were measured for the width they are shown at.
    for (int index = 0; index < area->list()->rowCount(); ++index) {
        // Rows away from the viewport may have no widget yet and are passed over.
        if (QWidget* row = area->list()->builtWidget(index))
            QCOMPARE(row->width(), area->list()->viewport()->width());
    }
}

void ConversationOpeningTest::theFirstFrameBuildsOnlyWhatItShows() {
    // Opening a chat whose messages are cached: the frame that first paints the list has built
    // only the rows it shows, each bubble laid out once, for the width it is shown at; the rows
    // above, kept ready for scrolling, are built right after that frame.
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.seedOlderHistory(40);
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // The first opening only loads the messages; the second, watched one finds them already there.
    harness.closePage();
    harness.processEvents();

    // Has to exist before the page is shown, or the first paint could pass unnoticed.
    FirstListFrame frame(harness);
    QVERIFY(harness.showEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QTRY_VERIFY(frame.seen);
    QVERIFY(frame.built > 0);
    // Equal counts mean that no row was built outside the viewport: 12 built rows of which 9 are
    // shown would fail here.
    QCOMPARE(frame.shown, frame.built);
    QVERIFY(!frame.bubbleLayouts.isEmpty());
    for (const int layouts : std::as_const(frame.bubbleLayouts))
        QCOMPARE(layouts, 1);

    LazyListView* list = harness.state().messageArea()->list();
    // More rows appear without any scrolling, so the reserve above the viewport is built after the
    // frame that was recorded.
    QTRY_VERIFY(list->builtCount() > frame.built);
    // Proves that the messages do not all fit. If they did, shown and built would be equal
    // whatever the list does.
    QVERIFY(list->maxOffset() > 0);
}

void ConversationOpeningTest::partsBuiltOnFirstUseFollowLanguageAndTheme() {
    // The composer's banners and the selection bar's look are made when first shown: a
    // language or theme change before then reaches them all the same.
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ChatComposer& composer = *harness.state().composer();
    // Confirms that the banner does not exist yet, so the language and theme changes below happen
    // before it is made.
    QVERIFY(!composer.findChild<QWidget*>(u"chat_burn_after_read_banner"_s));
    harness.setLanguage(AppLanguage::en);
    // The window's theme, as the shell gives it.
    AppTheme::forBrightness(Brightness::dark).applyTo(&harness.window());
    harness.processEvents();

    composer.setBurnAfterReadMode(true);
    harness.processEvents();
    auto* banner = composer.findChild<QWidget*>(u"chat_burn_after_read_banner"_s);
    QVERIFY(banner && banner->isVisible());
    auto* text = banner->findChild<QLabel*>(u"chat_burn_after_read_banner_text"_s);
    QVERIFY(text);
    QCOMPARE(text->text(),
             u"Burn after read is enabled. It will self-destruct after the recipient reads it"_s);
    composer.setBurnAfterReadMode(false);
    harness.processEvents();
    // The same banner object is hidden and not deleted, so the pointer found above still holds.
    QVERIFY(banner->isHidden());

    ChatDetailPageState& state = harness.state();
    // Selection needs a message to start from, and first() must not be called on an empty list.
    QTRY_VERIFY(!state.messageArea()->displayItems().isEmpty());
    state.enterSelectionMode(state.messageArea()->displayItems().first().message());
    harness.processEvents();
    SelectionActionBar* bar = state.selectionBar();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->findChild<QLabel*>(u"chat_selection_count"_s)->text(), u"1 message selected"_s);
    // Qt reads this colour as alpha, red, green, blue: black with alpha 0xd9, which is 217 of 255
    // or about 85 % opaque.
    QVERIFY(bar->styleSheet().contains(u"#d9000000"_s));
    auto* cancel = bar->findChild<QToolButton*>(u"chat_selection_cancel"_s);
    QVERIFY(cancel && !cancel->icon().isNull());
}

void ConversationOpeningTest::burnSwitchFollowsTheServer() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ChatComposer& composer = *harness.state().composer();
    composer.setBurnAfterReadMode(true);
    QVERIFY(composer.isBurnAfterReadAllowed());
    QVERIFY(composer.activeBurnAfterRead());
    auto* banner = composer.findChild<QWidget*>(u"chat_burn_after_read_banner"_s);
    // Asks for not hidden instead of visible, which holds even if a parent of the banner is not on
    // screen.
    QVERIFY(banner && !banner->isHidden());

    // Changes only what the server will answer; the client learns of it through the refresh on the
    // next line.
    harness.serveSettings({{u"burn_after_read_enabled"_s, false}});
    QVERIFY(refreshSettings(harness));
    // The mode itself is switched off, not merely overruled, which is why it can stay off when the
    // permission comes back.
    QTRY_VERIFY(!composer.burnAfterReadMode());
    QVERIFY(!composer.isBurnAfterReadAllowed());
    QVERIFY(!composer.activeBurnAfterRead());
    QVERIFY(banner->isHidden());

    // The server turning it back on leaves the switch off.
    harness.serveSettings({{u"burn_after_read_enabled"_s, true}});
    QVERIFY(refreshSettings(harness));
    QTRY_VERIFY(composer.isBurnAfterReadAllowed());
    // Gives a late reaction to the new permission its chance to run before the mode is checked to
    // be still off.
    harness.processEvents();
    QVERIFY(!composer.burnAfterReadMode());
}

void ConversationOpeningTest::anonymousSwitchFollowsTheDetails() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString groupId = harness.groupChatId();
    QVERIFY(harness.openEmbedded(groupId, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    ChatComposer& composer = *harness.state().composer();
    // The permission comes with the chat's details, which can arrive after the page has opened,
    // hence the repeated check.
    QTRY_VERIFY(composer.anonymousSendAllowed());
    composer.setAnonymousSendMode(true);
    QVERIFY(composer.activeAnonymousSend());
    QVERIFY(composer.inputBar()->options().isAnonymousActive);

    // Past the REST client's hold of the first read, which would answer the new read as before.
    harness.advance(std::chrono::milliseconds(301));
    // The answer is changed before the provider is invalidated; the other way round, the new read
    // could still fetch the old details.
    harness.setChatDetails(groupId, {{u"allow_anonymous"_s, false}});
    invalidateChatDetail(harness.container(), groupId);
    QTRY_VERIFY(!composer.anonymousSendMode());
    QVERIFY(!composer.activeAnonymousSend());
    QVERIFY(!composer.inputBar()->options().isAnonymousActive);

    // A private chat never allows it.
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // Asking for the mode is not enough: without the permission, activeAnonymousSend() stays
    // false.
    harness.state().composer()->setAnonymousSendMode(true);
    QVERIFY(!harness.state().composer()->anonymousSendAllowed());
    QVERIFY(!harness.state().composer()->activeAnonymousSend());
}

void ConversationOpeningTest::leavingByPopCleansUpOnce() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString first = harness.groupChatId();
    const QString second = harness.privateChatId();
    // Opened as a route, so that the pop further down has a page to return to.
    QVERIFY(harness.openByLocation(chatLocation(first, u"type=group"_s)));
    QVERIFY(harness.waitOpened());
    harness.router().push(chatLocation(second, u"name=Bob"_s));
    harness.processEvents();
    QCOMPARE(harness.page()->chatId(), second);
    QVERIFY(harness.waitOpened());
    // Past the 600 ms step, so the first mark comes from staying on the page; the second one,
    // after the pop, comes from leaving it.
    harness.advance(700ms);
    QTRY_COMPARE(chatReadMarks(harness, second), 1);
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(second));

    harness.router().pop();
    harness.processEvents();
    QCOMPARE(harness.page()->chatId(), first);
    QTRY_COMPARE(chatReadMarks(harness, second), 2);
    QVERIFY(!harness.messageList(second).isActive());
    // Leaving clears the active chat, and the page that comes back into view does not claim it.
    QCOMPARE(harness.chatList().activeChatId(), std::nullopt);
    harness.advance(3000ms);
    // Still two after another 3000 ms: the clean-up ran once and left no timer behind.
    QCOMPARE(chatReadMarks(harness, second), 2);
}

void ConversationOpeningTest::backButtonCleansUpOnceAndPops() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString first = harness.groupChatId();
    const QString second = harness.privateChatId();
    QVERIFY(harness.openByLocation(chatLocation(first, u"type=group"_s)));
    QVERIFY(harness.waitOpened());
    harness.router().push(chatLocation(second));
    harness.processEvents();
    QVERIFY(harness.waitOpened());
    // Cleared before the 600 ms step is due, so the one mark expected below is the clean-up's.
    harness.service().clearRequests();

    // Leaves through the page's own state, where the previous test pops the router directly; both
    // ways have to end in a single clean-up.
    harness.state().leave();
    harness.processEvents();
    QCOMPARE(harness.page()->chatId(), first);
    QTRY_COMPARE(chatReadMarks(harness, second), 1);
    harness.advance(3000ms);
    // The pop guard fired as well, and the clean-up stayed at one run.
    QCOMPARE(chatReadMarks(harness, second), 1);
    QVERIFY(!harness.messageList(second).isActive());
}

void ConversationOpeningTest::replacedEmbeddedPageLetsGoOfItsChat() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString first = harness.privateChatId();
    const QString second = harness.groupChatId();
    QVERIFY(harness.openEmbedded(first, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    QVERIFY(harness.messageList(first).isActive());
    harness.service().clearRequests();

    // Swaps the page without closing the old one first, so the new page can claim the active chat
    // before the old one is gone.
    QVERIFY(harness.replaceEmbedded(second, u"Weekend hikers"_s, ChatType::group));
    QVERIFY(harness.waitOpened());
    // The next page's choice survives the previous page's end; the previous chat is let go
    // of, and only leaving through the page marks a chat read.
    QCOMPARE(harness.chatList().activeChatId(), std::optional<QString>(second));
    QVERIFY(!harness.messageList(first).isActive());
    QVERIFY(harness.messageList(second).isActive());
    harness.advance(100ms);
    QCOMPARE(chatReadMarks(harness, first), 0);
}

void ConversationOpeningTest::disposeLeavesNoKeyHandler() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // Becomes null when the state is destroyed, so the check after closePage() shows that the
    // state ends with its page.
    QPointer<ChatDetailPageState> state = &harness.state();
    harness.closePage();
    QVERIFY(!state);
    // Keys still travel through the application without the page's handler.
    QTest::keyClick(&harness.window(), Qt::Key_A);
    // A handler left on the application would now be called for a state that no longer exists.
    QTest::keyClick(&harness.window(), Qt::Key_V, Qt::ControlModifier);
    harness.advance(3000ms);
    QCOMPARE(harness.chatList().activeChatId(), std::nullopt);
}

void ConversationOpeningTest::viewKeysGiveFreshPages() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chatId = harness.privateChatId();
    const QString uuid = ConversationHarness::uuidOf(ConversationHarness::kAlice);
    QPointer<ChatDetailPage> page = harness.openByLocation(chatLocation(chatId, u"type=Group"_s));
    QVERIFY(page);
    // The key joins the chat id and the account's uuid, so another chat or another account gives
    // another page.
    QCOMPARE(page->viewKey(), u"chatDetail_"_s + chatId + u"_"_s + uuid);
    QCOMPARE(page->chatName(), QString());
    // The type is matched by its exact letters: "Group" is not "group" and falls back to private.
    QCOMPARE(page->chatType(), ChatType::private_);
    QPointer<ChatDetailPageState> state = &page->state();

    // The same key keeps the page and its state; the arguments are the new ones.
    harness.openByLocation(chatLocation(chatId, u"name=Bob&type=channel"_s));
    // The name and type are not part of the key, so opening with new ones updates the page in
    // place.
    QCOMPARE(harness.page(), page.data());
    QVERIFY(state);
    QCOMPARE(page->chatName(), u"Bob"_s);
    QCOMPARE(page->chatType(), ChatType::channel);

    // Another chat is another page.
    harness.openByLocation(chatLocation(harness.groupChatId(), u"type=group"_s));
    QVERIFY(harness.page() != page.data());
    // The old page may be deleted only when events run, so its end is awaited.
    QTRY_VERIFY(!page);

    ChatDetailPage* embedded = harness.openEmbedded(chatId, u"Bob"_s, ChatType::private_);
    // The embedded prefix differs from the routed one, so the same chat opened both ways has two
    // different keys.
    QCOMPARE(embedded->viewKey(), u"chat_"_s + chatId + u"_"_s + uuid);
    QVERIFY(embedded->isEmbedded());
    QCOMPARE(embedded->action(), std::nullopt);
    QCOMPARE(embedded->messageId(), std::nullopt);
}
