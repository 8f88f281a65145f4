// The search page off screen over the real chat list, contact list, local database (a real
// SQLite file) and router, against the service double over HTTP: stale answers, sections and
// de-duplication, load more, the mended local search, the tap table in both forms, closing
// and clearing, and screenshots.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/search/pages/search_page.h"
#include "app/features/search/pages/search_page_parts.h"
#include "app/shared/accessibility/accessible_text.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/contact_world.h"
#include "tests/support/fake_search_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::addFakeContact;

// The tap table carries the row kind as a QTest data column, and both addColumn and QFETCH look
// types up through the meta-type system. The declaration has to stand at global scope, before the
// first use of the type there.
Q_DECLARE_METATYPE(zuvaro::app::SearchResultRow::Kind)

namespace {

// Requests are counted and failures scripted by this path, so it must equal the path the chat
// service really calls. With any other value the counts would stay at zero.
const QString kSearchPath = u"/api/v1/search/global"_s;
// The account that stored messages and chats are filed under by default. Local hits are limited to
// the signed-in account, so a record put under another id stays out of the results.
const QString kMe = u"uuid-ann"_s;

// The using-declaration makes publish callable from outside the notifier. publishChats needs it to
// put a finished list straight into the provider the page watches.
struct Seeder : ChatListNotifier {
    using ChatListNotifier::publish;
};

ChatItem chatRow(const QString& id, const QString& name, ChatItemType type = ChatItemType::group) {
    ChatItem row;
    row.id = id;
    row.name = name;
    row.type = type;
    return row;
}

// A message or file hit is named by its message id, while chats and contacts fall back to their
// own id. One helper can therefore check any of the remote lists.
QStringList idsOf(const QList<GlobalSearchItem>& items) {
    QStringList ids;
    for (const GlobalSearchItem& item : items) {
        ids.append(item.messageId.value_or(item.id));
    }
    return ids;
}

QStringList titlesOf(const QList<SearchResultRow*>& rows) {
    QStringList titles;
    for (SearchResultRow* row : rows) {
        titles.append(row->titleText());
    }
    return titles;
}

}  // namespace

// Each test, and each data row of a test, runs between its own init and cleanup, so it starts with
// an empty service, database and container. A test seeds the service, the contact list, the chat
// list or the database, types into a real page, waits for the answer and then reads what the page
// shows. Local results are read straight after typing, while remote ones need a QTRY wait or
// settle. Request counts are compared as differences, because settle itself sends a search.
class TstSearchPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void staleAnswersEndWithTheCurrentQuery_data();
    void staleAnswersEndWithTheCurrentQuery();
    void sectionsAndDeduplication();
    void serverFailureKeepsTheLastAnswer();
    void loadMoreAppendsOnceAndOnlyForItsQuery();
    void loadMoreNeverMixesTwoQueries();
    void localHitsSkipBurnAndTakeTheStoredType();
    void localHitsAreTheNewestFifty();
    void structuredHitsShowAsTheirKind();
    void recordHitsReadAsTheirKind_data();
    void recordHitsReadAsTheirKind();
    void tapTable_data();
    void tapTable();
    void rowTexts();
    void emptyHintReadsWhole_data();
    void emptyHintReadsWhole();
    void cancelAndClear();
    void initialQuerySearchesAfterTheFirstFrame();
    void screenshots_data();
    void screenshots();

private:
    // With desktop true the page is in its embedded form and closes by emptying the side panel;
    // otherwise it closes by popping the router.
    std::unique_ptr<SearchPage> makePage(bool desktop, const std::optional<QString>& initial = std::nullopt);
    void publishChats(const QList<ChatItem>& rows);
    void seedContacts(const QList<QJsonObject>& contacts);
    void storeMessage(const QString& id, const QString& chatId, const QString& text, int minutesAgo,
                      bool burn = false, const QString& account = kMe,
                      storage::MsgType type = storage::MsgType::text);
    QString serverChat(const QString& name, int type = 2);
    void serverMessage(const QString& chatId, const QString& msgId, const QString& text, int type = 1);
    qint64 user(const QString& username, const QString& nickname);
    // Counts all searches the service has seen since init, the ones sent by settle included. Take
    // a count after settle, or allow for one request more.
    int searchRequests() const { return int(m_world->service().requestsTo(kSearchPath).size()); }
    // Lets answers already written reach the page: one more round trip on the same client.
    void settle();
    void type(SearchPage& page, const QString& text);
    void seedSections();

    // Owns the service, the container and the database. Pages hold on to its container, so they
    // have to be gone before it is reset; the tests keep them as locals, which end before cleanup
    // runs.
    std::unique_ptr<ContactWorld> m_world;
    // The signed-in account's numeric id on the service, used as chat member, message sender and
    // owner of contacts. Zero means that signing in failed, and init stops there.
    qint64 m_me = 0;
};

void TstSearchPage::init() {
    installAccessibleInterfaces();
    // The language is held in two places: the static localizations, which texts are looked up in,
    // and the language provider in the container. Both are set to English, since the tests compare
    // English wording; a test that switches language has to set both too.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ContactWorld>();
    QVERIFY(m_world->start());
    m_me = m_world->signIn(u"ann"_s);
    QVERIFY(m_me);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
    // The pinyin cache is shared and does not belong to the world, so replacing the world does not
    // empty it. Clearing it keeps names looked up in one test out of the next.
    PinyinCache::shared().clear();
}

// Dropping the world takes its service, container and database with it. The static language
// outlives the world, so it is put to a fixed value here, whatever the test had chosen.
void TstSearchPage::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The page comes back already shown, at the side panel's width of 420. A test that needs to look
// at a page before its first frame must build one itself, as the initial query test does.
std::unique_ptr<SearchPage> TstSearchPage::makePage(bool desktop, const std::optional<QString>& initial) {
    auto page = std::make_unique<SearchPage>(m_world->container(), desktop, initial);
    page->resize(420, 900);
    page->show();
    return page;
}

// Replaces the whole list of regular chats instead of adding to it, so an empty argument removes
// all of them. The state goes through the live provider, and a page that is already open follows
// it.
void TstSearchPage::publishChats(const QList<ChatItem>& rows) {
    ChatListState next;
    next.regularChats = rows;
    next.isInitialized = true;
    static_cast<Seeder&>(m_world->container().read(chatListProvider)).publish(next);
}

// Contacts are added on the service and then loaded through the real contact list, so matching
// runs on what the client parsed. Waiting for the load means they are in place before the first
// query. A second call adds to the contacts of the first.
void TstSearchPage::seedContacts(const QList<QJsonObject>& contacts) {
    for (const QJsonObject& contact : contacts) {
        addFakeContact(m_world->service(), m_me, contact);
    }
    m_world->await(m_world->contacts().loadFromServer(true));
    m_world->passThrottle();
}

// Times count back from a fixed instant and not from the clock, so order does not depend on when
// the test runs. With minutesAgo 5 the stamp is 1,760,000,000,000 - 5 * 60,000 =
// 1,759,999,700,000; a larger value is an older message. The sender is always Sam, which is why
// local hits read "Sam: ..." in the expected rows.
void TstSearchPage::storeMessage(const QString& id, const QString& chatId, const QString& text,
                                 int minutesAgo, bool burn, const QString& account, storage::MsgType type) {
    storage::MessageModel record;
    record.type = type;
    record.accountId = account;
    record.id = id;
    record.chatId = chatId;
    record.content = text;
    record.senderId = u"7"_s;
    record.senderName = u"Sam"_s;
    record.burnAfterRead = burn;
    record.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'760'000'000'000 - qint64(minutesAgo) * 60'000);
    // A QVERIFY that fails here marks the test as failed but returns from this helper only; the
    // calling test runs on to its next check.
    QVERIFY(m_world->database().messageModels().put(record));
}

