/*
 * Derives one lifecycle state from the followed window, or from Qt's application state when there
 * is none, and walks to it one step at a time. Window and application signals lead to update(),
 * which reads the state afresh instead of using the signal's argument. Steps are computed from the
 * enum's numeric values, so the order of its declaration is part of the logic.
 */
#include "framework/app_lifecycle.h"

#include <QDebug>
#include <QGuiApplication>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace zuvaro {

QString lifecycleStateName(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            return u"resumed"_s;
        case AppLifecycleState::inactive:
            return u"inactive"_s;
        case AppLifecycleState::hidden:
            return u"hidden"_s;
        case AppLifecycleState::paused:
            return u"paused"_s;
    }
    return QString();
}

QDebug operator<<(QDebug debug, AppLifecycleState state) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "AppLifecycleState::" << lifecycleStateName(state);
    return debug;
}

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::update);
    }
    // Assigned directly, so construction emits no stateChanged; later changes go through moveTo().
    m_state = observedState();
}

AppLifecycle::~AppLifecycle() = default;

QWindow* AppLifecycle::window() const {
    return m_window;
}

void AppLifecycle::setWindow(QWindow* window) {
    // Without this the previous window would keep triggering updates. The connection to the
    // application is not in the list and stays.
    for (const auto& connection : std::as_const(m_windowConnections)) {
        disconnect(connection);
    }
    m_windowConnections.clear();
    m_window = window;
    if (window) {
        // One change may fire several of these signals; repeats emit nothing, since the state has
        // already reached its target. Destruction of the window switches back to the application
        // state.
        m_windowConnections = {
            connect(window, &QWindow::visibleChanged, this, &AppLifecycle::update),
            connect(window, &QWindow::visibilityChanged, this, &AppLifecycle::update),
            connect(window, &QWindow::windowStateChanged, this, &AppLifecycle::update),
            connect(window, &QWindow::activeChanged, this, &AppLifecycle::update),
            connect(window, &QObject::destroyed, this, [this] { setWindow(nullptr); }),
        };
    }
    update();
}

void AppLifecycle::setStateForTesting(AppLifecycleState state) {
    moveTo(state);
}

AppLifecycleState AppLifecycle::observedState() const {
    if (m_window) {
        // Visibility is tested first, so a window that is both minimised and not visible counts as
        // paused, not hidden.
        if (!m_window->isVisible()) {
            return AppLifecycleState::paused;
        }
        if (m_window->windowStates().testFlag(Qt::WindowMinimized) ||
            m_window->visibility() == QWindow::Minimized) {
            return AppLifecycleState::hidden;
        }
        return m_window->isActive() ? AppLifecycleState::resumed : AppLifecycleState::inactive;
    }
    // Without a GUI application there is no application state to read.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return AppLifecycleState::paused;
    }
    switch (QGuiApplication::applicationState()) {
        case Qt::ApplicationActive:
            return AppLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return AppLifecycleState::inactive;
        case Qt::ApplicationHidden:
            return AppLifecycleState::hidden;
        case Qt::ApplicationSuspended:
            return AppLifecycleState::paused;
    }
    return AppLifecycleState::paused;
}

void AppLifecycle::update() {
    moveTo(observedState());
}

// From resumed (0) to paused (3) this emits inactive, hidden and paused. If a slot asks for
// resumed while inactive is being reported, the inner call emits resumed and raises m_moves, and
// the outer loop then stops instead of going on to hidden.
void AppLifecycle::moveTo(AppLifecycleState target) {
    // A slot may move us again; then that newer move has the last word.
    const quint64 move = ++m_moves;
    while (m_state != target) {
        const int step = int(target) > int(m_state) ? 1 : -1;
        // Stored before the signal, so slots that call state() see the step being reported.
        m_state = AppLifecycleState(int(m_state) + step);
        Q_EMIT stateChanged(m_state);
        if (m_moves != move) {
            return;
        }
    }
}

}  // namespace zuvaro

#include "moc_app_lifecycle.cpp"
