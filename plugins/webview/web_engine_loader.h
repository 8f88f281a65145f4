#pragma once

#include <QString>

namespace zuvaro::plugins {

class WebEngineModule;

// The web engine module, loaded on the first call and kept for the life of the process (Qt
// WebEngine cannot be unloaded). Null when it cannot be loaded, `error` then says why; the
// next call tries again.
//
// Qt WebEngine needs a global OpenGL context shared with every context it later draws into.
// Qt makes one while the application object is built when asked beforehand
// (Qt::AA_ShareOpenGLContexts), which loads the OpenGL driver into every start. The client
// draws with the raster engine until its first web view, so the shared context is made here,
// before the module is loaded and before any other OpenGL context exists, as Qt WebEngine
// itself does when it is set up after the application object.
WebEngineModule* webEngineModule(QString* error = nullptr);

// Where the module is looked for: "modules/web_engine.so" beside the program, unless a test
// points elsewhere before the first load.
QString webEngineModulePath();
void setWebEngineModulePath(const QString& path);

}  // namespace zuvaro::plugins
