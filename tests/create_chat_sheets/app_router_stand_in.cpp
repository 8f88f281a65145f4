// The app's router provider without the app's route table (and so without every page library):
// the world overrides it with a router of its own.
#include "app/core/router/app_router.h"

namespace zuvaro::app {

const Provider<router::Router> appRouterProvider(QStringLiteral("appRouterProvider"), {});

}  // namespace zuvaro::app
