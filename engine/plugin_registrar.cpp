/*
 * Passes a plug-in's lookups on to the engine, which it borrows and which must not be null when
 * they are made.
 */
#include "engine/plugin_registrar.h"

#include "engine/engine.h"
#include "engine/engine_view.h"

namespace zuvaro::engine {

PluginRegistrar::PluginRegistrar(QString pluginName, Engine* engine)
    : m_pluginName(std::move(pluginName)), m_engine(engine) {}

BinaryMessenger* PluginRegistrar::messenger() const {
    return m_engine->messenger();
}

QWidget* PluginRegistrar::view() const {
    return m_engine->view();
}

QWidget* PluginRegistrar::window() const {
    QWidget* view = m_engine->view();
    // A view without a parent is its own window(), so that case is turned into null.
    return view && view->parentWidget() ? view->window() : nullptr;
}

}  // namespace zuvaro::engine
