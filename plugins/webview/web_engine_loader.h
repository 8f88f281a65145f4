#pragma once

#include <QString>

namespace zuvaro::modules {
class WebEngineModule;
}

namespace zuvaro::plugins {

// The web engine module (modules/web_engine/web_engine_module.h), loaded on the first call.
// Null when it cannot be loaded, `error` then saying why; the next call tries again.
// The process is readied for Qt WebEngine first (engine/web_engine_setup.h).
modules::WebEngineModule* webEngineModule(QString* error = nullptr);

}  // namespace zuvaro::plugins
