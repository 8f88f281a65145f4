#pragma once

#include <QString>

namespace zuvaro::modules {
class WebEngineModule;
}

namespace zuvaro::plugins {

// The web engine module (modules/web_engine/web_engine_module.h), loaded on the first call.
// Null when it cannot be loaded, `error` then saying why; the next call tries again.
//
// Qt WebEngine needs a global OpenGL context shared with every context it later draws into.
// Qt makes one while the application object is built when asked beforehand
// (Qt::AA_ShareOpenGLContexts), which loads the OpenGL driver into every start. The client
// draws with the raster engine until its first web view, so the shared context is made here,
// before the module is loaded and before any other OpenGL context exists, as Qt WebEngine
// itself does when it is set up after the application object.
modules::WebEngineModule* webEngineModule(QString* error = nullptr);

}  // namespace zuvaro::plugins
