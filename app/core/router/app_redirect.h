#pragma once

#include "app/core/services/settings/system_settings.h"

#include <QString>

#include <optional>

namespace zuvaro::router {
class Location;
struct RouterState;
}  // namespace zuvaro::router

namespace zuvaro::app {

struct AuthState;

// The splash location and the three sign-in locations.
bool isAuthPath(const QString& path);
// "/login", "/register" and "/forgot-password".
bool isSignInPath(const QString& path);

// `candidate` in its normalised form when it is a location inside the app that a sign-in flow
// may lead to: trimmed and not empty, a URI reference without scheme or authority, a path that
// starts with one "/" and is not an auth path. Query and fragment are kept. Otherwise none.
std::optional<QString> safeInAppRedirect(const std::optional<QString>& candidate);

// "/login", with "?redirect=" and the location encoded as one component when the location is
// a safe target.
QString loginLocationWithRedirect(const router::Location& location);
QString loginLocationWithRedirect(const QString& location);
// The same with "/" and "/?redirect=".
QString splashLocationWithRedirect(const router::Location& location);
QString splashLocationWithRedirect(const QString& location);

// The settings oblige the signed-in user to bind a phone number and the user has none (a
// phone of only blanks counts as none). No settings: not due.
bool isPhoneBindingDue(const AuthState& auth, const std::optional<SystemSettings>& settings);

// The redirect rules, run before every navigation and on every refresh: where to go instead
// of the matched location of `state`, or nothing to stay.
std::optional<QString> appRedirect(const router::RouterState& state, const AuthState& auth,
                                   const std::optional<SystemSettings>& settings);

}  // namespace zuvaro::app