// The signed-in account is the sole member. The id is returned as decimal text so that it can
// serve as the id of a local chat row too, which is how a chat comes to be both listed and found
// on the service.
QString TstSearchPage::serverChat(const QString& name, int type) {
    const QJsonObject chat{
        {u"type"_s, type},
        {u"name"_s, name},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(m_me)}, {u"role"_s, 2}}}},
        {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}};
    return QString::number(m_world->service().addChat(chat));
}

void TstSearchPage::serverMessage(const QString& chatId, const QString& msgId, const QString& text,
                                  int type) {
    // Type 5 places the text as a file's name; every other type sends it as plain text. A transfer
    // or a red packet thus travels as JSON inside the text field, while a place or a contact card
    // needs content of another shape and is added to the service directly.
    const QJsonObject content =
        type == 5 ? QJsonObject{{u"file"_s, QJsonObject{{u"name"_s, text}}}} : QJsonObject{{u"text"_s, text}};
    m_world->service().addMessage(chatId.toLongLong(),
                                  QJsonObject{{u"msg_id"_s, msgId},
                                              {u"sender_id"_s, QString::number(m_me)},
                                              {u"sender_name"_s, u"Ann"_s},
                                              {u"type"_s, type},
                                              {u"content"_s, content},
                                              {u"created_at"_s, u"2025-10-09T08:00:00Z"_s}});
}

// Returns the numeric account id. Search answers give the same id as text, so tests compare it
// through QString::number.
qint64 TstSearchPage::user(const QString& username, const QString& nickname) {
    return m_world->world.addAccount(username, u"secret1"_s, QJsonObject{{u"nickname"_s, nickname}});
}

// The extra round trip goes to the search path as well, under a keyword of its own, and so adds
// one to searchRequests. It calls the chat service and not the page, so the page's query and lists
// are left alone. The last processEvents delivers what the answers have queued.
void TstSearchPage::settle() {
    m_world->passThrottle();
    ChatService& chats = m_world->container().read(chatServiceProvider);
    m_world->await(chats.globalSearch(u"settle-round-trip"_s, 1));
    QCoreApplication::processEvents();
}

// Replaces the whole text in one step, which gives one change and one query however long the text
// is. QLineEdit reports no change when the text is the same, so repeating a query requires another
// text or a clear in between.
void TstSearchPage::type(SearchPage& page, const QString& text) {
    page.searchField()->setText(text);
}

// ---- stale answers -------------------------------------------------------------------------

void TstSearchPage::staleAnswersEndWithTheCurrentQuery_data() {
    QTest::addColumn<bool>("hold");
    // The two rows make old answers late in different ways. Held answers wait until the test lets
    // them go after the current one has arrived; delayed ones come back by themselves, "ab" before
    // "a".
    QTest::newRow("earlier answers held, released after the last") << true;
    QTest::newRow("answers delayed in reverse order") << false;
}

// The names are chosen so that a stale answer would show: "ab" fits both Abby and Abcde, "a" fits
// Alan as well, and "abc" fits Abcde alone. If an earlier answer replaced the lists, more than one
// contact would be left.
void TstSearchPage::staleAnswersEndWithTheCurrentQuery() {
    QFETCH(bool, hold);
    user(u"alan"_s, u"Alan"_s);
    user(u"abby"_s, u"Abby"_s);
    const qint64 abcde = user(u"abcde"_s, u"Abcde"_s);
    if (hold) {
        testing::holdGlobalSearch(m_world->service(), u"a"_s);
        testing::holdGlobalSearch(m_world->service(), u"ab"_s);
    } else {
        // The shorter keyword is typed first and waits longest, 400 against 200, so the answers
        // come back in the opposite order to the questions.
        testing::setGlobalSearchDelay(m_world->service(), u"a"_s, 400);
        testing::setGlobalSearchDelay(m_world->service(), u"ab"_s, 200);
    }
    auto page = makePage(false);
    type(*page, u"a"_s);
    type(*page, u"ab"_s);
    type(*page, u"abc"_s);
    QTRY_COMPARE(searchRequests(), 3);
    // The current answer has to be on the page before the held ones are released; otherwise the
    // test would not show that a late answer leaves it alone.
    QTRY_COMPARE(idsOf(page->remoteContacts()), QStringList{QString::number(abcde)});
    if (hold) {
        QCOMPARE(m_world->service().releaseHeldAnswers(), 2);
    }
    // The check that follows is that nothing changed, and a QTRY on it would pass at once. So the
    // service first has to run out of open requests, and settle then brings the last answers
    // through the client. The request settle adds is the fourth, which is why the typed "abc" is
    // read at index 2 and not from the end.
    QTRY_COMPARE(m_world->service().pendingRequestCount(), 0);
    settle();
    QCOMPARE(idsOf(page->remoteContacts()), QStringList{QString::number(abcde)});
    QCOMPARE(page->query(), u"abc"_s);
    QCOMPARE(page->lastSearchedQuery(), u"abc"_s);
    // The keyword goes as typed, page 1, limit 8, scope all.
    const QUrlQuery last = m_world->service().requestsTo(kSearchPath).at(2).query;
    QCOMPARE(last.queryItemValue(u"keyword"_s), u"abc"_s);
    QCOMPARE(last.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(last.queryItemValue(u"limit"_s), u"8"_s);
    QCOMPARE(last.queryItemValue(u"scope"_s), u"all"_s);
}

// ---- sections ------------------------------------------------------------------------------

void TstSearchPage::seedSections() {
    const QString team = serverChat(u"Alpha Team"_s);
    const QString two = serverChat(u"Alpha Two"_s);
    Q_UNUSED(two);
    serverMessage(team, u"m-1"_s, u"alpha news"_s);
    serverMessage(team, u"m-2"_s, u"alpha again"_s);
    serverMessage(team, u"f-1"_s, u"alpha.pdf"_s, 5);
    // The account id becomes the contact's id below, and that match is what hides his server hit.
    // Alvin is no contact, so he remains as the one remote contact. Bert's name does not contain
    // "al"; he is found through his bio, "Alpine climber".
    const qint64 alfred = user(u"alfred"_s, u"Alfred"_s);
    user(u"alvin"_s, u"Alvin"_s);
    // Alfred is a contact already: his server hit is hidden.
    seedContacts({QJsonObject{{u"id"_s, QString::number(alfred)}, {u"name"_s, u"Alfred"_s}},
                  QJsonObject{{u"id"_s, u"c-2"_s},
                              {u"uuid"_s, u"u-2"_s},
                              {u"name"_s, u"Bert"_s},
                              {u"bio"_s, u"Alpine climber"_s}}});
    QList<ChatItem> rows;
    // Six rows and the listed team make seven local matches for "al", two more than the page
    // shows.
    for (int i = 1; i <= 6; ++i) {
        rows.append(chatRow(u"local-"_s + QString::number(i), u"Alpha "_s + QString::number(i)));
    }
    // The row takes the id the service gave the chat, so the server hit for it counts as already
    // listed.
    ChatItem listed = chatRow(team, u"Alpha Team"_s);
    listed.lastMessage = u"see you"_s;
    rows.append(listed);
    publishChats(rows);
    // The same message id in the same chat as on the service, so the local and the server hit must
    // fold into one.
    storeMessage(u"m-1"_s, team, u"alpha news"_s, 5);
}

void TstSearchPage::sectionsAndDeduplication() {
    seedSections();
    auto page = makePage(false);
    type(*page, u"al"_s);
    // The local sections fill as soon as the text changes. A remote message shows that the server
    // answer is in, and the section titles and row kinds can then be compared whole.
    QTRY_VERIFY(!page->remoteMessages().isEmpty());
    QCOMPARE(page->sectionTitles(), (QStringList{u"Chats"_s, u"Contacts"_s, u"Chat History"_s, u"Files"_s}));
    using Kind = SearchResultRow::Kind;
    QList<Kind> kinds;
    for (SearchResultRow* row : page->rows()) {
        kinds.append(row->kind());
    }
    // 5 of the 7 matching local chats; the server's "Alpha Team" is listed locally, so only
    // "Alpha Two" comes from the server.
    QCOMPARE(kinds, (QList<Kind>{Kind::localChat, Kind::localChat, Kind::localChat, Kind::localChat,
                                 Kind::localChat, Kind::remoteChat, Kind::localContact, Kind::localContact,
                                 Kind::remoteContact, Kind::message, Kind::message, Kind::file}));
    // Skips the five local chats and reads the next four titles: the server chat at index 5, the
    // local contacts at 6 and 7, and the remote contact at 8.
    QCOMPARE(titlesOf(page->rows()).mid(5, 4),
             (QStringList{u"Alpha Two"_s, u"Alfred"_s, u"Bert"_s, u"Alvin"_s}));
    // "m-1" is both local and on the server: once, as the local hit, first.
    const QList<SearchMessageMap> messages = page->shownMessages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).messageId, u"m-1"_s);
    // The sender id tells the two sources apart here: the local hit carries one, and its being set
    // shows that the local copy was kept and the server's dropped.
    QVERIFY(messages.at(0).senderId);  // the local hit
    QCOMPARE(messages.at(1).messageId, u"m-2"_s);
    QVERIFY(!page->showsNoResults());
    QVERIFY(!page->loadMoreButton());

    // The local sections follow the live list.
    publishChats({});
    // Nothing is typed between publishing and this check, so the page has to follow the provider
    // by itself. With the team no longer listed, its server hit is no duplicate any more and the
    // remote chats shown go from one to two.
    QCOMPARE(page->localChatHits().size(), 0);
    QCOMPARE(idsOf(page->shownRemoteChats()).size(), 2);

    type(*page, u"zzz"_s);
    QTRY_VERIFY(page->remoteMessages().isEmpty() && page->remoteContacts().isEmpty());
    QVERIFY(page->showsNoResults());
    type(*page, QString());
    // Checked without waiting: emptying the field brings back the empty state at once, with no
    // server answer involved.
    QVERIFY(page->showsEmptyState());
    QVERIFY(page->localMessageHits().isEmpty());
}

