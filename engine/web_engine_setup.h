#pragma once

#include "engine/engine_export.h"

namespace zuvaro::engine {

// Readies the process for the modules that link Qt WebEngine (the web views, the media pages):
// call it before loading the first of them. As root (containers, CI) Chromium runs without its
// sandbox. Qt WebEngine needs a global OpenGL context shared with every context it later draws
// into; Qt makes one while the application object is built when asked beforehand
// (Qt::AA_ShareOpenGLContexts), which loads the OpenGL driver into every start. The client
// draws with the raster engine until its first web page, so the shared context is made here,
// before any other OpenGL context exists, as Qt WebEngine itself does when it is set up after
// the application object. Does nothing the second time.
ZUVARO_ENGINE_EXPORT void prepareForWebEngine();

}  // namespace zuvaro::engine
