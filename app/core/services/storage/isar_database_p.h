#pragma once

// Engine side of IsarDatabase; only storage's own sources include this.

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/storage_result.h"

#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QThread>

#include <memory>

namespace zuvaro::storage {

namespace detail {

// SQLite's primary result codes that mean the file itself is damaged or not a database.
bool isCorruptionError(const QSqlError& error);
QString describe(const QSqlError& error);
// Counts one use of a connection on the calling thread (IsarDatabase::callsOnCurrentThread).
void countCall();

// A connection of our own, closed and unregistered when it goes.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase& database() { return m_database; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_database;
};

// Why opening or preparing a file failed.
struct OpenFailure {
    QString error;
    bool corrupt = false;
};

// Opens `filePath` on `connection`, sets the connection up and applies missing migrations.
// A damaged file shows as SQLite's "not a database" or "malformed" error while the header
// and the schema are read; damage deeper in the file surfaces later, as the failure of the
// query that meets it. (A full integrity scan would cost about 170 ms per 40 MB at every
// start.)
std::optional<OpenFailure> openAndPrepare(Connection& connection, const QString& filePath);

}  // namespace detail

struct IsarDatabase::Private {
    QString filePath;
    std::unique_ptr<detail::Connection> connection;
    std::unique_ptr<QLockFile> lock;
    QThread* thread = nullptr;
    int transactionDepth = 0;

    QSqlDatabase& db() {
        Q_ASSERT_X(QThread::currentThread() == thread, "IsarDatabase", "used off its own thread");
        detail::countCall();
        return connection->database();
    }
};

}  // namespace zuvaro::storage
