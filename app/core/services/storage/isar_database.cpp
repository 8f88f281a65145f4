#include "app/core/services/storage/isar_database.h"

#include "app/core/services/storage/isar_database_p.h"
#include "app/core/services/storage/schema_migrations.h"
#include "app/core/services/storage/sqlite_case_fold.h"

#include <QSqlQuery>

#include <atomic>

namespace zuvaro::storage {

namespace detail {

namespace {

constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

thread_local quint64 t_calls = 0;

QString nextConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("zuvaro-isar-") + QString::number(counter.fetch_add(1) + 1);
}

}  // namespace

void countCall() {
    ++t_calls;
}

bool isCorruptionError(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok) {
        return false;
    }
    // Extended result codes carry the primary code in their low byte.
    const int primary = code & 0xFF;
    return primary == kSqliteCorrupt || primary == kSqliteNotADatabase;
}

QString describe(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty()) {
        text = error.driverText();
    }
    if (text.isEmpty()) {
        text = QStringLiteral("unknown database error");
    }
    if (!error.nativeErrorCode().isEmpty()) {
        text += QStringLiteral(" (SQLite code ") + error.nativeErrorCode() + u')';
    }
    return text;
}

Connection::Connection()
    : m_name(nextConnectionName())
    , m_database(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name)) {}

Connection::~Connection() {
    m_database.close();
    // The handle must be gone before the connection is unregistered.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

std::optional<OpenFailure> openAndPrepare(Connection& connection, const QString& filePath) {
    QSqlDatabase& db = connection.database();
    if (!db.isValid()) {
        return OpenFailure{QStringLiteral("the SQLite driver is not available")};
    }
    db.setDatabaseName(filePath);
    if (!db.open()) {
        return OpenFailure{
            QStringLiteral("cannot open ") + filePath + QStringLiteral(": ") + describe(db.lastError()),
            isCorruptionError(db.lastError())};
    }
    // The text search folds letter case in SQL, through our own function.
    if (!registerCaseFold(db)) {
        return OpenFailure{QStringLiteral("cannot register the case-folding function")};
    }
    QSqlQuery query(db);
    const auto failed = [&](const QString& step) {
        return OpenFailure{step + QStringLiteral(": ") + describe(query.lastError()),
                           isCorruptionError(query.lastError())};
    };
    // The first statement reads the file header: a file that is no database fails here.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        return failed(QStringLiteral("cannot set the journal mode"));
    }
    query.finish();
    // In WAL mode a crash loses at most the last commits, never the file.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        return failed(QStringLiteral("cannot set the sync mode"));
    }
    // A bulk write keeps the pages of its indexes in memory (16 MB instead of SQLite's 2 MB).
    if (!query.exec(QStringLiteral("PRAGMA cache_size = -16384"))) {
        return failed(QStringLiteral("cannot size the page cache"));
    }
    if (auto failure = migrate(db)) {
        return OpenFailure{failure->error, failure->corrupt};
    }
    // Reading the schema parses it: a malformed one fails here rather than at the first query.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                   "('MessageModel', 'ChatModel', 'UserModel')")) ||
        !query.next()) {
        return failed(QStringLiteral("cannot read the schema"));
    }
    if (query.value(0).toInt() != 3) {
        return OpenFailure{QStringLiteral("the database lacks its collections")};
    }
    query.finish();
    return std::nullopt;
}

}  // namespace detail

IsarDatabase::IsarDatabase(std::unique_ptr<Private> d) : d(std::move(d)) {}

IsarDatabase::~IsarDatabase() {
    // The connection closes before the lock goes, so no second instance sees open files.
    d->connection.reset();
    d->lock.reset();
}

StorageResult<std::unique_ptr<IsarDatabase>> IsarDatabase::open(const QString& filePath) {
    auto d = std::make_unique<Private>();
    d->filePath = filePath;
    d->thread = QThread::currentThread();
    d->connection = std::make_unique<detail::Connection>();
    if (auto failure = detail::openAndPrepare(*d->connection, filePath)) {
        return StorageResult<std::unique_ptr<IsarDatabase>>::failure(failure->error);
    }
    return StorageResult<std::unique_ptr<IsarDatabase>>::success(
        std::unique_ptr<IsarDatabase>(new IsarDatabase(std::move(d))));
}

quint64 IsarDatabase::callsOnCurrentThread() {
    return detail::t_calls;
}

QString IsarDatabase::filePath() const {
    return d->filePath;
}

void IsarDatabase::keepLock(std::unique_ptr<QLockFile> lock) {
    d->lock = std::move(lock);
}

StorageResult<void> IsarDatabase::writeTxn(const std::function<StorageResult<void>()>& body) {
    QSqlDatabase& db = d->db();
    const int depth = d->transactionDepth;
    const QString savepoint = QStringLiteral("zuvaro_step_") + QString::number(depth);
    const auto run = [&](const QString& sql) {
        QSqlQuery query(db);
        if (query.exec(sql)) {
            return StorageResult<void>::success();
        }
        return StorageResult<void>::failure(detail::describe(query.lastError()));
    };
    const auto rollback = [&] {
        if (depth == 0) {
            run(QStringLiteral("ROLLBACK"));
        } else {
            run(QStringLiteral("ROLLBACK TO ") + savepoint);
            run(QStringLiteral("RELEASE ") + savepoint);
        }
    };

    if (auto begun =
            run(depth == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + savepoint);
        !begun) {
        return StorageResult<void>::failure(QStringLiteral("cannot start a write transaction: ") +
                                            begun.error());
    }
    // Leaves the transaction whatever way the body ends.
    struct DepthGuard {
        int& depth;
        bool open = true;
        std::function<void()> onUnwind;
        ~DepthGuard() {
            --depth;
            if (open) {
                onUnwind();
            }
        }
    } guard{d->transactionDepth, true, rollback};
    ++d->transactionDepth;

    StorageResult<void> result = body();
    if (!result) {
        return result;  // the guard rolls back
    }
    if (auto committed = run(depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint);
        !committed) {
        return StorageResult<void>::failure(QStringLiteral("cannot commit: ") + committed.error());
    }
    guard.open = false;
    return result;
}

}  // namespace zuvaro::storage
