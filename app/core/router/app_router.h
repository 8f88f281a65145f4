#pragma once

#include "app/core/router/app_redirect.h"
#include "framework/router/router.h"
#include "framework/state/provider.h"

namespace zuvaro::app {

// The app's one router, built on the first read and never rebuilt. Its redirect rules run again
// on every change of the sign-in state and of the settings (systemSettingsProvider), and read
// both when they run, not when the router is made.
//
// The router is also the root navigator: the root view and the call and meeting code push
// their pages outside the table onto it (Router::pushPage) and look at its top (topName).
extern const Provider<router::Router> appRouterProvider;

}  // namespace zuvaro::app
