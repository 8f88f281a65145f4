/*
 * Turns requests on a collection into SQLite statements and hands back rows of QVariant values. A
 * query request first goes through plan(), which gives the WHERE text, its bound values and the
 * ORDER BY text; the read functions put these into a SELECT, bind them in placeholder order and
 * pass each column through readStoredValue. Writes run inside the database's write transaction.
 * Batches of rows try the SQLite connection directly first, and whatever that path does not get
 * through is run again by QSqlQuery, which also supplies the error text. Failures travel as
 * StorageResult values, converted by failureAs where the success type differs.
 */
#include "app/core/services/storage/collection_core.h"

#include "app/core/services/storage/isar_database_p.h"
#include "app/core/services/storage/sqlite_case_fold.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace zuvaro::storage::detail {

namespace {

// The name is put between the quotes unchanged, so it must not contain a double quote itself.
QString quoted(QLatin1StringView name) {
    return u'"' + QString(name) + u'"';
}

QString table(const CollectionDef& collection) {
    return quoted(collection.name);
}

// `property` is a position in collection.properties and is not range checked here, so callers must
// pass a valid one.
QString column(const CollectionDef& collection, int property) {
    return quoted(collection.properties[std::size_t(property)].name);
}

// Which properties a read fetches; empty means all of them.
using Selection = QList<int>;

// An empty selection stands for the whole property list, so the count then comes from the
// collection.
int selectedCount(const CollectionDef& collection, const Selection& selection) {
    return selection.isEmpty() ? int(collection.properties.size()) : int(selection.size());
}

// Maps a place in the result to a property number: with selection {4, 1}, place 0 is property 4;
// with an empty selection, place and number are the same.
int selectedProperty(const Selection& selection, int i) {
    return selection.isEmpty() ? i : selection[i];
}

// "isarId", then the selected properties in order.
QString columnsOf(const CollectionDef& collection, const Selection& selection = {}) {
    // The key column is there for every selection, which is why readRow starts at column 1.
    QString columns = QStringLiteral("\"isarId\"");
    for (int i = 0; i < selectedCount(collection, selection); ++i) {
        columns += u", " + column(collection, selectedProperty(selection, i));
    }
    return columns;
}

// Reads the selected properties, which start at column 1.
QVariantList readRow(const QSqlQuery& query, const CollectionDef& collection, const Selection& selection) {
    QVariantList row;
    const int count = selectedCount(collection, selection);
    row.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int c = 1 + i;
        // The row is indexed by place in the selection, not by property number. With selection {4,
        // 1}, row[0] is property 4, read from column 1, and row[1] is property 1, read from column
        // 2.
        row.append(readStoredValue(collection.properties[std::size_t(selectedProperty(selection, i))],
                                   query.value(c), query.isNull(c)));
    }
    return row;
}

// Takes the error from the query itself, so call it before that query is prepared or run again.
StorageResult<void> sqlFailure(const QSqlQuery& query, const QString& what) {
    return StorageResult<void>::failure(what + QStringLiteral(": ") + describe(query.lastError()));
}

// Carries an error over to another result type; `failure` must really hold an error, as error() is
// read without a check.
template <typename T>
StorageResult<T> failureAs(const StorageResult<void>& failure) {
    return StorageResult<T>::failure(failure.error());
}

// Runs `body` in the caller's write transaction, or in one of its own.
StorageResult<void> inWriteTxn(IsarDatabase& database, const std::function<StorageResult<void>()>& body) {
    return database.writeTxn(body);
}

// The filters and their bound values, and the order.
struct Plan {
    // Either empty or a whole clause with its leading space, so it can be appended straight after
    // the table name.
    QString where;
    // One value for each `?` in `where`, in the same order; LIMIT and OFFSET are not in here.
    QVariantList binds;
    QString orderBy;
};

