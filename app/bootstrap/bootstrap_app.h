#pragma once

#include "app/core/services/storage/isar_opener.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}
namespace zuvaro::engine {
class Engine;
}

namespace zuvaro::app {

class StartupServices;

struct BootstrapOptions {
    // Where the local database lives; empty: the application's data folder.
    QString dataFolder;
    // The preferences file; empty: the default one in the user's config folder.
    QString preferencesFile;
    std::chrono::milliseconds databaseOpenLimit{std::chrono::seconds(10)};
    storage::IsarOpenHooks databaseHooks;
    // Empty: the real services.
    std::shared_ptr<StartupServices> services;
    // Release builds drop every diagnostic line; tests keep their own sink.
    bool discardDiagnostics = true;
    // Runs on the fresh container before anything of it is built: tests replace providers
    // (the endpoints of the service double) and follow what it builds and disposes.
    std::function<void(ProviderContainer&)> overrides;
};

// Deferred work after the first frame, in milliseconds.
inline constexpr std::chrono::milliseconds kOfflineQueueStartDelay{3500};

// The application's start-up: error hooks, then the runtime (AppRuntime), which the engine
// owns from here on and ends when it shuts down: the local database, the window, the one
// shared-state container and the root view; the desktop services follow the first frame.
// A runtime the engine held from an earlier start-up ends first. Completes once the root
// view is mounted (or at once when another running client took over).
QCoro::Task<> bootstrapApp(engine::Engine* engine, BootstrapOptions options = {});

}  // namespace zuvaro::app
