#pragma once

#include <functional>

class QWidget;

namespace zuvaro::engine {
class Engine;
}

namespace zuvaro::app {

// The application's hold on the engine that runs it: where the root view is mounted and
// where post-frame work is queued. The runtime keeps one for its engine.
class AppBinding {
public:
    explicit AppBinding(engine::Engine* engine) : m_engine(engine) {}

    engine::Engine* engine() const { return m_engine; }

    // Mounts the root view into the engine's view; the engine owns it from then on.
    void runApp(QWidget* root);
    // Runs once after the next frame has been presented.
    void addPostFrameCallback(std::function<void()> callback);

private:
    engine::Engine* m_engine;
};

}  // namespace zuvaro::app
