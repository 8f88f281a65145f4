#pragma once

#include "app/core/services/storage/storage_result.h"

#include <memory>

namespace zuvaro::storage {

class IsarDatabase;

// The holder of the open local database, one per container (isarServiceProvider). Start-up
// opens the database before the container is built and hands it over right after; when both
// opens failed it stays empty for the run and every user of the cache carries on without
// one, so callers test hasIsar() (or isarOrNull()) first. The database closes with it.
class IsarService {
public:
    IsarService();
    ~IsarService();
    IsarService(const IsarService&) = delete;
    IsarService& operator=(const IsarService&) = delete;

    // Stores the opened database, once; a second call is refused and leaves the held
    // database in place.
    bool setIsar(std::unique_ptr<IsarDatabase> isar);

    bool hasIsar() const { return m_isar != nullptr; }
    IsarDatabase* isarOrNull() const { return m_isar.get(); }
    // The held database, or the state error saying that start-up never stored one.
    StorageResult<IsarDatabase*> isar() const;

    // Closes and forgets the held database.
    void close();

private:
    std::unique_ptr<IsarDatabase> m_isar;
};

}  // namespace zuvaro::storage
