// Catch-up after reconnects, the backfill of a short window, paging and the lifecycle marks.
#include "tests/message_list/tst_message_list.h"

#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/preferences.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::HistorySeed;

namespace {

// One entry per request, in the order sent, so a comparison checks both the number of catch-up
// calls and the cursor of each. toInteger gives 0 when the field is absent.
QList<qint64> lastSeqsOf(const QList<testing::RecordedRequest>& requests) {
    QList<qint64> seqs;
    for (const auto& request : requests)
        seqs.append(request.jsonObject().value(u"last_seq").toInteger());
    return seqs;
}

// The list cursor travels in the query string, not in the body. A page asked without a cursor
// shows up as 0, since an empty string converts to 0.
QList<qint64> beforeSeqsOf(const QList<testing::RecordedRequest>& requests) {
    QList<qint64> seqs;
    for (const auto& request : requests)
        seqs.append(request.query.queryItemValue(u"before_seq"_s).toLongLong());
    return seqs;
}

}  // namespace

// The catch-up loop goes on while an answer is full (100 rows) and brings something newer, for at
// most five answers. Each further request starts from the highest seq reached.
void TstMessageList::catchUpPages_data() {
    QTest::addColumn<int>("newer");
    QTest::addColumn<bool>("staleAnswer");
    QTest::addColumn<QList<qint64>>("expectedLastSeqs");
    QTest::addColumn<int>("expectedCount");
    // 100 rows fill the answer, so a second request from 110 is needed to learn that nothing
    // follows.
    QTest::newRow("100 newer asks again from the highest") << 100 << false << QList<qint64>{10, 110} << 110;
    QTest::newRow("99 newer stops") << 99 << false << QList<qint64>{10} << 109;
    // From 10, five answers of 100 reach seq 510; the last is asked from 410. The remaining 100 of
    // the 600 are left, so the list ends with 10 + 500 rows.
    QTest::newRow("five full answers stop after the fifth")
        << 600 << false << QList<qint64>{10, 110, 210, 310, 410} << 510;
    // A full answer without a seq above 10 would be asked for again from the same cursor without
    // end, so lack of progress stops the loop too.
    QTest::newRow("100 none newer stops") << 0 << true << QList<qint64>{10} << 10;
}

void TstMessageList::catchUpPages() {
    QFETCH(int, newer);
    QFETCH(bool, staleAnswer);
    QFETCH(QList<qint64>, expectedLastSeqs);
    QFETCH(int, expectedCount);
    m_world->seed(HistorySeed{.count = 10});
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    // Seeded after the first load, so the list can get these rows just through the catch-up, which
    // starts from seq 10.
    m_world->seed(HistorySeed{.count = newer, .firstSeq = 11});
    if (staleAnswer) {
        QJsonArray old;
        for (int i = 0; i < 100; ++i) {
            // Seqs 1 to 10 repeated ten times: 100 rows, a full answer, none of them above the
            // list's highest seq.
            const qint64 seq = 1 + i % 10;
            old.append(testing::textMessage(u"m"_s + QString::number(seq), MessageListWorld::kPeer, u"old"_s,
                                            QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC), seq));
        }
        testing::Script script;
        script.path = kSyncPath;
        script.reply = testing::FakeReply::ok(QJsonObject{{u"messages"_s, old}});
        m_world->service().addScript(script);
    }
    // The first load made requests of its own; clearing them leaves the catch-up's cursors to
    // compare.
    m_world->service().clearRequests();
    m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s));
    QCOMPARE(lastSeqsOf(m_world->requests(kSyncPath)), expectedLastSeqs);
    QCOMPARE(int(m_list->messages().size()), expectedCount);
    QVERIFY(!m_list->isDeltaSyncing());
}

// The sync answer may be a bare array as well as an object with a messages field. The form is
// switched after the first load, so the rows from 11 to 15 come through the bare one.
void TstMessageList::catchUpReadsBareSyncList() {
    m_world->seed(HistorySeed{.count = 10});
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    testing::setSyncAnswerForm(m_world->service(), testing::SyncAnswerForm::bareList);
    m_world->seed(HistorySeed{.count = 5, .firstSeq = 11});
    m_world->await(m_list->ensureReliableSync(u"app_resumed"_s));
    QCOMPARE(m_list->messages().size(), 15);
    QCOMPARE(m_list->messages().first().id, u"m15"_s);
}

