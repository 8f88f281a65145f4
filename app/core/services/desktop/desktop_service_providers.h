#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

class BackgroundService;
class DesktopNotificationService;
class HotkeyService;
class TrayService;
class WindowService;

// The desktop integration of the container, each over its plug-in channel. Start-up builds
// the window service before the container (it places the window while the database opens)
// and hands it over; the others start after the first frame.
extern const Provider<WindowService> windowServiceProvider;
extern const Provider<BackgroundService> backgroundServiceProvider;
extern const Provider<DesktopNotificationService> desktopNotificationServiceProvider;
extern const Provider<TrayService> trayServiceProvider;
extern const Provider<HotkeyService> hotkeyServiceProvider;

}  // namespace zuvaro::app
