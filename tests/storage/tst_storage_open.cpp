// Opening the database at start-up against real files: the instance lock with a dead and a
// live owner, a damaged file moved aside, a first attempt held past its limit, and both
// attempts failing.

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_opener.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "storage_fixture.h"
#include "tests/support/test_class_runner.h"

#include <QCoroTask>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::storage;

namespace {

// Only the id varies and the content repeats it, so "m3" always carries "kept m3" and a test can
// rebuild a stored row from its id alone. The fixed account "acc" and chat "c1" are what the
// filters and the raw SQL further down search for.
MessageModel keptMessage(const QString& id) {
    MessageModel m;
    m.accountId = QStringLiteral("acc");
    m.chatId = QStringLiteral("c1");
    m.id = id;
    m.senderId = QStringLiteral("s");
    m.senderName = QStringLiteral("S");
    m.content = QStringLiteral("kept ") + id;
    return m;
}

// Leaves `count` messages in the folder's database, closed again.
bool storeMessages(const QString& directory, int count) {
    // The handle is local, so it is destroyed on every way out. The tests rely on that: they edit
    // the file's bytes or its schema directly afterwards, then open it again through the code
    // under test.
    auto db = test::openDatabase(directory);
    if (!db) {
        return false;
    }
    QList<MessageModel> batch;
    for (int i = 0; i < count; ++i) {
        batch.append(keptMessage(QStringLiteral("m%1").arg(i)));
    }
    return db->messageModels().putAll(batch).ok();
}

// The options are taken by value, so they live in the coroutine's own frame while it is suspended.
// The target behind the pointer must outlive the open. It is filled only once the open has
// finished, which makes a filled optional the signal for completion.
QCoro::Task<void> runOpen(IsarOpenOptions options, std::optional<IsarOpenResult>* out) {
    *out = co_await openIsar(std::move(options));
}

// Turns the asynchronous open into a blocking call by running the event loop until the optional is
// filled. An open that takes more than 20 seconds ends the whole program, because there would be
// no result to hand back. It suits tests that need nothing to happen during the open; the held
// attempt uses runOpen directly.
IsarOpenResult openNow(IsarOpenOptions options) {
    std::optional<IsarOpenResult> result;
    auto task = runOpen(std::move(options), &result);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20'000)) {
        qFatal("the open never finished");
    }
    return std::move(*result);
}

IsarOpenOptions optionsFor(const QString& directory) {
    IsarOpenOptions options;
    options.directory = directory;
    return options;
}

// A failed check here marks the test as failed but returns only from this helper, so the caller
// runs on. Truncating matters when a longer database is replaced by shorter bytes: no old tail may
// remain. The file is closed on return, so the next reader sees all of it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that is missing or cannot be opened reads as empty. The check on leftover side files uses
// this: a side file that is gone differs from its old content just as a rewritten one does.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The other process that takes the lock.
class LockHolder {
public:
    // True only once the child has started and written the exact line "locked", so the caller may
    // count on the lock being held and not merely on a running process. The three steps
    // short-circuit, so a failed start does not wait another 10 seconds for output.
    bool start(const QString& lockPath) {
        m_process.start(QStringLiteral(ZUVARO_LOCK_HOLDER_PATH), {lockPath});
        return m_process.waitForStarted() &&
               QTest::qWaitFor([&] { return m_process.canReadLine(); }, 10'000) &&
               m_process.readLine() == "locked\n";
    }
    // Killed without a chance to clean up, and reaped, so that its pid is gone.
    bool kill() {
        m_process.kill();
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 10'000);
    }
    // Closing the child's standard input asks it to end by itself. One still running after 5
    // seconds is killed and waited for, so no child outlives the test that started it. After
    // kill() has succeeded there is nothing left to do here.
    ~LockHolder() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 5'000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

private:
    QProcess m_process;
};

}  // namespace

