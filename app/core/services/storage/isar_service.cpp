#include "app/core/services/storage/isar_service.h"

#include "app/core/services/storage/isar_database.h"

#include <QCoreApplication>

namespace zuvaro::storage {

IsarService::IsarService() = default;
IsarService::~IsarService() = default;

IsarService& IsarService::instance() {
    static IsarService service;
    return service;
}

bool IsarService::setIsar(std::unique_ptr<IsarDatabase> isar) {
    if (m_isar || !isar) {
        return false;
    }
    m_isar = std::move(isar);
    // Closes the database while Qt is still up, when the application object goes; static
    // destruction comes after Qt's own registry of connections is gone.
    static const bool closesAtExit = [] {
        if (QCoreApplication::instance()) {
            qAddPostRoutine([] { IsarService::instance().m_isar.reset(); });
        }
        return true;
    }();
    Q_UNUSED(closesAtExit);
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
