// The profiles' in-chat message search over a signed-in client against the double: the group
// copy's wait and untrimmed keyword, the user copy's private chat and its search on every
// change, stale answers, the spinner when the field empties, failures with Retry and refusals,
// the opened conversation route, and the dates and rows of each copy.
#include "app/core/router/app_router.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/profile/common/search_messages_page.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/router.h"
#include "tests/profile_media/profile_copy_metatype.h"
#include "tests/profile_media/profile_media_world.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_chat_search_timing.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/text_room.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace profile_media_test;

// Each test drives one SearchMessagesPage over a world of its own, which init builds and cleanup
// drops. The test opens a copy, changes the text of its field, moves the virtual clock past the
// page's wait and then settles until the service double has answered. It checks the outcome on two
// sides: the page's results and labels, and the requests the double recorded. The clock moves only
// when a test advances it, so a search that waits for a pause in typing starts at a known moment.
// The user copy needs one more step first, because its private chat is known only after the page
// has asked the service for it.
class ProfileSearchMessagesTest : public QObject {
    Q_OBJECT

private:
    // Valid only between init and cleanup; world() and router() dereference it without a check.
    std::unique_ptr<MediaWorld> m_world;
    // Owns the views that topView builds, so the pointers it returns stay good until cleanup.
    std::vector<std::unique_ptr<QWidget>> m_views;

    MediaWorld& world() { return *m_world; }
    router::Router& router() { return world().container().read(appRouterProvider); }
    // The id means something else for each copy: the group and the channel pass the id of their
    // chat, the user copy passes the id of the other person and leaves the page to find the chat.
    SearchMessagesPage* open(ProfileCopy copy, const QString& name = u"Harbour"_s) {
        const QString id = copy == ProfileCopy::user      ? QString::number(kBo)
                           : copy == ProfileCopy::channel ? QString::number(world().channelId())
                                                          : QString::number(world().groupId());
        auto* page = new SearchMessagesPage(world().container(), SearchMessagesCopy::of(copy), id, name,
                                            world().window());
        // The page takes the window's size by hand, so its rows get a real width and height to be
        // built and clicked in.
        page->resize(world().window()->size());
        page->show();
        return page;
    }
    // The user copy once its private chat is known.
    SearchMessagesPage* openUser() {
        SearchMessagesPage* page = open(ProfileCopy::user, u"Bo"_s);
        // The id arrives with the answer to the create request. A null return means it never came,
        // which callers turn into a failure with QVERIFY(page).
        if (!world().settle([&] { return page->privateChatId().has_value(); }))
            return nullptr;
        return page;
    }
    // Takes the first chat of type 1 in the double's store, the type the user copy sends when it
    // creates its chat. Before that chat exists the result is 0, so messages for it can be added
    // only after the page has its id.
    qint64 privateChat() {
        for (const QJsonObject& chat : world().service().store().chats()) {
            if (chat.value(u"type"_s).toInteger() == 1)
                return chat.value(u"id"_s).toInteger();
        }
        return 0;
    }
    // Keywords in the order the double recorded them. Both ends of the path are checked so that
    // other requests stay out, and the value is decoded fully, so a blank sent as %20 compares as
    // the blank that was typed.
    QStringList keywordsSent() {
        QStringList keywords;
        for (const testing::RecordedRequest& request : world().service().requests()) {
            if (request.path.endsWith(u"/search"_s) && request.path.startsWith(u"/api/v1/chat/"_s))
                keywords.append(request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded));
        }
        return keywords;
    }
    // Types `text` one key at a time, `gap` of virtual time apart.
    void type(SearchMessagesPage* page, const QString& text, std::chrono::milliseconds gap = 100ms) {
        // Each character is a setText of its own, so the page sees one change per key. With the
        // default gap " abc" makes four changes, and the last one is already 100 ms old when this
        // returns.
        for (const QChar c : text) {
            page->field()->setText(page->field()->text() + c);
            world().env->clock.advance(gap);
        }
    }
    // Reads the label even while it is hidden; a test that needs the empty view on screen checks
    // the visibility of searchMessagesEmpty as well.
    QString emptyText(SearchMessagesPage* page) {
        return page->findChild<QLabel*>(u"searchMessagesEmptyText"_s)->text();
    }
    // The list builds its rows lazily, so callers check the result for null before using it.
    QWidget* resultRow(SearchMessagesPage* page, int index) { return page->list()->builtWidget(index); }
    // Builds the view of the topmost route from the router's present state, a new one at each
    // call.
    QWidget* topView() {
        const router::Page& page = router().stack().last().page;
        m_views.emplace_back(page.view(router().state()));
        return m_views.back().get();
    }

