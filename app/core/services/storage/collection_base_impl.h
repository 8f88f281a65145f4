/*
 * Converts between typed records and the plain rows that the detail functions store and find.
 * ModelTraits gives the collection, toRow and fromRow for each model, so nothing here depends on a
 * particular one. CollectionBase works by record key; QueryBase gathers filters, sort, offset and
 * limit in m_spec, and hands it over when a find, count or delete is called. Errors from the
 * detail functions travel on unchanged inside the StorageResult.
 */
#pragma once

// Member definitions of CollectionBase and QueryBase; each collection's source includes this
// and instantiates them for its model.

#include "app/core/services/storage/collection_base.h"
#include "app/core/services/storage/collection_core.h"
#include "app/core/services/storage/isar_database.h"

namespace zuvaro::storage {

template <typename Model>
StorageResult<void> CollectionBase<Model>::put(const Model& record) {
    // A list of one, so single and bulk writes share one path.
    return putAll(QList<Model>{record});
}

template <typename Model>
StorageResult<void> CollectionBase<Model>::putAll(const QList<Model>& records) {
    using Traits = detail::ModelTraits<Model>;
    // Every record is converted before the database is touched, and the rows then go down in a
    // single call, which is what lets the write be all or none.
    QList<detail::KeyedRow> rows;
    rows.reserve(records.size());
    for (const Model& record : records) {
        rows.append({record.isarId(), Traits::toRow(record)});
    }
    return detail::putRows(*m_database, Traits::collection(), rows);
}

template <typename Model>
StorageResult<std::optional<Model>> CollectionBase<Model>::get(qint64 isarId) const {
    using Traits = detail::ModelTraits<Model>;
    auto row = detail::getRow(*m_database, Traits::collection(), isarId);
    if (!row) {
        return StorageResult<std::optional<Model>>::failure(row.error());
    }
    // Two levels are checked: the result tells whether the read worked, the optional inside it
    // whether the key has a record. A missing record is a success with nothing in it.
    if (!row.value()) {
        return StorageResult<std::optional<Model>>::success(std::nullopt);
    }
    return StorageResult<std::optional<Model>>::success(Traits::fromRow(*row.value()));
}

template <typename Model>
StorageResult<QList<std::optional<Model>>> CollectionBase<Model>::getAll(const QList<qint64>& isarIds) const {
    QList<std::optional<Model>> records;
    records.reserve(isarIds.size());
    // One read per key, in the order given, so positions match the request: keys 5, 9, 5 with only
    // 5 stored give the record, an empty entry and the record again.
    for (const qint64 key : isarIds) {
        auto record = get(key);
        // The first failed read ends the call, and the records read so far are dropped.
        if (!record) {
            return StorageResult<QList<std::optional<Model>>>::failure(record.error());
        }
        records.append(record.value());
    }
    return StorageResult<QList<std::optional<Model>>>::success(records);
}

template <typename Model>
StorageResult<bool> CollectionBase<Model>::remove(qint64 isarId) {
    auto deleted = deleteAll({isarId});
    if (!deleted) {
        return StorageResult<bool>::failure(deleted.error());
    }
    // The count for a single key becomes a yes or no; a key without a record is a success holding
    // false.
    return StorageResult<bool>::success(deleted.value() > 0);
}

template <typename Model>
StorageResult<qint64> CollectionBase<Model>::deleteAll(const QList<qint64>& isarIds) {
    return detail::deleteRows(*m_database, detail::ModelTraits<Model>::collection(), isarIds);
}

template <typename Model>
StorageResult<qint64> CollectionBase<Model>::count() const {
    return detail::countRows(*m_database, detail::ModelTraits<Model>::collection());
}

template <typename Model>
StorageResult<void> CollectionBase<Model>::clear() {
    return detail::clearRows(*m_database, detail::ModelTraits<Model>::collection());
}

template <typename Derived, typename Model>
Derived& QueryBase<Derived, Model>::offset(qint64 count) {
    // Negative counts become 0, and a later call replaces the earlier one.
    m_spec.offset = qMax<qint64>(0, count);
    // Returning the derived type lets a chain go on with the filters of the concrete query. The
    // cast holds because Derived inherits from QueryBase with itself as the argument.
    return static_cast<Derived&>(*this);
}

template <typename Derived, typename Model>
Derived& QueryBase<Derived, Model>::limit(qint64 count) {
    // Clamping means limit(-1) stores 0, not the spec's -1 for "no limit"; that value remains only
    // while limit is never called.
    m_spec.limit = qMax<qint64>(0, count);
    return static_cast<Derived&>(*this);
}

template <typename Derived, typename Model>
StorageResult<QList<Model>> QueryBase<Derived, Model>::findAll() const {
    using Traits = detail::ModelTraits<Model>;
    auto rows = detail::findRows(*m_database, Traits::collection(), m_spec);
    if (!rows) {
        return StorageResult<QList<Model>>::failure(rows.error());
    }
    QList<Model> records;
    records.reserve(rows.value().size());
    // Records keep the order in which the rows were found, so the query's sort carries over to the
    // list.
    for (const QVariantList& row : rows.value()) {
        records.append(Traits::fromRow(row));
    }
    return StorageResult<QList<Model>>::success(records);
}

template <typename Derived, typename Model>
StorageResult<std::optional<Model>> QueryBase<Derived, Model>::findFirst() const {
    using Traits = detail::ModelTraits<Model>;
    // Works on a copy, so the query keeps its own limit and can be run again with findAll. Any
    // limit set before is replaced by 1, while filters, sort and offset stay.
    detail::QuerySpec first = m_spec;
    first.limit = 1;
    auto rows = detail::findRows(*m_database, Traits::collection(), first);
    if (!rows) {
        return StorageResult<std::optional<Model>>::failure(rows.error());
    }
    if (rows.value().isEmpty()) {
        return StorageResult<std::optional<Model>>::success(std::nullopt);
    }
    return StorageResult<std::optional<Model>>::success(Traits::fromRow(rows.value().first()));
}

template <typename Derived, typename Model>
StorageResult<qint64> QueryBase<Derived, Model>::count() const {
    // The whole spec is handed over here, offset and limit included, not just the filters.
    return detail::countMatches(*m_database, detail::ModelTraits<Model>::collection(), m_spec);
}

template <typename Derived, typename Model>
StorageResult<qint64> QueryBase<Derived, Model>::deleteAll() const {
    return detail::deleteMatches(*m_database, detail::ModelTraits<Model>::collection(), m_spec);
}

template <typename Derived, typename Model>
StorageResult<QVariantList> QueryBase<Derived, Model>::findAllProperty(int propertyNumber) const {
    // The values are returned as found, without building a Model from them.
    return detail::findPropertyValues(*m_database, detail::ModelTraits<Model>::collection(), m_spec,
                                      propertyNumber);
}

template <typename Derived, typename Model>
StorageResult<QList<QVariantList>> QueryBase<Derived, Model>::findAllProperties(
    const QList<int>& propertyNumbers) const {
    return detail::findPropertyRows(*m_database, detail::ModelTraits<Model>::collection(), m_spec,
                                    propertyNumbers);
}

template <typename Derived, typename Model>
Derived& QueryBase<Derived, Model>::addFilter(int property, detail::QuerySpec::Op op, QVariant value) {
    // Filters add up and never replace each other: two on the same property must both match.
    m_spec.filters.append({property, op, std::move(value)});
    return static_cast<Derived&>(*this);
}

template <typename Derived, typename Model>
Derived& QueryBase<Derived, Model>::setSort(int property, bool descending) {
    // There is room for one sort only, so the last call wins.
    m_spec.sortProperty = property;
    m_spec.sortDescending = descending;
    return static_cast<Derived&>(*this);
}

}  // namespace zuvaro::storage
