// First load from the memory window, the database and the server; the rows it writes; the
// provider's account rebuild and keep-alive.
#include "tests/message_list/tst_message_list.h"

#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/preferences.h"
#include "tests/support/fake_store.h"
#include "tests/support/test_class_runner.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::HistorySeed;

// Each test gets a new world, so scripted answers, rows and clock time do not carry over. When the
// check fails here, Qt Test skips the test function and does not run it on a half-started world.
void TstMessageList::init() {
    m_world = std::make_unique<MessageListWorld>();
    QVERIFY(m_world->start());
}

// The subscription goes first because it watches a notifier living in the world's container. The
// other order would leave it pointing into a destroyed world.
void TstMessageList::cleanup() {
    m_list = {};
    m_world.reset();
}

// Waits for the first load only and leaves the virtual clock where it was. Work due later, such as
// row writes, read reports and thumbnail fetches, is still pending on return and needs the clock
// moved. The reference is good only as long as the notifier lives: after an invalidation or an
// account change take it from m_list again.
MessageListNotifier& TstMessageList::openAndLoad() {
    m_list = m_world->watch();
    m_world->await(m_list->initialize());
    return *m_list;
}

// The stored rows have to appear as a state of their own before the server's page is merged in, so
// the test records the size of the list at each change.
void TstMessageList::databaseRowsComeBeforeTheServerPage() {
    m_world->seed(HistorySeed{.count = 40});
    // The database holds 60 older rows of its own; the newest 50 are read.
    QList<MessageItem> stored;
    // All 60 rows have seq 0, so they do not replace one another as rows with an equal real seq
    // would. Their times, a second apart, decide which 50 are the newest.
    for (int i = 0; i < 60; ++i)
        stored.append(itemFor(m_world->chatId, u"local"_s + QString::number(i), 0, m_world->peerUuid, false,
                              Timestamp::fromMillisecondsSinceEpoch(1'600'000'000'000 + i * 1000)));
    m_world->storeRows(stored);
    m_list = m_world->watch();
    QList<int> sizes;
    // Connected before initialize(), otherwise the state made from the database could be missed.
    connect(&*m_list, &NotifierBase::stateChanged, this,
            [&] { sizes.append(int(m_list->messages().size())); });
    m_world->await(m_list->initialize());
    // At least two changes: one for the database rows, one for the server's page. The first page
    // asks for 30 messages and names no before_seq, which means the newest ones.
    QVERIFY(sizes.size() >= 2);
    QCOMPARE(sizes.first(), 50);  // the database first, at most 50 rows
    const auto page = m_world->requests(kListPath);
    QCOMPARE(page.first().query.queryItemValue(u"limit"_s), u"30"_s);
    QVERIFY(!page.first().query.hasQueryItem(u"before_seq"_s));
    QCOMPARE(m_list->messages().first().id, u"m40"_s);
    QVERIFY(m_list->initialLoadDone());
}

// The remembered window is there as soon as the chat is watched, before any load, but does not
// count as a finished first load. The load then adds the server's page and must keep the unsent
// item, which the server knows nothing of.
void TstMessageList::rememberedWindowIsTheFirstState() {
    m_world->seed(HistorySeed{.count = 35});
    const Timestamp old = Timestamp::fromMillisecondsSinceEpoch(1'600'000'000'000);
    MessageItem remembered = itemFor(m_world->chatId, u"m5"_s, 5, m_world->peerUuid, false, old);
    MessageItem unsent =
        itemFor(m_world->chatId, u"local-unsent"_s, 0, m_world->meUuid, true, m_world->env.clock.now());
    unsent.status = MessageStatus::sending;
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, {remembered, unsent});
    m_world->storeRows({itemFor(m_world->chatId, u"stored-only"_s, 0, m_world->peerUuid, false,
                                old + std::chrono::seconds(1))});
    m_list = m_world->watch();
    // Written oldest first, shown newest first: the unsent item has the clock's current time, m5
    // one from long before.
    QCOMPARE(idsOf(m_list->messages()), (QStringList{u"local-unsent"_s, u"m5"_s}));
    QVERIFY(!m_list->initialLoadDone());
    m_world->await(m_list->initialize());
    const QStringList ids = idsOf(m_list->messages());
    QVERIFY(ids.contains(u"local-unsent"_s));
    QVERIFY(ids.contains(u"m35"_s));
    QVERIFY(m_list->initialLoadDone());
}