// A failed search must leave the lists of the last good answer standing; emptying them would make
// results vanish on a passing fault.
void TstSearchPage::serverFailureKeepsTheLastAnswer() {
    seedSections();
    auto page = makePage(false);
    type(*page, u"alpha"_s);
    QTRY_COMPARE(page->remoteChats().size(), 2);
    m_world->service().scriptCode(kSearchPath, 500, u"busy"_s);
    // The trailing blank makes this a new text, so a request goes out and meets the scripted
    // failure.
    type(*page, u"alpha "_s);
    settle();
    QCOMPARE(page->remoteChats().size(), 2);  // the refused answer changed nothing
    // A query of blanks is searched as typed (the double refuses it); the lists stay.
    type(*page, u"   "_s);
    settle();
    // The last request is the one settle sent, so the page's own is the one before it, at size -
    // 2.
    QCOMPARE(m_world->service()
                 .requestsTo(kSearchPath)
                 .at(searchRequests() - 2)
                 .query.queryItemValue(u"keyword"_s),
             u"   "_s);
    QCOMPARE(page->remoteChats().size(), 2);
}

// ---- load more -----------------------------------------------------------------------------

void TstSearchPage::loadMoreAppendsOnceAndOnlyForItsQuery() {
    // The chat's name does not contain the keyword, so the hits are the ten messages alone. With a
    // limit of 8 the first page brings eight and the second the other two.
    const QString beta = serverChat(u"Room"_s);
    for (int i = 1; i <= 10; ++i) {
        serverMessage(beta, u"b-"_s + QString::number(i), u"beta "_s + QString::number(i));
    }
    auto page = makePage(false);
    type(*page, u"beta"_s);
    QTRY_COMPARE(page->remoteMessages().size(), 8);
    QVERIFY(page->hasMoreRemote());
    QVERIFY(page->loadMoreButton());

    // Blanks: the lists stay, but their trimmed query is empty, so nothing is fetched.
    type(*page, u"   "_s);
    settle();
    // Counted after settle, so that its request is already included and any further one must come
    // from the load more below.
    const int before = searchRequests();
    QVERIFY(page->loadMoreButton());
    m_world->await(page->loadMoreRemoteResults());
    QCOMPARE(searchRequests(), before);

    m_world->passThrottle();
    // Searching "beta" again brings the lists and the current query back into agreement. Load more
    // sends nothing while the two differ.
    type(*page, u"beta"_s);
    QTRY_COMPARE(searchRequests(), before + 1);
    settle();
    m_world->passThrottle();
    const int beforeMore = searchRequests();
    // Two presses at once send one request.
    testing::holdGlobalSearch(m_world->service(), u"beta"_s);
    QTest::mouseClick(page->loadMoreButton(), Qt::LeftButton);
    // The flag is checked straight after the click, without a wait: it has to be set before the
    // request is answered, or a second press could slip in between.
    QVERIFY(page->isLoadingMore());
    QVERIFY(!page->loadMoreButton()->isEnabled());
    // The first answer is still held at this point, so this await can end only if the second call
    // returns without waiting for it. The count after it shows that it sent nothing of its own.
    m_world->await(page->loadMoreRemoteResults());
    QTRY_COMPARE(searchRequests(), beforeMore + 1);
    QCOMPARE(m_world->service().requestsTo(kSearchPath).constLast().query.queryItemValue(u"page"_s), u"2"_s);
    // The hold rule is lifted before the release, so that it catches no later request. The release
    // then reports one answer, a second sign that a single request was under way.
    testing::clearGlobalSearchTimings(m_world->service());
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    QTRY_VERIFY(!page->isLoadingMore());
    QCOMPARE(page->remoteMessages().size(), 10);
    const QStringList appended = idsOf(page->remoteMessages());
    // A list of ten could still hold a page appended twice; as a set it has to be ten different
    // ids.
    QCOMPARE(QSet<QString>(appended.cbegin(), appended.cend()).size(), 10);
    QCOMPARE(page->remotePage(), 2);
    QVERIFY(!page->hasMoreRemote());
    QVERIFY(!page->loadMoreButton());
    QCOMPARE(searchRequests(), beforeMore + 1);
}

