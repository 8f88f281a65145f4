#pragma once

#include "app/core/services/api/api_response.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace zuvaro::app {
class AuthService;
class SystemSettingsService;
}  // namespace zuvaro::app

namespace zuvaro::router {
class Router;
}

// The app's container over the service double: its own preferences (holding a fresh copy of the
// settings the double serves), the in-memory secure store, the REST client, the sign-in session
// and the app router.
class RouterWorld {
public:
    RouterWorld();
    ~RouterWorld();

    // Starts the double; `settingsChanges` go into the settings document it serves and into the
    // stored copy.
    bool start(const QJsonObject& settingsChanges = {});
    // Builds the container and the session, whose restore starts at once (the state stays
    // initial until the event loop runs).
    zuvaro::ProviderContainer& boot();

    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::app::AuthService& auth();
    zuvaro::router::Router& router();
    zuvaro::app::SystemSettingsService& settings();

    // The settings service's memory copy from the stored copy, without the network.
    void loadSettings();
    // Changes the document the double serves from now on.
    void serveSettings(const QJsonObject& changes);

    // A user of the double with the uuid "uuid-" + username.
    qint64 addAccount(const QString& username, const QJsonObject& extra = {});
    bool waitRestored();
    // Starts signing in; the state is loading when this returns.
    std::shared_ptr<Pending<zuvaro::api::ApiResponse<QJsonValue>>> startSignIn(const QString& username);
    // Signs in and waits; true when the session is authenticated.
    bool signIn(const QString& username);
    void signOut();

    ApiEnvironment env;

private:
    void shutdown();

    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    QString m_preferencesFile;
    QJsonObject m_settings;
};