void TstMessageList::secondTriggerStartsNoSecondCatchUp() {
    // Ten rows from seq 31 make a short window with older numbers before it, so a backfill is due.
    // That gives the second trigger something to do while the first one's catch-up is held.
    m_world->seed(HistorySeed{.count = 10, .firstSeq = 31});
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    m_world->service().clearRequests();
    m_world->service().scriptHoldAnswer(kSyncPath);
    // begin starts the call without waiting for it. The held answer then keeps the first catch-up
    // in flight for as long as the test needs.
    auto first = begin(m_list->ensureReliableSync(u"ws_reconnected"_s));
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    QVERIFY(m_list->isDeltaSyncing());
    // This await finishes while the first answer is still held: the second trigger neither sends
    // another sync request nor waits for the one under way.
    m_world->await(m_list->ensureReliableSync(u"active"_s));
    QCOMPARE(m_world->requestCount(kSyncPath), 1);
    // The second trigger's backfill ran meanwhile.
    QCOMPARE(beforeSeqsOf(m_world->requests(kListPath)), QList<qint64>{31});
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return first->done(); }));
    QCOMPARE(m_world->requestCount(kSyncPath), 1);
    QVERIFY(!m_list->isDeltaSyncing());
}

void TstMessageList::syncedDuplicatesAreNotAdded() {
    m_world->seed(HistorySeed{.count = 10});
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    const QDateTime t(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC);
    // Three kinds of row: m5 has a known id, other a new id with the taken seq 7, m11 is new in
    // both. Just the last may be added, so ten rows become eleven.
    QJsonArray answer{testing::textMessage(u"m5"_s, MessageListWorld::kPeer, u"again"_s, t, 5),
                      testing::textMessage(u"other"_s, MessageListWorld::kPeer, u"same seq"_s, t, 7),
                      testing::textMessage(u"m11"_s, MessageListWorld::kPeer, u"new"_s, t, 11)};
    // Elements of a QJsonArray are handed out as copies, so each changed message has to be put
    // back with replace. The chat id matters because a seq counts as taken within its own chat.
    for (qsizetype i = 0; i < answer.size(); ++i) {
        QJsonObject message = answer.at(i).toObject();
        message.insert(u"chat_id"_s, m_world->chatId);
        answer.replace(i, message);
    }
    testing::Script script;
    script.path = kSyncPath;
    script.reply = testing::FakeReply::ok(QJsonObject{{u"messages"_s, answer}});
    m_world->service().addScript(script);
    m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s));
    const QStringList ids = idsOf(m_list->messages());
    QCOMPARE(ids.size(), 11);
    QCOMPARE(ids.first(), u"m11"_s);
    QVERIFY(!ids.contains(u"other"_s));
    // The rows reach the database later than the list, so the stored copy gets its own wait; a
    // rejected twin must be missing there as well.
    QVERIFY(m_world->advanceUntil([&] { return m_world->storedRows().size() == 11; }, 1s));
    QVERIFY(!idsOf(m_world->storedRows()).contains(u"other"_s));
}

void TstMessageList::activeCatchUpReportsReading() {
    m_world->seed(HistorySeed{.count = 10, .senders = {MessageListWorld::kPeer}});
    MessageListNotifier& list = openAndLoad();
    // The condition is never true, so this lets 300 ms pass in steps of 50. Read reports caused by
    // opening the list go out before the requests are cleared.
    m_world->advanceUntil([] { return false; }, 300ms, 50ms);
    m_world->service().clearRequests();
    m_world->seed(HistorySeed{.count = 47, .firstSeq = 11, .senders = {MessageListWorld::kPeer}});
    m_world->await(list.ensureReliableSync(u"ws_reconnected"_s));
    // Looks for 57 among the reports rather than in the last one: 10 rows and 47 new ones end at
    // seq 57, and smaller reports may come before it.
    const auto reported57 = [&] {
        for (const auto& request : m_world->requests(kReadPath)) {
            if (request.jsonObject().value(u"msg_seq").toInteger() == 57)
                return true;
        }
        return false;
    };
    QVERIFY(m_world->settle(reported57));
    for (const MessageItem& row : list.messages())
        QVERIFY2(row.isRead && row.status == MessageStatus::read, qPrintable(row.id));

    // An inactive list still catches up, to 57 + 3 = 60 rows, but must not report them as read.
    // The drain gives a late report time to appear before the count is compared with zero.
    list.setActive(false);
    m_world->service().clearRequests();
    m_world->seed(HistorySeed{.count = 3, .firstSeq = 58, .senders = {MessageListWorld::kPeer}});
    m_world->await(list.ensureReliableSync(u"ws_reconnected"_s));
    QCOMPARE(list.messages().size(), 60);
    m_world->drain(100);
    QCOMPARE(m_world->requestCount(kReadPath), 0);
}