void TstSearchPage::loadMoreNeverMixesTwoQueries() {
    const QString room = serverChat(u"Room"_s);
    // Both keywords have ten messages in the same room, and the prefix of an id tells which query
    // a hit belongs to. A list of mixed origin is then easy to recognise.
    for (int i = 1; i <= 10; ++i) {
        serverMessage(room, u"b-"_s + QString::number(i), u"beta "_s + QString::number(i));
        serverMessage(room, u"g-"_s + QString::number(i), u"gamma "_s + QString::number(i));
    }
    auto page = makePage(false);
    type(*page, u"beta"_s);
    QTRY_COMPARE(page->remoteMessages().size(), 8);

    // A new query whose first page has not answered: its load more would extend the old lists.
    testing::holdGlobalSearch(m_world->service(), u"gamma"_s);
    type(*page, u"gamma"_s);
    // A held answer shows that the request has reached the service. Only then is the page surely
    // between two queries: "gamma" is current, while the lists are still those of "beta".
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    const int before = searchRequests();
    // The call returns without a request, although the old lists have a further page. Fetching
    // page 2 here would put "gamma" hits below "beta" hits.
    m_world->await(page->loadMoreRemoteResults());
    QCOMPARE(searchRequests(), before);
    testing::clearGlobalSearchTimings(m_world->service());
    m_world->service().releaseHeldAnswers();
    // Reads the first item without checking for an empty list. This relies on the old hits staying
    // in place until the new answer replaces them.
    QTRY_VERIFY(idsOf(page->remoteMessages()).constFirst().startsWith(u"g-"_s));

    // A load more under way when the query changes: its answer is dropped.
    m_world->passThrottle();
    testing::holdGlobalSearch(m_world->service(), u"gamma"_s);
    // Started without waiting, because its answer is held and an await would not return until the
    // release further down.
    fireAndForget(page->loadMoreRemoteResults());
    QTRY_COMPARE(m_world->service().heldAnswerCount(), 1);
    testing::clearGlobalSearchTimings(m_world->service());
    type(*page, u"beta"_s);
    // The first page of "beta" has to be in before the old load more is released; the late answer
    // then meets lists that belong to another query.
    QTRY_VERIFY(idsOf(page->remoteMessages()).constFirst().startsWith(u"b-"_s));
    m_world->service().releaseHeldAnswers();
    // Dropping the answer must still end the loading state, otherwise load more would stay blocked
    // for the new query.
    QTRY_VERIFY(!page->isLoadingMore());
    settle();
    const QStringList ids = idsOf(page->remoteMessages());
    QCOMPARE(ids.size(), 8);
    for (const QString& id : ids) {
        QVERIFY2(id.startsWith(u"b-"_s), qPrintable(id));
    }
    // The page number has to stay that of the new query. Had the dropped answer advanced it to 2,
    // the next load more would skip a page.
    QCOMPARE(page->remotePage(), 1);
}

// ---- local hits ----------------------------------------------------------------------------

void TstSearchPage::localHitsSkipBurnAndTakeTheStoredType() {
    storage::ChatModel stored;
    stored.accountId = kMe;
    stored.id = u"c-stored"_s;
    stored.type = storage::ChatType::group;
    stored.name = u"Stored group"_s;
    QVERIFY(m_world->database().chatModels().put(stored));
    storeMessage(u"l1"_s, u"c-stored"_s, u"delta one"_s, 30);
    storeMessage(u"l2"_s, u"c-none"_s, u"delta two"_s, 20);
    storeMessage(u"l3"_s, u"c-listed"_s, u"Delta three"_s, 10);
    storeMessage(u"l4"_s, u"c-listed"_s, u"delta secret"_s, 5, true);
    storeMessage(u"l5"_s, u"c-listed"_s, u"delta other"_s, 1, false, u"uuid-other"_s);
    ChatItem listed = chatRow(u"c-listed"_s, u"Dora"_s, ChatItemType::private_);
    listed.avatar = u"http://127.0.0.1/a.png"_s;
    publishChats({listed});
    auto page = makePage(false);
    // Upper case on purpose: the stored texts have "delta" and "Delta", so the match has to ignore
    // case.
    type(*page, u"DELTA"_s);
    // Read with no wait in between, which shows that the local search is done by the time the text
    // change has been handled.
    const QList<SearchMessageMap> hits = page->localMessageHits();
    QStringList ids;
    for (const SearchMessageMap& hit : hits) {
        ids.append(hit.messageId);
    }
    QCOMPARE(ids, (QStringList{u"l3"_s, u"l2"_s, u"l1"_s}));  // newest first; burn and other account out
    // Type 1 comes from the live row, which is a private chat. The stored group below gives 2, and
    // a chat known nowhere falls back to 3.
    QCOMPARE(hits.at(0).chatType, qint64(1));
    QCOMPARE(hits.at(0).chatName, u"Dora"_s);
    QCOMPARE(hits.at(0).chatAvatar, u"http://127.0.0.1/a.png"_s);
    QCOMPARE(hits.at(1).chatType, qint64(3));  // known nowhere
    QCOMPARE(hits.at(1).chatName, QString());
    QCOMPARE(hits.at(2).chatType, qint64(2));  // from the stored chats
    QCOMPARE(hits.at(2).content.value(u"text"_s).toString(), u"delta one"_s);
    QCOMPARE(hits.at(2).senderId, std::optional<QString>(u"7"_s));

    // The stored type reaches the route.
    router::Router& router = m_world->container().read(appRouterProvider);
    // The tap closes the search before it opens the chat, so a search route has to be on the stack
    // for it to pop.
    router.push(u"/search"_s);
    const auto rows = page->rows();
    SearchResultRow* l1 = nullptr;
    for (SearchResultRow* row : rows) {
        if (row->kind() == SearchResultRow::Kind::message && row->subtitleText().contains(u"delta one"_s)) {
            l1 = row;
        }
    }
    QVERIFY(l1);
    l1->tap();
    // The chat is missing from the live list, so "group" in the route can only have come from the
    // stored chat record.
    QCOMPARE(router.state().pathParameter(u"chatId"_s), u"c-stored"_s);
    QCOMPARE(router.state().queryParameter(u"type"_s), std::optional<QString>(u"group"_s));
    QCOMPARE(router.state().queryParameter(u"messageId"_s), std::optional<QString>(u"l1"_s));
}

void TstSearchPage::structuredHitsShowAsTheirKind() {
    // A system event's payload, from the server and from the local store, and a stored picture:
    // each hit reads as the chat list previews its kind, never as the payload.
    const QString payload =
        uR"({"adder_id":"900","adder_name":"Demo","target_id":"901",)"
        uR"("target_name":"Lina","type":"contact_added_system_message"})"_s;
    const QString harbour = serverChat(u"Harbour"_s);
    // The payload goes in as type 99 and is expected to read as a system event. The plain text
    // next to it shows that ordinary messages keep their own words.
    serverMessage(harbour, u"s-1"_s, payload, 99);
    serverMessage(harbour, u"t-1"_s, u"Lina says hi"_s);
    storeMessage(u"s-2"_s, u"c-local"_s, payload, 5, false, kMe, storage::MsgType::system);
    // The stored content is the picture's path, and the keyword occurs in that path. The row has
    // to read "[Photo]" all the same, and not show the path.
    storeMessage(u"p-1"_s, u"c-local"_s, u"/uploads/Lina.jpg"_s, 6, false, kMe, storage::MsgType::image);
    auto page = makePage(false);
    type(*page, u"Lina"_s);
    QTRY_COMPARE(page->remoteMessages().size(), 2);
    const QString added = u"Demo just added Lina to contacts. You can start chatting now."_s;
    QStringList subtitles;
    QHash<QString, QList<HighlightSpan>> spans;
    for (SearchResultRow* row : page->rows()) {
        if (row->kind() == SearchResultRow::Kind::message) {
            subtitles.append(row->subtitleText());
            spans.insert(row->subtitleText(), row->subtitleSpans());
        }
    }
    // Sorting frees the comparison from the order in which local and server hits are listed; what
    // counts here is the wording.
    subtitles.sort();
    QCOMPARE(subtitles, (QStringList{u"Ann: "_s + added, u"Ann: Lina says hi"_s, u"Sam: "_s + added,
                                     u"Sam: [Photo]"_s}));
    // The keyword is marked where it stands in the shown text.
    QCOMPARE(spans.value(u"Ann: "_s + added),
             (QList<HighlightSpan>{{u"Ann: "_s, false},
                                   {u"Demo just added "_s, false},
                                   {u"Lina"_s, true},
                                   {u" to contacts. You can start chatting now."_s, false}}));
    QCOMPARE(spans.value(u"Ann: Lina says hi"_s),
             (QList<HighlightSpan>{{u"Ann: "_s, false}, {u"Lina"_s, true}, {u" says hi"_s, false}}));
}

