#pragma once

#include <QList>
#include <QString>

// Counts the statements SQLite runs on this thread's open connections whose text holds every one
// of `fragments`, while it lives: how many reads a step costs, told by the engine itself.
class SqliteStatementCounter {
public:
    explicit SqliteStatementCounter(QStringList fragments);
    ~SqliteStatementCounter();
    SqliteStatementCounter(const SqliteStatementCounter&) = delete;
    SqliteStatementCounter& operator=(const SqliteStatementCounter&) = delete;

    // Whether a connection was found to listen to.
    bool isListening() const { return !m_handles.isEmpty(); }
    int count() const { return m_count; }
    void reset() { m_count = 0; }

    // Called by SQLite's trace; not for callers.
    void seen(const char* sql);

private:
    QStringList m_fragments;
    QList<void*> m_handles;
    int m_count = 0;
};