// Qt Test calls init() and cleanup() around each test, and around each data row of the tests with
// a _data function. Every row thus starts with an empty folder and an empty record of diagnostics,
// and no lock or database carries over.
class TestStorageOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensAFreshFolder();
    void firstVersionFileGainsTheSearchIndex();
    void secondVersionFileGainsTheSeqIndex();
    void staleLockOfADeadProcessIsCleared();
    void liveLockMeansAnotherInstance_data();
    void liveLockMeansAnotherInstance();
    void damagedFileIsMovedAsideWithItsSideFiles_data();
    void damagedFileIsMovedAsideWithItsSideFiles();
    void movedAsideNamesNeverOverwrite();
    void failedFirstAttemptKeepsTheFiles();
    void firstAttemptHeldPastItsLimit_data();
    void firstAttemptHeldPastItsLimit();
    void bothAttemptsFail_data();
    void bothAttemptsFail();

private:
    QString path(QLatin1StringView name) const { return QDir(m_dir->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DiagnosticCapture> m_diagnostics;
};

void TestStorageOpen::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_diagnostics = std::make_unique<DiagnosticCapture>();
}

// Runs after the test function has returned, so the results held in its local variables, with
// their databases and locks, are already destroyed when the folder is removed.
void TestStorageOpen::cleanup() {
    m_diagnostics.reset();
    m_dir.reset();
}

void TestStorageOpen::opensAFreshFolder() {
    // This subfolder does not exist yet, so the open has to create it before it can place the lock
    // and the database there.
    const QString documents = QDir(m_dir->path()).filePath(QStringLiteral("Documents"));
    IsarOpenResult result = openNow(optionsFor(documents));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    QCOMPARE(result.attempts, 1);
    QVERIFY(result.database);
    QVERIFY(QFile::exists(documents + QStringLiteral("/default.isar")));
    QVERIFY(QFile::exists(documents + QStringLiteral("/default.isar.lock")));
    // A clean first attempt reports nothing; the diagnostics are kept for a failed attempt and
    // what follows it.
    QVERIFY(m_diagnostics->lines().isEmpty());

    // The database works on this thread, and holds the lock until it closes.
    QVERIFY(result.database->messageModels().put(keptMessage(QStringLiteral("m1"))));
    QCOMPARE(result.database->messageModels().count().value(), 1);
    // A second lock object on the same path plays the other instance. The zero timeout makes it
    // try once without waiting.
    QLockFile other(documents + QStringLiteral("/default.isar.lock"));
    QVERIFY(!other.tryLock(0));
    result.database.reset();
    // QLockFile removes its file when it unlocks, so the missing file shows the release. The
    // result object itself is still alive here, which shows that the lock went with the database.
    QVERIFY(!QFile::exists(documents + QStringLiteral("/default.isar.lock")));
}

// A file written by the first schema: the open adds the search index in time order, drops the
// plain time index it replaces, keeps every record, and the search answers from it.
void TestStorageOpen::firstVersionFileGainsTheSearchIndex() {
    // The file is first made with today's schema, then taken back to the first one by hand: the
    // two newer indexes go, the plain time index returns and the version number is set to 1.
    QVERIFY(storeMessages(m_dir->path(), 3));
    {
        // The inner scope closes this raw connection before the open under test starts, so the
        // upgrade does not meet a second connection to the same file.
        test::RawFile raw(path(kIsarFileName));
        QVERIFY(raw.exec(QStringLiteral(R"(DROP INDEX "MessageModel_chatId_accountId_seq")")));
        QVERIFY(raw.exec(QStringLiteral(R"(DROP INDEX "MessageModel_createdAt_search")")));
        QVERIFY(raw.exec(
            QStringLiteral(R"(CREATE INDEX "MessageModel_createdAt" ON "MessageModel" ("createdAt"))")));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 1")));
    }
    IsarOpenResult result = openNow(optionsFor(m_dir->path()));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    QCOMPARE(result.database->messageModels().count().value(), 3);
    // The rows hold "kept m0", "kept m1" and "kept m2". The capitals in the search text show that
    // matching ignores case, and exactly one row may come back.
    const auto found = result.database->messageModels()
                           .filter()
                           .accountIdEqualTo(QStringLiteral("acc"))
                           .contentContains(QStringLiteral("KEPT M1"))
                           .sortByCreatedAtDesc()
                           .findAll();
    QVERIFY(found);
    QCOMPARE(found.value().size(), 1);
    QCOMPARE(found.value().first().id, QStringLiteral("m1"));
    result.database.reset();

    test::RawFile raw(path(kIsarFileName));
    QCOMPARE(raw.column(QStringLiteral("PRAGMA user_version")).value(0).toInt(), 3);
    QStringList indexes;
    // The pattern fits the old index name as well as the new one. A list holding just the search
    // index therefore proves two things at once: the new index was added and the old one dropped.
    for (const QVariant& name : raw.column(QStringLiteral(
             "SELECT name FROM pragma_index_list('MessageModel') WHERE name LIKE 'MessageModel_createdAt%'")))
        indexes.append(name.toString());
    QCOMPARE(indexes, QStringList{QStringLiteral("MessageModel_createdAt_search")});
    // The order of the columns counts, not just their presence: createdAt must lead for the index
    // to deliver rows in time order, and the other three let the search filter on the index
    // entries.
    QCOMPARE(
        raw.column(QStringLiteral(
                       "SELECT group_concat(name) FROM pragma_index_info('MessageModel_createdAt_search')"))
            .value(0)
            .toString(),
        QStringLiteral("createdAt,accountId,burnAfterRead,content"));
}

