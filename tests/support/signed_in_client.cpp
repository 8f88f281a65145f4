#include "tests/support/signed_in_client.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "app/core/services/device_service.h"
#include "app/core/services/e2ee/e2ee_service.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/endpoint_override.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/wait_until.h"

#include <QHash>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Runs `task` to its end. The sign-in's steps wait on real work (loopback answers, the keyring,
// the device key made on a worker), which the clock standing lets finish; a step still waiting
// after that waits on a timer, and the clock moves for it. When the virtual limit passed in a
// few real milliseconds, before an answer was back, real I/O finishes it.
template <typename T>
std::optional<T> finish(ApiEnvironment& env, QCoro::Task<T>&& task) {
    auto pending = startTask(std::move(task));
    if (waitUntil([&] { return pending->done(); }, 3000))
        return pending->value;
    if (!env.advanceUntil([&] { return pending->done(); }, std::chrono::minutes(2),
                          std::chrono::milliseconds(50)) &&
        !waitUntil([&] { return pending->done(); }, 20000)) {
        return std::nullopt;
    }
    return pending->value;
}

// The account's device key pair in the secure store. Making one (two 2048-bit primes) costs
// most of a sign-in, so each user's first pair in this process is kept and handed to the next
// sign-in of that user, whose store starts empty; it is still registered with its double.
class DeviceKeyEntries {
public:
    explicit DeviceKeyEntries(const QString& account)
        : m_public(u"e2ee_public_key_"_s + account), m_private(u"e2ee_private_key_"_s + account) {}

    void reuse(SecureStoreDouble& store) const {
        const auto kept = made().constFind(m_public);
        if (kept == made().cend() || store.values.contains(m_public) || store.values.contains(m_private))
            return;
        store.values.insert(m_public, kept->first);
        store.values.insert(m_private, kept->second);
    }
    void remember(const SecureStoreDouble& store) const {
        const QString publicJwk = store.values.value(m_public);
        const QString privateJwk = store.values.value(m_private);
        if (!publicJwk.isEmpty() && !privateJwk.isEmpty() && !made().contains(m_public))
            made().insert(m_public, {publicJwk, privateJwk});
    }

private:
    static QHash<QString, std::pair<QString, QString>>& made() {
        static QHash<QString, std::pair<QString, QString>> pairs;
        return pairs;
    }

    QString m_public;
    QString m_private;
};

}  // namespace

std::unique_ptr<ProviderContainer> clientContainer(const FakeService& service,
                                                   const QString& preferencesFile) {
    auto container = std::make_unique<ProviderContainer>();
    container->overrideProvider(app::preferencesProvider, [preferencesFile](ProviderContainer&) {
        return std::make_unique<Preferences>(preferencesFile);
    });
    const api::EndpointSettings endpoints = settingsFor(service);
    zuvaro::testing::overrideEndpoints(*container, endpoints);
    container->overrideProvider(app::systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<app::ApiClientSettingsApi>(c.read(app::apiClientProvider));
    });
    container->overrideProvider(app::keepAliveModeStoreProvider, [](ProviderContainer& c) {
        return std::make_unique<app::KeepAliveModeStoreAdapter>(
            c.read(app::backgroundKeepAlivePolicyStoreProvider));
    });
    return container;
}

bool signInClient(ApiEnvironment& env, ProviderContainer& container, qint64 userId, const QString& username,
                  const std::function<void()>& signedIn, const QString& password) {
    app::AuthService& auth = container.read(app::authServiceProvider);
    if (!waitUntil([&auth] { return auth.state().status != app::AuthStatus::initial; }, 10000)) {
        qWarning("sign-in of %s: the session restore did not end", qPrintable(username));
        return false;
    }
    api::EndpointManager& manager = container.read(app::endpointManagerProvider);
    if (!waitUntil([&manager] { return manager.isInitialized(); }, 10000)) {
        qWarning("sign-in of %s: the endpoint bootstrap did not end", qPrintable(username));
        return false;
    }
    const std::optional<QString> deviceId =
        finish(env, container.read(app::deviceServiceProvider).getDeviceId());
    if (!deviceId) {
        qWarning("sign-in of %s: no device id", qPrintable(username));
        return false;
    }
    // The account is the user's uuid; users seeded without one of their own use their id. The
    // kept pair goes in before the sign-in, whose eager key registration would make one.
    const QString uuid = env.service.store().user(userId).value(u"uuid"_s).toString();
    for (const QString& account : {QString::number(userId), uuid}) {
        if (!account.isEmpty())
            DeviceKeyEntries(account).reuse(env.secureStore);
    }
    if (!finish(env, auth.login(username, password, *deviceId, u"test-pc"_s))) {
        qWarning("sign-in of %s: the sign-in did not end", qPrintable(username));
        return false;
    }
    if (auth.state().status != app::AuthStatus::authenticated ||
        (auth.state().accountId() != QString::number(userId) && auth.state().accountId() != uuid)) {
        qWarning("sign-in of %s: the sign-in failed", qPrintable(username));
        return false;
    }
    const DeviceKeyEntries entries(auth.state().accountId());
    const std::optional<std::optional<QString>> registered =
        finish(env, container.read(app::e2eeServiceProvider).ensureDeviceKeyRegistered());
    entries.remember(env.secureStore);
    if (!registered || *registered) {
        qWarning("sign-in of %s: the device key was not registered: %s", qPrintable(username),
                 qPrintable(registered ? registered->value_or(QString()) : u"no answer"_s));
        return false;
    }
    if (signedIn) {
        signedIn();
    }
    app::WebSocketService& ws = container.read(app::webSocketServiceProvider);
    const auto connected = [&] {
        return ws.state() == app::WSConnectionState::connected &&
               !env.service.realtime().connectionIdsOf(userId).isEmpty();
    };
    if (!env.advanceUntil(connected, std::chrono::seconds(30), std::chrono::milliseconds(50)) &&
        !waitUntil(connected, 10000)) {
        qWarning("sign-in of %s: the realtime connection did not open", qPrintable(username));
        return false;
    }
    // Past the REST client's hold of repeated reads: the test's first read of an address the
    // sign-in read (the system settings, say) reaches the double.
    env.clock.advance(std::chrono::seconds(1));
    return true;
}

}  // namespace zuvaro::testing
