#include "app/core/router/app_router.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/go_router_refresh_stream.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "framework/state/provider_container.h"

#include <QLabel>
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

std::unique_ptr<router::Router> makeAppRouter(ProviderContainer& container,
                                              QList<router::RouteEntry> routes) {
    const AuthService& auth = container.read(authServiceProvider);
    const SystemSettingsService& settings = container.read(systemSettingsServiceProvider);
    auto router = std::make_unique<router::Router>(appRouterConfig(std::move(routes), auth, settings));
    auto* refresh = new GoRouterRefreshStream(container.read(authServiceProvider), router.get());
    QObject::connect(refresh, &GoRouterRefreshStream::notified, router.get(), &router::Router::refresh);
    new SettingsListener(container, *refresh);
    return router;
}

QString pageNotFoundText() {
    return pickText(u"Page not found"_s, u"页面不存在"_s, u"頁面不存在"_s);
}

router::Page appErrorPage(const router::RouterState& state) {
    Q_UNUSED(state);
    router::Page page;
    page.kind = router::PageKind::standard;
    page.view = [](const router::RouterState& state) -> QWidget* {
        auto* text = new QLabel(pageNotFoundText() + u": "_s + state.location());
        text->setObjectName(u"pageNotFound"_s);
        text->setAlignment(Qt::AlignCenter);
        return text;
    };
    return page;
}

router::RouterConfig appRouterConfig(QList<router::RouteEntry> routes, const AuthService& auth,
                                     const SystemSettingsService& settings) {
    router::RouterConfig config;
    config.routes = std::move(routes);
    const AuthService* session = &auth;
    const SystemSettingsService* settingsService = &settings;
    config.redirect = [session, settingsService](const router::RouterState& state) {
        return appRedirect(state, session->state(), settingsService->memoryCopy());
    };
    config.errorPage = &appErrorPage;
    // The platform's first location; nothing else is configured.
    config.initialLocation = u"/"_s;
    return config;
}

}  // namespace zuvaro::app
