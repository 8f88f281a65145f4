/*
 * Loads the web engine module on demand and returns it as its own type.
 */
#include "plugins/webview/web_engine_loader.h"

#include "engine/module_loader.h"
#include "engine/web_engine_setup.h"
#include "modules/web_engine/web_engine_module.h"

namespace zuvaro::plugins {

modules::WebEngineModule* webEngineModule(QString* error) {
    static const QString kName = QStringLiteral("web_engine");
    // Preparation must precede the load; after a failed load it runs again on the next call.
    if (!engine::isModuleLoaded(kName))
        engine::prepareForWebEngine();
    QString loadError;
    QObject* instance = engine::loadModule(kName, &loadError);
    // The cast gives null for a failed load and for a foreign module alike; instance tells them
    // apart below.
    auto* module = qobject_cast<modules::WebEngineModule*>(instance);
    if (!module && error)
        *error = instance ? QStringLiteral("modules/web_engine.so is not the web engine module") : loadError;
    return module;
}

}  // namespace zuvaro::plugins