// Adds each value to `binds` in the same step as its placeholder, which keeps the two lists in
// line. A required Int64 "a" filtered for 0 and a Bool "b" filtered for true give ` WHERE ("a" = ?
// OR "a" IS NULL) AND "b" = 1` with the single bind 0.
Plan plan(const CollectionDef& collection, const QuerySpec& request) {
    Plan p;
    QStringList conditions;
    // A text search tests the records one by one. Sorted, it walks the sort's index and stops
    // at the limit; SQLite would otherwise take the index of an equality filter (the account)
    // and read and sort every record of it first. "+column" keeps SQLite off that index.
    const bool walkSortIndex =
        request.sortProperty >= 0 &&
        std::any_of(request.filters.cbegin(), request.filters.cend(), [](const QuerySpec::Filter& filter) {
            return filter.op == QuerySpec::Op::ContainsIgnoringCase;
        });
    for (const QuerySpec::Filter& filter : request.filters) {
        const PropertyDef& property = collection.properties[std::size_t(filter.property)];
        // Only the equality filters get the plus sign. The column of a text search already sits
        // inside a function call, which an index on the plain column cannot serve.
        const QString name = walkSortIndex && filter.op != QuerySpec::Op::ContainsIgnoringCase
                                 ? QString(u'+' + column(collection, filter.property))
                                 : column(collection, filter.property);
        if (filter.op == QuerySpec::Op::ContainsIgnoringCase) {
            // SQLite's LIKE folds ASCII letters only: both sides are folded in every script, and
            // the text is taken literally (its %, _ and \ escaped).
            conditions.append(QLatin1StringView(kCaseFoldFunction) + u'(' + name +
                              QStringLiteral(") LIKE ? ESCAPE '\\'"));
            p.binds.append(QVariant(containsPattern(filter.value.toString())));
            // The operation alone decides here; the switch on the property's kind below is for
            // equality filters.
            continue;
        }
        switch (property.kind) {
            // The test for NULL has to be spelled out, because `NULL <> 1` gives NULL and WHERE
            // drops such a row. The 1 is written into the SQL, so this case adds no bind.
            case PropertyKind::Bool:
                // A stored value reads as true only when it is 1; anything else reads as false.
                conditions.append(filter.value.toBool()
                                      ? QString(name + QStringLiteral(" = 1"))
                                      : QString(u'(' + name + QStringLiteral(" IS NULL OR ") + name +
                                                QStringLiteral(" <> 1)")));
                break;
            case PropertyKind::Text: {
                const QString value = filter.value.toString();
                // An absent required text reads as the empty text, so it matches "".
                conditions.append(property.required && value.isEmpty()
                                      ? QString(u'(' + name + QStringLiteral(" = ? OR ") + name +
                                                QStringLiteral(" IS NULL)"))
                                      : QString(name + QStringLiteral(" = ?")));
                // textColumn turns a null text into "", since a bound NULL would make `= ?` match
                // no row at all.
                p.binds.append(textColumn(value));
                break;
            }
            case PropertyKind::Int64:
            case PropertyKind::DateTime:
            case PropertyKind::Enum: {
                // The comparison is on the stored integer, so a DateTime filter has to arrive as
                // microseconds since the epoch, the form dateTimeColumn writes. The extra NULL
                // test for 0 follows readStoredValue, where an absent required Int64 reads as 0.
                const qint64 value = filter.value.toLongLong();
                conditions.append(property.required && value == 0
                                      ? QString(u'(' + name + QStringLiteral(" = ? OR ") + name +
                                                QStringLiteral(" IS NULL)"))
                                      : QString(name + QStringLiteral(" = ?")));
                p.binds.append(QVariant(value));
                break;
            }
        }
    }
    // The conditions that contain OR bring their own parentheses, because AND binds tighter and
    // would otherwise attach the next filter to their last part only. Without conditions `where`
    // stays empty and every row qualifies.
    if (!conditions.isEmpty()) {
        p.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    // The key breaks ties, so that equal values come back in a stable order; as the key is
    // the last part of every index, SQLite can still walk an index for the order.
    if (request.sortProperty >= 0) {
        // Both sort parts take the same direction, so that an index can be walked straight
        // forwards or backwards; mixed directions would need a separate sort.
        const QLatin1StringView direction =
            request.sortDescending ? QLatin1StringView(" DESC") : QLatin1StringView(" ASC");
        p.orderBy = QStringLiteral(" ORDER BY ") + column(collection, request.sortProperty) + direction +
                    QStringLiteral(", \"isarId\"") + direction;
    } else {
        // Without a sort property the keys ascend, whatever sortDescending says.
        p.orderBy = QStringLiteral(" ORDER BY \"isarId\" ASC");
    }
    return p;
}

// Appends by position, so it must run before the LIMIT and OFFSET values are added: their
// placeholders come last in the SQL.
void bindAll(QSqlQuery& query, const QVariantList& binds) {
    for (const QVariant& value : binds) {
        query.addBindValue(value);
    }
}

// Keys of the matches, in order, after offset and limit.
StorageResult<QList<qint64>> findKeys(IsarDatabase& database, const CollectionDef& collection,
                                      const QuerySpec& request) {
    const Plan p = plan(collection, request);
    const QString sql = QStringLiteral("SELECT \"isarId\" FROM ") + table(collection) + p.where + p.orderBy +
                        QStringLiteral(" LIMIT ? OFFSET ?");
    QSqlQuery query(database.impl().db());
    // The rows are read once from first to last, so Qt need not keep them for moving back. It has
    // to be set before the query runs.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        return failureAs<QList<qint64>>(sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    bindAll(query, p.binds);
    // SQLite takes a negative limit as no limit, and any negative request is brought to -1; a
    // limit of 0 gives no rows. A negative offset becomes 0, so limit -5 with offset -3 reads
    // everything.
    query.addBindValue(QVariant(request.limit < 0 ? qint64(-1) : request.limit));
    query.addBindValue(QVariant(qMax<qint64>(0, request.offset)));
    if (!query.exec()) {
        return failureAs<QList<qint64>>(sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    QList<qint64> keys;
    while (query.next()) {
        keys.append(query.value(0).toLongLong());
    }
    // next() returns false both at the end and on an error. Without this check a read that broke
    // off halfway would pass for a complete list.
    if (query.lastError().isValid()) {
        return failureAs<QList<qint64>>(sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    return StorageResult<QList<qint64>>::success(keys);
}

// Whether a bound value is NULL to Qt's SQLite driver: an invalid or null variant, or a null text
// or byte array.
bool boundAsNull(const QVariant& value) {
    // In Qt 6 a variant holding a null QString or QByteArray is not itself null, so the contents
    // are checked as well. The casts rely on the typeId() test just before them.
    if (value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return static_cast<const QString*>(value.constData())->isNull();
    if (value.typeId() == QMetaType::QByteArray)
        return static_cast<const QByteArray*>(value.constData())->isNull();
    return false;
}

// Whether the value is of a kind bindDirectly binds: the kinds the collections store.
bool bindsDirectly(const QVariant& value) {
    if (boundAsNull(value))
        return true;
    // Keep this list in step with the switch in bindDirectly. That one treats every type it does
    // not name as a QString, so a type accepted here but not handled there would be read through
    // the wrong pointer type.
    switch (value.typeId()) {
        case QMetaType::QByteArray:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::QString:
            return true;
        default:
            return false;
    }
}

// Binds as Qt's SQLite driver binds the same value; the value outlives the statement's step.
int bindDirectly(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (boundAsNull(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const auto* bytes = static_cast<const QByteArray*>(value.constData());
            // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the bytes must
            // stay alive and unchanged until the binding is cleared or replaced. The row lists
            // passed in by the callers hold them that long.
            return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(statement, index, value.toInt());
        case QMetaType::Double:
            return sqlite3_bind_double(statement, index, value.toDouble());
        // An unsigned value can exceed a 32-bit int, for example 3000000000, so it is bound with
        // 64 bits.
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        default: {
            // Only a QString can arrive here, provided bindsDirectly accepted the value first. The
            // length is given in bytes, two per QChar: "abc" is 6.
            const auto* text = static_cast<const QString*>(value.constData());
            return sqlite3_bind_text16(statement, index, text->unicode(), int(text->size() * sizeof(QChar)),
                                       SQLITE_STATIC);
        }
    }
}

// Gives the connection that Qt's driver has open, or nullptr if the driver exposes no SQLite
// handle. The type name is compared before the cast, as another driver's handle holds a different
// type. Qt still owns the connection, so it must not be closed here.
sqlite3* connectionOf(QSqlDatabase& database) {
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

// Runs `sql` once per row with one statement prepared on the connection itself; `bindRow`
// binds row `index` and says whether it could. Stops at the first row that does not bind or
// run and gives how many ran.
template <typename BindRow>
qsizetype runEachDirectly(QSqlDatabase& database, const QString& sql, qsizetype rowCount, BindRow bindRow) {
    sqlite3* connection = connectionOf(database);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (!connection || sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement,
                                          nullptr) != SQLITE_OK) {
        // `statement` is still null on this path, and finalizing null does nothing. Returning 0
        // leaves the whole batch to the caller.
        sqlite3_finalize(statement);
        return 0;
    }
    qsizetype done = 0;
    for (; done < rowCount; ++done) {
        // Only SQLITE_DONE counts as success, so a statement that yields a row stops the loop.
        // `done` is not raised for the failing row: if the third of five fails, the result is 2,
        // which is also that row's index.
        if (!bindRow(statement, done) || sqlite3_step(statement) != SQLITE_DONE)
            break;
        // A statement must be reset before it can be bound again. Clearing the bindings also drops
        // the pointers into the row just written.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3_finalize(statement);
    return done;
}

// Writes rows[from...] with one prepared statement on the connection itself: Qt's binding costs
// more than SQLite's own work for a row of many columns. Gives the index of the first row it did
// not write (rows.size() when all went in); the caller writes the rest through Qt, which also
// reports a failing row as Qt describes it.
qsizetype putRowsDirectly(QSqlDatabase& database, const QString& sql, const QList<KeyedRow>& rows) {
    // All rows are checked before the first is written, so a single value of another type sends
    // the whole batch through Qt.
    for (const KeyedRow& row : rows) {
        if (!std::all_of(row.second.cbegin(), row.second.cend(), bindsDirectly))
            return 0;
    }
    return runEachDirectly(database, sql, rows.size(), [&rows](sqlite3_stmt* statement, qsizetype index) {
        const KeyedRow& row = rows[index];
        // SQLite counts parameters from 1. The key is parameter 1, so property i goes to parameter
        // i + 2.
        bool bound = sqlite3_bind_int64(statement, 1, row.first) == SQLITE_OK;
        for (int i = 0; bound && i < row.second.size(); ++i)
            bound = bindDirectly(statement, i + 2, row.second[i]) == SQLITE_OK;
        return bound;
    });
}

}  // namespace

qsizetype execEachDirectly(QSqlDatabase& database, const QString& sql, const QList<QVariantList>& bindSets) {
    return runEachDirectly(database, sql, bindSets.size(),
                           [&bindSets](sqlite3_stmt* statement, qsizetype index) {
                               const QVariantList& binds = bindSets[index];
                               // Each set is checked only when its turn comes, so the sets before
                               // an unsuitable one have already run. With the unsuitable value in
                               // the fourth set, the result is 3.
                               bool bound = std::all_of(binds.cbegin(), binds.cend(), bindsDirectly);
                               for (int i = 0; bound && i < binds.size(); ++i)
                                   bound = bindDirectly(statement, i + 1, binds[i]) == SQLITE_OK;
                               return bound;
                           });
}

StorageResult<void> putRows(IsarDatabase& database, const CollectionDef& collection,
                            const QList<KeyedRow>& rows) {
    // Nothing to write, so no transaction is started.
    if (rows.isEmpty()) {
        return StorageResult<void>::success();
    }
    // Replaces the record with the same key; a clash on a unique index fails the write and
    // replaces nothing.
    QString placeholders = QStringLiteral("?");
    QString updates;
    // For properties a and b the statement ends as `("isarId", "a", "b") VALUES (?, ?, ?) ON
    // CONFLICT("isarId") DO UPDATE SET "a" = excluded."a", "b" = excluded."b"`, where `excluded`
    // is the row that was to be inserted. The collection needs at least one property, or the SET
    // list would be empty.
    for (const PropertyDef& property : collection.properties) {
        placeholders += QStringLiteral(", ?");
        if (!updates.isEmpty()) {
            updates += QStringLiteral(", ");
        }
        updates += quoted(property.name) + QStringLiteral(" = excluded.") + quoted(property.name);
    }
    const QString sql = QStringLiteral("INSERT INTO ") + table(collection) + QStringLiteral(" (") +
                        columnsOf(collection) + QStringLiteral(") VALUES (") + placeholders +
                        QStringLiteral(") ON CONFLICT(\"isarId\") DO UPDATE SET ") + updates;
    return inWriteTxn(database, [&]() -> StorageResult<void> {
        const qsizetype direct = putRowsDirectly(database.impl().db(), sql, rows);
        if (direct == rows.size()) {
            return StorageResult<void>::success();
        }
        QSqlQuery query(database.impl().db());
        if (!query.prepare(sql)) {
            return sqlFailure(query, QStringLiteral("cannot write ") + collection.name);
        }
        // Starts at the first row the direct path did not write. With 3 of 10 written, rows 3 to 9
        // follow here, and the row that failed is tried again so that its error comes from Qt and
        // names its key.
        for (const KeyedRow& row : rows.sliced(direct)) {
            // A row holds one value for each property, in property order, because value i is bound
            // to the column of property i. Qt counts positions from 0, so the key is at 0 and
            // value i at i + 1.
            Q_ASSERT(row.second.size() == qsizetype(collection.properties.size()));
            query.bindValue(0, QVariant(row.first));
            for (int i = 0; i < row.second.size(); ++i) {
                query.bindValue(i + 1, row.second[i]);
            }
            if (!query.exec()) {
                return sqlFailure(query, QStringLiteral("cannot write ") + collection.name +
                                             QStringLiteral(" record ") + QString::number(row.first));
            }
        }
        return StorageResult<void>::success();
    });
}

StorageResult<std::optional<QVariantList>> getRow(IsarDatabase& database, const CollectionDef& collection,
                                                  qint64 key, const QList<int>& selection) {
    using Result = StorageResult<std::optional<QVariantList>>;
    QSqlQuery query(database.impl().db());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT ") + columnsOf(collection, selection) +
                       QStringLiteral(" FROM ") + table(collection) +
                       QStringLiteral(" WHERE \"isarId\" = ?"))) {
        return failureAs<std::optional<QVariantList>>(
            sqlFailure(query, QStringLiteral("cannot read ") + collection.name));
    }
    query.addBindValue(QVariant(key));
    if (!query.exec()) {
        return failureAs<std::optional<QVariantList>>(
            sqlFailure(query, QStringLiteral("cannot read ") + collection.name));
    }
    if (!query.next()) {
        // No row and no error means that the key does not exist, which is a success with an empty
        // optional. Only a valid lastError() makes it a failure.
        if (query.lastError().isValid()) {
            return failureAs<std::optional<QVariantList>>(
                sqlFailure(query, QStringLiteral("cannot read ") + collection.name));
        }
        return Result::success(std::nullopt);
    }
    return Result::success(readRow(query, collection, selection));
}

StorageResult<qint64> deleteRows(IsarDatabase& database, const CollectionDef& collection,
                                 const QList<qint64>& keys) {
    qint64 deleted = 0;
    if (keys.isEmpty()) {
        return StorageResult<qint64>::success(0);
    }
    auto written = inWriteTxn(database, [&]() -> StorageResult<void> {
        QSqlQuery query(database.impl().db());
        if (!query.prepare(QStringLiteral("DELETE FROM ") + table(collection) +
                           QStringLiteral(" WHERE \"isarId\" = ?"))) {
            return sqlFailure(query, QStringLiteral("cannot delete from ") + collection.name);
        }
        for (const qint64 key : keys) {
            query.bindValue(0, QVariant(key));
            if (!query.exec()) {
                return sqlFailure(query, QStringLiteral("cannot delete from ") + collection.name);
            }
            // numRowsAffected() is -1 when the number is not known, and qMax keeps that out of the
            // sum. Keys without a record add 0: for keys {7, 7, 9} with only 7 stored, the result
            // is 1.
            deleted += qMax(0, query.numRowsAffected());
        }
        return StorageResult<void>::success();
    });
    // The count is given out only when the transaction as a whole succeeded.
    if (!written) {
        return failureAs<qint64>(written);
    }
    return StorageResult<qint64>::success(deleted);
}

StorageResult<qint64> countRows(IsarDatabase& database, const CollectionDef& collection) {
    // Covers the whole table as long as a default QuerySpec carries no filter, limit or offset.
    return countMatches(database, collection, QuerySpec{});
}

StorageResult<void> clearRows(IsarDatabase& database, const CollectionDef& collection) {
    return inWriteTxn(database, [&]() -> StorageResult<void> {
        QSqlQuery query(database.impl().db());
        if (!query.exec(QStringLiteral("DELETE FROM ") + table(collection))) {
            return sqlFailure(query, QStringLiteral("cannot clear ") + collection.name);
        }
        return StorageResult<void>::success();
    });
}

StorageResult<QList<QVariantList>> findRows(IsarDatabase& database, const CollectionDef& collection,
                                            const QuerySpec& request, const QList<int>& selection) {
    using Result = StorageResult<QList<QVariantList>>;
    const Plan p = plan(collection, request);
    QList<QVariantList> rows;
    QSqlQuery query(database.impl().db());
    query.setForwardOnly(true);
    // The sort property need not be part of the selection, since SQL can order by a column that is
    // not in the result.
    if (!query.prepare(QStringLiteral("SELECT ") + columnsOf(collection, selection) +
                       QStringLiteral(" FROM ") + table(collection) + p.where + p.orderBy +
                       QStringLiteral(" LIMIT ? OFFSET ?"))) {
        return failureAs<QList<QVariantList>>(
            sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    // The order of binding follows the SQL text: filter values, then limit, then offset.
    bindAll(query, p.binds);
    query.addBindValue(QVariant(request.limit < 0 ? qint64(-1) : request.limit));
    query.addBindValue(QVariant(qMax<qint64>(0, request.offset)));
    if (!query.exec()) {
        return failureAs<QList<QVariantList>>(
            sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    while (query.next()) {
        rows.append(readRow(query, collection, selection));
    }
    // On an error during the read, the rows gathered so far are dropped rather than returned as if
    // complete.
    if (query.lastError().isValid()) {
        return failureAs<QList<QVariantList>>(
            sqlFailure(query, QStringLiteral("cannot query ") + collection.name));
    }
    return Result::success(rows);
}

StorageResult<qint64> countMatches(IsarDatabase& database, const CollectionDef& collection,
                                   const QuerySpec& request) {
    const Plan p = plan(collection, request);
    QSqlQuery query(database.impl().db());
    query.setForwardOnly(true);
    // The limit and offset belong inside the subquery; outside they would act on the single row
    // that COUNT returns. With 50 matches, limit 20 and offset 40 the count is 10. The order is
    // left out because it cannot change the number.
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + table(collection) + p.where +
                       QStringLiteral(" LIMIT ? OFFSET ?)"))) {
        return failureAs<qint64>(sqlFailure(query, QStringLiteral("cannot count ") + collection.name));
    }
    bindAll(query, p.binds);
    query.addBindValue(QVariant(request.limit < 0 ? qint64(-1) : request.limit));
    query.addBindValue(QVariant(qMax<qint64>(0, request.offset)));
    // COUNT gives one row even for an empty table, so a missing row is treated as a failure.
    if (!query.exec() || !query.next()) {
        return failureAs<qint64>(sqlFailure(query, QStringLiteral("cannot count ") + collection.name));
    }
    return StorageResult<qint64>::success(query.value(0).toLongLong());
}

StorageResult<qint64> deleteMatches(IsarDatabase& database, const CollectionDef& collection,
                                    const QuerySpec& request) {
    qint64 deleted = 0;
    // The keys are found and deleted in one transaction, so no other write can come between the
    // two steps. deleteRows asks for a write transaction again and then runs within this one.
    auto written = inWriteTxn(database, [&]() -> StorageResult<void> {
        // Collecting the keys first lets the sort, limit and offset decide which records go, which
        // a plain DELETE does not offer.
        auto keys = findKeys(database, collection, request);
        if (!keys) {
            return StorageResult<void>::failure(keys.error());
        }
        auto removed = deleteRows(database, collection, keys.value());
        if (!removed) {
            return StorageResult<void>::failure(removed.error());
        }
        deleted = removed.value();
        return StorageResult<void>::success();
    });
    if (!written) {
        return failureAs<qint64>(written);
    }
    return StorageResult<qint64>::success(deleted);
}

StorageResult<QVariantList> findPropertyValues(IsarDatabase& database, const CollectionDef& collection,
                                               const QuerySpec& request, int property) {
    auto rows = findPropertyRows(database, collection, request, {property});
    if (!rows) {
        return StorageResult<QVariantList>::failure(rows.error());
    }
    QVariantList values;
    values.reserve(rows.value().size());
    for (const QVariantList& row : rows.value()) {
        // One property was selected, so its value is at place 0 whatever its number is.
        values.append(row[0]);
    }
    return StorageResult<QVariantList>::success(values);
}

StorageResult<QList<QVariantList>> findPropertyRows(IsarDatabase& database, const CollectionDef& collection,
                                                    const QuerySpec& request, const QList<int>& properties) {
    using Result = StorageResult<QList<QVariantList>>;
    // Every number is checked before any SQL is built, because column() and readRow index the
    // definitions unchecked. The first unknown number ends the call.
    for (const int property : properties) {
        if (auto unknown = unknownPropertyError(collection, property)) {
            return Result::failure(*unknown);
        }
    }
    // Only those columns are read.
    auto rows = findRows(database, collection, request, properties);
    if (!rows) {
        return Result::failure(rows.error());
    }
    QList<QVariantList> values;
    values.reserve(rows.value().size());
    // An empty `properties` makes findRows read all columns, yet the result is then one empty list
    // per match, as the inner loop does not run.
    for (const QVariantList& row : rows.value()) {
        QVariantList read;
        read.reserve(properties.size());
        for (qsizetype i = 0; i < properties.size(); ++i) {
            // row[i] goes with the i-th number asked for, not with property i: for properties {4,
            // 1}, row[0] is converted by the definition of property 4.
            read.append(publicValue(collection.properties[std::size_t(properties.at(i))], row[i]));
        }
        values.append(read);
    }
    return Result::success(values);
}

}  // namespace zuvaro::storage::detail
