#pragma once

// The SQL behind every collection, over rows of read values (see collection_schema.h).
// Table and column names come only from the collection definitions; every value is bound.

#include "app/core/services/storage/collection_base.h"
#include "app/core/services/storage/collection_schema.h"
#include "app/core/services/storage/storage_result.h"

#include <utility>

class QSqlDatabase;

namespace zuvaro::storage::detail {

using KeyedRow = std::pair<qint64, QVariantList>;

StorageResult<void> putRows(IsarDatabase& database, const CollectionDef& collection,
                            const QList<KeyedRow>& rows);
// `selection`: the properties to read, in that order; empty for all of them.
StorageResult<std::optional<QVariantList>> getRow(IsarDatabase& database, const CollectionDef& collection,
                                                  qint64 key, const QList<int>& selection = {});
StorageResult<qint64> deleteRows(IsarDatabase& database, const CollectionDef& collection,
                                 const QList<qint64>& keys);
StorageResult<qint64> countRows(IsarDatabase& database, const CollectionDef& collection);
StorageResult<void> clearRows(IsarDatabase& database, const CollectionDef& collection);

StorageResult<QList<QVariantList>> findRows(IsarDatabase& database, const CollectionDef& collection,
                                            const QuerySpec& request, const QList<int>& selection = {});
StorageResult<qint64> countMatches(IsarDatabase& database, const CollectionDef& collection,
                                   const QuerySpec& request);
StorageResult<qint64> deleteMatches(IsarDatabase& database, const CollectionDef& collection,
                                    const QuerySpec& request);
// Runs a statement that returns no rows once for each of `bindSets` on the connection itself,
// binding as Qt's SQLite driver does, without Qt's cost per bound value. Gives how many sets it
// ran; at the first it could not run (a value of another kind, no handle, a failing step) it
// stops, with nothing of that set in effect, and the caller runs the rest through Qt, which
// reports a failure as it describes it.
qsizetype execEachDirectly(QSqlDatabase& database, const QString& sql, const QList<QVariantList>& bindSets);

StorageResult<QVariantList> findPropertyValues(IsarDatabase& database, const CollectionDef& collection,
                                               const QuerySpec& request, int property);
// The same for several properties: one list per match, the values in the order asked.
StorageResult<QList<QVariantList>> findPropertyRows(IsarDatabase& database, const CollectionDef& collection,
                                                    const QuerySpec& request, const QList<int>& properties);

}  // namespace zuvaro::storage::detail
