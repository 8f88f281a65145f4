#include "app/bootstrap/bootstrap_app.h"

#include "app/bootstrap/app_binding.h"
#include "app/bootstrap/app_overrides.h"
#include "app/bootstrap/single_instance.h"
#include "app/bootstrap/startup_services.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store.h"
#include "app/core/services/desktop/notification_sound_service.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/performance_trace_service.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/utils/preferences_provider.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/media_source_policy.h"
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
#include <QPointer>
#include <QStandardPaths>

#include <optional>

namespace zuvaro::app {

namespace {

// What start-up keeps for the life of the process.
struct AppRuntime {
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QLockFile> instanceLock;
    std::unique_ptr<SingleInstance> singleInstance;
    std::shared_ptr<StartupServices> services;
    std::unique_ptr<QObject> lifetime = std::make_unique<QObject>();
    // Mounted in the engine's view; it goes before the container it reads.
    QPointer<ZuvaroApp> root;
};

std::unique_ptr<AppRuntime>& runtimeSlot()
{
    static std::unique_ptr<AppRuntime> runtime;
    return runtime;
}

QtMessageHandler previousMessageHandler = nullptr;

// Qt's own warnings still reach the console; their text also goes to the sink. A warning
// that Qt raises while the line is being redacted or printed goes to the console only: the
// handler never runs inside itself.
void forwardQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static thread_local bool forwarding = false;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    if (forwarding || (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg))
        return;
    forwarding = true;
    warningPrint(redactSecrets(message));
    forwarding = false;
}

void installErrorHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousMessageHandler = qInstallMessageHandler(forwardQtMessage);
}

QCoro::Task<> callWindowManager(QString method)
{
    const engine::MethodResult result =
        co_await engine::MethodChannel(QStringLiteral("window_manager")).invokeMethod(method);
    if (!result.isSuccess())
        warningPrint(QString(QStringLiteral("[Main] window_manager.") + method + QStringLiteral(" failed: ") +
                             result.errorMessage()));
}

QCoro::Task<> bringToFront()
{
    co_await callWindowManager(QStringLiteral("show"));
    co_await callWindowManager(QStringLiteral("focus"));
}

// A service that fails to start is logged; the others and the application go on.
QCoro::Task<> startService(QCoro::Task<QString> start, QString label)
{
    const QString error = co_await std::move(start);
    if (!error.isEmpty())
        warningPrint(QString(QStringLiteral("[Main] ") + label + QStringLiteral(" init error: ") + error));
}

void runDeferredNativeStartupTasks(AppRuntime& runtime)
{
    StartupServices& services = *runtime.services;
    fireAndForget(startService(services.initializeDesktopNotifications(), QStringLiteral("DesktopNotification")));
    fireAndForget(startService(services.initializeTray(), QStringLiteral("TrayService")));
    fireAndForget(startService(services.initializeHotkeys(), QStringLiteral("HotkeyService")));
    ClockTimer::singleShot(kOfflineQueueStartDelay, runtime.lifetime.get(),
                           [services = runtime.services] {
                               fireAndForget(startService(services->initializeOfflineQueue(),
                                                          QStringLiteral("OfflineMessageQueue")));
                           });
}

QString defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace

ProviderContainer* appContainer()
{
    AppRuntime* runtime = runtimeSlot().get();
    return runtime ? runtime->container.get() : nullptr;
}

void shutdownApp() {
    std::unique_ptr<AppRuntime> runtime = std::move(runtimeSlot());
    if (!runtime)
        return;
    // The views first, as they read the state; then what start-up scheduled, so that no
    // deferred task starts on a container that is going.
    delete runtime->root.data();
    runtime->lifetime.reset();
    // The container disposes its services in the reverse order of their creation: the
    // realtime connection closes, pending state is saved.
    if (runtime->container) {
        ProviderContainer::setGlobal(nullptr);
        runtime->container.reset();
        BackgroundKeepAlivePolicyStore::instance().setPreferences(nullptr);
        OfflineMessageQueue::instance().setPreferences(nullptr);
    }
    runtime->services.reset();
    storage::IsarService::instance().close();
    // Last, so that a second client can take over only once this one has let go of the data.
    runtime->singleInstance.reset();
    runtime->instanceLock.reset();
}