void TstMessageList::storedRowKeepsWhatTheWindowKnows() {
    // The chat was open before: the window holds a message read here, from a VIP sender, in an
    // album, with mentions and a quote. Its stored row lacks all of that and is behind on the read
    // mark; it is newer only in its text.
    const Timestamp at = Timestamp::fromMillisecondsSinceEpoch(1'600'000'000'000);
    MessageItem shown = itemFor(m_world->chatId, u"k1"_s, 7, m_world->peerUuid, false, at);
    shown.status = MessageStatus::read;
    shown.isRead = true;
    shown.senderVipLevel = 2;
    shown.senderVipActive = true;
    shown.senderVipBadge = u"VIP"_s;
    shown.mediaGroupId = u"album-1"_s;
    shown.mentions = QStringList{m_world->meUuid};
    shown.replyTo = MessageItem::ReplyInfo{u"k0"_s, u"Ann"_s, u"earlier"_s};
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, {shown});
    // The stored row starts as a copy and differs in three fields: an older status, no read mark
    // and a new text. Only the text may win, so a message already shown as read does not fall back
    // to delivered.
    MessageItem stored = shown;
    stored.status = MessageStatus::delivered;
    stored.isRead = false;
    stored.content = u"edited text"_s;
    m_world->storeRows({stored});
    m_list = m_world->watch();
    QCOMPARE(m_list->messages().size(), 1);
    const MessageItem before = m_list->messages().first();
    m_world->await(m_list->initialize());
    const QList<MessageItem> messages = m_list->messages();
    QCOMPARE(messages.size(), 1);
    const MessageItem& item = messages.first();
    QCOMPARE(item.content, u"edited text"_s);  // what the store keeps comes from the store
    QCOMPARE(item.status, MessageStatus::read);
    QVERIFY(item.isRead);
    QCOMPARE(item.senderVipLevel, 2);
    QVERIFY(item.senderVipActive);
    QCOMPARE(item.senderVipBadge, u"VIP"_s);
    QCOMPARE(item.mediaGroupId, std::optional<QString>(u"album-1"_s));
    QCOMPARE(item.mentions, std::optional<QStringList>(QStringList{m_world->meUuid}));
    QVERIFY(item.replyTo);
    QCOMPARE(item.replyTo->senderName, u"Ann"_s);
    // Nothing else moved: the row shown before stays as it was, but for its text.
    QCOMPARE(item.copyWith({.content = before.content}), before);
}

// A failed load is finished but not empty: initialLoadDone() and initialLoadFailed() are both
// true, and hasMore() stays true, so the empty list is not taken for the whole chat. After a
// failure initialize() does its work again, and its success clears the failed flag.
void TstMessageList::failedFirstLoadIsNotAnEmptyChat() {
    m_world->service().scriptCode(kListPath, 500, u"boom"_s);
    m_list = m_world->watch();
    QSignalSpy changes(&*m_list, &NotifierBase::stateChanged);
    m_world->await(m_list->initialize());
    // The failure is announced once, with all the flags in a single state change.
    QCOMPARE(changes.size(), 1);
    QVERIFY(m_list->messages().isEmpty());
    QVERIFY(m_list->hasMore());
    QVERIFY(m_list->initialLoadDone());
    QVERIFY(m_list->initialLoadFailed());
    m_world->seed(HistorySeed{.count = 3});
    // The REST client shares one answer among identical reads within 300 ms; a Retry comes later.
    m_world->env.clock.advance(std::chrono::seconds(1));
    m_world->await(m_list->initialize());
    QVERIFY(!m_list->initialLoadFailed());
    QCOMPARE(m_list->messages().size(), 3);
}

