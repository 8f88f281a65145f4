#pragma once

#include "engine/engine_export.h"

#include <QString>

class QObject;

namespace zuvaro::engine {

// Parts of the program that bring large libraries with them and that a start does not need
// (Qt WebEngine, Qt Multimedia) are modules: Qt plug-ins in "modules/" beside the program,
// loaded the first time they are asked for and kept until the process ends. The host and the
// application share them. UI thread only.

// The instance of "<name>.so" in the module folder, or null when it cannot be loaded, `error`
// then saying why; one that could not be loaded is tried again on the next call.
ZUVARO_ENGINE_EXPORT QObject* loadModule(const QString& name, QString* error = nullptr);

// Whether "<name>" has been loaded in this process.
ZUVARO_ENGINE_EXPORT bool isModuleLoaded(const QString& name);

// The folder modules are loaded from: "modules" beside the program unless set, as tests set
// it to their build's folder.
ZUVARO_ENGINE_EXPORT QString moduleDirectory();
ZUVARO_ENGINE_EXPORT void setModuleDirectory(const QString& directory);

}  // namespace zuvaro::engine
