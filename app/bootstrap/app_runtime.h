#pragma once

#include "app/bootstrap/app_binding.h"
#include "app/bootstrap/bootstrap_app.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>

class QLockFile;
class QNetworkAccessManager;

namespace zuvaro {
class ProviderContainer;
}
namespace zuvaro::engine {
class Engine;
}
namespace zuvaro::storage {
class IsarDatabase;
}

namespace zuvaro::app {

class GlobalHaptics;
class Haptics;
class SingleInstance;
class StartupServices;
class WindowService;
class ZuvaroApp;

// The running application: everything start-up builds, owned by one object that the engine
// owns (Engine::adoptApplication). It is built after QApplication, when the engine runs the
// entry point, and ends with the engine (first thing of its destruction, while Qt, the view
// and the plug-ins still run), so nothing of it lives in a static or is left for the exit
// handlers. Its parts are built in this order and torn down in the reverse one, in the
// destructor, the one place that order is written:
//   1. the start-up services (and the window service, placed while the database opens),
//   2. the single-instance guard: the database lock and the hand-over socket,
//   3. the container, given the opened database first; it disposes its services in the
//      reverse order of their creation, the database (IsarService) among the first built
//      and so among the last to go; then what the views reach without a container, handed
//      to them here and taken back before the container goes: the container for the emoji
//      store, the haptics (the vibration setting read from the container), the chat media
//      cache (the container's chatMediaCacheProvider, built on first use) and the avatar
//      file cache (its avatarFileCacheProvider, likewise) and the network access of the
//      views' media downloads,
//   4. the root view, mounted in the engine's view,
//   5. the deferred start-up work: the post-frame tasks and the offline queue's start.
class AppRuntime : public QObject {
    Q_OBJECT

public:
    AppRuntime(engine::Engine* engine, BootstrapOptions options);
    ~AppRuntime() override;

    // The runtime the engine owns; null before start-up ran or after the engine ended it.
    static AppRuntime* of(const engine::Engine* engine);

    // Start-up: completes once the root view is mounted, at once when another running client
    // took over, and early when the runtime goes meanwhile (the task must not touch it then).
    static QCoro::Task<> start(QPointer<AppRuntime> runtime);

    engine::Engine* engine() const { return m_binding.engine(); }
    // Null until start-up built it, and after a hand-over.
    ProviderContainer* container() const { return m_container.get(); }
    ZuvaroApp* root() const { return m_root.data(); }

private:
    void buildContainer(std::unique_ptr<storage::IsarDatabase> database);
    void mountRoot();
    void runDeferredStartupTasks();

    AppBinding m_binding;
    BootstrapOptions m_options;
    QString m_dataFolder;
    // 1: the window service until the container takes it
    std::shared_ptr<StartupServices> m_services;
    std::unique_ptr<WindowService> m_window;
    // 2
    std::unique_ptr<QLockFile> m_instanceLock;
    std::unique_ptr<SingleInstance> m_singleInstance;
    // 3
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<Haptics> m_haptics;
    std::unique_ptr<GlobalHaptics> m_globalHaptics;
    std::unique_ptr<QNetworkAccessManager> m_mediaNetwork;
    // 4: owned by the engine's view once mounted; it goes before the container it reads.
    QPointer<ZuvaroApp> m_root;
    // 5: the context of the work start-up schedules after the first frame.
    std::unique_ptr<QObject> m_deferred;
};

}  // namespace zuvaro::app
