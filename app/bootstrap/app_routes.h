#pragma once

#include "framework/router/router.h"

#include <QList>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AuthService;

// The app's route table: every location and the feature page it builds for `container`. The
// keys of conversation and announcement views carry the uuid of the user signed in when the
// page is built, so that another account never reuses such a view. The one router
// (appRouterProvider, app/core/router/app_router.h) is made over it here, in the assembly, as
// the table includes the pages of every feature.
QList<router::RouteEntry> appRoutes(ProviderContainer& container, const AuthService& auth);

}  // namespace zuvaro::app
