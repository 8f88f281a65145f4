/*
 * Starts the application on an engine in a temporary data folder and checks what comes up, in
 * which order, and what is gone once the engine ends. A case waits for bootstrapApp and then reads
 * the outcome from the engine's root view, the runtime's container, the captured diagnostics and
 * the list of started services. Part of the start-up is deferred: the desktop services come once
 * the event loop runs, the offline queue once the virtual clock has moved. A case that looks at
 * those must therefore let the loop run or advance the clock first. All cases share the folder
 * layout that options() sets.
 */
#include "app/bootstrap/app_runtime.h"
#include "app/bootstrap/bootstrap_app.h"
#include "app/bootstrap/single_instance.h"
#include "app/bootstrap/startup_services.h"
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/method_channel.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QLockFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace zuvaro;
using namespace std::chrono_literals;

namespace {

// Records when each service was started, on the virtual clock.
class RecordingServices : public app::StartupServices {
public:
    // Names in the order of the calls. The test keeps its own shared_ptr to this object, so it
    // sees entries that deferred start-up adds after bootstrapApp has returned.
    QStringList started;
    QString windowError;

    // The name is recorded before the result is handed back, so a service that reports an error
    // still counts as started.
    QCoro::Task<QString> initializeWindow() override {
        started.append(QStringLiteral("window"));
        co_return windowError;
    }
    // Reports an error in every case, which lets the first case show that the tray and the hotkeys
    // still start after it.
    QCoro::Task<QString> initializeDesktopNotifications() override {
        started.append(QStringLiteral("notifications"));
        co_return QStringLiteral("toast plug-in missing");
    }
    QCoro::Task<QString> initializeTray() override {
        started.append(QStringLiteral("tray"));
        co_return QString();
    }
    QCoro::Task<QString> initializeHotkeys() override {
        started.append(QStringLiteral("hotkeys"));
        co_return QString();
    }
    QCoro::Task<QString> initializeOfflineQueue() override {
        started.append(QStringLiteral("queue"));
        co_return QString();
    }
};

}  // namespace

class BootstrapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsInOrderAndDefersDesktopServices();
    void bothDatabaseAttemptsFailingStillMountsTheRoot();
    void secondClientHandsOverAndEnds();
    void endsWithTheEngine();

private:
    // Null while the engine has no runtime, which is how the hand-over case sees that no
    // application was started. Callers check it before they read a provider.
    ProviderContainer* container() const {
        app::AppRuntime* runtime = app::AppRuntime::of(m_engine.get());
        return runtime ? runtime->container() : nullptr;
    }
    app::BootstrapOptions options(std::shared_ptr<RecordingServices> services) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualClock> m_clock;
    // Built from *m_clock, so it has to go before the clock does.
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<engine::Engine> m_engine;
    // Method names that reached the "window_manager" channel; "destroy" is the sign that a client
    // handed over and closed its window.
    QStringList m_windowCalls;
};

void BootstrapTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<VirtualClock>();
    m_scopedClock = std::make_unique<ScopedClock>(*m_clock);
    m_window = std::make_unique<QWidget>();
    auto* view = new engine::EngineView(m_window.get());
    m_engine =
        std::make_unique<engine::Engine>(engine::EngineProject{}, view, &engine::BinaryMessenger::instance());
    // One test object runs all the cases, so the calls of the previous case would still be here.
    m_windowCalls.clear();
    // The test plays the window-manager plug-in.
    engine::MethodChannel(QStringLiteral("window_manager"))
        .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
            m_windowCalls.append(call.method);
            co_return engine::MethodResult::success(true);
        });
}

// Takes things down in the reverse order of init. The handler goes first because it writes to this
// object, the engine ends while its window and the virtual clock still exist, and the folder goes
// last, after the engine has let go of the database in it.
void BootstrapTest::cleanup() {
    engine::MethodChannel(QStringLiteral("window_manager")).setMethodCallHandler({});
    m_engine.reset();
    m_window.reset();
    m_scopedClock.reset();
    m_clock.reset();
    m_dir.reset();
}

// Two calls within one case name the same data folder and preferences file, so a second start
// meets what the first one left there.
app::BootstrapOptions BootstrapTest::options(std::shared_ptr<RecordingServices> services) const {
    app::BootstrapOptions options;
    options.dataFolder = m_dir->filePath(QStringLiteral("data"));
    options.preferencesFile = m_dir->filePath(QStringLiteral("preferences.ini"));
    options.services = std::move(services);
    options.discardDiagnostics = false;
    return options;
}

