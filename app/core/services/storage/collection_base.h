#pragma once

#include "app/core/services/storage/storage_result.h"

#include <QList>
#include <QVariant>

#include <optional>

namespace zuvaro::storage {

class IsarDatabase;

namespace detail {

// What a query asks for. Property numbers name the columns; values are always bound.
struct QuerySpec {
    enum class Op : quint8 { Equal, ContainsIgnoringCase };
    struct Filter {
        int property;
        Op op;
        QVariant value;
    };
    QList<Filter> filters;  // combined with AND
    int sortProperty = -1;
    bool sortDescending = false;
    qint64 offset = 0;
    qint64 limit = -1;  // -1: no limit
};

}  // namespace detail

// The operations every collection offers. Writes outside IsarDatabase::writeTxn run in a
// transaction of their own. Use on the database's own thread only.
template <typename Model>
class CollectionBase {
public:
    // Upserts by record key.
    StorageResult<void> put(const Model& record);
    // All or none.
    StorageResult<void> putAll(const QList<Model>& records);
    StorageResult<std::optional<Model>> get(qint64 isarId) const;
    // One entry per key, empty where no record has it.
    StorageResult<QList<std::optional<Model>>> getAll(const QList<qint64>& isarIds) const;
    // Whether a record was deleted.
    StorageResult<bool> remove(qint64 isarId);
    // How many were deleted.
    StorageResult<qint64> deleteAll(const QList<qint64>& isarIds);
    StorageResult<qint64> count() const;
    StorageResult<void> clear();

protected:
    explicit CollectionBase(IsarDatabase* database) : m_database(database) {}

    IsarDatabase* m_database;
};

// Runs a query. Filters combine with AND; the sort applies after the filters; offset and
// limit after the sort.
template <typename Derived, typename Model>
class QueryBase {
public:
    Derived& offset(qint64 count);
    Derived& limit(qint64 count);

    StorageResult<QList<Model>> findAll() const;
    StorageResult<std::optional<Model>> findFirst() const;
    StorageResult<qint64> count() const;
    // How many were deleted.
    StorageResult<qint64> deleteAll() const;
    // One property of every match, read alone by its number with the same read rules as a
    // whole record (enums come back as their typed value, absent values as invalid QVariants).
    StorageResult<QVariantList> findAllProperty(int propertyNumber) const;
    // Several properties of every match in one read: one list per match, in the order asked.
    StorageResult<QList<QVariantList>> findAllProperties(const QList<int>& propertyNumbers) const;

protected:
    explicit QueryBase(IsarDatabase* database) : m_database(database) {}

    Derived& addFilter(int property, detail::QuerySpec::Op op, QVariant value);
    Derived& setSort(int property, bool descending);

    IsarDatabase* m_database;
    detail::QuerySpec m_spec;
};

}  // namespace zuvaro::storage
