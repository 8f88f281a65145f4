/*
 * Builds the container's realtime service and ties its connection to the sign-in state. If the
 * user is already signed in at creation, a connect is queued on the event loop. Afterwards each
 * auth notification is compared with the stored previous state and opens the connection, closes it
 * or does nothing. Opening and closing run as detached coroutines that hold the service through a
 * QPointer, so they end without work when the service is already gone.
 */
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/realtime/websocket_service_p.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// True also guarantees that the token holds a value, so callers may dereference it without a
// further check.
bool isSignedIn(const AuthState& state) {
    return state.status == AuthStatus::authenticated && state.token && !state.token->isEmpty();
}

// Both parameters are taken by value because the coroutine outlives the call that starts it.
// Nobody awaits the result, so a failure to open ends here in the log.
QCoro::Task<void> connectWith(QPointer<WebSocketService> service, QString token) {
    if (!service) {
        co_return;
    }
    try {
        co_await service->open(std::move(token));
    } catch (...) {
        realtime_detail::log(u"Connect failed: "_s + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> disconnectSignedOut(QPointer<WebSocketService> service) {
    if (!service) {
        co_return;
    }
    co_await service->close(true);
}

}  // namespace

const Provider<WebSocketService> webSocketServiceProvider(
    u"webSocketServiceProvider"_s, [](ProviderContainer& container) {
        api::EndpointManager& endpoints = container.read(endpointManagerProvider);
        AuthService& auth = container.read(authServiceProvider);
        WebSocketServiceOptions options;
        options.lifecycle = &container.read(appLifecycleProvider);
        auto service = std::make_unique<WebSocketService>(
            endpoints, container.read(backgroundKeepAlivePolicyStoreProvider), std::move(options));
        const QPointer<WebSocketService> guard(service.get());

        const AuthState initial = auth.state();
        if (isSignedIn(initial)) {
            // Right after the creation, not inside it.
            QMetaObject::invokeMethod(
                service.get(), [guard, token = *initial.token] { fireAndForget(connectWith(guard, token)); },
                Qt::QueuedConnection);
        }

        // The notifier only says that the state changed; the previous one is kept here.
        auto previous = std::make_shared<AuthState>(initial);
        // With the service as context object, the connection ends when the service is destroyed,
        // so the slot cannot outlive it.
        QObject::connect(&auth, &NotifierBase::stateChanged, service.get(), [&auth, guard, previous] {
            const AuthState next = auth.state();
            // The stored state moves on before any branch, so the next notification compares with
            // this one even when nothing is done here.
            const AuthState before = std::exchange(*previous, next);
            if (!guard) {
                return;
            }
            if (isSignedIn(next)) {
                // A token that changes while connected is handed over by applyRefreshedHttpToken.
                if (guard->state() != WSConnectionState::connected &&
                    guard->state() != WSConnectionState::connecting) {
                    fireAndForget(connectWith(guard, *next.token));
                }
            } else if (before.status == AuthStatus::authenticated &&
                       next.status != AuthStatus::authenticated) {
                // Runs once per sign-out: a second signed-out notification finds a previous status
                // that is no longer authenticated. A status that stays authenticated with an empty
                // token takes neither branch.
                fireAndForget(disconnectSignedOut(guard));
            }
        });
        // The container deletes the service when the provider is disposed; its destructor
        // disposes it.
        return service;
    });

}  // namespace zuvaro::app
