#pragma once

#include "app/core/services/storage/storage_result.h"

#include <memory>

namespace zuvaro::storage {

class IsarDatabase;

// The one holder of the open local database. Start-up stores the database before anything
// reads it; when both opens failed it stays empty for the run and every user of the cache
// carries on without one, so callers test hasIsar() (or isarOrNull()) first.
class IsarService {
public:
    static IsarService& instance();

    // Stores the opened database. Only start-up calls it, once; a second call is refused and
    // leaves the held database in place.
    bool setIsar(std::unique_ptr<IsarDatabase> isar);

    bool hasIsar() const { return m_isar != nullptr; }
    IsarDatabase* isarOrNull() const { return m_isar.get(); }
    // The held database, or the state error saying that start-up never stored one.
    StorageResult<IsarDatabase*> isar() const;

    // Closes and forgets the held database: the application's shutdown, and tests that start
    // it again.
    void close();

private:
    IsarService();
    ~IsarService();

    std::unique_ptr<IsarDatabase> m_isar;
};

}  // namespace zuvaro::storage