// A file written at the second schema version, with numbered rows: the open adds the index on
// chat, account and seq, keeps every record, and the same-seq rule's delete searches that index
// instead of the chat's time index.
void TestStorageOpen::secondVersionFileGainsTheSeqIndex() {
    QVERIFY(storeMessages(m_dir->path(), 3));
    // Only the plan of this statement is of interest. It has the shape of the same-seq delete:
    // equal chat, account and seq, but another id.
    const QString sameSeqDelete = QStringLiteral(
        R"(DELETE FROM "MessageModel" WHERE "chatId" = 'c1' AND "accountId" = 'acc' AND "seq" = 2 AND "id" <> 'm9')");
    {
        test::RawFile raw(path(kIsarFileName));
        // Numbers the rows from their ids: substr from position 2 skips the "m", so "m0" becomes 0
        // + 1 = 1, and the three rows get 1, 2 and 3.
        QVERIFY(raw.exec(
            QStringLiteral(R"(UPDATE "MessageModel" SET "seq" = CAST(substr("id", 2) AS INTEGER) + 1)")));
        QVERIFY(raw.exec(QStringLiteral(R"(DROP INDEX "MessageModel_chatId_accountId_seq")")));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 2")));
        // The control for the last check of this test: without the index the plan cannot name it,
        // so finding it there later is the work of the upgrade.
        QVERIFY(!raw.queryPlan(sameSeqDelete).contains(QStringLiteral("MessageModel_chatId_accountId_seq")));
    }
    IsarOpenResult result = openNow(optionsFor(m_dir->path()));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    QCOMPARE(result.database->messageModels().count().value(), 3);
    const auto numbered =
        result.database->messageModels().filter().chatIdEqualTo(QStringLiteral("c1")).findAll();
    QVERIFY(numbered);
    QList<qint64> seqs;
    for (const MessageModel& row : numbered.value())
        seqs.append(row.seq);
    // The query asks for no order, so the numbers are sorted before they are compared.
    std::sort(seqs.begin(), seqs.end());
    QCOMPARE(seqs, (QList<qint64>{1, 2, 3}));
    result.database.reset();

    test::RawFile raw(path(kIsarFileName));
    QCOMPARE(raw.column(QStringLiteral("PRAGMA user_version")).value(0).toInt(), 3);
    QCOMPARE(raw
                 .column(QStringLiteral(
                     "SELECT group_concat(name) FROM pragma_index_info('MessageModel_chatId_accountId_seq')"))
                 .value(0)
                 .toString(),
             QStringLiteral("chatId,accountId,seq"));
    // An index that exists may still be passed over by the planner, so the plan itself is checked.
    // It is also the failure message, which then shows what was chosen instead.
    QVERIFY2(raw.queryPlan(sameSeqDelete)
                 .contains(QStringLiteral("USING INDEX MessageModel_chatId_accountId_seq")),
             qPrintable(raw.queryPlan(sameSeqDelete)));
}