void BootstrapTest::startsInOrderAndDefersDesktopServices() {
    // Created before the start-up, so that it is in place when the first message is written.
    DiagnosticCapture capture;
    auto services = std::make_shared<RecordingServices>();
    services->windowError = QStringLiteral("no screen");
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), options(services)));

    QVERIFY(container() && container()->read(app::isarServiceProvider).hasIsar());
    // The database file is created under the data folder from the options, here
    // "data/default.isar" in the temporary folder.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("data/default.isar"))));
    QVERIFY(qobject_cast<app::ZuvaroApp*>(m_engine->rootView()));
    QVERIFY(container());
    QVERIFY(capture.contains(QStringLiteral("[Main] WindowService init error: no screen")));
    const QStringList lines = capture.lines();
    // The line ends in a measured time, so just its beginning can be compared.
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("[Perf] app_startup.isar_open: "));
    }));
    // The window comes before the root view; the desktop services wait for the first frame.
    QCOMPARE(services->started, QStringList{QStringLiteral("window")});

    // QTRY_COMPARE runs the event loop until the lists match, which lets the first frame and the
    // services behind it happen. The virtual clock stands still meanwhile, so the queue is not in
    // the list yet.
    QTRY_COMPARE(services->started, (QStringList{QStringLiteral("window"), QStringLiteral("notifications"),
                                                 QStringLiteral("tray"), QStringLiteral("hotkeys")}));
    QVERIFY(capture.contains(QStringLiteral("[Main] DesktopNotification init error: toast plug-in missing")));

    // The queue starts 3500 ms after the desktop services on the virtual clock: at 3499 ms the
    // list still has its four names, and one more millisecond adds "queue".
    m_clock->advance(3499ms);
    QCOMPARE(services->started.size(), 4);
    m_clock->advance(1ms);
    QCOMPARE(services->started.last(), QStringLiteral("queue"));
}

void BootstrapTest::bothDatabaseAttemptsFailingStillMountsTheRoot() {
    DiagnosticCapture capture;
    auto services = std::make_shared<RecordingServices>();
    app::BootstrapOptions opts = options(services);
    // The hook ignores the number it is given and returns an error each time, so the first attempt
    // and the retry both fail.
    opts.databaseHooks.failOpen = [](int) {
        return std::optional<QString>(QStringLiteral("disk unreadable"));
    };
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), opts));

    QVERIFY(container() && !container()->read(app::isarServiceProvider).hasIsar());
    QVERIFY(qobject_cast<app::ZuvaroApp*>(m_engine->rootView()));
    QVERIFY(capture.contains(QStringLiteral("[Main] Isar retry also failed: disk unreadable")));
    // Four names are the window and the three desktop services: a start without a database still
    // reaches them.
    QTRY_COMPARE(services->started.size(), 4);
}

void BootstrapTest::secondClientHandsOverAndEnds() {
    const QString dataFolder = m_dir->filePath(QStringLiteral("data"));
    // QLockFile does not create missing folders, and the start-up that would fill this one has not
    // run yet.
    QVERIFY(QDir().mkpath(dataFolder));
    // The running client: it holds the database lock and answers hand-overs.
    QLockFile running(dataFolder + QStringLiteral("/default.isar.lock"));
    // A second QLockFile on the same path is refused even within one process, so the lock held
    // here stands in for another client.
    QVERIFY(running.tryLock());
    app::SingleInstance runningInstance(dataFolder);
    QVERIFY(runningInstance.listen());
    QSignalSpy activations(&runningInstance, &app::SingleInstance::activationRequested);

    auto services = std::make_shared<RecordingServices>();
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), options(services)));

    QCOMPARE(activations.size(), 1);
    QCOMPARE(m_windowCalls, QStringList{QStringLiteral("destroy")});
    QVERIFY(!m_engine->rootView());
    QVERIFY(services->started.isEmpty());
    QVERIFY(!container());
}

// The application ends when the engine does, while Qt still runs: the root view, the deferred
// start-up tasks, the container, the database and the single-instance guard all go, so that
// nothing of it is left for the process's exit handlers.
void BootstrapTest::endsWithTheEngine() {
    auto services = std::make_shared<RecordingServices>();
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), options(services)));
    // A QPointer turns null when its object is destroyed, so the checks after the reset show that
    // the root view and the container are really gone.
    const QPointer<QWidget> root = m_engine->rootView();
    QVERIFY(root);
    const QPointer<ProviderContainer> running = container();
    QVERIFY(running);

    m_engine.reset();
    QVERIFY(!root);
    QVERIFY(!running);
    // What the views reached outside the container went with it.
    QVERIFY(!app::GlobalHaptics::current());
    QVERIFY(!app::Haptics::current());
    // The desktop services and the offline queue were waiting for the first frame and its delay.
    m_clock->advance(app::kOfflineQueueStartDelay);
    // Gives start-up work that is still queued a chance to run; with the clock past the queue's
    // delay, a task that had outlived the engine would add its name to the list.
    QCoreApplication::processEvents();
    QCOMPARE(services->started, QStringList{QStringLiteral("window")});

    // The data is free again: the next start opens it instead of handing over.
    auto* view = new engine::EngineView(m_window.get());
    m_engine =
        std::make_unique<engine::Engine>(engine::EngineProject{}, view, &engine::BinaryMessenger::instance());
    QCoro::waitFor(app::bootstrapApp(m_engine.get(), options(std::make_shared<RecordingServices>())));
    QVERIFY(container() && container()->read(app::isarServiceProvider).hasIsar());
    QVERIFY(!m_windowCalls.contains(QStringLiteral("destroy")));
}

QTEST_MAIN(BootstrapTest)
#include "tst_bootstrap.moc"
