// The pure rules of a chat's list (order, normalisation, the better of two copies, wallet
// records, the merges of loaded rows into a window) and the memory window of recently used chats.
#include "app/features/chat/providers/message_list_loader.h"
#include "app/features/chat/providers/message_list_rules.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::app::message_rules;

namespace {

// A fixed origin keeps rows independent of the wall clock: item("a", 1, 50) is created 50 s after
// it on every run.
const Timestamp kBase = Timestamp::fromMillisecondsSinceEpoch(1'704'096'000'000);  // 2024-01-01 08:00 UTC

// The content repeats the id, so a surviving row can be traced back to its source. A seq of 0
// stands for a row the server has not numbered yet. The defaults put rows in one chat, from one
// sender, so a test names a chat or sender just where that difference matters.
MessageItem item(const QString& id, qint64 seq, int second, MessageStatus status = MessageStatus::sent,
                 const QString& chat = u"c1"_s, const QString& sender = u"7"_s) {
    MessageItem m;
    m.id = id;
    m.chatId = chat;
    m.senderId = sender;
    m.seq = seq;
    m.status = status;
    m.createdAt = kBase + std::chrono::seconds(second);
    m.content = id;
    return m;
}

// The seq also serves as the second, so time order and seq order agree. wallet("w1", 3, "rp", "7")
// carries {"id":"rp","amount":"1"}: the message id and the wallet id differ on purpose, because
// two messages may describe one wallet record.
MessageItem wallet(const QString& id, qint64 seq, const QString& walletId, const QString& sender) {
    MessageItem m = item(id, seq, int(seq), MessageStatus::sent, u"c1"_s, sender);
    m.type = MessageItemType::redPacket;
    m.content = u"{\"id\":\""_s + walletId + u"\",\"amount\":\"1\"}"_s;
    return m;
}

// Keeps the list's order, so comparing the result checks which rows survived and where they stand
// at once.
QStringList ids(const QList<MessageItem>& items) {
    QStringList out;
    for (const MessageItem& m : items)
        out.append(m.id);
    return out;
}

}  // namespace

// Table-driven and plain tests of functions that need no service. The rule tests build rows, call
// one function and compare ids; the window tests go through the static MessageMemoryWindowCache,
// which is state shared by the whole process.
class TstMessageListRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test and each data row. Without it, chats written by
    // windowEvictsLeastRecentlyUsed would still be listed when a later test compares keys() with a
    // single entry.
    void cleanup() { MessageMemoryWindowCache::clear(); }

    void normalisation_data();
    void normalisation();
    void preferKeepsEarlierTimeForServerCopy();
    void walletId_data();
    void walletId();
    void syncedWindowKeepsCurrentCopy();
    void backfillRule_data();
    void backfillRule();
    void loadedMerge_data();
    void loadedMerge();
    void freshItemsSkipWhatTheWindowNames();

    void windowEvictsLeastRecentlyUsed();
    void windowKeepsNewest120OfItsOwnChat();
    void windowOfAnOpenListIsNormalisedOnce_data();
    void windowOfAnOpenListIsNormalisedOnce();
    void windowEmptyWritesAndRemoval();
};

