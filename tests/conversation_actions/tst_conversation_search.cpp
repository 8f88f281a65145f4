/*
 * Checks the chat's message search, translation, favourites, side pages, awaitable page pushes and
 * video recorder launcher, with a ConversationHarness supplying the window, the router, a scripted
 * service and a clock stepped by hand. Each test that uses a harness builds its own and starts it
 * before touching pages or providers, and most then open a conversation and wait for it. Actions
 * go in through widgets or directly through page methods, and results are read back from labels,
 * snack texts, the page stack and the requests the service recorded. The usual order is to script
 * the service's answer first, trigger the action, step the clock past the typing pause if it is a
 * search, then settle on a visible result.
 */
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_header.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_search_messages.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "app/features/chat/pages/chat_video_recorder_launcher.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/widgets/message_options.h"
#include "app/features/favorites/favorite_message_service.h"
#include "app/features/favorites/pages/favorite_messages_page.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"
#include "tests/conversation_actions/actions_test_support.h"
#include "tests/conversation_actions/conversation_actions_tests.h"
#include "tests/support/text_room.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace actions_test;

Q_DECLARE_METATYPE(zuvaro::app::MessageItem)

namespace {

// The same path serves to script an answer and to look up recorded requests, so the two cannot
// drift apart within a test.
QString searchPath(const QString& chat) {
    return u"/api/v1/chat/"_s + chat + u"/search"_s;
}

// Gives one entry for each recorded search request of this chat, so the size of the list is the
// request count. Keywords are percent-decoded in full, which lets a blank compare as a blank and
// not as %20.
QStringList keywords(ConversationHarness& harness, const QString& chat) {
    QStringList sent;
    for (const testing::RecordedRequest& request : harness.service().requestsTo(searchPath(chat), "GET"))
        sent.append(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded));
    return sent;
}

// Opens the group by location and its search page over it.
ChatSearchMessagesPage* openSearch(ConversationHarness& harness, QPointer<ChatDetailPage>& page) {
    // The name in the location is what the search field later shows in its placeholder, with %20
    // read as a blank. A null return means the conversation did not open, so callers check the
    // result before using it.
    if (!harness.openByLocation(u"/chat/"_s + harness.groupChatId() +
                                u"?type=group&name=Weekend%20hikers"_s) ||
        !harness.waitOpened())
        return nullptr;
    // The caller's QPointer is filled before the search opens. It turns null by itself if the
    // conversation page is destroyed, so later checks can test it.
    page = harness.page();
    // The task is not awaited, because the tests go on while the search page is still open.
    // Processing events once lets the page be built before it is looked up.
    fireAndForget(page->state().header()->openSearchMessages());
    harness.processEvents();
    return harness.window().findChild<ChatSearchMessagesPage*>();
}

// Returns a copy, so a test may change content, status or seq without altering the conversation's
// own list. An unknown label, or a message that is not loaded, gives a default-constructed item
// with none of the seeded data.
MessageItem seeded(ConversationHarness& harness, const QString& chat, const QString& label) {
    for (const MessageItem& message : harness.messageList(chat).messages()) {
        if (message.id == harness.messageId(label))
            return message;
    }
    return {};
}

// Call this only once a conversation is open: both the page and its actions object are
// dereferenced without a check.
ChatMessageActions& actionsOf(ConversationHarness& harness) {
    return *harness.page()->findChild<ChatMessageActions*>();
}

}  // namespace

// Runs before each test and each data row. The language is global state that some tests change,
// and the expected texts are mostly English, so it is set back here even when the previous test
// stopped early at a failed check.
void ConversationSearchTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationSearchTest::keystrokesWithinThePauseGiveOneRequest() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    QCOMPARE(search->searchField()->placeholderText(), u"Search in Weekend hikers"_s);
    // Traces the 300 ms typing pause. "ro" comes at 0 ms and "u" at 200 ms, which restarts the
    // wait. At 499 ms only 299 ms have passed since the last key, so nothing has been sent; one
    // more millisecond sends a single request.
    QTest::keyClicks(search->searchField(), u"ro"_s);
    harness.advance(200ms);
    QTest::keyClicks(search->searchField(), u"u"_s);
    harness.advance(299ms);
    QCOMPARE(keywords(harness, harness.groupChatId()).size(), 0);
    harness.advance(1ms);
    QVERIFY(harness.settle([&] { return search->results().size() == 1; }));
    // The one request carries the whole text, not the "ro" that stood in the field when the first
    // pause began.
    QCOMPARE(keywords(harness, harness.groupChatId()), QStringList{u"rou"_s});
    // Blanks go as typed.
    search->searchField()->setText(u" ridge "_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return keywords(harness, harness.groupChatId()).size() == 2; }));
    QCOMPARE(keywords(harness, harness.groupChatId()).constLast(), u" ridge "_s);
}

