#pragma once

#include "engine/engine_export.h"

#include <QString>

class QWidget;

namespace zuvaro::engine {

class BinaryMessenger;
class Engine;

// What a host plug-in is given when it registers: the messenger its channels run on,
// the engine (for top-level window events) and the window it serves.
class ZUVARO_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(QString pluginName, Engine* engine);

    const QString& pluginName() const { return m_pluginName; }
    Engine* engine() const { return m_engine; }
    BinaryMessenger* messenger() const;
    // The engine's view and the top-level window that holds it (null before it is attached).
    QWidget* view() const;
    QWidget* window() const;

private:
    QString m_pluginName;
    Engine* m_engine;
};

}  // namespace zuvaro::engine