// Ids alone can't tell which of two copies with the same id survived, so the expected seqs are
// listed beside them, in the same order.
void TstMessageListRules::normalisation_data() {
    QTest::addColumn<QList<MessageItem>>("input");
    QTest::addColumn<QStringList>("expectedIds");
    QTest::addColumn<QList<qint64>>("expectedSeqs");

    // Row a is 40 s younger but has the smaller seq; b still comes first, because two numbered
    // rows are ordered by seq.
    QTest::newRow("seq orders before time") << QList<MessageItem>{item(u"a"_s, 1, 50), item(u"b"_s, 2, 10)}
                                            << QStringList{u"b"_s, u"a"_s} << QList<qint64>{2, 1};
    // Seq 0 can't be compared with seq 5 as a number, or a message being sent would sink to the
    // end. Time decides instead: second 20 is newer than second 10, so p leads.
    QTest::newRow("unnumbered by time")
        << QList<MessageItem>{item(u"a"_s, 5, 10), item(u"p"_s, 0, 20, MessageStatus::sending)}
        << QStringList{u"p"_s, u"a"_s} << QList<qint64>{0, 5};
    QTest::newRow("same id keeps larger seq") << QList<MessageItem>{item(u"a"_s, 3, 10), item(u"a"_s, 4, 11)}
                                              << QStringList{u"a"_s} << QList<qint64>{4};
    QTest::newRow("same id numbered beats unnumbered")
        << QList<MessageItem>{item(u"a"_s, 15, 7), item(u"a"_s, 0, 5, MessageStatus::sending)}
        << QStringList{u"a"_s} << QList<qint64>{15};
    // One seq in one chat is one message even under two ids. The copy whose status is further
    // along wins, here read over delivered.
    QTest::newRow("same seq other id: read beats delivered")
        << QList<MessageItem>{item(u"a"_s, 9, 1, MessageStatus::delivered),
                              item(u"b"_s, 9, 1, MessageStatus::read)}
        << QStringList{u"b"_s} << QList<qint64>{9};
    // With seq, status and time equal, the id decides. The local copy comes first in the input, so
    // this also shows that position does not.
    QTest::newRow("same seq and status: local id loses")
        << QList<MessageItem>{item(u"local_1"_s, 9, 1), item(u"srv"_s, 9, 1)} << QStringList{u"srv"_s}
        << QList<qint64>{9};
    // Seqs are counted per chat, so 9 in c1 and 9 in c2 are two messages. Their seqs tie, and the
    // later time puts b first.
    QTest::newRow("same seq, other chat: both stay")
        << QList<MessageItem>{item(u"a"_s, 9, 1), item(u"b"_s, 9, 2, MessageStatus::sent, u"c2"_s)}
        << QStringList{u"b"_s, u"a"_s} << QList<qint64>{9, 9};
    // The copy preferred among an id's three copies meets its seq twin: one pass feeds the next.
    QTest::newRow("three copies of an id, then a seq twin")
        << QList<MessageItem>{item(u"a"_s, 3, 1), item(u"x"_s, 8, 2),
                              item(u"a"_s, 0, 0, MessageStatus::sending), item(u"a"_s, 4, 3),
                              item(u"b"_s, 4, 3, MessageStatus::read)}
        << QStringList{u"x"_s, u"b"_s} << QList<qint64>{8, 4};
    // p1 and p2 share seq and time, so the sort has to be stable: n at second 30 leads, and the
    // other two stay in input order.
    QTest::newRow("equal places keep their order")
        << QList<MessageItem>{item(u"p1"_s, 0, 20, MessageStatus::sending), item(u"n"_s, 0, 30),
                              item(u"p2"_s, 0, 20, MessageStatus::sending)}
        << QStringList{u"n"_s, u"p1"_s, u"p2"_s} << QList<qint64>{0, 0, 0};
    // The two rows differ in message id and seq; the wallet id in the content, together with the
    // sender, makes them one record. Seq 5 beats 3.
    QTest::newRow("same wallet id, same sender: larger seq")
        << QList<MessageItem>{wallet(u"w1"_s, 3, u"rp"_s, u"7"_s), wallet(u"w2"_s, 5, u"rp"_s, u"7"_s)}
        << QStringList{u"w2"_s} << QList<qint64>{5};
    // The sender is part of the wallet key: the same wallet id from 7 and from 8 gives two rows.
    QTest::newRow("same wallet id, two senders: both stay")
        << QList<MessageItem>{wallet(u"w1"_s, 3, u"rp"_s, u"7"_s), wallet(u"w2"_s, 5, u"rp"_s, u"8"_s)}
        << QStringList{u"w2"_s, u"w1"_s} << QList<qint64>{5, 3};
}

void TstMessageListRules::normalisation() {
    QFETCH(QList<MessageItem>, input);
    QFETCH(QStringList, expectedIds);
    QFETCH(QList<qint64>, expectedSeqs);
    const QList<MessageItem> result = _dedupeReliableMessageWindow(input);
    QCOMPARE(ids(result), expectedIds);
    QList<qint64> seqs;
    for (const MessageItem& m : result)
        seqs.append(m.seq);
    QCOMPARE(seqs, expectedSeqs);
}

// The preferred copy can be a blend of its two inputs. Here the seq 15 comes from the server's
// copy and the time, second 5 rather than 7, from the unsent one.
void TstMessageListRules::preferKeepsEarlierTimeForServerCopy() {
    const MessageItem unsent = item(u"a"_s, 0, 5, MessageStatus::sending);
    const MessageItem server = item(u"a"_s, 15, 7);
    const MessageItem chosen = _preferReliableMessage(unsent, server);
    QCOMPARE(chosen.seq, 15);
    QCOMPARE(chosen.createdAt, unsent.createdAt);
}

