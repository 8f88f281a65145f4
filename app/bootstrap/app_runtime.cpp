#include "app/bootstrap/app_runtime.h"

#include "app/bootstrap/app_overrides.h"
#include "app/bootstrap/single_instance.h"
#include "app/bootstrap/startup_services.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/desktop/desktop_service_providers.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/desktop/window_service.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/shared/views/emoji_store_session.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/media_bytes_loader.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_cache_manager.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <optional>

namespace zuvaro::app {

namespace {

QCoro::Task<> callWindowManager(QString method) {
    const engine::MethodResult result =
        co_await engine::MethodChannel(QStringLiteral("window_manager")).invokeMethod(method);
    if (!result.isSuccess())
        warningPrint(QString(QStringLiteral("[Main] window_manager.") + method + QStringLiteral(" failed: ") +
                             result.errorMessage()));
}

QCoro::Task<> bringToFront() {
    co_await callWindowManager(QStringLiteral("show"));
    co_await callWindowManager(QStringLiteral("focus"));
}

// A service that fails to start is logged; the others and the application go on.
QCoro::Task<> startService(QCoro::Task<QString> start, QString label) {
    const QString error = co_await std::move(start);
    if (!error.isEmpty())
        warningPrint(QString(QStringLiteral("[Main] ") + label + QStringLiteral(" init error: ") + error));
}

}  // namespace

AppRuntime::AppRuntime(engine::Engine* engine, BootstrapOptions options)
    : m_binding(engine)
    , m_options(std::move(options))
    , m_dataFolder(m_options.dataFolder.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                       : m_options.dataFolder)
    , m_services(m_options.services ? m_options.services : std::make_shared<StartupServices>())
    , m_window(std::make_unique<WindowService>()) {
    m_services->setWindowService(m_window.get());
}

AppRuntime::~AppRuntime() {
    // The reverse order of construction. The deferred work first, so that no start-up task
    // starts on what goes next; then the views, as they read the state.
    m_deferred.reset();
    delete m_root.data();
    // What the views reached outside the container goes before it.
    installMediaNetworkAccess(nullptr);
    m_mediaNetwork.reset();
    AvatarCacheManager::install(nullptr);
    ChatMediaCacheManager::install(nullptr);
    GlobalHaptics::install(nullptr);
    if (m_globalHaptics)
        m_globalHaptics->setVibrationSetting({});
    m_globalHaptics.reset();
    Haptics::install(nullptr);
    m_haptics.reset();
    emoji_store_detail::StoreSession::setAppContainer(nullptr);
    // The container disposes its services in the reverse order of their creation: the
    // realtime connection closes, pending state is saved, the database closes.
    m_container.reset();
    // Then the guard, so that a second client takes over only once this one let go of the data.
    m_singleInstance.reset();
    m_instanceLock.reset();
    m_window.reset();
    m_services.reset();
}

AppRuntime* AppRuntime::of(const engine::Engine* engine) {
    return engine ? qobject_cast<AppRuntime*>(engine->application()) : nullptr;
}

QCoro::Task<> AppRuntime::start(QPointer<AppRuntime> runtime) {
    // Start-up waits on the database and the window; when the engine ended the runtime
    // meanwhile, it ends.
    storage::IsarOpenOptions openOptions;
    openOptions.directory = runtime->m_dataFolder;
    openOptions.firstAttemptLimit = runtime->m_options.databaseOpenLimit;
    openOptions.hooks = runtime->m_options.databaseHooks;
    PerformanceTraceSpan databaseSpan =
        PerformanceTraceService::start(PerformanceTraceService::startupSpanName(u"isar_open"));
    QCoro::Task<storage::IsarOpenResult> opening = storage::openIsar(std::move(openOptions));
    // The open decides at once whether another client holds the data (the task has then
    // ended): only when none does is the window placed and shown, while the database opens
    // on its worker. Both are done before the root view is mounted.
    std::optional<QCoro::Task<QString>> placing;
    if (!opening.isReady())
        placing.emplace(runtime->m_services->initializeWindow());
    storage::IsarOpenResult opened = co_await std::move(opening);
    if (!runtime)
        co_return;
    if (opened.status == storage::IsarOpenResult::Status::Opened)
        databaseSpan.end(QStringLiteral("attempts=") + QString::number(opened.attempts));
    else
        databaseSpan.fail(opened.error);

    runtime->m_singleInstance = std::make_unique<SingleInstance>(runtime->m_dataFolder);
    switch (opened.status) {
        case storage::IsarOpenResult::Status::AnotherInstance: {
            // Another client of this user runs on the same data: it comes to the front and
            // this one ends before it shows anything.
            const bool handedOver = co_await runtime->m_singleInstance->handOver();
            if (!runtime)
                co_return;
            debugPrint(handedOver ? QStringLiteral("[Main] Handed over to the running client")
                                  : QString(QStringLiteral("[Main] The running client did not answer: ") +
                                            opened.error));
            co_await callWindowManager(QStringLiteral("destroy"));
            co_return;
        }
        case storage::IsarOpenResult::Status::Opened:
            // Handed to the container's database service once the container is built.
            break;
        case storage::IsarOpenResult::Status::Failed:
            runtime->m_instanceLock = std::move(opened.instanceLock);
            break;
    }
    if (runtime->m_singleInstance->listen()) {
        QObject::connect(runtime->m_singleInstance.get(), &SingleInstance::activationRequested,
                         runtime.data(), [] { fireAndForget(bringToFront()); });
    }

    if (!placing)
        placing.emplace(runtime->m_services->initializeWindow());
    const QString windowError = co_await std::move(*placing);
    if (!runtime)
        co_return;
    if (!windowError.isEmpty())
        warningPrint(QString(QStringLiteral("[Main] WindowService init error: ") + windowError));

    runtime->buildContainer(std::move(opened.database));
    runtime->mountRoot();
}

void AppRuntime::buildContainer(std::unique_ptr<storage::IsarDatabase> database) {
    m_container = std::make_unique<ProviderContainer>();
    // The window service placed the window before the container existed: the container takes
    // it over. With the database it is among the first values built, so among the last to go.
    m_container->overrideProvider(windowServiceProvider,
                                  [this](ProviderContainer&) { return std::move(m_window); });
    const QString preferencesFile =
        m_options.preferencesFile.isEmpty() ? Preferences::defaultFilePath() : m_options.preferencesFile;
    installStartupOverrides(*m_container, preferencesFile);
    if (m_options.overrides)
        m_options.overrides(*m_container);
    storage::IsarService& isar = m_container->read(isarServiceProvider);
    if (database)
        isar.setIsar(std::move(database));
    m_container->read(windowServiceProvider);
    m_services->setContainer(m_container.get());
    if (engine::Engine* engine = m_binding.engine())
        MediaSourcePolicy::setAssetRoot(
            engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()));
    // The views reach these without a container: each is handed to them here and taken back
    // in the destructor, before the container goes.
    emoji_store_detail::StoreSession::setAppContainer(m_container.get());
    m_haptics = std::make_unique<Haptics>();
    Haptics::install(m_haptics.get());
    m_globalHaptics = std::make_unique<GlobalHaptics>();
    m_globalHaptics->setVibrationSetting(
        [container = QPointer<ProviderContainer>(m_container.get())]() -> std::optional<bool> {
            if (!container)
                return std::nullopt;
            return container->read(notificationSoundServiceProvider).state().inAppVibrate;
        });
    GlobalHaptics::install(m_globalHaptics.get());
    ChatMediaCacheManager::installSource(
        [container = QPointer<ProviderContainer>(m_container.get())]() -> ChatMediaCache* {
            return container ? &container->read(chatMediaCacheProvider) : nullptr;
        });
    AvatarCacheManager::installSource(
        [container = QPointer<ProviderContainer>(m_container.get())]() -> AvatarFileCache* {
            return container ? &container->read(avatarFileCacheProvider) : nullptr;
        });
    m_mediaNetwork = std::make_unique<QNetworkAccessManager>();
    m_mediaNetwork->setCache(nullptr);
    installMediaNetworkAccess(m_mediaNetwork.get());
    // Its construction starts the session restore and follows the REST client's expiry.
    m_container->read(authServiceProvider);
}