void TstMessageList::onlyUnsentItemsDoAFullLoad() {
    m_world->seed(HistorySeed{.count = 3});
    MessageItem unsent =
        itemFor(m_world->chatId, u"pending"_s, 0, m_world->meUuid, true, m_world->env.clock.now());
    unsent.status = MessageStatus::sending;
    // The window has to be in memory before watch creates the list, which starts from it. Its
    // single row has seq 0, so there is no highest seq to catch up from.
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, {unsent});
    m_list = m_world->watch();
    m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s));
    // The full load: the newest page first, with no cursor.
    const auto pages = m_world->requests(kListPath);
    QVERIFY(!pages.isEmpty());
    QVERIFY(!pages.first().query.hasQueryItem(u"before_seq"_s));
    // The three loaded messages and the pending one: the full load must not lose a row the server
    // does not know.
    QCOMPARE(m_list->messages().size(), 4);
    QVERIFY(m_list->initialLoadDone());
}

// The window holds 50 down to 41. The backfill asks before 41 and gets a full page of 30, seqs 11
// to 40. That makes 40 rows, and a full page leaves hasMore true with the cursor at 11.
void TstMessageList::backfillOfAShortWindow() {
    m_world->seed(HistorySeed{.count = 50});
    QList<MessageItem> window;
    for (qint64 seq = 50; seq > 40; --seq)
        window.append(itemFor(m_world->chatId, u"m"_s + QString::number(seq), seq, m_world->peerUuid, false,
                              Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + seq * 60'000)));
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, window);
    m_list = m_world->watch();
    m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s));
    QCOMPARE(beforeSeqsOf(m_world->requests(kListPath)), QList<qint64>{41});
    QCOMPARE(m_list->messages().size(), 40);
    QVERIFY(m_list->hasMore());
    QCOMPARE(m_list->oldestSeq(), std::optional<qint64>(11));
}

// In the first case the server's history is exactly the window, 41 to 50, so the page before 41 is
// empty. In the second it has 25 messages; the window is 16 to 25, and the page before 16 brings
// the other 15, down to seq 1.
void TstMessageList::backfillAnswers_data() {
    QTest::addColumn<int>("history");  // the double's messages, seq 1 up
    QTest::addColumn<int>("firstSeq");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<qint64>("cursor");  // 0: none
    QTest::addColumn<int>("shown");
    // The window is the newest ten; the backfill asks for the page before its oldest seq.
    // (A page of 30: backfillOfAShortWindow.)
    QTest::newRow("empty page ends history, cursor kept") << 10 << 41 << false << qint64(0) << 10;
    QTest::newRow("short page ends history") << 25 << 1 << false << qint64(1) << 25;
}

void TstMessageList::backfillAnswers() {
    QFETCH(int, history);
    QFETCH(int, firstSeq);
    QFETCH(bool, hasMore);
    QFETCH(qint64, cursor);
    QFETCH(int, shown);
    m_world->seed(HistorySeed{.count = history, .firstSeq = firstSeq});
    const qint64 newest = firstSeq + history - 1;
    QList<MessageItem> window;
    // With newest 50 this builds 50 down to 41, so the expected cursor is newest - 9 = 41.
    for (qint64 seq = newest; seq > newest - 10; --seq)
        window.append(itemFor(m_world->chatId, u"m"_s + QString::number(seq), seq, m_world->peerUuid, false,
                              Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + seq * 60'000)));
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, window);
    m_list = m_world->watch();
    QVERIFY(m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s)));
    QCOMPARE(beforeSeqsOf(m_world->requests(kListPath)), QList<qint64>{newest - 9});
    QCOMPARE(m_list->hasMore(), hasMore);
    // Rows taken from memory do not set the paging cursor by themselves; a page with rows does.
    // After an empty page there is still none, written as 0 in the table.
    QCOMPARE(m_list->oldestSeq(), cursor > 0 ? std::optional<qint64>(cursor) : std::nullopt);
    QCOMPARE(int(m_list->messages().size()), shown);
}

// ---- paging and lifecycle ---------------------------------------------------------------------

void TstMessageList::pagingAsksBeforeTheOldestSeq() {
    // The first page of 59 messages is 30 to 59. The page before 30 holds 29 rows, one less than
    // asked, which marks the end of history; the last call therefore sends no request.
    m_world->seed(HistorySeed{.count = 59});
    MessageListNotifier& list = openAndLoad();
    QCOMPARE(list.oldestSeq(), std::optional<qint64>(30));
    m_world->service().clearRequests();
    m_world->await(list.loadMoreMessages());
    const auto pages = m_world->requests(kListPath);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().query.queryItemValue(u"before_seq"_s), u"30"_s);
    QCOMPARE(pages.first().query.queryItemValue(u"limit"_s), u"30"_s);
    QCOMPARE(list.messages().size(), 59);
    QVERIFY(!list.hasMore());  // 29 came
    m_world->await(list.loadMoreMessages());
    QCOMPARE(m_world->requestCount(kListPath), 1);
}

