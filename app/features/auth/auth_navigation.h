#pragma once

#include "framework/state/provider.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::router {
class Location;
class Router;
}  // namespace zuvaro::router

namespace zuvaro::app {

// Where the sign-in screens go, from the location a screen was opened at.

// The app's router.
router::Router& authRouter(ProviderContainer& container);
// The location of the router's top page: the page being built, when asked from its constructor.
router::Location currentLocation(ProviderContainer& container);
// The location's "redirect" value when it is a safe in-app target.
std::optional<QString> safeRedirectOf(const router::Location& location);
// After a sign-in: the safe target, else "/home".
QString postLoginLocation(const router::Location& location);
// `path` alone, or `path` with "?redirect=" and the target encoded as one query component.
QString withRedirect(const QString& path, const std::optional<QString>& target);

// How the recovery screen hands its result to the login screen that pushed it.
class PasswordRecoveryResults : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void publish(const QJsonObject& result) { Q_EMIT finished(result); }

Q_SIGNALS:
    // A reset succeeded on a recovery screen with a page beneath it; "username" is there when
    // the service named the account.
    void finished(const QJsonObject& result);
};

extern const Provider<PasswordRecoveryResults> passwordRecoveryResultsProvider;

}  // namespace zuvaro::app