void TstMessageListRules::walletId_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("text id trimmed") << u"{\"id\":\"  rp1 \"}"_s << u"rp1"_s;
    // A JSON number is accepted as an id and turned into plain text, so 42 becomes "42" without a
    // fraction.
    QTest::newRow("number id") << u"{\"id\":42}"_s << u"42"_s;
    QTest::newRow("null id") << u"{\"id\":null}"_s << QString();
    // Trimming comes before the emptiness check: two spaces count as no id, where the raw string
    // would not be empty.
    QTest::newRow("blank id") << u"{\"id\":\"  \"}"_s << QString();
    QTest::newRow("not json") << u"{broken"_s << QString();
    QTest::newRow("array") << u"[1]"_s << QString();
}

// Content without a usable id yields an empty optional. value_or folds that into an empty string,
// so the table needs one text column for both outcomes.
void TstMessageListRules::walletId() {
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(_walletMessageId(content).value_or(QString()), expected);
}

// The current rows win in this merge, the opposite of loadedMerge. One incoming row repeats the id
// a, another repeats seq 4 under a new id; both are skipped, and just the row with seq 5 is added.
void TstMessageListRules::syncedWindowKeepsCurrentCopy() {
    MessageItem current = item(u"a"_s, 4, 1);
    current.content = u"mine"_s;
    MessageItem duplicate = item(u"a"_s, 4, 1);
    duplicate.content = u"theirs"_s;
    const QList<MessageItem> merged = _mergeReliableSyncedWindow(
        {current}, {duplicate, item(u"other-id-same-seq"_s, 4, 1), item(u"new"_s, 5, 2)});
    QCOMPARE(ids(merged), (QStringList{u"new"_s, u"a"_s}));
    // Both copies of a have the same id and seq, so the content is what tells them apart.
    QCOMPARE(merged.last().content, u"mine"_s);
}

// A window qualifies when it is shorter than a page of 30 and its oldest seq is above 1. With 10
// rows from seq 40 there may be messages 1 to 39 to fetch; from seq 1 nothing can precede it; with
// no numbered row there is no seq to page back from.
void TstMessageListRules::backfillRule_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("oldestSeq");
    QTest::addColumn<bool>("expected");
    QTest::newRow("short window with older history") << 10 << qint64(40) << true;
    QTest::newRow("oldest seq 1") << 10 << qint64(1) << false;
    QTest::newRow("a full window") << 30 << qint64(40) << false;
    QTest::newRow("nothing numbered") << 3 << qint64(0) << false;
}

void TstMessageListRules::backfillRule() {
    QFETCH(int, count);
    QFETCH(qint64, oldestSeq);
    QFETCH(bool, expected);
    QList<MessageItem> items;
    // Rows are built oldest first, the reverse of a displayed list. For count 10 and oldest 40 the
    // seqs run from 40 to 49, so the minimum stands at the front. An oldest of 0 gives every row
    // seq 0, and _oldestPositiveSeq answers 0.
    for (int i = 0; i < count; ++i)
        items.append(item(u"m"_s + QString::number(i), oldestSeq > 0 ? oldestSeq + i : 0, i));
    QCOMPARE(_shouldBackfillInitialHistoryWindow(items), expected);
    QCOMPARE(_oldestPositiveSeq(items), oldestSeq);
}

void TstMessageListRules::loadedMerge_data() {
    QTest::addColumn<QList<MessageItem>>("current");
    QTest::addColumn<QList<MessageItem>>("loaded");
    QTest::addColumn<QStringList>("expectedIds");

    QTest::newRow("empty window: loaded normalised")
        << QList<MessageItem>{}
        << QList<MessageItem>{item(u"a"_s, 1, 1), item(u"a"_s, 2, 2), item(u"b"_s, 3, 3)}
        << QStringList{u"b"_s, u"a"_s};
    // Both sides hold id a with seq 5 at different times; the result has one row for it, not one
    // from each side.
    QTest::newRow("loaded copy replaces the current one")
        << QList<MessageItem>{item(u"a"_s, 5, 30)} << QList<MessageItem>{item(u"a"_s, 5, 10)}
        << QStringList{u"a"_s};
    // The loaded row stands at second 20. Row old, sent at second 5, is older than that and absent
    // from the page, so it goes; new at second 40 is later and stays. The failed and sending rows
    // stay despite their age, since the server has no copy to bring them back.
    QTest::newRow("older sent rows go, newer and unsent stay")
        << QList<MessageItem>{item(u"new"_s, 0, 40), item(u"old"_s, 1, 5),
                              item(u"failed"_s, 0, 4, MessageStatus::failed),
                              item(u"sending"_s, 0, 3, MessageStatus::sending)}
        << QList<MessageItem>{item(u"l"_s, 2, 20)}
        << QStringList{u"new"_s, u"l"_s, u"failed"_s, u"sending"_s};
    // The loaded record wins although its seq is 9 against 50. Normalisation alone would keep the
    // larger seq, so the current twin has to be dropped before the lists are joined.
    QTest::newRow("same wallet record under another id: the loaded one")
        << QList<MessageItem>{wallet(u"w-local"_s, 50, u"rp"_s, u"7"_s)}
        << QList<MessageItem>{wallet(u"w-srv"_s, 9, u"rp"_s, u"7"_s)} << QStringList{u"w-srv"_s};
}