// The first page is 61 to 90, and the second, 31 to 60, consists of messages deleted on this
// device. It adds no row, yet the cursor must move to 31: left at 61, each call would fetch the
// same page and never reach 1 to 30.
void TstMessageList::pageOfDeletedMessagesMovesTheCursor() {
    m_world->seed(HistorySeed{.count = 90});
    QStringList deleted;
    for (int seq = 31; seq <= 60; ++seq)
        deleted.append(u"m"_s + QString::number(seq));
    // The deleted ids are stored before the list is opened, under the key the list itself uses for
    // this user and chat.
    m_world->preferences().setStringList(DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId),
                                         deleted);
    MessageListNotifier& list = openAndLoad();
    m_world->await(list.loadMoreMessages());
    QCOMPARE(list.messages().size(), 30);
    QVERIFY(list.hasMore());
    QCOMPARE(list.oldestSeq(), std::optional<qint64>(31));
    m_world->await(list.loadMoreMessages());
    QCOMPARE(beforeSeqsOf(m_world->requests(kListPath)).last(), 31);
    QCOMPARE(list.messages().size(), 60);
    QCOMPARE(list.messages().last().id, u"m1"_s);
}

// Exactly 30 messages from seq 5 fill the first page, so the list can't know yet that history is
// over. The empty page before 5 tells it, and brings no seq that could replace the cursor.
void TstMessageList::emptyPageEndsPagingAndKeepsCursor() {
    m_world->seed(HistorySeed{.count = 30, .firstSeq = 5});
    MessageListNotifier& list = openAndLoad();
    QCOMPARE(list.oldestSeq(), std::optional<qint64>(5));
    m_world->await(list.loadMoreMessages());
    QVERIFY(!list.hasMore());
    QCOMPARE(list.oldestSeq(), std::optional<qint64>(5));
}

// Message m171 is on the first page, 171 to 200, and costs no request. Reaching m5 takes five full
// pages down to 21 and a sixth with 1 to 20. That short page ends history, so the search for a
// missing id makes at most one more request.
void TstMessageList::ensureMessageLoadedPagesBack() {
    m_world->seed(HistorySeed{.count = 200});
    MessageListNotifier& list = openAndLoad();
    m_world->service().clearRequests();
    QVERIFY(m_world->await(list.ensureMessageLoaded(u"m171"_s)));
    QCOMPARE(m_world->requestCount(kListPath), 0);
    QVERIFY(m_world->await(list.ensureMessageLoaded(u"m5"_s)));
    QCOMPARE(m_world->requestCount(kListPath), 6);
    QVERIFY(!m_world->await(list.ensureMessageLoaded(u"missing"_s)));
    QVERIFY(m_world->requestCount(kListPath) <= 7);
}

void TstMessageList::setActiveSchedulesOneSync() {
    m_world->seed(HistorySeed{.count = 10});
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    m_world->service().clearRequests();
    m_list->setActive(true);
    m_list->setActive(true);
    QCOMPARE(m_world->requestCount(kSyncPath), 0);  // scheduled, not run inside the call
    QVERIFY(m_world->settle([&] { return m_world->requestCount(kSyncPath) >= 1; }));
    // Gives a second scheduled sync time to show itself; the wait above ends as soon as the first
    // has been sent.
    m_world->drain(100);
    QCOMPARE(m_world->requestCount(kSyncPath), 1);
    // Turning the list off and on is a real change of state and schedules another sync, unlike the
    // repeated setActive(true) above.
    m_list->setActive(false);
    m_list->setActive(true);
    QVERIFY(m_world->settle([&] { return m_world->requestCount(kSyncPath) == 2; }));
}

void TstMessageList::secondInitializeReturnsAtOnce() {
    m_world->seed(HistorySeed{.count = 3});
    m_list = m_world->watch();
    m_world->service().scriptHoldAnswer(kListPath);
    auto first = begin(m_list->initialize());
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // The second call is done at once while the first still waits for its page. A caller can't
    // take its return as a sign that the rows are loaded.
    auto second = begin(m_list->initialize());
    QVERIFY(second->done());
    QVERIFY(!first->done());
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return first->done(); }));
    QCOMPARE(m_world->requestCount(kListPath), 1);
    QCOMPARE(m_list->messages().size(), 3);
}

// dispose runs while a page is in flight. When the answer is released, the call still has to
// finish and clear its loading flag, but its 30 rows must not be added: the list keeps the 30 it
// had.
void TstMessageList::latePageAfterDisposeIsDropped() {
    m_world->seed(HistorySeed{.count = 60});
    MessageListNotifier& list = openAndLoad();
    m_world->service().scriptHoldAnswer(kListPath);
    auto page = begin(list.loadMoreMessages());
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    QVERIFY(list.isLoadingMore());
    list.dispose();
    QVERIFY(!list.mounted());
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return page->done(); }));
    QVERIFY(!list.isLoadingMore());
    QCOMPARE(list.messages().size(), 30);
}