// The page limit is 30. A full page of 30 means there may be more, and 29 means the end, unless
// rows were already there from the database: then a short page leaves the flag as it was, which is
// true.
void TstMessageList::hasMoreCountsTheRawPage_data() {
    QTest::addColumn<int>("serverCount");
    QTest::addColumn<bool>("localRows");
    QTest::addColumn<bool>("oneDeleted");
    QTest::addColumn<bool>("expected");
    QTest::newRow("30 messages") << 30 << false << false << true;
    QTest::newRow("29 messages") << 29 << false << false << false;
    QTest::newRow("29 with local rows keeps the flag") << 29 << true << false << true;
    // The server sent 30 and one is hidden here, so 29 are shown. The flag follows the 30;
    // counting the visible rows would end the paging too early.
    QTest::newRow("30 with one deleted locally") << 30 << false << true << true;
}

void TstMessageList::hasMoreCountsTheRawPage() {
    QFETCH(int, serverCount);
    QFETCH(bool, localRows);
    QFETCH(bool, oneDeleted);
    QFETCH(bool, expected);
    m_world->seed(HistorySeed{.count = serverCount});
    // The oldest seq is 1, so no backfill changes the flag afterwards.
    if (localRows)
        m_world->storeRows({itemFor(m_world->chatId, u"m1"_s, 1, m_world->peerUuid, false,
                                    Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000))});
    // The deleted id is stored before the chat is opened, so the filter already applies to the
    // first page.
    if (oneDeleted)
        m_world->preferences().setStringList(
            DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId), {u"m10"_s});
    // A full window needs no backfill, so only the first page decides here.
    MessageListNotifier& list = openAndLoad();
    QCOMPARE(list.hasMore(), expected);
    if (oneDeleted)
        QVERIFY(!idsOf(list.messages()).contains(u"m10"_s));
}

// The window holds m30 with an earlier time than the server gives, and an unsent item. After the
// merge m30 still has the window's time, and the item without a server copy is still there.
void TstMessageList::optimisticItemSurvivesAndServerCopyKeepsTime() {
    m_world->seed(HistorySeed{.count = 30});
    const Timestamp early = Timestamp::fromMillisecondsSinceEpoch(1'500'000'000'000);
    MessageItem known = itemFor(m_world->chatId, u"m30"_s, 30, m_world->peerUuid, false, early);
    MessageItem unsent = itemFor(m_world->chatId, u"pending"_s, 0, m_world->meUuid, true, early);
    unsent.status = MessageStatus::sending;
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, {known, unsent});
    MessageListNotifier& list = openAndLoad();
    const QList<MessageItem>& rows = list.messages();
    const auto server =
        std::find_if(rows.cbegin(), rows.cend(), [](const MessageItem& m) { return m.id == u"m30"; });
    QVERIFY(server != rows.cend());
    QCOMPARE(server->createdAt, early);
    QVERIFY(idsOf(rows).contains(u"pending"_s));
}