void ConversationSearchTest::supersededReplyIsDropped() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    // The hold has to be scripted before the typing, so that it catches the request for "snacks".
    // The later request for "route" is answered normally, which makes the newer answer arrive
    // first.
    harness.service().scriptHoldAnswer(searchPath(harness.groupChatId()));
    search->searchField()->setText(u"snacks"_s);
    harness.advance(300ms);
    // Waiting until the answer is really held proves the first request reached the service.
    // Without this, changing the text could replace the first search before it was ever sent, and
    // no late reply would exist to test.
    QVERIFY(harness.settle([&] { return harness.service().heldAnswerCount() == 1; }));
    QVERIFY(search->isLoading());
    search->searchField()->setText(u"route"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() == 1 && !search->isLoading(); }));
    QCOMPARE(search->results().first().text(), u"Route for Sunday: ridge loop"_s);
    // Now the older answer arrives after the newer one. The time step and the event pass give it a
    // chance to be handled, so the final comparison would notice if it replaced the "route" hit.
    harness.service().releaseHeldAnswers();
    harness.advance(100ms);
    harness.processEvents();
    QCOMPARE(search->results().first().text(), u"Route for Sunday: ridge loop"_s);
}

void ConversationSearchTest::refusalShowsRetryAndRetryFills() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    // The refusal answers the first search only; the retry further down gets the service's
    // ordinary reply and finds its one hit.
    harness.service().scriptCode(searchPath(harness.groupChatId()), 500, u"search is down"_s);
    search->searchField()->setText(u"snacks"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->hasFailed(); }));
    QTRY_COMPARE(labelText(*search, u"search_retry"_s), u"Search failed. Tap to retry."_s);
    // A failed search must not also claim that there was nothing to find, so the retry label and
    // the empty label exclude each other.
    QVERIFY(!search->findChild<QLabel*>(u"search_empty"_s));
    QWidget* retry = search->findChild<QLabel*>(u"search_retry"_s);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    // The clock moves a full typing pause again, so the check holds whether the retry is sent at
    // once or goes through the same delay as typing.
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() == 1; }));
    QVERIFY(!search->hasFailed());
}

void ConversationSearchTest::clearingDuringARequestRemovesTheSpinner() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    harness.service().scriptHoldAnswer(searchPath(harness.groupChatId()));
    search->searchField()->setText(u"snacks"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->isLoading(); }));
    QVERIFY(search->findChild<QProgressBar*>(u"search_spinner"_s));
    // No event pass or clock step follows before the checks, so clearing must take effect within
    // the field's own change signal. The spinner has to be gone from the widget tree at once: one
    // merely queued with deleteLater() would still be found as a child.
    search->searchField()->clear();
    QVERIFY(!search->isLoading());
    QVERIFY(!search->findChild<QProgressBar*>(u"search_spinner"_s));
    QCOMPARE(labelText(*search, u"search_empty"_s), u"Enter keywords to search messages"_s);
    // The held answer for "snacks" comes in after the field was emptied and must not fill the list
    // again.
    harness.service().releaseHeldAnswers();
    harness.advance(100ms);
    QVERIFY(search->results().isEmpty());
}

void ConversationSearchTest::formatDate_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");
    // Now: 2026-12-16 10:30 UTC (TZ pinned to UTC).
    QTest::newRow("today") << u"2026-12-16T08:05:00Z"_s << u"08:05"_s;
    // The year is dropped or shown by calendar year, not by age. The next row lies only 350 days
    // before the fixed now, yet it still gets its year because 2025 is not 2026.
    QTest::newRow("this year") << u"2026-03-04T21:07:00Z"_s << u"03-04 21:07"_s;
    QTest::newRow("last year") << u"2025-12-31T23:59:00Z"_s << u"2025-12-31 23:59"_s;
}

void ConversationSearchTest::formatDate() {
    QFETCH(QString, time);
    QFETCH(QString, expected);
    // The current time is passed in as an argument, so the expected strings do not depend on the
    // day the test runs.
    const Timestamp now =
        Timestamp::fromDateTime(QDateTime::fromString(u"2026-12-16T10:30:00Z"_s, Qt::ISODate));
    const Timestamp at = Timestamp::fromDateTime(QDateTime::fromString(time, Qt::ISODate));
    QCOMPARE(ChatSearchMessagesPage::_formatDate(at, now), expected);
}

