/*
 * Builds a test world around a desktop home page: a service environment, a provider container
 * reading from it, and a window that holds the page. start() comes first, because the other
 * methods dereference the container it creates. addAccount() and signIn() then put a user in
 * place, waitRealtimeConnected() waits for the live connection, and shell() creates the window on
 * demand. Time moves through env, so the waiting helpers end up in its advanceUntil().
 */
#include "tests/support/desktop_shell_world.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/hotkey_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "engine/method_channel.h"
#include "framework/preferences.h"
#include "tests/support/client_container.h"

#include <QCborArray>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace zuvaro;

ShellWorld::ShellWorld() = default;

ShellWorld::~ShellWorld() {
    // The page was built on a reference to the container, so it has to go before the container
    // does. The channel handler is replaced last, when no service of this container is left to
    // call it.
    destroyShell();
    m_container.reset();
    engine::MethodChannel(u"connectivity"_s).setMethodCallHandler({});
}

bool ShellWorld::start(const QJsonObject& settingsOverrides) {
    if (!env.start())
        return false;
    // Settings and the connectivity answer are put in place before the container exists, so
    // services that look at them while starting find them.
    testing::publishSettings(env, settingsOverrides);
    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });

    m_container = testing::makeClientContainer(env);
    m_container->read(app::windowServiceProvider).setPreferences(env.preferences.get());
    const app::AuthService& auth = m_container->read(app::authServiceProvider);
    const api::EndpointManager& manager = m_container->read(app::endpointManagerProvider);
    // Nothing is awaited here: start() reports whether the session has left its initial state and
    // the endpoints are initialized by now.
    return auth.state().status != app::AuthStatus::initial && manager.isInitialized();
}

qint64 ShellWorld::addAccount(const QString& username) {
    // The password must stay the one signIn() sends, since callers never pass one. For "ann" the
    // stored uuid is "uuid-ann" and the nickname "Nick ann".
    return env.service.addUser(QJsonObject{{u"uuid"_s, QString(u"uuid-"_s + username)},
                                           {u"username"_s, username},
                                           {u"nickname"_s, QString(u"Nick "_s + username)},
                                           {u"status"_s, 1},
                                           {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                               u"secret-pass"_s);
}

bool ShellWorld::signIn(const QString& username) {
    app::AuthService& auth = m_container->read(app::authServiceProvider);
    // waitFor runs a nested event loop until the coroutine ends, so queued events are handled
    // during this call.
    const QString deviceId = QCoro::waitFor(m_container->read(app::deviceServiceProvider).getDeviceId());
    QCoro::waitFor(auth.login(username, u"secret-pass"_s, deviceId, u"test-pc"_s));
    return auth.state().status == app::AuthStatus::authenticated;
}

bool ShellWorld::waitRealtimeConnected() {
    app::WebSocketService& ws = m_container->read(app::webSocketServiceProvider);
    return advanceUntil([&] {
        // Both ends must agree: the client may report a connection while the double lists none, or
        // the reverse.
        return ws.state() == app::WSConnectionState::connected &&
               !env.service.realtime().openConnectionIds().isEmpty();
    });
}

app::HomeDesktopPage& ShellWorld::shell() {
    // Later calls return the same page until destroyShell(); window() is valid only between the
    // two.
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
    // The window owns the page as its child, so this deletes both. Clearing the raw pointer
    // afterwards lets the next shell() build a new pair.
    m_window.reset();
    m_shell = nullptr;
}

bool ShellWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                              std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}
