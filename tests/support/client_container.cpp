/*
 * Prepares a client container whose requests go to the service double. `publishSettings` puts the
 * same settings document in the double and in the preferences cache; `makeClientContainer` builds
 * the container on those preferences and waits until authentication and the endpoints have
 * settled.
 */
#include "tests/support/client_container.h"

#include "app/bootstrap/app_overrides.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/fake_routes.h"

#include <QJsonDocument>
#include <QTest>

namespace zuvaro::testing {

void publishSettings(ApiEnvironment& env, const QJsonObject& overrides) {
    QJsonObject settings = settingsDocument(env.service);
    // Overrides replace whole top-level keys; a nested object is not merged with the default one.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        settings.insert(it.key(), it.value());
    setSettingsDocument(env.service, settings);
    env.preferences->setString(QString::fromUtf16(app::kSystemSettingsCacheKey),
                               QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    // The cache time comes from the virtual clock, so the entry's age is measured on the clock
    // that the test moves.
    env.preferences->setInt(QString::fromUtf16(app::kSystemSettingsCacheTimeKey),
                            env.clock.now().millisecondsSinceEpoch());
}

std::unique_ptr<ProviderContainer> makeClientContainer(ApiEnvironment& env) {
    auto container = std::make_unique<ProviderContainer>();
    // Overrides go in before the first read, so that the services are created with them.
    app::installStartupOverrides(*container, env.preferences->filePath());
    const api::EndpointSettings endpoints = settingsFor(env.service);
    overrideEndpoints(*container, endpoints);
    app::AuthService& auth = container->read(app::authServiceProvider);
    // Reading the service creates it; the wait lasts until its state leaves `initial`, or 5 s.
    QTest::qWaitFor([&auth] { return auth.state().status != app::AuthStatus::initial; }, 5000);
    // The endpoint bootstrap goes to the double first; later requests see its result.
    api::EndpointManager& manager = container->read(app::endpointManagerProvider);
    QTest::qWaitFor([&manager] { return manager.isInitialized(); }, 5000);
    return container;
}

}  // namespace zuvaro::testing
