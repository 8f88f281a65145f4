// Entry point of the application code. The engine loads this library from the data
// folder and runs the exported entry point once the host's plug-ins are registered.

#include "app/bootstrap/bootstrap_app.h"
#include "engine/engine.h"

namespace {
void startApplication(zuvaro::engine::Engine* engine) {
    // The arguments the host passes are not read. Start-up runs on the event loop; the
    // task frees itself when it completes.
    zuvaro::app::bootstrapApp(engine);
}
}  // namespace

extern "C" Q_DECL_EXPORT void zuvaro_app_main(zuvaro::engine::Engine* engine) {
    startApplication(engine);
}