void TestStorageOpen::staleLockOfADeadProcessIsCleared() {
    QVERIFY(storeMessages(m_dir->path(), 3));
    LockHolder holder;
    QVERIFY(holder.start(path(kIsarLockFileName)));
    QVERIFY(holder.kill());
    // The killed process could not remove its lock file. What is left names a pid that no longer
    // runs, which is the state a crash leaves behind.
    QVERIFY(QFile::exists(path(kIsarLockFileName)));
    qint64 deadPid = 0;
    QString host;
    QString app;
    // Reads the owner recorded in the file without taking the lock. The recorded pid must differ
    // from ours, or the later comparison with our own pid would hold even if the old file had
    // simply stayed.
    QVERIFY(QLockFile(path(kIsarLockFileName)).getLockInfo(&deadPid, &host, &app));
    QVERIFY(deadPid != QCoreApplication::applicationPid());

    IsarOpenResult result = openNow(optionsFor(m_dir->path()));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    // Clearing a stale lock is part of the first attempt; it does not use up the retry.
    QCOMPARE(result.attempts, 1);
    QCOMPARE(result.database->messageModels().count().value(), 3);
    qint64 ownerPid = 0;
    QVERIFY(QLockFile(path(kIsarLockFileName)).getLockInfo(&ownerPid, &host, &app));
    QCOMPARE(ownerPid, QCoreApplication::applicationPid());
    QVERIFY(m_diagnostics->lines().isEmpty());
}

void TestStorageOpen::liveLockMeansAnotherInstance_data() {
    QTest::addColumn<bool>("otherProcess");
    QTest::newRow("another process") << true;
    QTest::newRow("another lock in this process") << false;
}

void TestStorageOpen::liveLockMeansAnotherInstance() {
    QFETCH(bool, otherProcess);
    QVERIFY(storeMessages(m_dir->path(), 2));
    const QByteArray before = readFile(path(kIsarFileName));

    // Both possible owners are declared outside the branch, so the one that takes the lock keeps
    // it until the test ends.
    LockHolder holder;
    QLockFile ownLock(path(kIsarLockFileName));
    if (otherProcess) {
        QVERIFY(holder.start(path(kIsarLockFileName)));
    } else {
        QVERIFY(ownLock.tryLock(0));
    }
    // Even a lock file older than any stale limit stays while its owner lives.
    QFile(path(kIsarLockFileName))
        .setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime);

    // Counts how often the open gets as far as its beforeOpen hook. It is atomic because the hook
    // does not run on the test's thread. The counter spans both opens below and must still be zero
    // after them.
    std::atomic<int> workerRuns{0};
    IsarOpenOptions options = optionsFor(m_dir->path());
    options.hooks.beforeOpen = [&](int) { ++workerRuns; };
    // Decided before the open first waits: start-up shows nothing while it waits on the rest.
    {
        // A QCoro task runs from the call up to its first suspension. Being ready straight after
        // the call, with no event loop turned, means that the refusal came without waiting. The
        // options are copied here because the second open uses them again.
        QCoro::Task<IsarOpenResult> decided = openIsar(options);
        QVERIFY(decided.isReady());
    }
    IsarOpenResult result = openNow(std::move(options));
    QCOMPARE(result.status, IsarOpenResult::Status::AnotherInstance);
    QVERIFY(!result.database);
    QVERIFY2(result.error.contains(QStringLiteral("another instance")), qPrintable(result.error));
    QCOMPARE(workerRuns.load(), 0);
    QVERIFY(QFile::exists(path(kIsarLockFileName)));
    // A refused instance must leave the owner's database alone, so the file is compared byte for
    // byte with its state before.
    QCOMPARE(readFile(path(kIsarFileName)), before);
}

