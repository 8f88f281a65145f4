/*
 * Decides, for each navigation, whether it may proceed or must go to the splash, login,
 * phone-binding or home location instead. appRedirect makes the decision from the session status,
 * the settings and the matched location; the other functions classify paths or build the locations
 * it returns. A wanted location travels in the "redirect" parameter through splash and login, and
 * passes the same filter when it is written and when it is read back. No state is kept, so the
 * answer follows from the arguments alone.
 */
#include "app/core/router/app_redirect.h"

#include "app/core/services/auth/auth_service.h"
#include "framework/router/location.h"
#include "framework/router/router.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kSplash = u"/"_s;
const QString kLogin = u"/login"_s;
const QString kHome = u"/home"_s;
const QString kBindPhone = u"/bind-phone"_s;

// An unusable target is dropped silently and leaves the bare path. Encoding keeps the target's own
// "?" and "&" from being read as parameters of the outer address.
QString withRedirect(const QString& path, const QString& location) {
    const std::optional<QString> target = safeInAppRedirect(location);
    if (!target) {
        return path;
    }
    return path + u"?redirect="_s + router::encodeQueryComponent(*target);
}

}  // namespace

bool isAuthPath(const QString& path) {
    return path == kSplash || isSignInPath(path);
}

bool isSignInPath(const QString& path) {
    return path == kLogin || path == u"/register" || path == u"/forgot-password";
}

std::optional<QString> safeInAppRedirect(const std::optional<QString>& candidate) {
    if (!candidate) {
        return std::nullopt;
    }
    const QString text = candidate->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    // "//host/..." names a host even when the host is empty ("///x").
    if (!url.scheme().isEmpty() || !url.authority().isEmpty() || text.startsWith(u"//")) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/') || path.startsWith(u"//")) {
        return std::nullopt;
    }
    // Rejecting auth paths prevents a circle: "/login?redirect=/login" would otherwise send a
    // signed-in user back to the sign-in page.
    if (isAuthPath(path)) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded);
}

QString loginLocationWithRedirect(const router::Location& location) {
    return withRedirect(kLogin, location.toString());
}

QString loginLocationWithRedirect(const QString& location) {
    return withRedirect(kLogin, location);
}

QString splashLocationWithRedirect(const router::Location& location) {
    return withRedirect(kSplash, location.toString());
}

QString splashLocationWithRedirect(const QString& location) {
    return withRedirect(kSplash, location);
}

bool isPhoneBindingDue(const AuthState& auth, const std::optional<SystemSettings>& settings) {
    if (!settings || !settings->requirePhoneBind()) {
        return false;
    }
    // A session without a user record counts as having no phone, so binding is due.
    const std::optional<QString> phone = auth.user ? auth.user->phone : std::nullopt;
    return phone.value_or(QString()).trimmed().isEmpty();
}

std::optional<QString> appRedirect(const router::RouterState& state, const AuthState& auth,
                                   const std::optional<SystemSettings>& settings) {
    const QString& matched = state.matchedLocation;
    // The splash screen moves on by itself once the session is known.
    if (matched == kSplash) {
        return std::nullopt;
    }
    const bool onSignInPage = isSignInPath(matched);
    switch (auth.status) {
        case AuthStatus::initial:
            // Even a sign-in page leaves for the splash here, with no parameter, because the
            // filter rejects auth paths. While loading, sign-in pages stay put.
            return splashLocationWithRedirect(state.uri);
        case AuthStatus::loading:
            if (onSignInPage) {
                return std::nullopt;
            }
            return splashLocationWithRedirect(state.uri);
        case AuthStatus::authenticated:
            // Binding is tested before the "redirect" parameter is read, so a due binding wins and
            // the wanted location is lost. Staying when already on the binding page keeps the rule
            // from redirecting to itself.
            if (isPhoneBindingDue(auth, settings)) {
                if (matched == kBindPhone) {
                    return std::nullopt;
                }
                return kBindPhone;
            }
            if (matched == kBindPhone) {
                return kHome;
            }
            if (onSignInPage) {
                // The parameter comes from the address and is filtered again; absent or rejected,
                // it gives "/home".
                return safeInAppRedirect(state.queryParameter(u"redirect"_s)).value_or(kHome);
            }
            return std::nullopt;
        case AuthStatus::unauthenticated:
            break;
    }
    if (onSignInPage) {
        return std::nullopt;
    }
    return loginLocationWithRedirect(state.uri);
}

}  // namespace zuvaro::app
