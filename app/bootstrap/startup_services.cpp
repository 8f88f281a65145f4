#include "app/bootstrap/startup_services.h"

#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

namespace {

// The toasts carry the name of the cached settings, the product name without any.
QCoro::Task<QString> appName() {
    if (!ProviderContainer::hasGlobal())
        co_return defaultAppDisplayName();
    const std::optional<SystemSettings> cached =
        co_await ProviderContainer::global().read(systemSettingsServiceProvider).getCachedSettings();
    co_return cached ? cached->displayName() : defaultAppDisplayName();
}

}  // namespace

QCoro::Task<QString> StartupServices::initializeWindow() {
    co_return co_await WindowService::instance().initialize();
}

QCoro::Task<QString> StartupServices::initializeDesktopNotifications() {
    const QString name = co_await appName();
    co_return co_await DesktopNotificationService::instance().initialize(name);
}

QCoro::Task<QString> StartupServices::initializeTray() {
    co_return co_await TrayService::instance().initialize();
}

QCoro::Task<QString> StartupServices::initializeHotkeys() {
    co_return co_await HotkeyService::instance().initialize();
}

QCoro::Task<QString> StartupServices::initializeOfflineQueue() {
    co_await OfflineMessageQueue::instance().initialize();
    co_return QString();
}

}  // namespace zuvaro::app