void TstMessageListRules::loadedMerge() {
    QFETCH(QList<MessageItem>, current);
    QFETCH(QList<MessageItem>, loaded);
    QFETCH(QStringList, expectedIds);
    QCOMPARE(ids(MessageListLoader::mergeLoaded(current, loaded)), expectedIds);
}

// The two filters differ in how they recognise a known row: a page goes by id and wallet record, a
// catch-up by id and by seq within the chat. The row twin, seq 4 under a new id, passes the first
// and is stopped by the second.
void TstMessageListRules::freshItemsSkipWhatTheWindowNames() {
    const QList<MessageItem> current{item(u"a"_s, 4, 1), wallet(u"w1"_s, 3, u"rp"_s, u"7"_s)};
    // A page: by id and by wallet record; another seq under another id is new.
    const QList<MessageItem> page{item(u"a"_s, 4, 1), wallet(u"w2"_s, 2, u"rp"_s, u"7"_s),
                                  item(u"twin"_s, 4, 1), item(u"older"_s, 1, 0)};
    QCOMPARE(ids(MessageListLoader::freshPageItems(current, page)), (QStringList{u"twin"_s, u"older"_s}));
    // A catch-up: by id and by seq in the chat; the same seq of another chat is new.
    const QList<MessageItem> synced{item(u"a"_s, 4, 1), item(u"twin"_s, 4, 1),
                                    item(u"elsewhere"_s, 4, 1, MessageStatus::sent, u"c2"_s),
                                    item(u"n"_s, 5, 2)};
    QCOMPARE(ids(MessageListLoader::freshSyncedItems(current, synced)),
             (QStringList{u"elsewhere"_s, u"n"_s}));
    QVERIFY(MessageListLoader::freshSyncedItems(current, {}).isEmpty());
}

void TstMessageListRules::windowEvictsLeastRecentlyUsed() {
    // Ten chats fill the cache to its limit without pushing one out; the eleventh write below is
    // the first that has to evict.
    for (int chat = 1; chat <= 10; ++chat) {
        const QString id = u"chat"_s + QString::number(chat);
        // The row must name the chat it is stored under, because write drops rows of other chats.
        MessageMemoryWindowCache::write(u"acc"_s, id, {item(u"x"_s, 1, 1, MessageStatus::sent, id)});
    }
    // Reading the first makes it recent; the second is now the least recently used.
    QCOMPARE(MessageMemoryWindowCache::read(u"acc"_s, u"chat1"_s).size(), 1);
    MessageMemoryWindowCache::write(u"acc"_s, u"chat11"_s,
                                    {item(u"x"_s, 1, 1, MessageStatus::sent, u"chat11"_s)});
    QCOMPARE(MessageMemoryWindowCache::keys().size(), 10);
    QVERIFY(MessageMemoryWindowCache::read(u"acc"_s, u"chat2"_s).isEmpty());
    QCOMPARE(MessageMemoryWindowCache::read(u"acc"_s, u"chat1"_s).size(), 1);
    // The account is part of the key: chat1 is held for acc and is not found for another account.
    QVERIFY(MessageMemoryWindowCache::read(u"other"_s, u"chat1"_s).isEmpty());
}

void TstMessageListRules::windowKeepsNewest120OfItsOwnChat() {
    QList<MessageItem> items;
    for (int seq = 1; seq <= 150; ++seq)
        items.append(item(u"m"_s + QString::number(seq), seq, seq));
    // Seq 999 would head the list if it were kept, so m150 in first place below also proves that
    // the foreign row was dropped.
    items.append(item(u"foreign"_s, 999, 999, MessageStatus::sent, u"c2"_s));
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, items);
    const QList<MessageItem> kept = MessageMemoryWindowCache::read(u"acc"_s, u"c1"_s);
    QCOMPARE(kept.size(), 120);
    QCOMPARE(kept.first().id, u"m150"_s);
    // Rows arrive oldest first, yet the cut is made from the new end: of 150 the newest 120 stay,
    // so the last one kept is 150 - 120 + 1 = 31.
    QCOMPARE(kept.last().id, u"m31"_s);
}

