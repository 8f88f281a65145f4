// The message store against a real SQLite file: writes queued in one turn go in one
// transaction and keep their order, reads see the writes queued before them, nothing queued is
// lost when the store goes, a failing write is reported without taking its batch with it, and
// the UI thread runs no statement.

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/message_store.h"
#include "storage_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::storage;
using zuvaro::storage::test::RawFile;

namespace {

MessageModel storeRow(const QString& chat, const QString& id, qint64 seq, const QString& content = u"hi"_qs) {
    MessageModel m;
    m.accountId = u"acc"_qs;
    m.chatId = chat;
    m.id = id;
    m.seq = seq;
    m.createdAt = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + seq);
    m.cachedAt = m.createdAt;
    m.senderId = u"s1"_qs;
    m.senderName = u"Sender"_qs;
    m.content = content;
    return m;
}

template <typename T>
T awaitFuture(QFuture<T> future) {
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
        qFatal("the store did not answer");
    return future.result();
}

}  // namespace

class TestMessageStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writesOfOneTurnShareATransaction();
    void writesKeepTheirOrder_data();
    void writesKeepTheirOrder();
    void sameSeqUnderAnotherIdIsReplaced();
    void readsSeeEarlierWritesAndRunOffTheUiThread();
    void teardownWritesWhatIsQueued();
    void failingWriteIsReportedAndTheOthersStay();
    void withoutAFileWritesAreDroppedAndReadsFail();

private:
    // The stored ids of chat "c", newest first, read through a connection of the test's own.
    QStringList storedIds(const QString& chat = u"c"_qs);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<IsarDatabase> m_schema;  // creates the file and its schema
};

void TestMessageStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(u"default.isar"_qs);
    auto opened = IsarDatabase::open(m_file);
    QVERIFY(opened);
    m_schema = std::move(opened).value();
}

void TestMessageStore::cleanup() {
    m_schema.reset();
    m_dir.reset();
}

QStringList TestMessageStore::storedIds(const QString& chat) {
    RawFile raw(m_file);
    QStringList ids;
    for (const QVariant& id :
         raw.column(u"SELECT id FROM MessageModel WHERE chatId = ? ORDER BY createdAt DESC"_qs, {chat}))
        ids.append(id.toString());
    return ids;
}

void TestMessageStore::writesOfOneTurnShareATransaction() {
    MessageStore store(m_file);
    QSignalSpy committed(&store, &MessageStore::committed);
    for (int i = 1; i <= 40; ++i)
        store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"m%1"_qs.arg(i), i)});
    store.deleteMessages(u"acc"_qs, u"c"_qs, {u"m1"_qs});
    QVERIFY(awaitFuture(store.flush()).ok());
    // One transaction: the forty puts as one write, then the delete.
    QTRY_COMPARE(committed.size(), 1);
    QCOMPARE(committed.first().first().toInt(), 2);
    QCOMPARE(storedIds().size(), 39);

    // Past the queue's limit a batch goes at once; none is larger than the limit.
    committed.clear();
    for (int i = 0; i < MessageStore::kMaxQueuedWrites * 2 + 3; ++i)
        store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"n%1"_qs.arg(i), 1000 + i)});
    QVERIFY(awaitFuture(store.flush()).ok());
    QTRY_COMPARE(committed.size(), 3);
    QCOMPARE(storedIds().size(), 39 + MessageStore::kMaxQueuedWrites * 2 + 3);
}

void TestMessageStore::writesKeepTheirOrder_data() {
    QTest::addColumn<bool>("flushBetween");
    QTest::newRow("one batch") << false;
    QTest::newRow("a batch each") << true;
}

void TestMessageStore::writesKeepTheirOrder() {
    QFETCH(bool, flushBetween);
    MessageStore store(m_file);
    const auto step = [&] {
        if (flushBetween)
            QVERIFY(awaitFuture(store.flush()).ok());
    };
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"a"_qs, 1, u"first"_qs)});
    step();
    store.clearChat(u"acc"_qs, u"c"_qs);
    step();
    store.putMessages(u"acc"_qs,
                      {storeRow(u"c"_qs, u"b"_qs, 2), storeRow(u"c"_qs, u"a"_qs, 1, u"second"_qs)});
    step();
    store.deleteMessageId(u"acc"_qs, u"b"_qs);
    step();
    store.replaceMessage(u"acc"_qs, u"a"_qs, storeRow(u"c"_qs, u"a2"_qs, 3, u"third"_qs));
    QVERIFY(awaitFuture(store.flush()).ok());
    QCOMPARE(storedIds(), QStringList{u"a2"_qs});
    RawFile raw(m_file);
    QCOMPARE(raw.column(u"SELECT content FROM MessageModel"_qs), QVariantList{u"third"_qs});
}

