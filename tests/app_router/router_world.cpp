/*
 * Sets up the app's container over a service double for the router tests and takes it down again.
 * Settings go into the double and, as a dated copy, into a preferences file; the container then
 * opens that same file, so start() has to come before boot(), and the accessors need a booted
 * container. Signing in runs as a task on the event loop, and the helpers either hand out the
 * pending task or wait for it. Teardown waits for work still running before it drops the
 * container.
 */
#include "tests/app_router/router_world.h"

#include "app/core/router/app_router.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/fake_routes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const QString kPassword = u"router-pass-1"_s;

class NoKeepAliveStore final : public KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool) override { co_return; }
};

// Works on top-level keys: a nested object in `changes` takes the place of the old one instead of
// being merged into it. Keys that are not named keep their value.
QJsonObject merged(QJsonObject document, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        document.insert(it.key(), it.value());
    }
    return document;
}

}  // namespace

RouterWorld::RouterWorld() = default;

RouterWorld::~RouterWorld() {
    shutdown();
}

bool RouterWorld::start(const QJsonObject& settingsChanges) {
    m_preferencesFile = env.dir.filePath(u"app.ini"_s);
    if (!env.dir.isValid() || !env.service.start()) {
        return false;
    }
    serveSettings(settingsChanges);
    Preferences file(m_preferencesFile);
    file.setString(QString::fromUtf16(kSystemSettingsCacheKey),
                   QString::fromUtf8(QJsonDocument(m_settings).toJson(QJsonDocument::Compact)));
    // Dated by the environment's clock, not the system's, so a test can age the copy by advancing
    // that clock.
    file.setInt(QString::fromUtf16(kSystemSettingsCacheTimeKey), env.clock.now().millisecondsSinceEpoch());
    return true;
}

void RouterWorld::serveSettings(const QJsonObject& changes) {
    m_settings = merged(testing::settingsDocument(env.service), changes);
    testing::setSettingsDocument(env.service, m_settings);
}

ProviderContainer& RouterWorld::boot() {
    m_container = std::make_unique<ProviderContainer>();
    ProviderContainer& container = *m_container;
    const QString file = m_preferencesFile;
    container.overrideProvider(preferencesProvider,
                               [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    const api::EndpointSettings endpoints = settingsFor(env.service);
    zuvaro::testing::overrideEndpoints(container, endpoints);
    container.overrideProvider(systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<ApiClientSettingsApi>(c.read(apiClientProvider));
    });
    container.overrideProvider(keepAliveModeStoreProvider,
                               [](ProviderContainer&) { return std::make_unique<NoKeepAliveStore>(); });
    // The first read builds the session, so it comes after the overrides above.
    container.read(authServiceProvider);
    return container;
}

// Returns at once for a world that was never booted. A wait that runs out only warns, and teardown
// goes on.
void RouterWorld::shutdown() {
    if (!m_container) {
        return;
    }
    // Asked first because read() would build an endpoint manager just to wait for it.
    if (m_container->exists(endpointManagerProvider)) {
        api::EndpointManager& endpoints = m_container->read(endpointManagerProvider);
        if (!QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000)) {
            qWarning("The endpoint bootstrap did not end");
        }
    }
    // The restore reads the secure store; it must not outlive the store's owner.
    if (!waitRestored()) {
        qWarning("The restore did not end");
    }
    // Work handed on without waiting runs on posted events: let it end while its owners live.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    m_container.reset();
}

AuthService& RouterWorld::auth() {
    return m_container->read(authServiceProvider);
}

router::Router& RouterWorld::router() {
    return m_container->read(appRouterProvider);
}

SystemSettingsService& RouterWorld::settings() {
    return m_container->read(systemSettingsServiceProvider);
}

void RouterWorld::loadSettings() {
    QCoro::waitFor(settings().getCachedSettings());
}

qint64 RouterWorld::addAccount(const QString& username, const QJsonObject& extra) {
    QJsonObject user{
        {u"uuid"_s, QString(u"uuid-"_s + username)},         {u"username"_s, username},
        {u"nickname"_s, QString(u"Nick "_s + username)},     {u"status"_s, 1},
        {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s},
    };
    // `extra` goes in last, so it can add a field such as phone or replace a default such as the
    // status 1.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        user.insert(it.key(), it.value());
    }
    return env.service.addUser(user, kPassword);
}

bool RouterWorld::waitRestored() {
    // Every state other than initial ends the wait, signed in or not.
    return QTest::qWaitFor([this] { return auth().state().status != AuthStatus::initial; }, 5000);
}

std::shared_ptr<Pending<api::ApiResponse<QJsonValue>>> RouterWorld::startSignIn(const QString& username) {
    // Uses the password that addAccount gives each user, so any account added there can sign in by
    // name alone.
    return startTask(auth().login(username, kPassword, u"router-test-device"_s, u"Router Test PC"_s));
}

bool RouterWorld::signIn(const QString& username) {
    const auto pending = startSignIn(username);
    if (!QTest::qWaitFor([&pending] { return pending->done(); }, 5000)) {
        return false;
    }
    // A finished task may also be a refused sign-in, so the session's state decides the result.
    return auth().state().status == AuthStatus::authenticated;
}

void RouterWorld::signOut() {
    QCoro::waitFor(auth().logout());
}
