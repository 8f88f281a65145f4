#pragma once

#include "app/core/router/app_redirect.h"
#include "framework/router/router.h"
#include "framework/state/provider.h"

#include <QList>
#include <QString>

#include <memory>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AuthService;
class SystemSettingsService;

// The app's one router, built on the first read and never rebuilt. Its redirect rules run again
// on every change of the sign-in state and of the settings (systemSettingsProvider), and read
// both when they run, not when the router is made.
//
// The router is also the root navigator: the root view and the call and meeting code push
// their pages outside the table onto it (Router::pushPage) and look at its top (topName).
//
// Screens navigate through it from here; it is defined with the route table, which builds every
// feature's pages, in the application's assembly (app/bootstrap/app_routes.cpp), through
// makeAppRouter.
extern const Provider<router::Router> appRouterProvider;

// The app's router over `routes`: the redirect rules over the sign-in state and the settings of
// `container`, the error page, the first location "/", and the refresh on every change of either.
std::unique_ptr<router::Router> makeAppRouter(ProviderContainer& container, QList<router::RouteEntry> routes);

// The configuration makeAppRouter gives its router: `routes`, the redirect rules over the
// sign-in state and the settings held in memory (read when a redirect runs), and the error page.
// The services must outlive the router.
router::RouterConfig appRouterConfig(QList<router::RouteEntry> routes, const AuthService& auth,
                                     const SystemSettingsService& settings);

// "Page not found" in the interface language.
QString pageNotFoundText();
// A plain page whose one centred text is the not-found text, ": " and the requested location.
router::Page appErrorPage(const router::RouterState& state);

}  // namespace zuvaro::app
