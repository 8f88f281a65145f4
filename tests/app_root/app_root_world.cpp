#include "tests/app_root/app_root_world.h"

#include "app/bootstrap/app_overrides.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "tests/support/fake_routes.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;

namespace {
const QStringList kPlayedChannels{u"connectivity"_s, u"window_manager"_s, u"tray"_s, u"notifications"_s};
}

AppRootWorld::AppRootWorld() = default;

AppRootWorld::~AppRootWorld() {
    delete m_root;
    m_container.reset();
    for (const QString& channel : kPlayedChannels)
        engine::MethodChannel(channel).setMethodCallHandler({});
    app::TrayService::instance().resetForTesting();
    app::DesktopNotificationService::instance().resetForTesting();
}

bool AppRootWorld::start(const QJsonObject& settingsOverrides) {
    if (!env.start())
        return false;
    QJsonObject settings = testing::settingsDocument(env.service);
    for (auto it = settingsOverrides.begin(); it != settingsOverrides.end(); ++it)
        settings.insert(it.key(), it.value());
    testing::setSettingsDocument(env.service, settings);
    // A fresh stored copy: reading the settings needs no request.
    env.preferences->setString(QString::fromUtf16(app::kSystemSettingsCacheKey),
                               QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    env.preferences->setInt(QString::fromUtf16(app::kSystemSettingsCacheTimeKey),
                            env.clock.now().millisecondsSinceEpoch());

    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    engine::MethodChannel(u"window_manager"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            if (call.method == u"setTitle"_s)
                windowTitles.append(call.arguments.toMap().value(u"title"_s).toString());
            co_return engine::MethodResult::success(true);
        });
    engine::MethodChannel(u"tray"_s).setMethodCallHandler(
        [this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            trayCalls.append({call.method, call.arguments});
            co_return engine::MethodResult::success(true);
        });
    engine::MethodChannel(u"notifications"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            notificationCalls.append({call.method, call.arguments});
            co_return engine::MethodResult::success(true);
        });
    return true;
}

app::ZuvaroApp& AppRootWorld::boot() {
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
    // The endpoint bootstrap goes to the double first; later requests see its result.
    api::EndpointManager& manager = container.read(app::endpointManagerProvider);
    QTest::qWaitFor([&manager] { return manager.isInitialized(); }, 5000);
    m_root = new app::ZuvaroApp(container);
    m_root->resize(800, 600);
    m_root->show();
    return *m_root;
}

qint64 AppRootWorld::addAccount(const QString& username, const QString& password) {
    return env.service.addUser(QJsonObject{{u"uuid"_s, QString(u"uuid-"_s + username)},
                                           {u"username"_s, username},
                                           {u"nickname"_s, QString(u"Nick "_s + username)},
                                           {u"status"_s, 1},
                                           {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                               password);
}

bool AppRootWorld::signIn(const QString& username, const QString& password) {
    app::AuthService& auth = m_container->read(app::authServiceProvider);
    const QString deviceId = await(m_container->read(app::deviceServiceProvider).getDeviceId());
    await(auth.login(username, password, deviceId, u"test-pc"_s));
    return auth.state().status == app::AuthStatus::authenticated;
}

bool AppRootWorld::waitRealtimeConnected() {
    app::WebSocketService& ws = m_container->read(app::webSocketServiceProvider);
    return advanceUntil([&] {
        return ws.state() == app::WSConnectionState::connected &&
               !env.service.realtime().openConnectionIds().isEmpty();
    });
}

bool AppRootWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                std::chrono::milliseconds step) {
    for (std::chrono::milliseconds passed{0}; passed <= limit; passed += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        env.clock.advance(step);
    }
    return done();
}
