#include "app/core/services/storage/isar_service.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "framework/state/provider_container.h"

namespace zuvaro::storage {

namespace {
IsarService* g_current = nullptr;
}  // namespace

IsarService::IsarService() = default;

IsarService::~IsarService() {
    if (g_current == this) {
        g_current = nullptr;
    }
}

IsarService& IsarService::instance() {
    if (g_current) {
        return *g_current;
    }
    // Holds nothing: setIsar is refused on it, so no database outlives its container.
    static IsarService* const none = new IsarService();
    return *none;
}

bool IsarService::setIsar(std::unique_ptr<IsarDatabase> isar) {
    if (m_isar || !isar || (this == &instance() && !g_current)) {
        return false;
    }
    m_isar = std::move(isar);
    return true;
}

StorageResult<IsarDatabase*> IsarService::isar() const {
    if (!m_isar) {
        return StorageResult<IsarDatabase*>::failure(QStringLiteral(
            "Isar 数据库尚未初始化，请确保在程序入口函数中已调用 IsarService::instance().setIsar()"));
    }
    return StorageResult<IsarDatabase*>::success(m_isar.get());
}

void IsarService::close() {
    m_isar.reset();
}

}  // namespace zuvaro::storage

namespace zuvaro::app {

const Provider<storage::IsarService> isarServiceProvider(QStringLiteral("isarServiceProvider"),
                                                         [](ProviderContainer&) {
                                                             auto service =
                                                                 std::make_unique<storage::IsarService>();
                                                             if (!storage::g_current) {
                                                                 storage::g_current = service.get();
                                                             }
                                                             return service;
                                                         });

}  // namespace zuvaro::app