// Each row gives a keyword, the message ids the service is to answer with and the rows the page is
// to show. The two lists differ where a hit is local, is a file, or is dropped by the page.
void TstSearchPage::recordHitsReadAsTheirKind_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("remoteIds");  // what the service answers
    QTest::addColumn<QStringList>("shown");      // the rows, sorted
    const QString transfer = u"Ann: [Transfer] Train tickets"_s;
    QTest::newRow("a transfer's remark") << AppLanguage::en << u"Train"_s << QStringList{u"t-1"_s, u"tf-1"_s}
                                         << QStringList{transfer, u"Ann: Train at eight"_s};
    QTest::newRow("a red packet's greeting")
        << AppLanguage::en << u"happy"_s << QStringList{u"rp-1"_s}
        << QStringList{u"Ann: [Red packet] Happy Friday!"_s, u"Sam: [Red packet] Happy birthday"_s};
    QTest::newRow("a stored transfer's remark")
        << AppLanguage::en << u"taxi"_s << QStringList{} << QStringList{u"Sam: [Transfer] Taxi home"_s};
    // No message ids are expected from the service, because its hit for a file comes in the files
    // section. The stored file is a message hit, so the same name shows up once in each section.
    QTest::newRow("a file's name") << AppLanguage::en << u"pass.pdf"_s << QStringList{}
                                   << QStringList{u"File: boarding-pass.pdf"_s,
                                                  u"Sam: [File] boarding-pass.pdf"_s};
    QTest::newRow("a place's name") << AppLanguage::en << u"bund"_s << QStringList{u"loc-1"_s}
                                    << QStringList{u"Ann: [Location] The Bund Zhongshan East 1st Rd"_s};
    QTest::newRow("a contact card's name") << AppLanguage::en << u"weekend bo"_s << QStringList{u"card-1"_s}
                                           << QStringList{u"Ann: [Contact card] Weekend Bo @bo"_s};
    // "amount" is a key in both transfers' JSON and must find neither of them. The next row does
    // the same with the transfer's own id, a value its card leaves out.
    QTest::newRow("a record's key") << AppLanguage::en << u"amount"_s << QStringList{} << QStringList{};
    QTest::newRow("a value the card does not show")
        << AppLanguage::en << u"tf-2001"_s << QStringList{} << QStringList{};
    QTest::newRow("the kind's label") << AppLanguage::en << u"transfer"_s << QStringList{u"tf-1"_s}
                                      << QStringList{transfer, u"Sam: [Transfer] Taxi home"_s};
    // The service still answers with the transfer, but on a Chinese screen its label reads "转账",
    // so the shown text does not contain the keyword. The page drops the hit, hence one remote id
    // and no rows.
    QTest::newRow("an English label on a Chinese screen")
        << AppLanguage::zhCN << u"transfer"_s << QStringList{u"tf-1"_s} << QStringList{};
    QTest::newRow("a key on a Chinese screen")
        << AppLanguage::zhCN << u"amount"_s << QStringList{} << QStringList{};
    QTest::newRow("the Chinese label")
        << AppLanguage::zhCN << u"转账"_s << QStringList{u"tf-1"_s}
        << QStringList{u"Ann: [转账] Train tickets"_s, u"Sam: [转账] Taxi home"_s};
    QTest::newRow("a remark on a Chinese screen")
        << AppLanguage::zhCN << u"tickets"_s << QStringList{u"tf-1"_s}
        << QStringList{u"Ann: [转账] Train tickets"_s};
}

// Records (a transfer, a red packet, a file, a place, a contact card) are found by what their
// cards show, on the service and on this device: the kind's label in the interface language
// and the card's own words, never a key or a value the card does not show; their hits read
// as the label and those words.
void TstSearchPage::recordHitsReadAsTheirKind() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, keyword);
    QFETCH(QStringList, remoteIds);
    QFETCH(QStringList, shown);
    // Set before the page exists and before anything is typed, since the kind's label is matched
    // and drawn in the interface language.
    AppLocalizations::setCurrentLanguage(language);
    m_world->container().read(languageProvider).setLanguage(language);
    const QString wallet = serverChat(u"Wallet"_s);
    serverMessage(wallet, u"tf-1"_s,
                  uR"({"amount":120,"created_at":"2026-12-17T18:09:19.764Z","id":"tf-2001",)"
                  uR"("remark":"Train tickets","status":"accepted"})"_s,
                  13);
    serverMessage(wallet, u"rp-1"_s,
                  uR"({"chat_id":"1","id":"rp-1001","message":"Happy Friday!","remaining_amount":8.88,)"
                  uR"("total_amount":8.88,"total_count":1})"_s,
                  12);
    serverMessage(wallet, u"t-1"_s, u"Train at eight"_s);
    // Added directly because serverMessage can build only text and file content. The title and the
    // address both appear in the expected row; the coordinates do not.
    m_world->service().addMessage(
        wallet.toLongLong(),
        QJsonObject{{u"msg_id"_s, u"loc-1"_s},
                    {u"sender_id"_s, QString::number(m_me)},
                    {u"sender_name"_s, u"Ann"_s},
                    {u"type"_s, 6},
                    {u"content"_s,
                     QJsonObject{{u"location"_s, QJsonObject{{u"latitude"_s, 31.2397},
                                                             {u"longitude"_s, 121.4998},
                                                             {u"title"_s, u"The Bund"_s},
                                                             {u"address"_s, u"Zhongshan East 1st Rd"_s}}}}},
                    {u"created_at"_s, u"2025-10-09T08:00:00Z"_s}});
    m_world->service().addMessage(
        wallet.toLongLong(),
        QJsonObject{{u"msg_id"_s, u"card-1"_s},
                    {u"sender_id"_s, QString::number(m_me)},
                    {u"sender_name"_s, u"Ann"_s},
                    {u"type"_s, 10},
                    {u"content"_s, QJsonObject{{u"text"_s, u"[Contact card]"_s},
                                               {u"contact"_s, QJsonObject{{u"user_id"_s, u"903"_s},
                                                                          {u"nickname"_s, u"Weekend Bo"_s},
                                                                          {u"username"_s, u"bo"_s},
                                                                          {u"bio"_s, u"hiker"_s}}}}},
                    {u"created_at"_s, u"2025-10-09T08:00:00Z"_s}});
    // The same kinds kept on this device.
    storeMessage(u"tf-local"_s, u"c-local"_s, uR"({"amount":50,"remark":"Taxi home","status":"accepted"})"_s,
                 3, false, kMe, storage::MsgType::transfer);
    storeMessage(u"rp-local"_s, u"c-local"_s,
                 uR"({"id":"rp-9","message":"Happy birthday","total_amount":6,"total_count":1})"_s, 4, false,
                 kMe, storage::MsgType::redPacket);
    // Built by hand because storeMessage sets no file name. The content is left empty, so the name
    // is the only thing a keyword can match.
    storage::MessageModel file;
    file.type = storage::MsgType::file;
    file.accountId = kMe;
    file.id = u"file-local"_s;
    file.chatId = u"c-local"_s;
    file.content = QString();
    file.fileName = u"boarding-pass.pdf"_s;
    file.senderId = u"7"_s;
    file.senderName = u"Sam"_s;
    file.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'760'000'000'000);
    QVERIFY(m_world->database().messageModels().put(file));
    serverMessage(wallet, u"file-1"_s, u"boarding-pass.pdf"_s, 5);

    auto page = makePage(false);
    type(*page, keyword);
    // Some rows expect no hits at all, so there is no change a QTRY could wait for. The round trip
    // makes sure that the answer has been taken in either way.
    settle();
    QStringList answered = idsOf(page->remoteMessages());
    // Only the answered ids are sorted, so the data rows must list theirs in sorted order, such as
    // "t-1" before "tf-1".
    answered.sort();
    QCOMPARE(answered, remoteIds);
    QStringList rows;
    for (SearchResultRow* row : page->rows()) {
        if (row->kind() == SearchResultRow::Kind::message) {
            rows.append(row->subtitleText());
            // An opening brace would mean that a record's JSON had reached the screen.
            QVERIFY2(!row->subtitleText().contains(u'{'), qPrintable(row->subtitleText()));
        } else if (row->kind() == SearchResultRow::Kind::file) {
            // The prefix keeps hits of the files section apart from message hits, so a file listed
            // under the wrong section fails the comparison.
            rows.append(u"File: "_s + row->titleText());
        }
    }
    rows.sort();
    // The expected rows are sorted as well, so the data may be written in any order. It matters
    // for "Train": "Ann: Train at eight" sorts before "Ann: [Transfer] ...", because T comes
    // before the bracket.
    shown.sort();
    QCOMPARE(rows, shown);
}