void ConversationSearchTest::chosenHitJumpsBackArrowDoesNot() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    // The back arrow: nothing comes back, the conversation stays where it is.
    search->findChild<QToolButton*>(u"search_back"_s)->click();
    harness.processEvents();
    QCOMPARE(harness.topPageName(), u"chatDetail"_s);
    QVERIFY(!harness.window().findChild<QWidget*>(u"chat_jump_not_found"_s));
    QVERIFY(!page->state().messageArea()->highlightedMessageId());
    fireAndForget(page->state().header()->openSearchMessages());
    harness.processEvents();
    // The page closed by the back arrow may stay in the widget tree until its deferred deletion
    // runs. Waiting for exactly one search page makes sure the lookup below returns the new one
    // and not the one being torn down.
    QTRY_VERIFY(harness.window().findChildren<ChatSearchMessagesPage*>().size() == 1);
    search = harness.window().findChild<ChatSearchMessagesPage*>();
    search->searchField()->setText(u"snacks"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() == 1; }));
    const QString id = search->results().first().id;
    // Compares the hit with the id of the seeded message, so the jump checked below is known to
    // aim at the right one.
    QCOMPARE(id, harness.messageId(u"g_2"_s));
    QWidget* card = search->findChild<QWidget*>(u"search_hit_"_s + id);
    QVERIFY(card);
    QCOMPARE(labelText(*card, u"search_hit_sender"_s), u"Carol"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"chatDetail"_s; }));
    // The highlight appears only after the search page has closed and the conversation has moved
    // to the message, so time is stepped until it shows. The id is wrapped in an optional because
    // the highlight itself may be absent, and absent then counts as not yet equal.
    QVERIFY(harness.advanceUntil([&] {
        return page && page->state().messageArea()->highlightedMessageId() == std::optional<QString>(id);
    }));
}

// Two pairs of rows need care. An empty text can still be translated, since the request can name
// the message by id alone, while a voice message needs content that is more than blanks. An image
// is refused even with a caption, and burn or deleted rules out a text that would otherwise
// qualify.
void ConversationSearchTest::translateAndFavouriteOffers_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("translate");
    QTest::newRow("text") << int(MessageItemType::text) << u"hi"_s << false << false << true;
    QTest::newRow("empty text") << int(MessageItemType::text) << u""_s << false << false << true;
    QTest::newRow("voice with content")
        << int(MessageItemType::voice) << u" hello "_s << false << false << true;
    QTest::newRow("voice without content")
        << int(MessageItemType::voice) << u" "_s << false << false << false;
    QTest::newRow("image") << int(MessageItemType::image) << u"caption"_s << false << false << false;
    QTest::newRow("burn") << int(MessageItemType::text) << u"secret"_s << true << false << false;
    QTest::newRow("deleted") << int(MessageItemType::text) << u"gone"_s << false << true << false;
    QTest::newRow("call") << int(MessageItemType::call) << u"Voice call"_s << false << false << true;
}

void ConversationSearchTest::translateAndFavouriteOffers() {
    QFETCH(int, type);
    QFETCH(QString, content);
    QFETCH(bool, burn);
    QFETCH(bool, deleted);
    QFETCH(bool, translate);
    MessageItem message;
    message.type = MessageItemType(type);
    message.content = content;
    message.burnAfterRead = burn;
    message.isDeleted = deleted;
    message.status = MessageStatus::sent;
    // Sent status together with a non-zero seq meets the conditions for a favourite, so in the
    // first round only the burn flag can withhold it.
    message.seq = 5;
    QCOMPARE(ChatMessageActions::_canTranslateMessage(message), translate);
    MessageOptionsContext context;
    // The menu does not work out translatability itself but takes it from the context. With both
    // actions marked available, an action missing from the result was withheld because of the
    // message.
    context.canTranslate = ChatMessageActions::_canTranslateMessage(message);
    context.available = MessageMenuAction::translate | MessageMenuAction::favorite;
    const MessageMenuActions offered = offeredMessageActions(message, context);
    QCOMPARE(offered.testFlag(MessageMenuAction::translate), translate);
    // Only burn is expected to remove the favourite here, so the deleted row and the call row
    // still expect it to be offered.
    QCOMPARE(offered.testFlag(MessageMenuAction::favorite), !burn);
    // The two remaining conditions are broken one at a time. Status goes back to sent before seq
    // becomes 0, so the last check rests on seq alone.
    message.status = MessageStatus::sending;
    QVERIFY(!offeredMessageActions(message, context).testFlag(MessageMenuAction::favorite));
    message.status = MessageStatus::sent;
    message.seq = 0;
    QVERIFY(!offeredMessageActions(message, context).testFlag(MessageMenuAction::favorite));
}

// The request names the target language in Chinese whichever interface language is set, and the
// two Chinese scripts have to stay distinct.
void ConversationSearchTest::translationTargetLanguage_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("target");
    QTest::newRow("en") << AppLanguage::en << u"英文"_s;
    QTest::newRow("zh-TW") << AppLanguage::zhTW << u"繁体中文"_s;
    QTest::newRow("zh-CN") << AppLanguage::zhCN << u"简体中文"_s;
}