void TestStorageOpen::damagedFileIsMovedAsideWithItsSideFiles_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("sideFiles");
    QTest::newRow("garbage, no side files") << "garbage" << QStringList();
    QTest::newRow("garbage with -wal, -shm and -journal")
        << "garbage"
        << QStringList({QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
    QTest::newRow("a malformed schema behind a good header") << "schema" << QStringList();
}

void TestStorageOpen::damagedFileIsMovedAsideWithItsSideFiles() {
    QFETCH(QString, damage);
    QFETCH(QStringList, sideFiles);

    VirtualClock clock(Timestamp::fromMillisecondsSinceEpoch(1'718'454'896'000));  // 2024-06-15 12:34:56 UTC
    ScopedClock scoped(clock);
    const QString file = path(kIsarFileName);
    if (damage == QLatin1StringView("garbage")) {
        // These 8192 bytes lack the header text every SQLite file begins with, so the file cannot
        // be taken for a database at all.
        writeFile(file, QByteArray(8192, 'z'));
    } else {
        QVERIFY(storeMessages(m_dir->path(), 300));
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));  // checkpointed on close
        // The schema table's page header follows the 100-byte file header on page 1.
        QByteArray bytes = readFile(file);
        // Overwrites bytes 100 to 111 and keeps the file's length. The first 100 bytes stay
        // intact, so the file still passes for SQLite and the damage shows only when the schema is
        // read.
        bytes.replace(100, 12, QByteArray(12, '\xff'));
        writeFile(file, bytes);
    }
    const QByteArray damaged = readFile(file);
    for (const QString& suffix : sideFiles) {
        // Each side file carries its own suffix as content, for example "side -wal", so a moved or
        // leftover one can be traced to its source.
        writeFile(file + suffix, QByteArray("side ") + suffix.toLatin1());
    }

    IsarOpenResult result = openNow(optionsFor(m_dir->path()));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    // The first attempt finds the damage; the second opens a new, empty database in its place,
    // which must also accept writes.
    QCOMPARE(result.attempts, 2);
    QCOMPARE(result.database->messageModels().count().value(), 0);
    QVERIFY(result.database->messageModels().put(keptMessage(QStringLiteral("new"))));

    // SQLite's own recovery runs on the first open: a valid journal or WAL is applied to the
    // file, an invalid one discarded. What is left goes aside under one stem, the main file last.
    const QString movedFile = file + QStringLiteral(".corrupt-20240615-123456");
    QVERIFY(!result.movedAside.isEmpty());
    QCOMPARE(result.movedAside.last(), movedFile);
    for (const QString& moved : result.movedAside) {
        QVERIFY2(moved.startsWith(movedFile), qPrintable(moved));
    }
    QCOMPARE(readFile(movedFile), damaged);
    for (const QString& suffix : sideFiles) {
        // None of the old side files is left for the fresh database to pick up.
        QVERIFY(readFile(file + suffix) != QByteArray("side ") + suffix.toLatin1());
        // A side file may have been used up or discarded by SQLite before the move, so its absence
        // is accepted. One that was moved must have arrived unchanged.
        if (QFile::exists(movedFile + suffix)) {
            QCOMPARE(readFile(movedFile + suffix), QByteArray("side ") + suffix.toLatin1());
        }
    }

    const QStringList lines = m_diagnostics->lines();
    // The middle of the line is the database's own error text, which differs with the kind of
    // damage, so only the start and the end are fixed. With no lines at all, value(0) yields an
    // empty string and the check fails normally.
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("[Main] Isar initialization failed: ")),
             qPrintable(lines.value(0)));
    QVERIFY(lines.value(0).endsWith(QStringLiteral(", attempting cleanup...")));
    QVERIFY(lines.contains(QStringLiteral("[Main] Isar reopened after cleanup")));
}