void TstSearchPage::localHitsAreTheNewestFifty() {
    // Message i is i minutes old, so o-0 is the newest and o-50 to o-52 must fall out at a limit
    // of fifty. Spreading them over four chats, with i % 4, shows that limit and order apply
    // across all chats and not within each one.
    for (int i = 0; i < 53; ++i) {
        storeMessage(u"o-"_s + QString::number(i), u"c-"_s + QString::number(i % 4),
                     u"Omega "_s + QString::number(i), i);
    }
    auto page = makePage(false);
    type(*page, u"omega"_s);
    const QList<SearchMessageMap> hits = page->localMessageHits();
    QCOMPARE(hits.size(), qsizetype(SearchPage::kLocalMessageLimit));
    for (qsizetype i = 0; i < hits.size(); ++i) {
        QCOMPARE(hits.at(i).messageId, u"o-"_s + QString::number(i));  // o-0 is the newest
    }
}

// ---- taps ----------------------------------------------------------------------------------

void TstSearchPage::tapTable_data() {
    QTest::addColumn<SearchResultRow::Kind>("kind");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("complete");  // false: the row lacks its chat
    QTest::addColumn<QString>("path");   // standalone: the route's decoded id parameter
    QTest::addColumn<QString>("typeWord");
    QTest::addColumn<QString>("messageId");
    // A screen reader's press on the row, instead of a click.
    QTest::addColumn<bool>("pressed");
    using Kind = SearchResultRow::Kind;
    // The id contains characters that mean something in a URL. Put into a route without encoding,
    // it would be cut at the question mark and leave an "action" parameter behind; the test checks
    // that the id arrives whole and that no such parameter exists.
    const QString id = u"x?action=call/1"_s;
    for (const bool desktop : {false, true}) {
        for (const bool pressed : {false, true}) {
            const char* form = desktop ? "embedded" : "standalone";
            const char* how = pressed ? ", pressed by a screen reader" : "";
            const auto row = [&](const char* name, Kind kind, bool complete, const QString& typeWord,
                                 const QString& messageId) {
                QTest::addRow("%s %s%s", name, form, how)
                    << kind << desktop << complete << id << typeWord << messageId << pressed;
            };
            row("local chat", Kind::localChat, true, u"group"_s, QString());
            row("server chat", Kind::remoteChat, true, u"channel"_s, QString());
            row("local contact", Kind::localContact, true, QString(), QString());
            row("server contact", Kind::remoteContact, true, QString(), QString());
            row("message", Kind::message, true, u"channel"_s, u"m?1/2"_s);
            row("message without chat", Kind::message, false, QString(), QString());
            row("file", Kind::file, true, u"group"_s, u"f&1"_s);
            row("file without chat id", Kind::file, false, QString(), QString());
        }
    }
}

void TstSearchPage::tapTable() {
    QFETCH(SearchResultRow::Kind, kind);
    QFETCH(bool, desktop);
    QFETCH(bool, complete);
    QFETCH(QString, path);
    QFETCH(QString, typeWord);
    QFETCH(QString, messageId);
    QFETCH(bool, pressed);
    using Kind = SearchResultRow::Kind;
    ProviderContainer& container = m_world->container();
    router::Router& router = container.read(appRouterProvider);
    router.push(u"/search"_s);
    // Taken with the search already on the stack. A tap that pops the search and pushes its result
    // ends at this same depth.
    const qsizetype depth = router.stack().size();
    const QString before = router.location();
    // The panel starts on the search, as in the embedded form, so that emptying it or switching it
    // to a user is a real change and gets reported.
    container.read(desktopProfileProvider).set(makeDesktopProfileInfo(DesktopPanelType::search, u"search"_s));
    // Records which provider changed and in what order, since the end state alone would not show
    // the order or an extra write.
    QStringList writes;
    QObject::connect(&container.read(desktopProfileProvider), &NotifierBase::stateChanged, &router,
                     [&writes] { writes.append(u"panel"_s); });
    QObject::connect(&container.read(selectedChatInfoProvider), &NotifierBase::stateChanged, &router,
                     [&writes] { writes.append(u"info"_s); });
    QObject::connect(&container.read(selectedChatIdProvider), &NotifierBase::stateChanged, &router,
                     [&writes] { writes.append(u"id"_s); });

    SearchResultRows rows(container, desktop);
    rows.setPopHandler([&router] { router.pop(); });
    QWidget host;
    SearchResultRow* row = nullptr;
    const QString avatar = u"http://127.0.0.1/x.png"_s;
    switch (kind) {
        case Kind::localChat: {
            ChatItem chat = chatRow(path, u"Weird & co"_s, ChatItemType::group);
            chat.avatar = avatar;
            row = rows.buildChatItem(chat, &host);
            break;
        }
        case Kind::remoteChat:
        case Kind::remoteContact: {
            GlobalSearchItem item;
            item.id = path;
            item.kind = kind == Kind::remoteChat ? u"channel"_s : u"contact"_s;
            item.title = u"Weird & co"_s;
            item.avatar = avatar;
            row = kind == Kind::remoteChat ? rows.buildRemoteChatItem(item, &host)
                                           : rows.buildRemoteContactItem(item, &host);
            break;
        }
        case Kind::localContact: {
            ContactItem contact;
            contact.id = u"plain-id"_s;
            // The contact's plain id and its uuid differ here, and the expected path is the uuid,
            // so a tap that used the plain id would fail.
            contact.uuid = path;
            contact.name = u"Weird & co"_s;
            contact.avatar = avatar;
            row = rows.buildContactItem(contact, &host);
            break;
        }
        case Kind::message: {
            SearchMessageMap message;
            // Without its chat the hit has neither an id nor a uuid to open, and the row must then
            // do nothing when tapped.
            message.chatId = complete ? path : QString();
            message.chatUuid = message.chatId;
            message.chatName = u"Weird & co"_s;
            message.chatAvatar = avatar;
            message.chatType = 3;
            message.messageId = u"m?1/2"_s;
            row = rows.buildMessageItem(message, &host);
            break;
        }
        case Kind::file: {
            GlobalSearchItem item;
            item.id = u"f&1"_s;
            item.title = u"a.pdf"_s;
            item.subtitle = u"Weird & co"_s;
            if (complete) {
                item.chatId = path;
            }
            item.chatType = 2;
            row = rows.buildFileItem(item, &host);
            break;
        }
    }
    QVERIFY(row);
    // From here on the list holds only what the tap itself writes.
    writes.clear();
    host.resize(400, 80);
    host.show();
    row->resize(400, 72);
    if (pressed) {
        // The press takes the path of a screen reader: the row has to present itself as a button,
        // with its title as the name and its subtitle within the description, and its press action
        // must do the same as a click.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::Button);
        QCOMPARE(element->text(QAccessible::Name), row->titleText());
        QVERIFY(element->text(QAccessible::Description).contains(row->subtitleText()));
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 30));
    }

    // A row that lacks its chat leaves the route and all three providers untouched in both forms.
    // The search stays open.
    if (!complete) {
        QCOMPARE(router.location(), before);
        QVERIFY(writes.isEmpty());
        return;
    }
    const bool userRow = kind == Kind::localContact || kind == Kind::remoteContact;
    if (!desktop) {
        QVERIFY(writes.isEmpty());
        QCOMPARE(router.stack().size(), depth);  // the search popped, the result pushed
        if (userRow) {
            QCOMPARE(router.state().pathParameter(u"userId"_s), path);
            // Would hold "call/1" if the id had been put into the route unencoded.
            QCOMPARE(router.state().queryParameter(u"action"_s), std::nullopt);
            return;
        }
        QCOMPARE(router.state().pathParameter(u"chatId"_s), path);
        QCOMPARE(router.state().queryParameter(u"action"_s), std::nullopt);
        QCOMPARE(router.state().queryParameter(u"type"_s), std::optional<QString>(typeWord));
        QCOMPARE(router.state().queryParameter(u"name"_s), std::optional<QString>(u"Weird & co"_s));
        QCOMPARE(router.state().queryParameter(u"messageId"_s),
                 messageId.isEmpty() ? std::nullopt : std::optional<QString>(messageId));
        return;
    }
    // The embedded form leaves the router alone and works through the three providers instead.
    QCOMPARE(router.location(), before);
    const DesktopProfileInfoPtr& panel = container.read(desktopProfileProvider).value();
    if (userRow) {
        // A user opens in the side panel in place of the search, with a single write. The selected
        // chat is not touched.
        QCOMPARE(writes, QStringList{u"panel"_s});
        QCOMPARE(panel->type, DesktopPanelType::user);
        QCOMPARE(panel->id, path);
        QCOMPARE(panel->name, std::optional<QString>(u"Weird & co"_s));
        QCOMPARE(panel->avatar, std::optional<QString>(avatar));
        return;
    }
    // The order is part of the check: first the panel is closed, then the chat's info is set, and
    // the id comes last. Whatever reacts to the id finds the matching info already there.
    QCOMPARE(writes, (QStringList{u"panel"_s, u"info"_s, u"id"_s}));
    // Compares pointers, not contents: an empty panel is the one shared object that noDesktopPanel
    // returns.
    QCOMPARE(panel.get(), noDesktopPanel().get());
    const SelectedChatInfoPtr& info = container.read(selectedChatInfoProvider).value();
    QCOMPARE(info->chatId, path);
    QCOMPARE(info->name, u"Weird & co"_s);
    QCOMPARE(SearchText::typeWord(info->chatType), typeWord);
    // The file hit is built without an avatar, so none may turn up in the selected chat's info.
    QCOMPARE(info->avatar, kind == Kind::file ? std::nullopt : std::optional<QString>(avatar));
    QCOMPARE(container.read(selectedChatIdProvider).value(), std::optional<QString>(path));
}