void ConversationSearchTest::translationTargetLanguage() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, target);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(language);
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    // The translation is started without awaiting it, and the test waits for the recorded request
    // instead. Only the outgoing body matters here, not the dialog that the answer opens.
    fireAndForget(actionsOf(harness)._handleTranslateMessage(seeded(harness, chat, u"p_day1_bob"_s)));
    QVERIFY(harness.settle(
        [&] { return !harness.service().requestsTo(u"/api/v1/message/translate"_s, "POST").isEmpty(); }));
    const QJsonObject body =
        harness.service().requestsTo(u"/api/v1/message/translate"_s, "POST").first().jsonObject();
    QCOMPARE(body.value(u"target_lang").toString(), target);
    QCOMPARE(body.value(u"text").toString(), u"Are we still on for Saturday?"_s);
    // A failed comparison above returns before these two lines are reached, which is why init()
    // sets the language again as well.
    harness.setLanguage(AppLanguage::zhCN);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationSearchTest::translationRequestsAndFailures() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ensureSnackHost(harness);
    ChatMessageActions& actions = actionsOf(harness);
    const QString translate = u"/api/v1/message/translate"_s;
    // An empty text message sends its id and no text.
    MessageItem empty = seeded(harness, chat, u"p_day1_bob"_s);
    // Only the local copy loses its text. The id remains, and that is what the service is given to
    // find the message by.
    empty.content.clear();
    fireAndForget(actions._handleTranslateMessage(empty));
    QVERIFY(harness.settle([&] { return harness.service().requestsTo(translate, "POST").size() == 1; }));
    const QJsonObject body = harness.service().requestsTo(translate, "POST").first().jsonObject();
    QCOMPARE(body.value(u"msg_id").toString(), empty.id);
    QVERIFY(!body.contains(u"text"));
    // A Chinese refusal shows the English fallback.
    harness.service().scriptCode(translate, 500, u"翻译服务不可用"_s);
    fireAndForget(actions._handleTranslateMessage(seeded(harness, chat, u"p_day1_bob"_s)));
    // Each step in this test waits for a different snack text, so a snack left over from the step
    // before cannot satisfy the next wait.
    QVERIFY(harness.settle([&] { return snackText(harness.window()) == u"Translation failed"_s; }));
    // An empty translation.
    harness.service().addScript(testing::Script{
        "POST", translate,
        testing::FakeReply::ok(QJsonObject{{u"text"_s, u"x"_s}, {u"translation"_s, u"  "_s}})});
    // The scripted translation consists of two blanks and must count as no translation at all, not
    // open a dialog with an empty-looking text.
    fireAndForget(actions._handleTranslateMessage(seeded(harness, chat, u"p_day1_bob"_s)));
    QVERIFY(harness.settle([&] { return snackText(harness.window()) == u"No translation returned."_s; }));
    // An image has no text.
    MessageItem image = seeded(harness, chat, u"p_album_1"_s);
    fireAndForget(actions._handleTranslateMessage(image));
    QVERIFY(
        harness.settle([&] { return snackText(harness.window()) == u"There is no text to translate."_s; }));
}

void ConversationSearchTest::translationDialogCopies() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ensureSnackHost(harness);
    ChatMessageActions& actions = actionsOf(harness);
    fireAndForget(actions._handleTranslateMessage(seeded(harness, chat, u"p_day1_bob"_s)));
    QVERIFY(harness.settle(
        [&] { return harness.window().findChild<QDialog*>(u"translation_dialog"_s) != nullptr; }));
    auto* dialog = harness.window().findChild<QDialog*>(u"translation_dialog"_s);
    // A card over the page, dimming it, not a window of its own beside the bubble.
    QVERIFY(qobject_cast<RootDialog*>(dialog) && !dialog->isWindow());
    // The plain cast relies on the qobject_cast check just above, which ends the test if the
    // dialog is of another type.
    QVERIFY(static_cast<RootDialog*>(dialog)->barrier());
    // The service's answer puts the requested target in brackets before the source text. The label
    // therefore shows that the translation is displayed, and the source label below shows the
    // original apart from it.
    QCOMPARE(labelText(*dialog, u"translation_text"_s), u"[英文] Are we still on for Saturday?"_s);
    QCOMPARE(labelText(*dialog, u"translation_source"_s), u"Are we still on for Saturday?"_s);
    dialog->findChild<QPushButton*>(u"translation_copy"_s)->click();
    QCOMPARE(ConversationHarness::clipboardText(), u"[英文] Are we still on for Saturday?"_s);
    QVERIFY(harness.settle([&] { return snackText(harness.window()) == u"Translation copied"_s; }));
    // No source line for an empty source.
    actions._showTranslationDialog(u"Bonjour"_s, QString());
    // The first dialog was never closed and may still be a child of the window. The newest child
    // comes last in the list, so the last match is the dialog just opened.
    auto* second = harness.window().findChildren<QDialog*>(u"translation_dialog"_s).constLast();
    QVERIFY(!second->findChild<QLabel*>(u"translation_source"_s));
    second->findChild<QPushButton*>(u"translation_close"_s)->click();
}

