#pragma once

#include "framework/router/router.h"

#include <QList>
#include <QString>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AuthService;
class SystemSettingsService;

// The app's router configuration: the route table, the redirect rules over the sign-in state
// and the settings held in memory (read when a redirect runs), and the error page. Pages are
// built for `container`; the services must outlive the router.
router::RouterConfig appRouterConfig(ProviderContainer& container, const AuthService& auth,
                                     const SystemSettingsService& settings);

// The route table alone. The keys of conversation and announcement views carry the uuid of the
// user signed in when the page is built, so that another account never reuses such a view.
QList<router::RouteEntry> appRoutes(ProviderContainer& container, const AuthService& auth);

// "Page not found" in the interface language.
QString pageNotFoundText();
// A plain page whose one centred text is the not-found text, ": " and the requested location.
router::Page appErrorPage(const router::RouterState& state);

}  // namespace zuvaro::app