void TstSearchPage::emptyHintReadsWhole_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    QTest::newRow("zh-CN, the side panel") << AppLanguage::zhCN << 420;
    QTest::newRow("en, the side panel") << AppLanguage::en << 420;
    QTest::newRow("zh-CN, narrow") << AppLanguage::zhCN << 160;
}

// The empty query's hint takes the page's width: one line where it fits, else as many lines as
// it needs, each drawn whole.
void TstSearchPage::emptyHintReadsWhole() {
    QFETCH(AppLanguage, language);
    QFETCH(int, width);
    AppLocalizations::setCurrentLanguage(language);
    m_world->container().read(languageProvider).setLanguage(language);
    auto page = makePage(false);
    page->resize(width, 900);
    // The page lays out again as it settles; the hint is read once it has.
    QTRY_VERIFY(page->findChild<SearchStateView*>(u"SearchEmptyState"_s));
    // A plain processEvents does not carry out deleteLater calls made outside a running event
    // loop, so a state view that has been replaced could still be found. Sending those events
    // first, and then looking the view up again, gives the one in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    auto* state = page->findChild<SearchStateView*>(u"SearchEmptyState"_s);
    QVERIFY(state);
    auto* hint = state->findChild<QLabel*>();
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), AppLocalizations::current().get(u"search_chats_contacts_messages"));
    const QFontMetrics metrics(hint->font());
    const int advance = metrics.horizontalAdvance(hint->text());
    const QRect room = hint->contentsRect();
    // The height of 10000 is no limit in practice; only the label's width makes the text wrap. The
    // result is the height the wrapped text needs, and the label must offer at least that.
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 10000),
                                              Qt::AlignCenter | Qt::TextWordWrap, hint->text());
    QVERIFY2(
        room.height() >= needed.height(),
        qPrintable(u"%1x%2 for %3 px of text"_s.arg(room.width()).arg(room.height()).arg(needed.height())));
    // The single-line check applies only where the text leaves more than 48 pixels of the page's
    // width free: below 372 at a width of 420, and below 112 at 160. Wider texts may wrap and are
    // covered by the height check.
    if (advance < width - 48) {
        QVERIFY2(room.width() >= advance, qPrintable(u"%1 px for %2"_s.arg(room.width()).arg(advance)));
    }
}