void ConversationSearchTest::favouriteAddedThenRemoved() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ensureSnackHost(harness);
    ChatMessageActions& actions = actionsOf(harness);
    const MessageItem message = seeded(harness, chat, u"p_day1_bob"_s);
    fireAndForget(actions._toggleFavoriteMessage(message));
    QVERIFY(harness.settle([&] {
        return snackText(harness.window()) == u"Added to favorites. You can view it in Favorites."_s;
    }));
    // The account id is the user's uuid, "30001" for this user, and it also forms the end of the
    // storage key checked below.
    const QString account = ConversationHarness::uuidOf(ConversationHarness::kAlice);
    // The returned handle keeps the task's result, which may be read only once done() is true.
    auto loaded = startTask(actions.favoriteService().loadFavorites(account));
    QVERIFY(harness.settle([&] { return loaded->done(); }));
    QCOMPARE(loaded->value->size(), 1);
    // Pins the full storage key. Favourites already stored under it would no longer be found if
    // the prefix changed.
    QCOMPARE(FavoriteMessageService::kStorageKeyPrefix + account, u"favorite_messages_v1_30001"_s);
    // The very same unchanged message is passed a second time, so the choice between adding and
    // removing has to come from state kept outside the message.
    fireAndForget(actions._toggleFavoriteMessage(message));
    QVERIFY(harness.settle([&] { return snackText(harness.window()) == u"Removed from favorites"_s; }));
}

void ConversationSearchTest::favouriteRefusals_data() {
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("burn");
    // The column type must match the streamed values exactly, which is why the rows write
    // qint64(4) and not a plain 4.
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<QString>("text");
    QTest::newRow("sending") << true << false << false << qint64(4)
                             << u"Only sent messages can be favorited"_s;
    QTest::newRow("failed") << false << true << false << qint64(4)
                            << u"Only sent messages can be favorited"_s;
    QTest::newRow("seq 0") << false << false << false << qint64(0)
                           << u"Only sent messages can be favorited"_s;
    // This message breaks two rules at once, being both unsent and burn-after-read. The expected
    // text fixes which reason wins: the burn rule is tested before the sent rule.
    QTest::newRow("burn while sending")
        << true << false << true << qint64(4) << u"Burn-after-read messages cannot be favorited"_s;
}

void ConversationSearchTest::favouriteRefusals() {
    QFETCH(bool, sending);
    QFETCH(bool, failed);
    QFETCH(bool, burn);
    QFETCH(qint64, seq);
    QFETCH(QString, text);
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ensureSnackHost(harness);
    MessageItem message = seeded(harness, chat, u"p_day1_bob"_s);
    // Sending takes precedence over failed, and a row with neither flag counts as sent. That
    // leaves seq 0 as the only reason for refusal in the "seq 0" row.
    message.status = sending ? MessageStatus::sending : failed ? MessageStatus::failed : MessageStatus::sent;
    message.burnAfterRead = burn;
    message.seq = seq;
    fireAndForget(actionsOf(harness)._toggleFavoriteMessage(message));
    QVERIFY(harness.settle([&] { return snackText(harness.window()) == text; }));
}

void ConversationSearchTest::favouritesNeedAnAccount() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(harness.openByLocation(u"/chat/"_s + chat + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    // Signed in: the favourites page of the account.
    harness.page()->state().openFavoriteMessages();
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"/favorite-messages"_s; }));
    QTRY_VERIFY(harness.window().findChild<FavoriteMessagesPage*>());
    QCOMPARE(harness.window().findChild<FavoriteMessagesPage*>()->accountId(), u"30001"_s);
    harness.popTopPage();
    // Without a uuid neither proceeds.
    QVERIFY(harness.openEmbedded(chat, u"Bob"_s, ChatType::private_));
    QVERIFY(harness.waitOpened());
    ensureSnackHost(harness);
    QPointer<ChatDetailPage> page = harness.page();
    // Page and message are both taken while the user is still signed in. The toggle below then
    // works on what was on screen at the moment of signing out.
    const MessageItem message = seeded(harness, chat, u"p_day1_bob"_s);
    // The sign-out is started but not awaited, and the next line expects the account id to be
    // empty already.
    QVERIFY(startTask(harness.container().read(authServiceProvider).logout()));
    QVERIFY(harness.container().read(authServiceProvider).state().accountId().isEmpty());
    // The sign-out must not have destroyed the page, since the calls below go through it.
    QVERIFY(page);
    fireAndForget(page->findChild<ChatMessageActions*>()->_toggleFavoriteMessage(message));
    QVERIFY(harness.settle([&] {
        return snackText(harness.window()) ==
               u"Account information is invalid. Please sign in again and retry."_s;
    }));
    // Both the depth and the name on top are remembered: a pushed page would change the depth, and
    // a replaced one would change the name.
    const int pages = int(harness.router().stack().size());
    const QString top = harness.topPageName();
    page->state().openFavoriteMessages();
    harness.processEvents();
    QCOMPARE(int(harness.router().stack().size()), pages);
    QCOMPARE(harness.topPageName(), top);
}

