#pragma once

#include "engine/engine_project.h"
#include "host/window_base.h"

#include <QEvent>

#include <functional>
#include <memory>

namespace zuvaro::engine {
class Engine;
class ViewController;
}  // namespace zuvaro::engine

namespace zuvaro::host {

// The program's main window: it starts the engine with the project, registers the
// native plug-ins, makes the engine's view its only child and shows itself once the
// engine has presented its first frame. Window events go to the engine first.
class HostWindow : public WindowBase {
    Q_OBJECT

public:
    using PluginRegistration = std::function<void(engine::Engine*)>;

    HostWindow(engine::EngineProject project, QString programDir, PluginRegistration registerPlugins);
    ~HostWindow() override;

    engine::ViewController* viewController() const { return m_controller.get(); }
    const QString& errorString() const { return m_error; }

    // Posted to the window when the system's fonts change.
    static QEvent::Type fontChangeEventType();

protected:
    bool onCreate() override;
    void onWindowDestroyed() override;
    bool event(QEvent* event) override;

private:
    engine::EngineProject m_project;
    QString m_programDir;
    PluginRegistration m_registerPlugins;
    std::unique_ptr<engine::ViewController> m_controller;
    QString m_error;
};

}  // namespace zuvaro::host