// Two delays counted from the arrival of the page: 200 ms to the row write and 100 ms to the read
// report, the second only while the chat is active. Each is checked one millisecond before it is
// due, so an earlier start would fail.
void TstMessageList::rowsWrittenLaterAndReadReportedWhileActive() {
    m_world->seed(HistorySeed{.count = 30, .senders = {MessageListWorld::kPeer}});
    // Inactive: the page is written 200 ms later and no reading is reported.
    m_list = m_world->watch();
    // loadMessages() fetches the page without making the list active, whereas initialize(), used
    // in the second half, leaves it active.
    m_world->await(m_list->loadMessages());
    m_world->env.clock.advance(199ms);
    m_world->drain(30);
    QVERIFY(m_world->storedRows().isEmpty());
    // Steps of 1 ms from 199 ms on: the write is due on the first, and the rest leaves room for
    // the database to finish.
    QVERIFY(m_world->advanceUntil([&] { return m_world->storedRows().size() == 30; }, 20ms, 1ms));
    // Goes far beyond the 100 ms of a read report, so the count of 0 means that none was planned,
    // not that it is still to come.
    m_world->advanceUntil([] { return false; }, 300ms, 50ms);
    QCOMPARE(m_world->requestCount(kReadPath), 0);

    // Active: 100 ms after the page, the first server message's seq is reported read.
    m_list = {};
    // The first notifier would otherwise be kept alive and watched again. Invalidating the
    // provider gives the second half a new notifier and a new first load.
    m_world->container->invalidate(messageListProvider(m_world->chatId));
    MessageListNotifier& list = openAndLoad();
    QVERIFY(list.isActive());
    m_world->env.clock.advance(99ms);
    m_world->drain(30);
    QCOMPARE(m_world->requestCount(kReadPath), 0);
    // The report is due at 100 ms; the request then needs real I/O, the clock standing.
    m_world->env.clock.advance(1ms);
    QVERIFY(m_world->settle([&] { return m_world->requestCount(kReadPath) == 1; }));
    // The page is newest first, so the first message has seq 30 and the one report covers the
    // whole page. The row is marked read here as well.
    QCOMPARE(m_world->requests(kReadPath).first().jsonObject().value(u"msg_seq").toInteger(), 30);
    QVERIFY(list.messages().first().isRead);
}

// The fetches are spread out after the page: the first at 500 ms, then one each 50 ms, at 550,
// 600, 650 and 700 ms, and no more than five although seven images are there.
void TstMessageList::thumbnailsPrefetchedApart() {
    ChatMediaCache cache(m_world->env.dir.filePath(u"media"_s));
    ChatMediaCacheManager::install(&cache);
    const QString base = m_world->service().baseUrl().toString();
    // Each message gets an image path of its own, so that no two of them could be served by one
    // fetch.
    m_world->seed(HistorySeed{.count = 7, .shape = [&](int i, QJsonObject& message) {
                                  testing::makeImage(message,
                                                     base + u"/img/"_s + QString::number(i) + u".png"_s);
                              }});
    openAndLoad();  // the page came with the clock standing: the pauses count from now
    // Media addresses go through the media origin: "/media/img/<n>.png".
    const auto fetched = [&] {
        // Counts requests and not distinct paths, so fetching one image twice would be noticed
        // too.
        int count = 0;
        for (const auto& request : m_world->service().requests())
            count += request.path.contains(u"/img/") ? 1 : 0;
        return count;
    };
    // Each fetch is due at its mark, not a millisecond before: 500 ms, then 50 ms apart.
    m_world->env.clock.advance(499ms);
    // Each round begins 1 ms before a mark: 499, 549, 599, 649 and 699 ms. The drain lets a fetch
    // that started too early reach the server and be counted. Then the clock moves onto the mark
    // and stands still while the real request arrives.
    for (int i = 0; i < 5; ++i) {
        m_world->drain(30);
        QCOMPARE(fetched(), i);
        m_world->env.clock.advance(1ms);
        QVERIFY(m_world->settle([&] { return fetched() == i + 1; }));
        m_world->env.clock.advance(49ms);
    }
    // The first five only.
    m_world->env.clock.advance(1s);
    m_world->drain(50);
    ChatMediaCacheManager::install(nullptr);
    QCOMPARE(fetched(), 5);
}

// A real seq belongs to one message, so B with seq 12 takes the place of A despite its other id.
// Seq 0 marks no position: the three unsent rows share it and all stay.
void TstMessageList::sameSeqRowIsReplaced() {
    const Timestamp t = Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000);
    m_world->storeRows({itemFor(m_world->chatId, u"A"_s, 12, m_world->peerUuid, false, t),
                        itemFor(m_world->chatId, u"U1"_s, 0, m_world->meUuid, true, t),
                        itemFor(m_world->chatId, u"U2"_s, 0, m_world->meUuid, true, t)});
    m_world->storeRows({itemFor(m_world->chatId, u"B"_s, 12, m_world->peerUuid, false, t),
                        itemFor(m_world->chatId, u"U3"_s, 0, m_world->meUuid, true, t)});
    QStringList ids = idsOf(m_world->storedRows());
    // All rows have the same time, which leaves their order open, so the ids are sorted before
    // comparing.
    ids.sort();
    QCOMPARE(ids, (QStringList{u"B"_s, u"U1"_s, u"U2"_s, u"U3"_s}));
}

