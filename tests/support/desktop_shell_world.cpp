#include "tests/support/desktop_shell_world.h"

#include "app/bootstrap/app_overrides.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "tests/support/fake_routes.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace zuvaro;

ShellWorld::ShellWorld() = default;

ShellWorld::~ShellWorld() {
    destroyShell();
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
    app::WindowService::instance().resetForTesting();
    app::HotkeyService::instance().clearCallbacks();
}

bool ShellWorld::start(const QJsonObject& settingsOverrides) {
    if (!env.start())
        return false;
    QJsonObject settings = testing::settingsDocument(env.service);
    for (auto it = settingsOverrides.begin(); it != settingsOverrides.end(); ++it)
        settings.insert(it.key(), it.value());
    testing::setSettingsDocument(env.service, settings);
    env.preferences->setString(QString::fromUtf16(app::kSystemSettingsCacheKey),
                               QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    env.preferences->setInt(QString::fromUtf16(app::kSystemSettingsCacheTimeKey),
                            env.clock.now().millisecondsSinceEpoch());
    app::WindowService::instance().resetForTesting();
    app::WindowService::instance().setPreferences(env.preferences.get());
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });

    m_container = std::make_unique<ProviderContainer>();
    ProviderContainer& container = *m_container;
    const QString file = env.preferences->filePath();
    container.overrideProvider(app::preferencesProvider,
                               [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    const api::EndpointSettings endpoints = settingsFor(env.service);
    container.overrideProvider(app::endpointManagerProvider, [endpoints](ProviderContainer& c) {
        auto manager = std::make_unique<api::EndpointManager>(endpoints, c.read(app::preferencesProvider));
        api::EndpointManager::setInstance(manager.get());
        return manager;
    });
    container.overrideProvider(app::systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<app::ApiClientSettingsApi>(c.read(app::apiClientProvider));
    });
    container.overrideProvider(app::keepAliveModeStoreProvider, [](ProviderContainer&) {
        return std::make_unique<app::KeepAliveModeStoreAdapter>(
            app::BackgroundKeepAlivePolicyStore::instance());
    });
    app::installSessionHookOverrides(container);
    app::AuthService& auth = container.read(app::authServiceProvider);
    QTest::qWaitFor([&auth] { return auth.state().status != app::AuthStatus::initial; }, 5000);
    api::EndpointManager& manager = container.read(app::endpointManagerProvider);
    QTest::qWaitFor([&manager] { return manager.isInitialized(); }, 5000);
    return auth.state().status != app::AuthStatus::initial && manager.isInitialized();
}

qint64 ShellWorld::addAccount(const QString& username) {
    return env.service.addUser(QJsonObject{{u"uuid"_s, QString(u"uuid-"_s + username)},
                                           {u"username"_s, username},
                                           {u"nickname"_s, QString(u"Nick "_s + username)},
                                           {u"status"_s, 1},
                                           {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                               u"secret-pass"_s);
}

bool ShellWorld::signIn(const QString& username) {
    app::AuthService& auth = m_container->read(app::authServiceProvider);
    const QString deviceId = QCoro::waitFor(m_container->read(app::deviceServiceProvider).getDeviceId());
    QCoro::waitFor(auth.login(username, u"secret-pass"_s, deviceId, u"test-pc"_s));
    return auth.state().status == app::AuthStatus::authenticated;
}

bool ShellWorld::waitRealtimeConnected() {
    app::WebSocketService& ws = m_container->read(app::webSocketServiceProvider);
    return advanceUntil([&] {
        return ws.state() == app::WSConnectionState::connected &&
               !env.service.realtime().openConnectionIds().isEmpty();
    });
}

app::HomeDesktopPage& ShellWorld::shell() {
    if (!m_shell) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_shell = new app::HomeDesktopPage(*m_container, m_window.get());
        layout->addWidget(m_shell);
        m_window->resize(1200, 800);
        m_window->show();
    }
    return *m_shell;
}

void ShellWorld::destroyShell() {
    m_window.reset();
    m_shell = nullptr;
}

bool ShellWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                              std::chrono::milliseconds step) {
    for (std::chrono::milliseconds passed{0}; passed <= limit; passed += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        env.clock.advance(step);
    }
    return done();
}
