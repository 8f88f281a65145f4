/*
 * Holds the one open database and lends it out as a raw pointer; the provider below creates the
 * holder empty, and setIsar fills it.
 */
#include "app/core/services/storage/isar_service.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "framework/state/provider_container.h"

namespace zuvaro::storage {

IsarService::IsarService() = default;

// Needs the complete IsarDatabase type to delete it.
IsarService::~IsarService() = default;

bool IsarService::setIsar(std::unique_ptr<IsarDatabase> isar) {
    // A refused database is closed rather than handed back, because the parameter owns it.
    if (m_isar || !isar) {
        return false;
    }
    m_isar = std::move(isar);
    return true;
}

StorageResult<IsarDatabase*> IsarService::isar() const {
    if (!m_isar) {
        return StorageResult<IsarDatabase*>::failure(
            QStringLiteral("Isar 数据库尚未初始化，请确保在程序入口函数中已调用 isarServiceProvider 的 "
                           "IsarService::setIsar()"));
    }
    return StorageResult<IsarDatabase*>::success(m_isar.get());
}

void IsarService::close() {
    // Pointers handed out earlier dangle from here on, and setIsar accepts a database again.
    m_isar.reset();
}

}  // namespace zuvaro::storage

namespace zuvaro::app {

const Provider<storage::IsarService> isarServiceProvider(QStringLiteral("isarServiceProvider"),
                                                         [](ProviderContainer&) {
                                                             return std::make_unique<storage::IsarService>();
                                                         });

}  // namespace zuvaro::app