void TstMessageListRules::windowOfAnOpenListIsNormalisedOnce_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("expected");  // the ids read back, newest first
    QTest::newRow("normalised: kept as it is") << u"normalised"_s << QStringList{u"m3"_s, u"m2"_s, u"m1"_s};
    QTest::newRow("out of order: sorted") << u"unsorted"_s << QStringList{u"m3"_s, u"m2"_s, u"m1"_s};
    QTest::newRow("an id twice: once") << u"sameId"_s << QStringList{u"m3"_s, u"m1"_s};
    QTest::newRow("a seq twice: once") << u"sameSeq"_s << QStringList{u"m3"_s, u"m2"_s};
    QTest::newRow("unsent row ahead: behind the numbered ones")
        << u"unsentAhead"_s << QStringList{u"m3"_s, u"m2"_s, u"local"_s};
}

void TstMessageListRules::windowOfAnOpenListIsNormalisedOnce() {
    QFETCH(QString, shape);
    QFETCH(QStringList, expected);
    // The base list is already normalised; the branches below each spoil one property. For sameId,
    // m2 is renamed m1, so seqs 2 and 1 share an id and one goes. For sameSeq, m1 takes seq 2, and
    // the later m2 is kept.
    QList<MessageItem> items{item(u"m3"_s, 3, 3), item(u"m2"_s, 2, 2), item(u"m1"_s, 1, 1)};
    if (shape == u"unsorted"_s)
        std::swap(items[0], items[2]);
    else if (shape == u"sameId"_s)
        items[1].id = u"m1"_s;
    else if (shape == u"sameSeq"_s)
        items[2].seq = 2;
    else if (shape == u"unsentAhead"_s)
        items[2] = item(u"local"_s, 0, 0);
    if (shape == u"unsentAhead"_s)
        items.move(2, 0);  // an old unsent row at the head
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, items);
    QCOMPARE(ids(MessageMemoryWindowCache::read(u"acc"_s, u"c1"_s)), expected);
    // Written again after one more message: still at most 120 read back, newest first.
    QList<MessageItem> longer;
    // Seqs 200 down to 4 make 197 rows, and the three base rows bring the list to 200. The cut at
    // 120 leaves 200 to 81, so whatever shape the appended rows have, they fall outside it.
    for (int seq = 200; seq >= 4; --seq)
        longer.append(item(u"n"_s + QString::number(seq), seq, seq));
    longer.append(items);
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, longer);
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, longer);  // the same list once more
    const QList<MessageItem> kept = MessageMemoryWindowCache::read(u"acc"_s, u"c1"_s);
    QCOMPARE(kept.size(), 120);
    QCOMPARE(kept.first().id, u"n200"_s);
    QCOMPARE(kept.last().id, u"n81"_s);
    // Repeated writes for one account and chat reuse a single entry, whose key joins the two with
    // a colon.
    QCOMPARE(MessageMemoryWindowCache::keys(), QStringList{u"acc:c1"_s});
}

void TstMessageListRules::windowEmptyWritesAndRemoval() {
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, {item(u"a"_s, 1, 1)});
    // An empty list does not overwrite a window that has content: the row written before is still
    // read back. Dropping a window takes an explicit remove.
    MessageMemoryWindowCache::write(u"acc"_s, u"c1"_s, {});
    QCOMPARE(MessageMemoryWindowCache::read(u"acc"_s, u"c1"_s).size(), 1);
    // Without an account there is no key to store under, so the write is ignored and the list of
    // keys stays as it was.
    MessageMemoryWindowCache::write(QString(), u"c1"_s, {item(u"b"_s, 2, 2)});
    QCOMPARE(MessageMemoryWindowCache::keys(), QStringList{u"acc:c1"_s});
    MessageMemoryWindowCache::remove(u"acc"_s, u"c1"_s);
    QVERIFY(MessageMemoryWindowCache::read(u"acc"_s, u"c1"_s).isEmpty());
}

ZUVARO_TEST_MAIN(TstMessageListRules)
#include "tst_message_list_rules.moc"
