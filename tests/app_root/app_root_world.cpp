/*
 * Builds a running app root for tests, either directly on a container made for the service double
 * or through the real start-up on an engine of its own. start() has to come first, because it
 * brings up the environment, publishes the settings and installs the handlers that play the
 * platform channels; boot() or bootstrap() then supplies the root. The sign-in and realtime
 * helpers read their services from whichever container is current. Some waits run in real time
 * through QTest::qWaitFor, others move the virtual clock through advanceUntil().
 */
#include "tests/app_root/app_root_world.h"

#include "app/bootstrap/app_runtime.h"
#include "app/bootstrap/bootstrap_app.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_notification_service.h"
#include "app/core/services/desktop/tray_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/router/router.h"
#include "tests/support/client_container.h"
#include "tests/support/endpoint_override.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace zuvaro;

namespace {
// Must name the channels start() sets handlers on: three of those handlers capture the world, and
// the destructor clears them through this list.
const QStringList kPlayedChannels{u"connectivity"_s, u"window_manager"_s, u"tray"_s, u"notifications"_s};
}

AppRootWorld::AppRootWorld() = default;

// endEngine() goes first and nulls m_root when the engine owned the root, so the delete below
// touches only a root made by boot(). That root goes before the container it was built on.
AppRootWorld::~AppRootWorld() {
    endEngine();
    delete m_root;
    m_container.reset();
    for (const QString& channel : kPlayedChannels)
        engine::MethodChannel(channel).setMethodCallHandler({});
}

bool AppRootWorld::start(const QJsonObject& settingsOverrides) {
    if (!env.start())
        return false;
    // A fresh stored copy: reading the settings needs no request.
    testing::publishSettings(env, settingsOverrides);

    engine::MethodChannel(u"connectivity"_s)
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{u"wifi"_s});
        });
    engine::MethodChannel(u"window_manager"_s)
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            // Titles alone are recorded, but any other window call is answered with success too.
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

// Call it once per world: the root is held by a raw pointer, and a second call would replace the
// container under the first root. signInToChatList() boots by itself.
app::ZuvaroApp& AppRootWorld::boot() {
    m_container = testing::makeClientContainer(env);
    ProviderContainer& container = *m_container;
    m_root = new app::ZuvaroApp(container);
    m_root->resize(800, 600);
    m_root->show();
    return *m_root;
}

// Needs a root from boot(). The layout has no margins, so the view takes the whole window.
QWidget& AppRootWorld::mountInHostWindow(QSize size) {
    m_host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new engine::EngineView(m_host.get());
    layout->addWidget(view);
    view->setRootView(m_root);
    m_host->resize(size);
    m_host->show();
    return *m_host;
}

bool AppRootWorld::bootstrap(const std::function<void(ProviderContainer&)>& follow,
                             const std::function<void(engine::Engine&)>& plugins) {
    // Takes down what boot() built, root before container. The pointer is nulled because start-up
    // may fail, and the destructor would otherwise delete the root again.
    delete m_root;
    m_root = nullptr;
    m_container.reset();
    m_host = std::make_unique<QWidget>();
    auto* view = new engine::EngineView(m_host.get());
    m_engine =
        std::make_unique<engine::Engine>(engine::EngineProject{}, view, &engine::BinaryMessenger::instance());
    if (plugins)
        plugins(*m_engine);
    app::BootstrapOptions options;
    options.dataFolder = dataFolder();
    options.preferencesFile = env.preferences->filePath();
    options.discardDiagnostics = false;
    const api::EndpointSettings endpoints = settingsFor(env.service);
    // The endpoints are captured by value since the function moves into the options. `follow` runs
    // after them, so whatever it reads already points at the double.
    options.overrides = [follow, endpoints](ProviderContainer& container) {
        testing::overrideEndpoints(container, endpoints);
        if (follow)
            follow(container);
    };
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), std::move(options)));
    app::AppRuntime* runtime = app::AppRuntime::of(m_engine.get());
    if (!runtime || !runtime->container() || !runtime->root())
        return false;
    // Borrowed from the runtime; from here on container() prefers it to m_container.
    m_running = runtime->container();
    m_root = runtime->root();
    app::AuthService& auth = m_running->read(app::authServiceProvider);
    api::EndpointManager& manager = m_running->read(app::endpointManagerProvider);
    // The sign-in restore and the endpoint manager may still be settling when start-up returns, so
    // both get up to 5 s of real time; a timeout gives false.
    return QTest::qWaitFor(
        [&] { return auth.state().status != app::AuthStatus::initial && manager.isInitialized(); }, 5000);
}

