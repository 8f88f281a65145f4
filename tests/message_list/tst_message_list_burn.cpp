// Burn-after-reading and local deletion: countdowns over the virtual clock, their resumption
// after a reopening, locks, and deleted ids that never come back.
#include "tests/message_list/tst_message_list.h"

#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/preferences.h"
#include "tests/support/fake_service.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::HistorySeed;

namespace {

// Gives a copy of the row, or nullopt once the id has left the list. Tests rely on both ends:
// calling .value() on the result throws when a row that must be there is missing, while a bare
// negation waits for a burned row to go.
std::optional<MessageItem> rowOf(const MessageListNotifier& list, const QString& id) {
    for (const MessageItem& row : list.messages()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

}  // namespace

// An own burn message that arrives with status 3 starts its countdown during the first load,
// without any reveal. The test follows it through 5, 4, 3, 2, 1 and then checks each place the row
// could linger in: the list, the timers, the deleted ids, the burn state and the database.
void TstMessageList::ownReadBurnRowCountsDownAndGoes() {
    m_world->seed(
        HistorySeed{.count = 1, .senders = {MessageListWorld::kMe}, .shape = [](int, QJsonObject& m) {
                        testing::makeBurn(m, 5);
                        m.insert(u"status"_s, 3);
                    }});
    MessageListNotifier& list = openAndLoad();
    QList<qint64> shown;
    // A row without a countdown is recorded as -1, so a countdown that never started shows up in
    // the compared list instead of throwing here.
    shown.append(rowOf(list, u"m1"_s).value().burnCountdownSeconds.value_or(-1));
    for (int second = 1; second <= 4; ++second) {
        // The clock moves one second at a time so that each value is seen. One jump of 4 s would
        // leave only the last one to look at.
        m_world->env.clock.advance(1s);
        m_world->drain(10);
        shown.append(rowOf(list, u"m1"_s).value().burnCountdownSeconds.value_or(-1));
    }
    QCOMPARE(shown, (QList<qint64>{5, 4, 3, 2, 1}));
    QCOMPARE(list.burnTimerIds(), QStringList{u"m1"_s});
    // The fifth second is the expiry: no 0 is shown, the row goes instead. Its removal is waited
    // for with the clock standing.
    m_world->env.clock.advance(1s);
    QVERIFY(m_world->settle([&] { return !rowOf(list, u"m1"_s); }));
    QVERIFY(list.burnTimerIds().isEmpty());
    Preferences& prefs = m_world->preferences();
    // Expiry records the id like a deletion by hand, which keeps a later server page from bringing
    // the message back. The burn state held only this row, so its key goes altogether.
    QCOMPARE(prefs.getStringList(DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId)),
             QStringList{u"m1"_s});
    QVERIFY(!prefs.contains(BurnStateStore::storageKey(m_world->meUuid, m_world->chatId)));
    // The predicate is never true, so this simply runs the full 300 ms in 50 ms steps, giving a
    // late row write the chance to put m1 back.
    m_world->advanceUntil([] { return false; }, 300ms, 50ms);
    QVERIFY(m_world->storedRows().isEmpty());
}

// The countdown of 10 s runs for 3 s, the list is disposed with 7 s left, 60 s pass, and the
// reopened list goes on from 7: after 6 s it shows 1, and after one more the row is gone.
void TstMessageList::countdownResumesAfterReopening() {
    m_world->seed(HistorySeed{.count = 1,
                              .senders = {MessageListWorld::kPeer},
                              .shape = [](int, QJsonObject& m) { testing::makeBurn(m, 10); }});
    MessageListNotifier& list = openAndLoad();
    // The lock comes only some time after the load, and a reveal returns nullopt for a row that is
    // not locked, so the test waits for the lock first.
    QVERIFY(m_world->advanceUntil([&] { return rowOf(list, u"m1"_s).value().burnLocked; }, 1s));
    QCOMPARE(list.revealBurnMessage(u"m1"_s), std::optional<qint64>(10));
    // A second start continues from what is left, with one timer.
    QCOMPARE(list.burnTimerIds(), QStringList{u"m1"_s});
    m_world->env.clock.advance(3s);
    m_world->drain(10);
    QCOMPARE(rowOf(list, u"m1"_s).value().burnCountdownSeconds, std::optional<qint64>(7));
    QCOMPARE(list.revealBurnMessage(u"m1"_s), std::nullopt);  // no longer locked
    QCOMPARE(list.burnTimerIds().size(), 1);

    // Disposed mid-countdown: the time away does not count, the recorded second does.
    const QPointer<MessageListNotifier> old(&list);
    // Dropping the subscription alone would leave the notifier in its keep-alive period.
    // Invalidating the provider disposes it now, which the QPointer confirms, so the next watch
    // builds a new one.
    m_list = {};
    m_world->container->invalidate(messageListProvider(m_world->chatId));
    QVERIFY(old.isNull());
    // With the memory window emptied and the server answering 500, the row can only come from the
    // database, and the 7 seconds only from what was recorded on disk.
    MessageMemoryWindowCache::clear();
    m_world->env.clock.advance(60s);
    m_world->service().scriptCode(kListPath, 500, u"down"_s);
    MessageListNotifier& reopened = openAndLoad();
    QCOMPARE(rowOf(reopened, u"m1"_s).value().burnCountdownSeconds, std::optional<qint64>(7));
    QCOMPARE(reopened.burnTimerIds(), QStringList{u"m1"_s});
    m_world->env.clock.advance(6s);
    m_world->drain(10);
    QCOMPARE(rowOf(reopened, u"m1"_s).value().burnCountdownSeconds, std::optional<qint64>(1));
    m_world->env.clock.advance(1s);
    QVERIFY(m_world->settle([&] { return !rowOf(reopened, u"m1"_s); }));
}

// Reading an incoming burn row locks it but starts nothing: the countdown waits for a reveal.
// Hence both rows are read and locked, have no seconds and own no timer.
void TstMessageList::incomingBurnRowIsLockedWhenRead() {
    m_world->seed(HistorySeed{.count = 2,
                              .senders = {MessageListWorld::kPeer},
                              .shape = [](int, QJsonObject& m) { testing::makeBurn(m, 5); }});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->advanceUntil([&] { return rowOf(list, u"m2"_s).value().burnLocked; }, 1s));
    // Three further seconds show that no countdown starts by itself after the lock.
    m_world->advanceUntil([] { return false; }, 3s, 100ms);
    for (const QString& id : {u"m1"_s, u"m2"_s}) {
        const MessageItem row = rowOf(list, id).value();
        QVERIFY(row.burnLocked);
        QVERIFY(row.isRead);
        QVERIFY(!row.burnCountdownSeconds);
    }
    QVERIFY(list.burnTimerIds().isEmpty());
}

