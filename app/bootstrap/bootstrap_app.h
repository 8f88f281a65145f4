#pragma once

#include "app/core/services/storage/isar_opener.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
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
};

// Deferred work after the first frame, in milliseconds.
inline constexpr std::chrono::milliseconds kOfflineQueueStartDelay{3500};

// The application's start-up: error hooks, the local database, the window, the one
// shared-state container and the root view; the desktop services follow the first
// frame. Completes once the root view is mounted (or at once when another running
// client took over).
QCoro::Task<> bootstrapApp(engine::Engine* engine, BootstrapOptions options = {});

// The container start-up created; null before it ran.
ProviderContainer* appContainer();

// Ends what start-up holds, in order: the root view, the deferred start-up tasks, the
// container and its services, the local database, the single-instance guard. Runs when the
// engine shuts down; tests run it between start-ups. Does nothing when nothing runs.
void shutdownApp();

}  // namespace zuvaro::app