void ConversationSearchTest::escapeClosesASidePage_data() {
    QTest::addColumn<QString>("page");
    // The strings are object names, used both to pick how the page is opened and to find it in the
    // window afterwards.
    QTest::newRow("in-chat search") << u"ChatSearchMessagesPage"_s;
    QTest::newRow("favourites") << u"FavoriteMessagesPage"_s;
    QTest::newRow("own QR card") << u"ProfileQRCodePage"_s;
}

// A page opened over the chat while the composer had the keys: Escape closes that page, the chat
// shows again, and nothing is sent or deleted.
void ConversationSearchTest::escapeClosesASidePage() {
    QFETCH(QString, page);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(
        harness.openByLocation(u"/chat/"_s + harness.groupChatId() + u"?type=group&name=Weekend%20hikers"_s));
    QVERIFY(harness.waitOpened());
    QPointer<ChatDetailPage> chat = harness.page();
    // Key events without a target widget go to whatever has the focus, and focus is only
    // dependable in an active window. The test therefore waits for activation before focusing the
    // composer.
    harness.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&harness.window()));
    QWidget* composer = harness.window().findChild<QPlainTextEdit*>();
    QVERIFY(composer);
    composer->setFocus();
    // Typing through the focus, not into the composer directly, proves that the composer really
    // held the keys before the other page opened.
    QTest::keyClicks(static_cast<QWidget*>(nullptr), u"draft"_s);
    const int messages = int(harness.messageList(harness.groupChatId()).messages().size());
    if (page == u"ChatSearchMessagesPage")
        fireAndForget(chat->state().header()->openSearchMessages());
    else if (page == u"FavoriteMessagesPage")
        chat->state().openFavoriteMessages();
    else
        pushProfileQrCodePage(harness.container());
    QWidget* shown = nullptr;
    // Existing in the widget tree is not enough. The page must also be visible and the router must
    // have moved on from the chat, or Escape could still reach the chat.
    QVERIFY(harness.settle([&] {
        shown = harness.window().findChild<QWidget*>(page);
        return shown && shown->isVisible() && harness.topPageName() != u"chatDetail"_s;
    }));
    // Something must hold the focus at this point, or the Escape below would have no receiver. It
    // is again sent without naming one, as a real key press would be.
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
    QVERIFY(harness.settle([&] { return harness.topPageName() == u"chatDetail"_s; }));
    QVERIFY(chat && chat->isVisible());
    // A second of clock time lets a delayed send or deletion happen before the checks that nothing
    // was sent, the message count is unchanged and the draft is still there.
    harness.advance(1s);
    QVERIFY(harness.service().requestsTo(u"/api/v1/message/send"_s, "POST").isEmpty());
    QCOMPARE(int(harness.messageList(harness.groupChatId()).messages().size()), messages);
    QCOMPARE(chat->state().composer()->text(), u"draft"_s);
}