void TestStorageOpen::movedAsideNamesNeverOverwrite() {
    // The clock is never advanced, so both rounds produce the same time stamp and their names
    // collide.
    VirtualClock clock;
    ScopedClock scoped(clock);
    const QString file = path(kIsarFileName);
    const QString first = file + QStringLiteral(".corrupt-20240101-000000");
    // Each round's result is destroyed at the end of the loop body. The fresh database is closed
    // by then, and the second round can write its garbage over it.
    for (const char* garbage : {"first", "second"}) {
        writeFile(file, QByteArray(garbage).repeated(1000));
        IsarOpenResult result = openNow(optionsFor(m_dir->path()));
        QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    }
    QCOMPARE(readFile(first), QByteArray("first").repeated(1000));
    QCOMPARE(readFile(first + QStringLiteral("-2")), QByteArray("second").repeated(1000));
}

void TestStorageOpen::failedFirstAttemptKeepsTheFiles() {
    QVERIFY(storeMessages(m_dir->path(), 5));
    IsarOpenOptions options = optionsFor(m_dir->path());
    // A returned text makes that attempt fail with it; an empty optional lets the attempt go on.
    // This failure says nothing about the file's content, so nothing may be moved and all five
    // rows must survive.
    options.hooks.failOpen = [](int attempt) -> std::optional<QString> {
        return attempt == 1 ? std::optional<QString>(QStringLiteral("disk busy")) : std::nullopt;
    };
    IsarOpenResult result = openNow(std::move(options));
    QCOMPARE(result.status, IsarOpenResult::Status::Opened);
    QCOMPARE(result.attempts, 2);
    QVERIFY(result.movedAside.isEmpty());
    QCOMPARE(result.database->messageModels().count().value(), 5);
    QCOMPARE(
        m_diagnostics->lines(),
        QStringList({QStringLiteral("[Main] Isar initialization failed: disk busy, attempting cleanup..."),
                     QStringLiteral("[Main] Isar reopened after cleanup")}));
}

void TestStorageOpen::firstAttemptHeldPastItsLimit_data() {
    QTest::addColumn<bool>("corruptFile");
    QTest::newRow("intact file keeps its rows") << false;
    QTest::newRow("held attempt then finds the file damaged") << true;
}

void TestStorageOpen::firstAttemptHeldPastItsLimit() {
    QFETCH(bool, corruptFile);
    if (corruptFile) {
        writeFile(path(kIsarFileName), QByteArray(8192, '#'));
    } else {
        QVERIFY(storeMessages(m_dir->path(), 4));
    }
    const QByteArray before = readFile(path(kIsarFileName));

    VirtualClock clock;
    ScopedClock scoped(clock);
    // One bit for each attempt that has begun: attempt 1 sets 1 << 1 = 2, attempt 2 sets 1 << 2 =
    // 4.
    std::atomic<int> started{0};
    // Starts without permits, so the first attempt blocks in the hook until the test releases one.
    // The second never asks for a permit.
    QSemaphore release;
    IsarOpenOptions options = optionsFor(m_dir->path());
    options.hooks.beforeOpen = [&](int attempt) {
        started |= 1 << attempt;
        if (attempt == 1) {
            release.acquire();
        }
    };

    std::optional<IsarOpenResult> result;
    // Not openNow(), which would return only after the end: the test has to move the clock and
    // look at the files while the open is pending.
    auto task = runOpen(std::move(options), &result);
    // Waits until the first attempt is in the hook and about to block, so that the time that
    // passes below falls on a held attempt.
    QTRY_VERIFY(started & 2);

    // One millisecond short of the 10 second limit: still no result and no message. The next
    // millisecond makes it 10,000 and the attempt is given up.
    clock.advance(9'999ms);
    QCoreApplication::processEvents();
    QVERIFY(!result);
    QVERIFY(m_diagnostics->lines().isEmpty());

    clock.advance(1ms);
    QTRY_COMPARE(
        m_diagnostics->lines(),
        QStringList({QStringLiteral(
            "[Main] Isar initialization failed: Isar open timed out after 10s, attempting cleanup...")}));
    // The second attempt waits until the first is done with the files; nothing touched them.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    QVERIFY(!result);
    // Bit 4 is still clear after those rounds of events, so the second attempt has not begun,
    // although the first has already been reported as timed out.
    QCOMPARE(started.load() & 4, 0);
    QCOMPARE(readFile(path(kIsarFileName)), before);

    release.release();
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->status, IsarOpenResult::Status::Opened);
    QCOMPARE(result->attempts, 2);
    QVERIFY(m_diagnostics->contains(u"[Main] Isar reopened after cleanup"));
    if (corruptFile) {
        QCOMPARE(result->movedAside.size(), 1);
        QCOMPARE(readFile(result->movedAside.first()), before);
        QCOMPARE(result->database->messageModels().count().value(), 0);
    } else {
        QVERIFY(result->movedAside.isEmpty());
        QCOMPARE(result->database->messageModels().count().value(), 4);
        // The key is worked out from a rebuilt message with the same id, which finds the stored
        // row without a search.
        QCOMPARE(result->database->messageModels()
                     .get(keptMessage(QStringLiteral("m3")).isarId())
                     .value()
                     ->content,
                 QStringLiteral("kept m3"));
    }
}

