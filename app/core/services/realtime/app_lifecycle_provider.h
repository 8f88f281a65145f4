#pragma once

#include "framework/state/provider.h"

namespace zuvaro {
class AppLifecycle;
}

namespace zuvaro::app {

// The app's lifecycle adapter (resumed / inactive / hidden / paused). It follows Qt's
// application state until start-up hands it the main window (AppLifecycle::setWindow).
extern const Provider<AppLifecycle> appLifecycleProvider;

}  // namespace zuvaro::app
