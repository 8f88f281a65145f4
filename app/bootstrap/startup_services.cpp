/*
 * Each start-up step is a coroutine that awaits one service's initialize() and answers with a
 * text. The window step uses the pointer given to setWindowService, while the others look their
 * service up in the container when they run, so setContainer must come first. Nothing is caught
 * here, so an exception from a service reaches whoever awaits the step.
 */
#include "app/bootstrap/startup_services.h"

#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

namespace {

// Also the answer after the container is destroyed, because the QPointer then reads as null.
const QString kNoContainer = QStringLiteral("the application is not running");

}  // namespace

QCoro::Task<QString> StartupServices::initializeWindow() {
    if (!m_window)
        co_return QStringLiteral("no window service");
    co_return co_await m_window->initialize();
}

QCoro::Task<QString> StartupServices::initializeDesktopNotifications() {
    if (!m_container)
        co_return kNoContainer;
    // The service writes its own failure; start-up hears only of a call that threw.
    co_await m_container->read(desktopNotificationServiceProvider).initialize();
    co_return QString();
}

QCoro::Task<QString> StartupServices::initializeTray() {
    if (!m_container)
        co_return kNoContainer;
    co_await m_container->read(trayServiceProvider).initialize();
    // Reached whenever initialize() returns without throwing, so an empty text does not prove that
    // a tray icon exists.
    co_return QString();
}

QCoro::Task<QString> StartupServices::initializeHotkeys() {
    if (!m_container)
        co_return kNoContainer;
    // Unlike the tray and queue steps, this one passes the service's own text on, so a failure
    // reported without an exception still reaches the caller.
    co_return co_await m_container->read(hotkeyServiceProvider).initialize();
}

QCoro::Task<QString> StartupServices::initializeOfflineQueue() {
    if (!m_container)
        co_return kNoContainer;
    co_await m_container->read(offlineMessageQueueProvider).initialize();
    co_return QString();
}

}  // namespace zuvaro::app