void TestStorageOpen::bothAttemptsFail_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("both opens refused") << "refused";
    QTest::newRow("documents path is a file") << "file";
    QTest::newRow("schema newer than this client") << "newer";
}

void TestStorageOpen::bothAttemptsFail() {
    QFETCH(QString, cause);
    IsarOpenOptions options = optionsFor(m_dir->path());
    QByteArray before;
    if (cause == QLatin1StringView("file")) {
        options.directory = path(QLatin1StringView("not-a-folder"));
        writeFile(options.directory, "x");
    } else if (cause == QLatin1StringView("refused")) {
        // The attempt's number in the text shows which error ends up where: "refused 1" in the
        // first diagnostic line, "refused 2" in the result and the last line.
        options.hooks.failOpen = [](int attempt) -> std::optional<QString> {
            return QStringLiteral("refused %1").arg(attempt);
        };
    } else {
        QVERIFY(storeMessages(m_dir->path(), 2));
        {
            test::RawFile raw(path(kIsarFileName));
            // The upgraded files above end at version 3, so 99 stands for a file from a later
            // client. The scope closes the connection before the bytes are recorded for
            // comparison.
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 99")));
        }
        before = readFile(path(kIsarFileName));
    }
    IsarOpenResult result = openNow(std::move(options));
    QCOMPARE(result.status, IsarOpenResult::Status::Failed);
    QCOMPARE(result.attempts, 2);
    QVERIFY(!result.database);
    QVERIFY(!result.error.isEmpty());
    // None of the three causes is a damaged database, so nothing may be moved aside.
    QVERIFY(result.movedAside.isEmpty());
    const QStringList lines = m_diagnostics->lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith(QStringLiteral("[Main] Isar initialization failed: ")));
    QCOMPARE(lines.last(), QStringLiteral("[Main] Isar retry also failed: ") + result.error);
    if (cause == QLatin1StringView("file")) {
        // The folder could not be created, so there was no place for a lock file and the result
        // holds no lock.
        QVERIFY(!result.instanceLock);
        QVERIFY2(result.error.contains(QStringLiteral("cannot create the folder")), qPrintable(result.error));
        return;
    }
    // The lock stays ours for the run, so a second instance still finds this one.
    QVERIFY(result.instanceLock && result.instanceLock->isLocked());
    QLockFile other(path(kIsarLockFileName));
    QVERIFY(!other.tryLock(0));
    if (cause == QLatin1StringView("refused")) {
        QCOMPARE(lines.first(),
                 QStringLiteral("[Main] Isar initialization failed: refused 1, attempting cleanup..."));
        QCOMPARE(result.error, QStringLiteral("refused 2"));
        // The hook refused both attempts before SQLite could create a database file.
        QVERIFY(!QFile::exists(path(kIsarFileName)));
    } else {
        // Not damaged, only newer: left as it is.
        QVERIFY2(result.error.contains(QStringLiteral("schema version 99")), qPrintable(result.error));
        QCOMPARE(readFile(path(kIsarFileName)), before);
    }
}

ZUVARO_TEST_MAIN(TestStorageOpen)
#include "tst_storage_open.moc"
