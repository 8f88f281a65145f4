#include "app/bootstrap/startup_services.h"

#include "app/core/services/desktop/window_service.h"

namespace zuvaro::app {

QCoro::Task<QString> StartupServices::initializeWindow()
{
    co_return co_await WindowService::initialize();
}

QCoro::Task<QString> StartupServices::initializeDesktopNotifications()
{
    co_return QString();
}

QCoro::Task<QString> StartupServices::initializeTray()
{
    co_return QString();
}

QCoro::Task<QString> StartupServices::initializeHotkeys()
{
    co_return QString();
}

QCoro::Task<QString> StartupServices::initializeOfflineQueue()
{
    co_return QString();
}

}  // namespace zuvaro::app