// A burn state that does not parse counts as empty and does not stop the load. The peer's row,
// arriving with status 3, is locked at once, and saving that lock replaces the broken text with a
// valid object.
void TstMessageList::unreadableBurnStateLoadsEmpty() {
    const QString key = BurnStateStore::storageKey(m_world->meUuid, m_world->chatId);
    m_world->preferences().setString(key, u"{not json"_s);
    m_world->seed(
        HistorySeed{.count = 1, .senders = {MessageListWorld::kPeer}, .shape = [](int, QJsonObject& m) {
                        testing::makeBurn(m, 5);
                        m.insert(u"status"_s, 3);
                    }});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(rowOf(list, u"m1"_s).value().burnLocked);
    const QJsonDocument stored = QJsonDocument::fromJson(m_world->preferences().getString(key).toUtf8());
    QVERIFY(stored.isObject());
    QCOMPARE(stored.object().value(u"m1"_s).toObject().value(u"burn_locked"_s).toBool(), true);
    // The key must be present with an explicit null: for a missing key QJsonObject gives an
    // undefined value, for which isNull() is false.
    QVERIFY(stored.object().value(u"m1"_s).toObject().value(u"burn_countdown_seconds"_s).isNull());
}

// Deletes m3 before any load has run, then loads a server page that still contains it: five
// messages come, four are shown.
void TstMessageList::deletedMessageStaysGone() {
    m_world->seed(HistorySeed{.count = 5});
    m_world->storeRows(
        {itemFor(m_world->chatId, u"m3"_s, 3, m_world->peerUuid, false, m_world->env.clock.now())});
    m_list = m_world->watch();
    m_world->await(m_list->deleteMessage(u"m3"_s));
    QCOMPARE(m_world->preferences().getStringList(
                 DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId)),
             QStringList{u"m3"_s});
    QVERIFY(m_world->storedRows().isEmpty());
    m_world->await(m_list->initialize());
    QCOMPARE(m_list->messages().size(), 4);
    QVERIFY(!idsOf(m_list->messages()).contains(u"m3"_s));
    // The page's rows are written 200 ms after it arrives, so the database is checked only after
    // 300 ms.
    m_world->advanceUntil([] { return false; }, 300ms, 50ms);
    QVERIFY(!idsOf(m_world->storedRows()).contains(u"m3"_s));
}