QCoro::Task<> bootstrapApp(engine::Engine* engine, BootstrapOptions options)
{
    AppBinding& binding = AppBinding::ensureInitialized(engine);
    if (options.discardDiagnostics)
        setDiagnosticSink([](QStringView) {});
    installErrorHooks();

    shutdownApp();
    runtimeSlot() = std::make_unique<AppRuntime>();
    AppRuntime& runtime = *runtimeSlot();
    runtime.services = options.services ? options.services : std::make_shared<StartupServices>();
    // The application ends with the engine, while Qt and the plug-ins still run: nothing of
    // it is left for the exit handlers.
    if (engine)
        QObject::connect(engine, &engine::Engine::aboutToShutDown, runtime.lifetime.get(),
                         [] { shutdownApp(); });
    // Start-up waits on the database and the window; when the engine went meanwhile, it ends.
    const auto endedMeanwhile = [&runtime] { return runtimeSlot().get() != &runtime; };

    const QString dataFolder = options.dataFolder.isEmpty() ? defaultDataFolder() : options.dataFolder;
    storage::IsarOpenOptions openOptions;
    openOptions.directory = dataFolder;
    openOptions.firstAttemptLimit = options.databaseOpenLimit;
    openOptions.hooks = options.databaseHooks;
    PerformanceTraceSpan databaseSpan =
        PerformanceTraceService::start(PerformanceTraceService::startupSpanName(u"isar_open"));
    QCoro::Task<storage::IsarOpenResult> opening = storage::openIsar(std::move(openOptions));
    // The open decides at once whether another client holds the data (the task has then
    // ended): only when none does is the window placed and shown, while the database opens
    // on its worker. Both are done before the root view is mounted.
    std::optional<QCoro::Task<QString>> placing;
    if (!opening.isReady())
        placing.emplace(runtime.services->initializeWindow());
    storage::IsarOpenResult opened = co_await std::move(opening);
    if (endedMeanwhile())
        co_return;
    if (opened.status == storage::IsarOpenResult::Status::Opened)
        databaseSpan.end(QStringLiteral("attempts=") + QString::number(opened.attempts));
    else
        databaseSpan.fail(opened.error);

    runtime.singleInstance = std::make_unique<SingleInstance>(dataFolder);
    switch (opened.status) {
    case storage::IsarOpenResult::Status::AnotherInstance: {
        // Another client of this user runs on the same data: it comes to the front and
        // this one ends before it shows anything.
        const bool handedOver = co_await runtime.singleInstance->handOver();
        if (endedMeanwhile())
            co_return;
        debugPrint(handedOver ? QStringLiteral("[Main] Handed over to the running client")
                              : QString(QStringLiteral("[Main] The running client did not answer: ") + opened.error));
        co_await callWindowManager(QStringLiteral("destroy"));
        co_return;
    }
    case storage::IsarOpenResult::Status::Opened:
        storage::IsarService::instance().setIsar(std::move(opened.database));
        break;
    case storage::IsarOpenResult::Status::Failed:
        runtime.instanceLock = std::move(opened.instanceLock);
        break;
    }
    if (runtime.singleInstance->listen()) {
        QObject::connect(runtime.singleInstance.get(), &SingleInstance::activationRequested,
                         runtime.lifetime.get(), [] { fireAndForget(bringToFront()); });
    }

    if (!placing)
        placing.emplace(runtime.services->initializeWindow());
    const QString windowError = co_await std::move(*placing);
    if (endedMeanwhile())
        co_return;
    if (!windowError.isEmpty())
        warningPrint(QString(QStringLiteral("[Main] WindowService init error: ") + windowError));

    runtime.container = std::make_unique<ProviderContainer>();
    ProviderContainer::setGlobal(runtime.container.get());
    const QString preferencesFile =
        options.preferencesFile.isEmpty() ? Preferences::defaultFilePath() : options.preferencesFile;
    installStartupOverrides(*runtime.container, preferencesFile);
    Preferences& preferences = runtime.container->read(preferencesProvider);
    BackgroundKeepAlivePolicyStore::instance().setPreferences(&preferences);
    OfflineMessageQueue::instance().setPreferences(&preferences);
    if (engine)
        MediaSourcePolicy::setAssetRoot(engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()));
    GlobalHaptics::setVibrationSetting([]() -> std::optional<bool> {
        if (!ProviderContainer::hasGlobal())
            return std::nullopt;
        return ProviderContainer::global().read(notificationSoundServiceProvider).vibrationEnabled();
    });
    // Its construction starts the session restore and follows the REST client's expiry.
    runtime.container->read(authServiceProvider);

    auto* root = new ZuvaroApp(*runtime.container);
    runtime.root = root;
    binding.runApp(root);
    if (QWidget* window = root->window(); window && window != root) {
        window->winId();
        runtime.container->read(appLifecycleProvider).setWindow(window->windowHandle());
    }
    binding.addPostFrameCallback(
        [lifetime = QPointer<QObject>(runtime.lifetime.get()), root = QPointer<ZuvaroApp>(root)] {
            if (!lifetime || !runtimeSlot())
                return;
            runDeferredNativeStartupTasks(*runtimeSlot());
            if (root)
                root->onFirstFrame();
        });
}

}  // namespace zuvaro::app
