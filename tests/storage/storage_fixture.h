/*
 * Opens the database in a test's directory and gives the test its own SQL connection to the same
 * file, so stored rows can be checked or altered without going through the collections. A failed
 * openDatabase or statement is logged and comes back as null, false or an empty result, which
 * leaves the caller to assert on it. The raw connection lives as long as its RawFile object.
 */
#pragma once

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_opener.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace zuvaro::storage::test {

inline std::unique_ptr<IsarDatabase> openDatabase(const QString& directory) {
    auto opened = IsarDatabase::open(QDir(directory).filePath(kIsarFileName));
    if (!opened) {
        qWarning() << "open failed:" << opened.error();
        return nullptr;
    }
    // The pointer cannot be copied, so the result is cast to an rvalue to let it move out.
    return std::move(opened).value();
}

// A connection of the test's own to the same file, to look at or damage what the code wrote.
class RawFile {
public:
    // Qt registers connections by name; a fresh UUID lets several RawFile objects exist without
    // replacing each other's connection.
    explicit RawFile(const QString& filePath)
        : m_name(QUuid::createUuid().toString())
        , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name)) {
        m_db.setDatabaseName(filePath);
        m_db.open();
    }
    ~RawFile() {
        m_db.close();
        // removeDatabase() expects no handle to the connection to remain, so the member is swapped
        // for an empty one first.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    bool exec(const QString& sql, const QVariantList& binds = {}) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant& value : binds) {
            query.addBindValue(value);
        }
        if (!query.exec()) {
            qWarning() << sql << query.lastError();
            return false;
        }
        return true;
    }

    // Every row of a one-column query.
    QVariantList column(const QString& sql, const QVariantList& binds = {}) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant& value : binds) {
            query.addBindValue(value);
        }
        QVariantList values;
        if (!query.exec()) {
            qWarning() << sql << query.lastError();
            return values;
        }
        while (query.next()) {
            values.append(query.value(0));
        }
        return values;
    }

    // The steps SQLite plans for `sql` (the "detail" column of EXPLAIN QUERY PLAN), joined by "; ".
    QString queryPlan(const QString& sql) {
        QSqlQuery query(m_db);
        QStringList steps;
        if (!query.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) {
            qWarning() << sql << query.lastError();
            return QString();
        }
        while (query.next()) {
            // Index 3 comes after id, parent and an unused column.
            steps.append(query.value(3).toString());
        }
        return steps.join(QStringLiteral("; "));
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

}  // namespace zuvaro::storage::test
