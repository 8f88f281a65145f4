/*
 * Works out where the sign-in screens go next by carrying a target through the "redirect" query
 * value. withRedirect writes it into a location, and safeRedirectOf reads it back and filters it
 * for postLoginLocation.
 */
#include "app/features/auth/auth_navigation.h"

#include "app/core/router/app_redirect.h"
#include "app/core/router/app_router.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

router::Router& authRouter(ProviderContainer& container) {
    return container.read(appRouterProvider);
}

router::Location currentLocation(ProviderContainer& container) {
    return authRouter(container).state().uri;
}

std::optional<QString> safeRedirectOf(const router::Location& location) {
    return safeInAppRedirect(location.queryParameter(QStringLiteral("redirect")));
}

QString postLoginLocation(const router::Location& location) {
    return safeRedirectOf(location).value_or(QStringLiteral("/home"));
}

QString withRedirect(const QString& path, const std::optional<QString>& target) {
    if (!target) {
        return path;
    }
    // Encoding keeps a target such as "/a?b=1&c=2" whole; otherwise "c=2" would read as a
    // parameter of the outer location. `path` must not have a query of its own, since "?" is added
    // here.
    return path + QStringLiteral("?redirect=") + router::encodeQueryComponent(*target);
}

const Provider<PasswordRecoveryResults> passwordRecoveryResultsProvider(
    QStringLiteral("passwordRecoveryResultsProvider"),
    [](ProviderContainer&) { return std::make_unique<PasswordRecoveryResults>(); });

}  // namespace zuvaro::app

#include "moc_auth_navigation.cpp"
