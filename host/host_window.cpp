/*
 * Joins a top-level window to an engine. onCreate builds the view controller at the size of the
 * client area, registers plug-ins, passes on the colour scheme and embeds the view. While
 * m_controller is null, as after a failed start or once the window is destroyed, events go
 * straight to WindowBase.
 */
#include "host/host_window.h"

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/view_controller.h"
#include "host/platform/color_scheme_monitor.h"

#include <QEvent>
#include <QPointer>

namespace zuvaro::host {

HostWindow::HostWindow(engine::EngineProject project, QString programDir, PluginRegistration registerPlugins)
    : m_project(std::move(project))
    , m_programDir(std::move(programDir))
    , m_registerPlugins(std::move(registerPlugins)) {}

// When ~WindowBase calls closeWindow, the override of onWindowDestroyed in this class is no longer
// reached, so the controller has to go here.
HostWindow::~HostWindow() {
    m_controller.reset();
}

QEvent::Type HostWindow::fontChangeEventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool HostWindow::onCreate() {
    if (!WindowBase::onCreate())
        return false;
    const QRect area = clientArea();
    // The old controller is destroyed before the new one is built; assignment alone would let both
    // exist for a moment.
    m_controller.reset();
    m_controller =
        std::make_unique<engine::ViewController>(area.width(), area.height(), m_project, m_programDir);
    engine::Engine* engine = m_controller->engine();
    if (!engine || !m_controller->view()) {
        // The text is copied first because the controller it comes from is destroyed next.
        m_error = m_controller->errorString();
        m_controller.reset();
        return false;
    }
    if (m_registerPlugins)
        m_registerPlugins(engine);
    if (platform::ColorSchemeMonitor* monitor = colorSchemeMonitor()) {
        const auto toScheme = [](std::optional<bool> dark) {
            if (!dark)
                return engine::Engine::ColorScheme::Unknown;
            return *dark ? engine::Engine::ColorScheme::Dark : engine::Engine::ColorScheme::Light;
        };
        // The monitor's first read is asynchronous, so this is often Unknown and the connection
        // below brings the real value. With the engine as context, the connection ends with it.
        engine->setColorScheme(toScheme(monitor->prefersDark()));
        connect(monitor, &platform::ColorSchemeMonitor::changed, engine,
                [engine, toScheme](bool dark) { engine->setColorScheme(toScheme(dark)); });
    }
    attachChildView(m_controller->view());
    engine->setNextFrameCallback([self = QPointer<HostWindow>(this)] {
        if (self)
            self->showIfHidden();
    });
    // A frame is asked for even when the application drew before the callback was set.
    m_controller->forceRedraw();
    return true;
}

void HostWindow::onWindowDestroyed() {
    // Shuts the engine and the application down; later events reach only the base.
    m_controller.reset();
}

bool HostWindow::event(QEvent* event) {
    // An event consumed here never reaches WindowBase, which then neither resizes nor focuses the
    // child.
    if (m_controller && m_controller->handleTopLevelWindowEvent(this, event))
        return true;
    if (event->type() == fontChangeEventType() && m_controller && m_controller->engine())
        m_controller->engine()->reloadSystemFonts();
    return WindowBase::event(event);
}

}  // namespace zuvaro::host

#include "moc_host_window.cpp"