// Does nothing without an engine, so it may be called twice. The borrowed pointers are cleared
// before their owner goes, and the host window outlives the engine that was given its view.
void AppRootWorld::endEngine() {
    if (!m_engine)
        return;
    m_running = nullptr;
    m_root = nullptr;
    m_engine.reset();
    m_host.reset();
}

QString AppRootWorld::dataFolder() const {
    return env.dir.filePath(u"data"_s);
}

qint64 AppRootWorld::addAccount(const QString& username, const QString& password) {
    return env.service.addUser(QJsonObject{{u"uuid"_s, QString(u"uuid-"_s + username)},
                                           {u"username"_s, username},
                                           {u"nickname"_s, QString(u"Nick "_s + username)},
                                           {u"status"_s, 1},
                                           {u"created_at"_s, u"2023-05-06T07:08:09.123456Z"_s}},
                               password);
}

bool AppRootWorld::signInToChatList(const QString& username, const QString& password, QSize size,
                                    const QList<qint64>& chatIds, bool activate) {
    app::ZuvaroApp& root = boot();
    root.resize(size);
    if (activate) {
        root.activateWindow();
        if (!QTest::qWaitForWindowActive(&root))
            return false;
    }
    // Called by hand, so the start-up bindings begin before the sign-in.
    root.onFirstFrame();
    if (!signIn(username, password))
        return false;
    return advanceUntil(
        [&] {
            app::ChatPage* page = visible<app::ChatPage>();
            // With empty `chatIds` the row check holds at once, and the home route with a visible
            // chat page is enough.
            return root.router().location() == u"/home"_s && page &&
                   std::all_of(chatIds.cbegin(), chatIds.cend(),
                               [page](qint64 id) { return page->rowFor(QString::number(id)) != nullptr; });
        },
        std::chrono::seconds(20));
}

bool AppRootWorld::signIn(const QString& username, const QString& password) {
    app::AuthService& auth = container().read(app::authServiceProvider);
    const QString deviceId = await(container().read(app::deviceServiceProvider).getDeviceId());
    await(auth.login(username, password, deviceId, u"test-pc"_s));
    // The result is judged by the state the service ends in, not by what login() returned.
    return auth.state().status == app::AuthStatus::authenticated;
}

bool AppRootWorld::sendAs(qint64 from, qint64 chatId, const QString& text) {
    QNetworkAccessManager network;
    QNetworkRequest request(service().url(u"/message/send"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // A token issued for `from` lets another user send without touching the app's own session.
    request.setRawHeader("Authorization", "Bearer " + service().issueToken(from).toUtf8());
    const QJsonObject body{{u"chat_id"_s, QString::number(chatId)},
                           {u"type"_s, 1},
                           {u"content"_s, QJsonObject{{u"text"_s, text}}}};
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return false;
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // A missing code or a body that is no JSON object reads as -1 and so counts as failure.
    return answer.value(u"code").toInt(-1) == 0;
}

bool AppRootWorld::waitRealtimeConnected() {
    app::WebSocketService& ws = container().read(app::webSocketServiceProvider);
    // Both ends are asked: a frame pushed before the double lists the connection would reach
    // nobody.
    return advanceUntil([&] {
        return ws.state() == app::WSConnectionState::connected &&
               !env.service.realtime().openConnectionIds().isEmpty();
    });
}

bool AppRootWorld::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                std::chrono::milliseconds step) {
    return env.advanceUntil(done, limit, step);
}
