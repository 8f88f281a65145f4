/*
 * Hooks SQLite's statement trace on the connections open at construction and counts the statements
 * whose text holds all the fragments. SQLite hands each statement's text to onTrace, which passes
 * it to the counter given as context. The destructor takes the hooks off through the raw handles,
 * so those connections must stay open as long as the counter lives.
 */
#include "tests/support/sqlite_statement_counter.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

int onTrace(unsigned mask, void* context, void* /*statement*/, void* text) {
    if (mask == SQLITE_TRACE_STMT) {
        static_cast<SqliteStatementCounter*>(context)->seen(static_cast<const char*>(text));
    }
    return 0;
}

}  // namespace

SqliteStatementCounter::SqliteStatementCounter(QStringList fragments) : m_fragments(std::move(fragments)) {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        // `false` keeps the lookup from opening a closed connection.
        const QSqlDatabase database = QSqlDatabase::database(name, false);
        if (!database.isOpen() || database.driverName() != QStringLiteral("QSQLITE")) {
            continue;
        }
        const QVariant handle = database.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0) {
            continue;
        }
        sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
        if (connection && sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, onTrace, this) == SQLITE_OK) {
            m_handles.append(connection);
        }
    }
}

SqliteStatementCounter::~SqliteStatementCounter() {
    for (void* connection : std::as_const(m_handles)) {
        sqlite3_trace_v2(static_cast<sqlite3*>(connection), 0, nullptr, nullptr);
    }
}

void SqliteStatementCounter::seen(const char* sql) {
    const QString text = QString::fromUtf8(sql);
    // Case is ignored, and one missing fragment rules the statement out; an empty list counts
    // every statement.
    for (const QString& fragment : std::as_const(m_fragments)) {
        if (!text.contains(fragment, Qt::CaseInsensitive)) {
            return;
        }
    }
    ++m_count;
}