void ConversationSearchTest::awaitablePushGivesTheClosingValue() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openByLocation(u"/chat/"_s + harness.privateChatId() + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    router::Router& router = harness.router();
    const int pages = int(router.stack().size());
    PageCloser closer;
    // The builder hands its closer out through the captured local, so the test can close the page
    // from outside. It is copied for each of the three pushes, and every copy writes to the same
    // variable, which has to outlive them.
    std::function<QWidget*(PageCloser)> builder = [&closer](PageCloser close) -> QWidget* {
        closer = std::move(close);
        return new QWidget();
    };
    // Closed with a value: the value, and the page is gone.
    auto first =
        startTask([](router::Router& r, std::function<QWidget*(PageCloser)> b) -> QCoro::Task<QString> {
            // The coroutine lambda captures nothing and takes the router and builder as
            // parameters. The lambda is a temporary that is gone after this statement, and its
            // captures would go with it, whereas parameters live in the coroutine's frame until it
            // finishes.
            const std::optional<QVariant> result = co_await pushPageForResult(r, u"/probe"_s, std::move(b));
            co_return result ? result->toString() : u"<none>"_s;
        }(router, builder));
    harness.processEvents();
    QCOMPARE(harness.topPageName(), u"/probe"_s);
    QVERIFY(closer);
    closer(QVariant(u"m-42"_s));
    closer(QVariant(u"later"_s));  // only the first close counts
    QVERIFY(harness.settle([&] { return first->done(); }));
    QCOMPARE(*first->value, u"m-42"_s);
    QCOMPARE(int(router.stack().size()), pages);
    // Popped from outside, or taken away with the stack: nothing.
    auto popped =
        startTask([](router::Router& r, std::function<QWidget*(PageCloser)> b) -> QCoro::Task<QString> {
            const std::optional<QVariant> result = co_await pushPageForResult(r, u"/probe"_s, std::move(b));
            co_return result ? result->toString() : u"<none>"_s;
        }(router, builder));
    harness.processEvents();
    // Removing the page without calling its closer must still finish the waiting task. Otherwise
    // the code awaiting the push would hang for as long as the program runs.
    harness.popTopPage();
    QVERIFY(harness.settle([&] { return popped->done(); }));
    QCOMPARE(*popped->value, u"<none>"_s);
    auto replaced =
        startTask([](router::Router& r, std::function<QWidget*(PageCloser)> b) -> QCoro::Task<QString> {
            const std::optional<QVariant> result = co_await pushPageForResult(r, u"/probe"_s, std::move(b));
            co_return result ? result->toString() : u"<none>"_s;
        }(router, builder));
    harness.processEvents();
    // Going to another location replaces the stack and takes the probe page with it. The closer is
    // not called here either, and the task must end with no result.
    router.go(u"/chat/"_s + harness.groupChatId() + u"?type=group"_s);
    QVERIFY(harness.settle([&] { return replaced->done(); }));
    QCOMPARE(*replaced->value, u"<none>"_s);
}

void ConversationSearchTest::recorderLauncherPushesTheRecorder() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openByLocation(u"/chat/"_s + harness.privateChatId() + u"?name=Bob"_s));
    QVERIFY(harness.waitOpened());
    ChatVideoRecorderLauncher& launcher = harness.container().read(chatVideoRecorderLauncherProvider);
    // The task stays pending while the recorder page is open, so the test inspects the page first
    // and only later waits for the task.
    auto recording = startTask(launcher.recordVideo());
    harness.processEvents();
    QCOMPARE(harness.topPageName(), u"/chat-video-recorder"_s);
    QTRY_VERIFY(harness.window().findChild<ChatVideoRecorderPage*>());
    QCOMPARE(harness.window().findChild<ChatVideoRecorderPage*>()->maxDuration(), std::chrono::seconds(300));
    // The recorder can only be left without a recording.
    harness.popTopPage();
    QVERIFY(harness.settle([&] { return recording->done(); }));
    QVERIFY(!recording->value->has_value());
}

void ConversationSearchTest::recorderLauncherDoubleAnswers() {
    ConversationHarness harness;
    // The prepared answer is registered before the harness starts, and so before the launcher is
    // first read from the container.
    harness.answerRecordingsWith(std::make_tuple(u"/tmp/clip.mp4"_s, u"clip.mp4"_s, QByteArray("mp4")));
    QVERIFY(harness.start());
    ChatVideoRecorderLauncher& launcher = harness.container().read(chatVideoRecorderLauncherProvider);
    auto recording = startTask(launcher.recordVideo());
    QVERIFY(harness.settle([&] { return recording->done(); }));
    // Two layers are unwrapped here: the first is the finished task's value, the second the
    // optional recording inside it. The previous test covers the case where that optional is
    // empty.
    QCOMPARE(**recording->value, (RecordedVideo{u"/tmp/clip.mp4"_s, u"clip.mp4"_s, QByteArray("mp4")}));
    QCOMPARE(harness.recordingRequests(), 1);
}