// A row still marked as sending after a long time is loaded as failed. At 90 s it is still
// sending, at 120 s it has failed. The clock stands during the load, so the ages are exact.
void TstMessageList::staleSendingRowsLoadAsFailed() {
    const Timestamp now = m_world->env.clock.now();
    MessageItem recent = itemFor(m_world->chatId, u"recent"_s, 0, m_world->meUuid, true, now - 90s);
    MessageItem stale = itemFor(m_world->chatId, u"stale"_s, 0, m_world->meUuid, true, now - 120s);
    recent.status = stale.status = MessageStatus::sending;
    m_world->storeRows({recent, stale});
    // The server's failure leaves the database as the only source, so the statuses seen below come
    // from loading the stored rows. Newest first puts the 90 s row at index 0.
    m_world->service().scriptCode(kListPath, 500, u"down"_s);
    MessageListNotifier& list = openAndLoad();
    QCOMPARE(list.messages().size(), 2);
    QCOMPARE(list.messages().at(0).status, MessageStatus::sending);
    QCOMPARE(list.messages().at(1).status, MessageStatus::failed);
}

// The type of a stored row is not worked out from its content: a text whose words happen to be a
// JSON object with red packet keys loads as text and cannot pass for a wallet message.
void TstMessageList::storedTextWithWalletJsonStaysText() {
    MessageItem forged =
        itemFor(m_world->chatId, u"t1"_s, 0, m_world->peerUuid, false, m_world->env.clock.now());
    forged.content = u"{\"red_packet_id\":\"rp9\",\"total_amount\":\"88\"}"_s;
    m_world->storeRows({forged});
    m_world->service().scriptCode(kListPath, 500, u"down"_s);
    MessageListNotifier& list = openAndLoad();
    QCOMPARE(list.messages().size(), 1);
    QCOMPARE(list.messages().first().type, MessageItemType::text);
}

// Signing in as another user disposes the notifier of the first account and builds another for the
// same chat, which must start without the first account's messages.
void TstMessageList::accountChangeRebuildsTheNotifier() {
    m_world->seed(HistorySeed{.count = 5});
    MessageListNotifier& first = openAndLoad();
    QCOMPARE(first.currentUserId(), m_world->meUuid);
    const QPointer<MessageListNotifier> old(&first);
    QVERIFY(m_world->signIn(MessageListWorld::kOther));
    // From here on the reference named first is dangling. The subscription was not renewed: it
    // leads to the new notifier by itself, which is why the next one is read from m_list.
    QVERIFY(m_world->settle([&] { return old.isNull(); }));
    MessageListNotifier& next = m_list.get();
    QCOMPARE(next.currentUserId(), QString::number(MessageListWorld::kOther));
    QVERIFY(next.messages().isEmpty());  // nothing of the first account's window
}

// Without a watcher the notifier lives on for a while: it is still there after 29 s and gone after
// 31 s. Watching the chat again within that time would find the same one.
void TstMessageList::keepAliveAfterLastWatcher() {
    MessageListNotifier& list = openAndLoad();
    const QPointer<MessageListNotifier> kept(&list);
    // The time starts when the last subscription goes, so nothing else in the test may hold one.
    m_list = {};
    m_world->env.clock.advance(29s);
    m_world->drain(20);
    QVERIFY(kept);
    m_world->env.clock.advance(2s);
    m_world->drain(20);
    QVERIFY(kept.isNull());
}
// The slots of the class are spread over several source files. This one carries the entry point
// and the moc output for all of them.
ZUVARO_TEST_MAIN(TstMessageList)

#include "moc_tst_message_list.cpp"