void TestMessageStore::sameSeqUnderAnotherIdIsReplaced() {
    MessageStore store(m_file);
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"local"_qs, 7), storeRow(u"d"_qs, u"other-chat"_qs, 7),
                                  storeRow(u"c"_qs, u"keep"_qs, 8)});
    QVERIFY(awaitFuture(store.flush()).ok());
    // The server's copy of seq 7 in chat c, under its own id, with a row that has no seq.
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"server"_qs, 7), storeRow(u"c"_qs, u"pending"_qs, 0)});
    QVERIFY(awaitFuture(store.flush()).ok());
    QCOMPARE(storedIds(), (QStringList{u"keep"_qs, u"server"_qs, u"pending"_qs}));
    QCOMPARE(storedIds(u"d"_qs), QStringList{u"other-chat"_qs});

    // Puts of one turn are joined, with the effect they would have one after the other: a
    // later seq under another id replaces the earlier row, a row that moved on keeps its place.
    store.putMessages(u"acc"_qs, {storeRow(u"e"_qs, u"x"_qs, 9)});
    store.putMessages(u"acc"_qs, {storeRow(u"e"_qs, u"y"_qs, 9)});
    store.putMessages(u"acc"_qs, {storeRow(u"e"_qs, u"z"_qs, 10)});
    store.putMessages(u"acc"_qs, {storeRow(u"e"_qs, u"z"_qs, 11, u"moved"_qs)});
    store.putMessages(u"acc"_qs, {storeRow(u"e"_qs, u"w"_qs, 10)});
    QVERIFY(awaitFuture(store.flush()).ok());
    QCOMPARE(storedIds(u"e"_qs), (QStringList{u"z"_qs, u"w"_qs, u"y"_qs}));
}

void TestMessageStore::readsSeeEarlierWritesAndRunOffTheUiThread() {
    MessageStore store(m_file);
    const quint64 before = IsarDatabase::callsOnCurrentThread();
    QList<MessageModel> rows;
    for (int i = 1; i <= 60; ++i) {
        MessageModel row = storeRow(u"c"_qs, u"m%1"_qs.arg(i), i);
        row.burnAfterRead = i % 2 == 0;
        row.isOutgoing = false;
        rows.append(row);
    }
    store.putMessages(u"acc"_qs, rows);
    // Queued after the write, in the same turn: the read waits for it.
    const auto recent = awaitFuture(store.recentMessages(u"acc"_qs, u"c"_qs, 50));
    QVERIFY(recent);
    QCOMPARE(recent.value().size(), 50);
    QCOMPARE(recent.value().first().id, u"m60"_qs);
    const auto burned = awaitFuture(store.burnedIncomingIds(u"acc"_qs, u"c"_qs, 6));
    QVERIFY(burned);
    QCOMPARE(burned.value(), (QSet<QString>{u"m2"_qs, u"m4"_qs, u"m6"_qs}));
    store.deleteMessages(u"acc"_qs, u"c"_qs, {u"m1"_qs}, 6);
    QVERIFY(awaitFuture(store.flush()).ok());
    QCOMPARE(storedIds().size(), 56);
    QCOMPARE(IsarDatabase::callsOnCurrentThread(), before);
}

void TestMessageStore::teardownWritesWhatIsQueued() {
    {
        MessageStore store(m_file);
        for (int i = 1; i <= 5; ++i)
            store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"m%1"_qs.arg(i), i)});
        store.deleteMessageId(u"acc"_qs, u"m5"_qs);
        // Gone before the event loop turns once.
    }
    QCOMPARE(storedIds(), (QStringList{u"m4"_qs, u"m3"_qs, u"m2"_qs, u"m1"_qs}));
}

void TestMessageStore::failingWriteIsReportedAndTheOthersStay() {
    // A row whose (account, id) another key holds: its write breaks the unique index.
    RawFile raw(m_file);
    QVERIFY(
        raw.exec(u"INSERT INTO MessageModel (isarId, accountId, chatId, id, content, senderId, senderName, "
                 "seq, createdAt, cachedAt) VALUES (1, 'acc', 'c', 'taken', 'x', 's', 'S', 0, 0, 0)"_qs));
    MessageStore store(m_file);
    QSignalSpy failed(&store, &MessageStore::writeFailed);
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"before"_qs, 1)});
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"taken"_qs, 2)});
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"after"_qs, 3)});
    const StorageResult<void> flushed = awaitFuture(store.flush());
    QVERIFY(!flushed);
    QVERIFY2(flushed.error().contains(u"put 1 messages"_qs), qPrintable(flushed.error()));
    QTRY_COMPARE(failed.size(), 1);
    // The three puts were joined; the batch failed, and each was written alone.
    QCOMPARE(failed.first().first().toString(), flushed.error());
    QCOMPARE(storedIds(), (QStringList{u"after"_qs, u"before"_qs, u"taken"_qs}));
    RawFile check(m_file);
    QCOMPARE(check.column(u"SELECT isarId FROM MessageModel WHERE id = 'taken'"_qs), QVariantList{qint64(1)});
    // The next flush starts clean.
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"later"_qs, 4)});
    QVERIFY(awaitFuture(store.flush()).ok());
}

void TestMessageStore::withoutAFileWritesAreDroppedAndReadsFail() {
    MessageStore store{QString()};
    QVERIFY(!store.hasDatabase());
    QSignalSpy failed(&store, &MessageStore::writeFailed);
    store.putMessages(u"acc"_qs, {storeRow(u"c"_qs, u"m1"_qs, 1)});
    QVERIFY(awaitFuture(store.flush()).ok());
    const auto recent = awaitFuture(store.recentMessages(u"acc"_qs, u"c"_qs, 50));
    QVERIFY(!recent);
    QCOMPARE(recent.error(), u"the local database is not open"_qs);
    QVERIFY(failed.isEmpty());
    QVERIFY(storedIds().isEmpty());
}

ZUVARO_TEST_MAIN(TestMessageStore)

#include "tst_storage_message_store.moc"