private Q_SLOTS:
    void initTestCase() {
        MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
        // As the client's root view does before any screen is built.
        installAccessibleInterfaces();
    }
    void init() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        m_world = std::make_unique<MediaWorld>();
        // When this check fails Qt Test does not run the test function, so the tests can use the
        // world without checking it again.
        QVERIFY(m_world->start());
        // Two messages that tell the keywords apart: "ab" is in both, "abc" only in the second. A
        // list of one row therefore belongs to "abc".
        world().addMessage(world().groupId(), 1, QJsonObject{{u"text"_s, u"ab two"_s}});
        world().addMessage(world().groupId(), 1, QJsonObject{{u"text"_s, u"abc one"_s}});
    }
    void cleanup() {
        // The views go before the world, since they were built from its router and state.
        m_views.clear();
        m_world.reset();
    }

    void theGroupCopyWaitsAndSendsTheKeywordAsTyped() {
        SearchMessagesPage* page = open(ProfileCopy::group);
        QCOMPARE(emptyText(page), u"Enter keywords to search messages"_s);
        QCOMPARE(page->field()->placeholderText(), u"Search in Harbour"_s);
        QVERIFY(!page->field()->hasFocus());
        // Four keys 100 ms apart span 400 ms in all, yet no pause between them is long enough to
        // start a search.
        type(page, u" abc"_s);
        // Lets I/O finish before counting. Without it the zero below could only mean that a
        // request was still on its way.
        QVERIFY(world().env->settleIo());
        QCOMPARE(keywordsSent().size(), 0);
        // Makes it 300 ms since the last key: 100 ms passed inside type, 200 ms here.
        world().env->clock.advance(200ms);
        // Both conditions are needed: the page is also not loading before its search has begun.
        QVERIFY(world().settle([&] { return !page->isLoading() && !keywordsSent().isEmpty(); }));
        QCOMPARE(keywordsSent(), QStringList{u" abc"_s});
        QCOMPARE(page->results().size(), 1);
        QCOMPARE(page->results().first().text(), u"abc one"_s);
        QVERIFY(world().env->settleIo());
        // A further second shows that the one pause leads to one search and that no timer is left
        // to send it again.
        world().env->clock.advance(1s);
        QCOMPARE(keywordsSent().size(), 1);
    }

    void theUserCopyCreatesItsChatAndSearchesEveryChange() {
        SearchMessagesPage* page = open(ProfileCopy::user, u"Bo"_s);
        // Focus can arrive only where the platform gives a window focus, so the check passes when
        // no window has it.
        QTRY_VERIFY(page->field()->hasFocus() || !QApplication::focusWindow());
        QCOMPARE(page->field()->placeholderText(), u"Search in your chat with Bo"_s);
        QVERIFY(world().settle([&] { return page->privateChatId().has_value(); }));
        const QList<testing::RecordedRequest> created = world().requests(u"/chat/create"_s, "POST");
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().jsonObject(),
                 (QJsonObject{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{QString::number(kBo)}}}));
        const qint64 chat = privateChat();
        QVERIFY(chat);
        world().addMessage(chat, 1, QJsonObject{{u"text"_s, u"abc private"_s}});
        // No virtual time passes between the keys, so three requests can go out only if the page
        // does not wait for a pause.
        type(page, u"abc"_s, 0ms);
        QVERIFY(world().settle([&] { return !page->isLoading() && keywordsSent().size() == 3; }));
        // One search per change; they go out on connections of their own, so the double may take
        // them in another order.
        QStringList sent = keywordsSent();
        sent.sort();
        QCOMPARE(sent, (QStringList{u"a"_s, u"ab"_s, u"abc"_s}));
        // The path must carry the chat id the page learned, not the id of the other person it was
        // opened with.
        for (const testing::RecordedRequest& request : world().service().requests()) {
            if (request.path.endsWith(u"/search"_s))
                QCOMPARE(request.path, u"/api/v1/chat/"_s + *page->privateChatId() + u"/search"_s);
        }
        QCOMPARE(page->results().size(), 1);
        QCOMPARE(page->results().first().text(), u"abc private"_s);
    }

    void aSlowerOlderAnswerIsDropped_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::newRow("user") << ProfileCopy::user;
        QTest::newRow("group") << ProfileCopy::group;
    }
    void aSlowerOlderAnswerIsDropped() {
        QFETCH(ProfileCopy, copy);
        SearchMessagesPage* page = copy == ProfileCopy::user ? openUser() : open(copy);
        QVERIFY(page);
        // The messages from init are in the group, so the private chat gets the same pair, once
        // openUser has seen it created.
        if (copy == ProfileCopy::user) {
            world().addMessage(privateChat(), 1, QJsonObject{{u"text"_s, u"ab two"_s}});
            world().addMessage(privateChat(), 1, QJsonObject{{u"text"_s, u"abc one"_s}});
        }
        // Set before typing, so the double keeps back its answer to "ab" while it answers other
        // keywords as usual.
        testing::holdChatSearch(world().service(), u"ab"_s);
        type(page, u"ab"_s, 0ms);
        // The group copy needs these 300 ms to send "ab"; the user copy has already sent both "a"
        // and "ab".
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return keywordsSent().contains(u"ab"_s); }));
        QVERIFY(page->isLoading());
        page->field()->setText(u"abc"_s);
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return !page->isLoading(); }));
        QCOMPARE(page->results().size(), 1);
        // Exactly one answer was still held, which proves that "abc" was answered first and that
        // "ab" comes late.
        QCOMPARE(world().service().releaseHeldAnswers(), 1);
        // I/O, timers and queued events all get a turn, so a late answer that was going to change
        // the list has done so by the check below.
        QVERIFY(world().env->settleIo());
        world().env->clock.advance(100ms);
        QVERIFY(world().env->settleIo());
        QCoreApplication::processEvents();
        QCOMPARE(page->results().size(), 1);
        QCOMPARE(page->results().first().text(), u"abc one"_s);
    }

    void emptyingTheFieldEndsTheSpinner_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::newRow("user") << ProfileCopy::user;
        QTest::newRow("group") << ProfileCopy::group;
        QTest::newRow("channel") << ProfileCopy::channel;
    }
    void emptyingTheFieldEndsTheSpinner() {
        QFETCH(ProfileCopy, copy);
        SearchMessagesPage* page = copy == ProfileCopy::user ? openUser() : open(copy);
        QVERIFY(page);
        testing::holdChatSearch(world().service(), u"ab"_s);
        page->field()->setText(u"ab"_s);
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return keywordsSent().contains(u"ab"_s); }));
        QVERIFY(page->isLoading());
        auto* clear = page->findChild<QToolButton*>(u"searchMessagesClear"_s);
        QVERIFY(clear->isVisible());
        clear->click();
        // Checked straight after the click, with no clock step or I/O between: clearing the field
        // must itself end the loading state and not leave that to the answer.
        QVERIFY(!page->isLoading());
        QCOMPARE(page->field()->text(), QString());
        QVERIFY(page->findChild<QWidget*>(u"searchMessagesEmpty"_s)->isVisible());
        QCOMPARE(emptyText(page), u"Enter keywords to search messages"_s);
        // The answer to "ab" arrives now that the field is empty, and must neither fill the list
        // nor change the prompt.
        world().service().releaseHeldAnswers();
        QVERIFY(world().env->settleIo());
        QCoreApplication::processEvents();
        QVERIFY(page->results().isEmpty());
        QCOMPARE(emptyText(page), u"Enter keywords to search messages"_s);
    }

    void aDroppedSearchOffersRetryARefusalSaysNoResult_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::newRow("user") << ProfileCopy::user;
        QTest::newRow("channel") << ProfileCopy::channel;
    }
    void aDroppedSearchOffersRetryARefusalSaysNoResult() {
        QFETCH(ProfileCopy, copy);
        // The channel exists from the start, so its message can be added before the page opens;
        // the user copy's has to wait for its chat.
        if (copy == ProfileCopy::channel)
            world().addMessage(world().channelId(), 1, QJsonObject{{u"text"_s, u"abc tide"_s}});
        SearchMessagesPage* page = copy == ProfileCopy::user ? openUser() : open(copy);
        QVERIFY(page);
        if (copy == ProfileCopy::user)
            world().addMessage(privateChat(), 1, QJsonObject{{u"text"_s, u"abc private"_s}});
        testing::Script drop;
        drop.method = "GET";
        drop.path = u"/api/v1/chat/{id}/search"_s;
        drop.drop = true;
        // The drop stays in force until clearScripts, so a repeated request fails too and the page
        // has to end in its error state.
        drop.times = testing::Script::kPersistent;
        world().service().addScript(drop);
        page->field()->setText(u"abc"_s);
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return page->searchFailed(); }, 60s));
        QVERIFY(page->findChild<QWidget*>(u"searchMessagesError"_s)->isVisible());
        QCOMPARE(page->findChild<QLabel*>(u"searchMessagesErrorText"_s)->text(), u"Failed to load"_s);
        world().service().clearScripts();
        world().env->clock.advance(1s);
        page->findChild<QPushButton*>(u"searchMessagesRetry"_s)->click();
        QVERIFY(world().settle([&] { return !page->isLoading() && !page->results().isEmpty(); }));
        QVERIFY(!page->searchFailed());
        // A keyword of blanks is sent as it is and refused: the service answered, no error.
        page->field()->setText(u"   "_s);
        world().env->clock.advance(300ms);
        // Waiting for the three blanks among the sent keywords shows that they were not trimmed,
        // and keeps the check from passing before the search has started.
        QVERIFY(world().settle([&] { return !page->isLoading() && keywordsSent().contains(u"   "_s); }));
        QVERIFY(!page->searchFailed());
        QCOMPARE(emptyText(page), SearchMessagesCopy::of(copy).noResultText());
    }

    void aResultOpensTheConversationAtItsMessage_data() {
        QTest::addColumn<bool>("pressed");  // a screen reader's press instead of a click
        QTest::newRow("clicked") << false;
        QTest::newRow("pressed by a screen reader") << true;
    }
    void aResultOpensTheConversationAtItsMessage() {
        QFETCH(bool, pressed);
        // The name holds a blank, an ampersand and an apostrophe, so an unescaped ampersand would
        // cut it short in the route's query.
        SearchMessagesPage* page = open(ProfileCopy::group, u"Bo & Ann's crew"_s);
        page->field()->setText(u"abc"_s);
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return !page->isLoading() && page->results().size() == 1; }));
        const SearchMessageItem hit = page->results().first();
        QWidget* row = resultRow(page, 0);
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel*>(u"searchResultName"_s)->text(), u"Bo"_s);
        if (pressed) {
            // A button named by the message, the sender and the date after it.
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(element->role(), QAccessible::Button);
            QCOMPARE(element->text(QAccessible::Name), hit.text());
            QVERIFY(element->text(QAccessible::Description).startsWith(u"Bo, "_s));
            // Goes through the accessibility interface alone, without a mouse event, and must
            // reach the same route as the click.
            element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        }
        QTRY_COMPARE(router().stack().size(), 2);
        const router::RouterState state = router().state();
        // QString::arg fills the lowest numbered marker first. It reads %20 and %26 as markers 20
        // and 26, so the two arguments land in %1 and %2 and the escapes stay as they are.
        QCOMPARE(state.location(),
                 u"/chat/%1?name=Bo%20%26%20Ann's%20crew&type=group&messageId=%2"_s.arg(world().groupId())
                     .arg(hit.id));
        QCOMPARE(state.queryParameter(u"name"_s), std::optional<QString>(u"Bo & Ann's crew"_s));
        QCOMPARE(state.queryParameter(u"messageId"_s), std::optional<QString>(hit.id));
        // Builds the route's view to check that the message id gets from the query into the
        // conversation page.
        auto* conversation = qobject_cast<ChatDetailPage*>(topView());
        QVERIFY(conversation);
        QCOMPARE(conversation->messageId(), std::optional<QString>(hit.id));
    }

    void theUserCopyOpensNothingWithoutItsChat() {
        testing::Script refusal;
        refusal.method = "POST";
        refusal.path = u"/api/v1/chat/create"_s;
        refusal.reply = testing::FakeReply::failure(403, u"no"_s);
        world().service().addScript(refusal);
        SearchMessagesPage* page = open(ProfileCopy::user, u"Bo"_s);
        QVERIFY(world().settle([&] { return !world().requests(u"/chat/create"_s).isEmpty(); }));
        // Lets the refusal reach the page, so that the text is typed after the chat has failed and
        // not while it is awaited.
        QVERIFY(world().env->settleIo());
        page->field()->setText(u"abc"_s);
        // With no chat there is nothing to ask, so the page shows its no-result text at once and
        // never starts loading.
        QVERIFY(!page->isLoading());
        QCOMPARE(emptyText(page), u"No related messages found"_s);
        // Called directly because an empty list has no row to click.
        page->openMessage(SearchMessageItem{u"9"_s, std::nullopt, std::nullopt, {}, {}});
        QCOMPARE(router().stack().size(), 1);
        QVERIFY(keywordsSent().isEmpty());
    }

    void eachCopyDatesAndDrawsItsRows_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("pattern");
        // 800 days is more than two years, so the message falls in an earlier calendar year
        // whatever day the clock shows.
        QTest::newRow("group, earlier year") << ProfileCopy::group << 800 << u"yyyy-MM-dd"_s;
        QTest::newRow("channel, earlier year") << ProfileCopy::channel << 800 << u"yyyy-MM-dd HH:mm"_s;
        QTest::newRow("user, earlier year") << ProfileCopy::user << 800 << u"yyyy-MM-dd HH:mm"_s;
        QTest::newRow("group, today") << ProfileCopy::group << 0 << u"HH:mm"_s;
    }
    void eachCopyDatesAndDrawsItsRows() {
        QFETCH(ProfileCopy, copy);
        QFETCH(int, daysAgo);
        QFETCH(QString, pattern);
        const QDateTime now = world().env->clock.now().toLocalDateTime();
        QDateTime sent = now.addDays(-daysAgo);
        // Takes the hours and minutes off and adds five minutes, which keeps the message on
        // today's date: at 14:37:20 it is sent at 00:05:20 and the row reads 00:05.
        if (daysAgo == 0)
            sent = now.addSecs(-(now.time().hour() * 3600 + now.time().minute() * 60) + 300);
        SearchMessagesPage* page = copy == ProfileCopy::user ? openUser() : open(copy);
        QVERIFY(page);
        const qint64 chat = copy == ProfileCopy::user      ? privateChat()
                            : copy == ProfileCopy::channel ? world().channelId()
                                                           : world().groupId();
        world().addMessage(chat, 1, QJsonObject{{u"text"_s, u"zebra crossing"_s}},
                           sent.toUTC().toString(Qt::ISODate), false);
        // A word that the messages from init do not contain, so one row means this message.
        page->field()->setText(u"zebra"_s);
        world().env->clock.advance(300ms);
        QVERIFY(world().settle([&] { return !page->isLoading() && page->results().size() == 1; }));
        QWidget* row = resultRow(page, 0);
        QVERIFY(row);
        // The C locale keeps the expected text the same on each machine. The time was sent in UTC,
        // so the row has to turn it back into local time to match.
        const QString expected = QLocale::c().toString(sent, pattern);
        QCOMPARE(row->findChild<QLabel*>(u"searchResultDate"_s)->text(), expected);
        QCOMPARE(row->findChild<QLabel*>(u"searchResultText"_s)->text(), u"zebra crossing"_s);
        auto* name = row->findChild<QLabel*>(u"searchResultName"_s);
        // Only the group copy builds a label for the sender; the other two must have no such label
        // at all, not an empty one.
        QCOMPARE(name != nullptr, copy == ProfileCopy::group);
        if (name)
            QCOMPARE(name->text(), u"Unknown User"_s);
    }
    void theFieldDrawsItsTextWhole_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("zh") << AppLanguage::zhCN;
    }
    // Under the client's theme the field draws a line of Latin descenders and Chinese characters
    // whole, empty and typed into, and keeps its height once its clear button shows.
    void theFieldDrawsItsTextWhole() {
        QFETCH(AppLanguage, language);
        // init sets English again before the next test, so nothing has to be restored here.
        AppLocalizations::setCurrentLanguage(language);
        testing::ClientAppearance appearance(false);
        SearchMessagesPage* page = open(ProfileCopy::group);
        QLineEdit* field = page->field();
        // Lets layout and styling finish, so that the height taken below is the field's final one.
        QApplication::processEvents();
        const int emptyHeight = field->height();
        QCOMPARE(testing::clippedInkRows(field, testing::mixedSample()), 0);
        field->setText(testing::mixedSample());
        world().env->clock.advance(300ms);
        // The clear button is there as soon as the field has text; waiting for the search as well
        // means the field is measured at rest.
        QVERIFY(world().settle([&] { return !page->isLoading(); }));
        QApplication::processEvents();
        QCOMPARE(testing::clippedInkRows(field, testing::mixedSample()), 0);
        QCOMPARE(field->height(), emptyHeight);
    }
};

ZUVARO_TEST_MAIN(ProfileSearchMessagesTest)
#include "tst_profile_search_messages.moc"
