#include "app/bootstrap/app_overrides.h"

#include "app/core/services/api_providers.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"

#include "app/core/services/auth/session_hooks.h"
#include "app/core/services/desktop/push_notification_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/features/moments/providers/moment_provider.h"
#include "app/shared/widgets/avatar/avatar_cache_prefetch_service.h"
#include "framework/state/provider_container.h"

#include <QPointer>

namespace zuvaro::app {

namespace {

class PushTokenHook final : public PushTokenRegistry {
public:
    explicit PushTokenHook(PushNotificationService& push) : m_push(push) {}
    QCoro::Task<void> clearToken() override { co_await m_push.clearToken(); }

private:
    PushNotificationService& m_push;
};

// The moments holder reads the realtime connection, which reads the sign-in service that
// builds this hook: the hook holds the container and resets the holder only when one exists
// (one never built has nothing to reset; one rebuilt for a new REST client is the one reset).
class MomentsHook final : public MomentsStateReset {
public:
    explicit MomentsHook(ProviderContainer& container) : m_container(&container) {}
    void reset() override {
        if (m_container && m_container->exists(momentProvider))
            m_container->read(momentProvider).reset();
    }

private:
    QPointer<ProviderContainer> m_container;
};

// Sign-out empties only the leaving account's messages; the queue was told that account on
// every sign-in change, and sign-out runs before the state says nobody is signed in.
class OfflineQueueHook final : public OfflineQueueReset {
public:
    explicit OfflineQueueHook(OfflineMessageQueue& queue) : m_queue(queue) {}
    QCoro::Task<void> clear() override {
        if (!m_queue.accountId().isEmpty())
            m_queue.clearAccount(m_queue.accountId());
        co_return;
    }

private:
    OfflineMessageQueue& m_queue;
};

}  // namespace

void installMomentsResetHook(ProviderContainer& container) {
    container.overrideProvider(momentsStateResetProvider,
                               [](ProviderContainer& c) { return std::make_unique<MomentsHook>(c); });
}

void installSessionHookOverrides(ProviderContainer& container) {
    container.overrideProvider(pushTokenRegistryProvider, [](ProviderContainer& c) {
        return std::make_unique<PushTokenHook>(c.read(pushNotificationServiceProvider));
    });
    installMomentsResetHook(container);
    container.overrideProvider(offlineQueueResetProvider, [](ProviderContainer& c) {
        return std::make_unique<OfflineQueueHook>(c.read(offlineMessageQueueProvider));
    });
    installAvatarCachePrefetch(container);
}

void installStartupOverrides(ProviderContainer& container, const QString& preferencesFile) {
    container.overrideProvider(preferencesProvider, [preferencesFile](ProviderContainer&) {
        return std::make_unique<Preferences>(preferencesFile);
    });
    container.overrideProvider(keepAliveModeStoreProvider, [](ProviderContainer& c) {
        return std::make_unique<KeepAliveModeStoreAdapter>(c.read(backgroundKeepAlivePolicyStoreProvider));
    });
    container.overrideProvider(systemSettingsApiProvider, [](ProviderContainer& c) {
        return std::make_unique<ApiClientSettingsApi>(c.read(apiClientProvider));
    });
    installSessionHookOverrides(container);
}

}  // namespace zuvaro::app