// A hit's text runs to two lines at most and ends in "…" where it is cut, not mid-line.
void ConversationSearchTest::longHitIsTwoLinesWithAnEllipsis() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString body =
        u"Packing list for the long hike: water, two sandwiches, the map of the ridge, a torch, "
        "spare socks, the first-aid kit, sun cream, a warm layer for the summit and the rain "
        "jacket, because the forecast keeps changing all week long, and then the whole list "
        "once more for the second day: water, sandwiches, the map, a torch, socks, the kit, "
        "sun cream, a warm layer and the rain jacket, packed the night before"_s;
    const QString msgId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The message is added on the service's side before the conversation opens, and its first word
    // is the keyword searched for, which yields exactly one hit.
    harness.service().addMessage(harness.groupChatId().toLongLong(),
                                 QJsonObject{{u"msg_id"_s, msgId},
                                             {u"sender_id"_s, QString::number(ConversationHarness::kCarol)},
                                             {u"sender_name"_s, u"Carol"_s},
                                             {u"type"_s, 1},
                                             {u"content"_s, QJsonObject{{u"text"_s, body}}},
                                             {u"status"_s, 2},
                                             {u"created_at"_s, u"2024-01-01T08:00:00Z"_s}});
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    search->searchField()->setText(u"Packing"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() == 1; }));
    harness.advance(100ms);
    const QString id = search->results().first().id;
    QWidget* card = search->findChild<QWidget*>(u"search_hit_"_s + id);
    QVERIFY(card);
    auto* text = card->findChild<LineClampLabel*>(u"search_hit_text"_s);
    QVERIFY(text);
    QCOMPARE(text->maxLines(), 2);
    // maxLines() is only the limit. This checks that the text really fills both lines, and the
    // elision check then shows that more text was cut off.
    QCOMPARE(text->shownLines().size(), 2);
    QVERIFY(text->isElided());
    // The label must be at least as tall as two lines need at its actual width, or the layout
    // would crop the second line although the text itself was shortened correctly.
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(!harness.saveScreenshot(u"search_hit_long"_s).isEmpty());
}

void ConversationSearchTest::fieldDrawsItsTextWhole_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("en") << AppLanguage::en;
    QTest::newRow("zh") << AppLanguage::zhCN;
}

// Under the client's theme the field draws a line of Latin descenders and Chinese characters
// whole, empty and with hits listed below it, and keeps its height as hits come.
void ConversationSearchTest::fieldDrawsItsTextWhole() {
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(language);
    harness.setBrightness(Brightness::light);
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    QLineEdit* field = search->searchField();
    harness.processEvents();
    // Taken while no hits are listed, as the reference for the comparison at the end. A layout
    // that squeezes the field once the list fills would show up as a smaller height.
    const int emptyHeight = field->height();
    QCOMPARE(testing::clippedInkRows(field, testing::mixedSample()), 0);
    field->setText(u"e"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() >= 2; }));
    harness.advance(100ms);
    // The hits for "e" must still be listed while the field is measured. Only events are processed
    // after this change and the clock stands still, so no new search replaces them.
    field->setText(testing::mixedSample());
    harness.processEvents();
    QCOMPARE(testing::clippedInkRows(field, testing::mixedSample()), 0);
    QCOMPARE(field->height(), emptyHeight);
}

void ConversationSearchTest::searchAndTranslationPictures_data() {
    zuvaro::testing::addConversationPictureLooks();
}

void ConversationSearchTest::searchAndTranslationPictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setLanguage(language);
    harness.setBrightness(brightness);
    const QString suffix = zuvaro::testing::conversationPictureLookSuffix(brightness, language);
    QPointer<ChatDetailPage> page;
    ChatSearchMessagesPage* search = openSearch(harness, page);
    QVERIFY(search);
    search->searchField()->setText(u"e"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->results().size() >= 2; }));
    harness.advance(100ms);
    QVERIFY(!harness.saveScreenshot(u"search_hits_"_s + suffix).isEmpty());
    // Scripted after the first picture, so the search for "e" succeeds and the one for "ri" is
    // refused. One search page thus gives both pictures.
    harness.service().scriptCode(searchPath(harness.groupChatId()), 500, u"down"_s);
    search->searchField()->setText(u"ri"_s);
    harness.advance(300ms);
    QVERIFY(harness.settle([&] { return search->hasFailed(); }));
    harness.advance(100ms);
    QVERIFY(!harness.saveScreenshot(u"search_failed_"_s + suffix).isEmpty());
    // The search page is closed first, so the dialog is pictured over the conversation and not
    // over the failed search.
    search->findChild<QToolButton*>(u"search_back"_s)->click();
    harness.processEvents();

    page->findChild<ChatMessageActions*>()->_showTranslationDialog(u"周六我们还去吗？"_s,
                                                                   u"Are we still on for Saturday?"_s);
    auto* dialog = harness.window().findChild<QDialog*>(u"translation_dialog"_s);
    QVERIFY(dialog);
    harness.advance(200ms);
    // The returned path also tells where pictures are kept. The dialog alone is then grabbed and
    // saved into the same directory, next to the picture of the whole page.
    const QString path = harness.saveScreenshot(u"translation_dialog_page_"_s + suffix);
    QVERIFY(!path.isEmpty());
    QVERIFY(
        dialog->grab().save(QFileInfo(path).dir().filePath(u"translation_dialog_"_s + suffix + u".png"_s)));
    dialog->close();
    harness.setLanguage(AppLanguage::zhCN);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}
