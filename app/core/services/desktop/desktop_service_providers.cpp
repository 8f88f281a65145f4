/*
 * Tells the container how to build each desktop service and which shared objects it works on. The
 * factories return owning pointers and pass dependencies as plain addresses read from the same
 * container, so those must stay alive as long as the service uses them. Construction is all that
 * happens here: the notification and hotkey services still need their initialize call before they
 * do anything.
 */
#include "app/core/services/desktop/desktop_service_providers.h"

#include "app/core/services/desktop/background_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/do_not_disturb.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<WindowService> windowServiceProvider(u"windowServiceProvider"_s,
                                                    [](ProviderContainer& container) {
                                                        auto service = std::make_unique<WindowService>();
                                                        // Preferences arrive through the setter, before the
                                                        // service is handed back to the container.
                                                        service->setPreferences(
                                                            &container.read(preferencesProvider));
                                                        return service;
                                                    });

const Provider<BackgroundService> backgroundServiceProvider(u"backgroundServiceProvider"_s,
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<BackgroundService>();
                                                            });

// Reads the same DoNotDisturb provider as the tray, so a switch made on that shared object decides
// whether message toasts appear.
const Provider<DesktopNotificationService> desktopNotificationServiceProvider(
    u"desktopNotificationServiceProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<DesktopNotificationService>(&container.read(preferencesProvider),
                                                            &container.read(doNotDisturbProvider));
    });

// doNotDisturbProvider is defined further down, which works because it is read when the factory
// runs; no factory here may run during static initialisation.
const Provider<TrayService> trayServiceProvider(u"trayServiceProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<TrayService>(&container.read(preferencesProvider),
                                         &container.read(windowServiceProvider),
                                         &container.read(doNotDisturbProvider));
});

const Provider<DoNotDisturb> doNotDisturbProvider(u"doNotDisturbProvider"_s, [](ProviderContainer&) {
    return std::make_unique<DoNotDisturb>();
});

const Provider<HotkeyService> hotkeyServiceProvider(u"hotkeyServiceProvider"_s, [](ProviderContainer&) {
    return std::make_unique<HotkeyService>();
});

}  // namespace zuvaro::app