void TstMessageList::deletedMessageStaysOutOfCatchUp() {
    // Remembered: seqs 11 to 20. The catch-up brings 21 to 40, the backfill 1 to 10.
    m_world->seed(HistorySeed{.count = 40});
    // The window is built newest first, m20 down to m11, one minute apart. It must be in the cache
    // before the watch, since the notifier takes its first state from there.
    QList<MessageItem> window;
    for (qint64 seq = 20; seq > 10; --seq)
        window.append(itemFor(m_world->chatId, u"m"_s + QString::number(seq), seq, m_world->peerUuid, false,
                              Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000 + seq * 60'000)));
    MessageMemoryWindowCache::write(m_world->meUuid, m_world->chatId, window);
    m_list = m_world->watch();
    // Deleted here before either page came: one newer, one older message.
    QVERIFY(m_world->await(m_list->deleteMessage(u"m35"_s)));
    // Neither id is in the window, yet both deletions succeed, so an id can be recorded before its
    // message has ever been loaded.
    QVERIFY(m_world->await(m_list->deleteMessage(u"m5"_s)));
    QVERIFY(m_world->await(m_list->ensureReliableSync(u"ws_reconnected"_s)));
    QCOMPARE(m_world->requestCount(kSyncPath), 1);
    QCOMPARE(m_world->requestCount(kListPath), 1);
    const QStringList shown = idsOf(m_list->messages());
    // Ten remembered rows, 19 of the 20 from the catch-up and 9 of the 10 from the backfill make
    // 38. The database gets only the fetched ones, 19 + 9 = 28, because the remembered window was
    // never stored.
    QCOMPARE(shown.size(), 38);
    QVERIFY(!shown.contains(u"m35"_s));
    QVERIFY(!shown.contains(u"m5"_s));
    m_world->advanceUntil([] { return false; }, 300ms, 50ms);
    const QStringList stored = idsOf(m_world->storedRows());
    QCOMPARE(stored.size(), 28);  // what the catch-up and the backfill wrote
    QVERIFY(!stored.contains(u"m35"_s));
    QVERIFY(!stored.contains(u"m5"_s));
}

// A deletion adds to the stored list and keeps its order, even when nothing was loaded and the id
// is unknown to the window.
void TstMessageList::deletionKeepsEarlierIds() {
    const QString key = DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId);
    m_world->preferences().setStringList(key, {u"a"_s, u"b"_s});
    m_list = m_world->watch();
    m_world->await(m_list->deleteMessage(u"c"_s));
    QCOMPARE(m_world->preferences().getStringList(key), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

void TstMessageList::failedReadThenDeletionKeepsStoredIds() {
    const QString key = DeletedMessageIdStore::storageKey(m_world->meUuid, m_world->chatId);
    m_world->seed(HistorySeed{.count = 5});
    // A value of the wrong kind: the first read fails and is not kept.
    m_world->preferences().setString(key, u"m1,m2"_s);
    m_list = m_world->watch();
    m_world->await(m_list->loadMessages());
    // With the deleted ids unreadable nothing is filtered, so all five messages show, m1 and m2
    // included.
    QCOMPARE(m_list->messages().size(), 5);
    // Another writer of the same list (the chat list's prefetch) puts a readable list back.
    m_world->preferences().setStringList(key, {u"m1"_s, u"m2"_s});
    // The deletion has to read the stored ids again before it writes. Had the failed read been
    // kept as an empty list, this write would leave m3 alone and m1 and m2 would come back.
    m_world->await(m_list->deleteMessage(u"m3"_s));
    QCOMPARE(m_world->preferences().getStringList(key), (QStringList{u"m1"_s, u"m2"_s, u"m3"_s}));
    // Past the REST client's window for repeated reads, so the reload reaches the double. The
    // page replaces the window: m1 and m2 are older than anything loaded and go.
    m_world->env.clock.advance(1s);
    m_world->await(m_list->loadMessages());
    QCOMPARE(idsOf(m_list->messages()), (QStringList{u"m5"_s, u"m4"_s}));
    QVERIFY(!idsOf(m_world->storedRows()).contains(u"m1"_s));
}
