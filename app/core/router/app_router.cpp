#include "app/core/router/app_router.h"

#include "app/core/router/app_routes.h"
#include "app/core/router/go_router_refresh_stream.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/state/provider_container.h"

#include <QMetaObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Makes the refresh stream notify on every change of systemSettingsProvider: each new value of
// its notifier, and each rebuild of the provider (a refresh that brought new settings). It
// watches the provider, so the provider stays built and is rebuilt after an invalidation.
class SettingsListener : public QObject {
public:
    SettingsListener(ProviderContainer& container, GoRouterRefreshStream& stream)
        : QObject(&stream), m_container(&container), m_stream(&stream) {
        connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
            if (provider == &systemSettingsProvider) {
                m_stream->notifyListeners();
                attach();
            }
        });
        // Read later, not while the router is being built: what a factory reads becomes its
        // dependency, and every refresh of the settings would then dispose the router.
        QMetaObject::invokeMethod(
            this, [this] { start(); }, Qt::QueuedConnection);
    }

private:
    void start() {
        if (!m_container || m_watch.isActive()) {
            return;
        }
        m_watch = m_container->watch(systemSettingsProvider);
        attach();
    }

    void attach() {
        if (!m_watch.isActive()) {
            return;
        }
        disconnect(m_changes);
        m_changes = connect(&m_watch.get(), &NotifierBase::stateChanged, m_stream,
                            &GoRouterRefreshStream::notifyListeners);
    }

    QPointer<ProviderContainer> m_container;
    GoRouterRefreshStream* m_stream;
    Subscription<SystemSettingsNotifier> m_watch;
    QMetaObject::Connection m_changes;
};

}  // namespace

const Provider<router::Router> appRouterProvider(u"appRouterProvider"_s, [](ProviderContainer& container) {
    const AuthService& auth = container.read(authServiceProvider);
    const SystemSettingsService& settings = container.read(systemSettingsServiceProvider);
    auto router = std::make_unique<router::Router>(appRouterConfig(container, auth, settings));
    auto* refresh = new GoRouterRefreshStream(container.read(authServiceProvider), router.get());
    QObject::connect(refresh, &GoRouterRefreshStream::notified, router.get(), &router::Router::refresh);
    new SettingsListener(container, *refresh);
    return router;
});

}  // namespace zuvaro::app