void AppRuntime::mountRoot() {
    auto* root = new ZuvaroApp(*m_container);
    m_root = root;
    m_binding.runApp(root);
    if (QWidget* window = root->window(); window && window != root) {
        window->winId();
        m_container->read(appLifecycleProvider).setWindow(window->windowHandle());
    }
    m_deferred = std::make_unique<QObject>();
    m_binding.addPostFrameCallback([deferred = QPointer<QObject>(m_deferred.get()), this] {
        if (!deferred)
            return;
        runDeferredStartupTasks();
        if (m_root)
            m_root->onFirstFrame();
    });
}

void AppRuntime::runDeferredStartupTasks() {
    StartupServices& services = *m_services;
    fireAndForget(
        startService(services.initializeDesktopNotifications(), QStringLiteral("DesktopNotification")));
    fireAndForget(startService(services.initializeTray(), QStringLiteral("TrayService")));
    fireAndForget(startService(services.initializeHotkeys(), QStringLiteral("HotkeyService")));
    ClockTimer::singleShot(kOfflineQueueStartDelay, m_deferred.get(), [services = m_services] {
        fireAndForget(
            startService(services->initializeOfflineQueue(), QStringLiteral("OfflineMessageQueue")));
    });
}

}  // namespace zuvaro::app

#include "moc_app_runtime.cpp"