void TstSearchPage::rowTexts() {
    ProviderContainer& container = m_world->container();
    SearchResultRows rows(container, false);
    QWidget host;
    host.resize(400, 300);

    ChatItem chat = chatRow(u"1"_s, u"Ann Lee"_s);
    chat.username = u"ann"_s;
    chat.lastMessage = u"last words"_s;
    // A query that starts with @ asks for a username, so the row shows the username in the link
    // colour in place of the last message. The same chat without the @ goes back to its last
    // message.
    rows.setQuery(u"@ann"_s);
    SearchResultRow* atRow = rows.buildChatItem(chat, &host);
    QCOMPARE(atRow->subtitleText(), u"@ann"_s);
    QCOMPARE(atRow->subtitleColor(), std::optional<QColor>(AppColors::linkFor(&host)));
    rows.setQuery(u"ann"_s);
    QCOMPARE(rows.buildChatItem(chat, &host)->subtitleText(), u"last words"_s);

    GlobalSearchItem emojiTitle;
    emojiTitle.id = u"5"_s;
    // A title that is only a custom emoji code is not shown as text. The subtitle takes its place,
    // with its @ on a contact row and without it on a chat row; when that is empty too, a fixed
    // "Unknown" text is used.
    emojiTitle.title = u"__custom_emoji__:99"_s;
    emojiTitle.subtitle = u"@bobby"_s;
    QCOMPARE(rows.buildRemoteContactItem(emojiTitle, &host)->titleText(), u"@bobby"_s);
    QCOMPARE(rows.buildRemoteChatItem(emojiTitle, &host)->titleText(), u"bobby"_s);
    emojiTitle.subtitle = QString();
    QCOMPARE(rows.buildRemoteContactItem(emojiTitle, &host)->titleText(), u"Unknown User"_s);
    QCOMPARE(rows.buildRemoteChatItem(emojiTitle, &host)->titleText(), u"Unknown Chat"_s);

    ContactItem bob;
    bob.id = u"2"_s;
    // The name already reads as the username with its @, so a subtitle would say the same thing
    // twice and stays empty. With the name "Bob" it returns.
    bob.name = u"@bob"_s;
    bob.username = u"bob"_s;
    QCOMPARE(rows.buildContactItem(bob, &host)->subtitleText(), QString());
    bob.name = u"Bob"_s;
    bob.vip.is_active = true;
    bob.vip.level = 2;
    SearchResultRow* vipRow = rows.buildContactItem(bob, &host);
    QCOMPARE(vipRow->subtitleText(), u"@bob"_s);
    QVERIFY(vipRow->showsVipBadge());

    // Server highlight on the title; a range that does not fit draws plain.
    GlobalSearchItem hit;
    hit.id = u"9"_s;
    hit.title = u"Alpha Team"_s;
    hit.highlightText = u"Alpha Team"_s;
    // The end is exclusive: 6 to 10 covers "Team" in a title of ten characters. An end of 11 lies
    // beyond the text, and the whole title is then drawn as one plain span.
    hit.highlightStart = 6;
    hit.highlightEnd = 10;
    SearchResultRow* lit = rows.buildRemoteChatItem(hit, &host);
    QCOMPARE(lit->titleSpans(), (QList<HighlightSpan>{{u"Alpha "_s, false}, {u"Team"_s, true}}));
    hit.highlightEnd = 11;
    QCOMPARE(rows.buildRemoteChatItem(hit, &host)->titleSpans(),
             (QList<HighlightSpan>{{u"Alpha Team"_s, false}}));

    // A message without a highlight end marks as many characters as the query has.
    rows.setQuery(u"WOR"_s);
    SearchMessageMap message;
    message.chatUuid = u"c"_s;
    message.content = QJsonObject{{u"text"_s, u"hello world"_s}};
    message.senderName = u"Sam"_s;
    // The start counts within the message text, not within the subtitle with its "Sam: " prefix.
    // The three letters of the query give an end of 6 + 3 = 9, so "wor" is marked in its original
    // case although the query is upper case.
    message.highlightStart = 6;
    SearchResultRow* messageRow = rows.buildMessageItem(message, &host);
    QCOMPARE(messageRow->titleText(), u"Unknown Chat"_s);
    QCOMPARE(messageRow->subtitleSpans(),
             (QList<HighlightSpan>{
                 {u"Sam: "_s, false}, {u"hello "_s, false}, {u"wor"_s, true}, {u"ld"_s, false}}));
    // With no start from the server the row looks for the query itself and has to mark the same
    // span.
    message.highlightStart.reset();
    message.createdAt = Clock::current().now().toLocalIso8601();
    messageRow = rows.buildMessageItem(message, &host);
    QCOMPARE(messageRow->subtitleSpans().at(2), (HighlightSpan{u"wor"_s, true}));
    QCOMPARE(messageRow->timeText(), Clock::current().now().toLocalDateTime().toString(u"HH:mm"_s));
}

// ---- closing, clearing, the initial query --------------------------------------------------

void TstSearchPage::cancelAndClear() {
    ProviderContainer& container = m_world->container();
    container.read(desktopProfileProvider).set(makeDesktopProfileInfo(DesktopPanelType::search, u"search"_s));
    auto embedded = makePage(true);
    // Closing the embedded page means emptying the side panel that holds it.
    embedded->cancelButton()->click();
    QCOMPARE(container.read(desktopProfileProvider).value().get(), noDesktopPanel().get());

    router::Router& router = container.read(appRouterProvider);
    const qsizetype depth = router.stack().size();
    router.push(u"/search?query=x"_s);
    auto standalone = makePage(false);
    standalone->cancelButton()->click();
    // The depth was taken before the search was pushed, so equality means that cancel popped just
    // that one route.
    QCOMPARE(router.stack().size(), depth);

    seedSections();
    type(*standalone, u"al"_s);
    QTRY_VERIFY(!standalone->remoteMessages().isEmpty());
    QVERIFY(standalone->clearButton()->isVisible());
    // Counted before the clear, so that a search set off by emptying the field would show in the
    // count below.
    const int requests = searchRequests();
    standalone->clearButton()->click();
    QCOMPARE(standalone->searchField()->text(), QString());
    QCOMPARE(standalone->query(), QString());
    // Forgetting the last searched text is what lets the same text be searched again further down.
    QCOMPARE(standalone->lastSearchedQuery(), QString());
    QVERIFY(standalone->remoteMessages().isEmpty() && standalone->remoteChats().isEmpty());
    QVERIFY(standalone->localMessageHits().isEmpty());
    QVERIFY(!standalone->hasMoreRemote());
    QVERIFY(standalone->showsEmptyState());
    QVERIFY(!standalone->clearButton()->isVisible());
    settle();
    QCOMPARE(searchRequests(), requests + 1);  // only the settling request
    // The same text again searches anew.
    m_world->passThrottle();
    type(*standalone, u"al"_s);
    QTRY_COMPARE(searchRequests(), requests + 2);
}

void TstSearchPage::initialQuerySearchesAfterTheFirstFrame() {
    // Built here and not with makePage, which would show the page at once and leave no moment to
    // check that the constructor sends nothing. The initial query is trimmed before it reaches the
    // field, so the search runs for "ann".
    auto page = std::make_unique<SearchPage>(m_world->container(), false, u"  ann  "_s);
    QCOMPARE(page->searchField()->text(), u"ann"_s);
    QCOMPARE(page->query(), u"ann"_s);
    QCOMPARE(searchRequests(), 0);
    page->show();
    // Showing the page is what sets the search off, and it must do so exactly once, though the
    // field was filled beforehand.
    QTRY_COMPARE(searchRequests(), 1);
}

// ---- screenshots ---------------------------------------------------------------------------

void TstSearchPage::screenshots_data() {
    testing::addScreenshotRows();
}

// The page empty, with its sections and with no results, light and dark, written to
// ZUVARO_SCREENSHOT_DIR (else screenshots/global_search beside the build's binaries).
void TstSearchPage::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const QString folder = testing::screenshotFolder(u"global_search"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    m_world->container().read(languageProvider).setLanguage(language);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);

    // The same data as in the sections test, with more added below so that "al" has more than one
    // page.
    seedSections();
    // Found through the pinyin of the name ("along").
    seedContacts({QJsonObject{{u"id"_s, u"c-3"_s}, {u"uuid"_s, u"u-3"_s}, {u"name"_s, u"阿龙"_s}}});
    const QString beta = serverChat(u"Alpine Club"_s, 3);
    // Nine messages match "al" through "all", one more than the limit of 8, so the page offers
    // load more in the picture.
    for (int i = 1; i <= 9; ++i) {
        serverMessage(beta, u"x-"_s + QString::number(i), u"all hands "_s + QString::number(i));
    }
    auto page = std::make_unique<SearchPage>(m_world->container(), true, std::nullopt);
    page->resize(420, 1640);
    page->show();
    QCoreApplication::processEvents();
    // Events are run first so that the picture shows the finished layout. The QVERIFY returns from
    // the lambda only; after a failed save the test goes on with the next picture.
    const auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        QVERIFY(!testing::saveScreenshot(*page, folder, name + u'_' + tag).isEmpty());
    };
    save(u"search_empty"_s);
    type(*page, u"al"_s);
    // A further page can be known only from the server answer, so this also waits until the remote
    // sections are filled.
    QTRY_VERIFY(page->hasMoreRemote());
    QVERIFY(page->sectionTitles().size() == 4);
    QVERIFY(titlesOf(page->rows()).contains(u"阿龙"_s));
    save(u"search_sections"_s);
    type(*page, u"qqq"_s);
    // Both conditions are needed: the old remote hits stay until the new answer arrives, and only
    // then can the page say that nothing was found.
    QTRY_VERIFY(page->remoteMessages().isEmpty() && page->showsNoResults());
    save(u"search_no_results"_s);
}

// The test class is declared in a source file, so its moc output has to be included here, after
// the class, for the signals and slots to link.
ZUVARO_TEST_MAIN(TstSearchPage)
#include "tst_search_page.moc"
