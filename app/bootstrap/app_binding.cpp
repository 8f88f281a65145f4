/*
 * Forwards root mounting and post-frame callbacks to the engine; with a null engine both requests
 * are dropped without a report.
 */
#include "app/bootstrap/app_binding.h"

#include "engine/engine.h"

namespace zuvaro::app {

void AppBinding::runApp(QWidget* root) {
    if (m_engine)
        m_engine->mountRootView(root);
}

void AppBinding::addPostFrameCallback(std::function<void()> callback) {
    if (m_engine)
        m_engine->addPostFrameCallback(std::move(callback));
}

}  // namespace zuvaro::app
