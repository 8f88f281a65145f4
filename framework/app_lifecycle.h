#pragma once

#include "framework/framework_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QDebug;
class QWindow;

namespace zuvaro {

// Ordered from the most to the least present; transitions move one step at a time.
enum class AppLifecycleState {
    resumed,   // the window is active
    inactive,  // visible, not active
    hidden,    // minimised
    paused,    // not visible (hidden to the tray, or not shown yet)
};

ZUVARO_FRAMEWORK_EXPORT QString lifecycleStateName(AppLifecycleState state);
ZUVARO_FRAMEWORK_EXPORT QDebug operator<<(QDebug debug, AppLifecycleState state);

// Maps the main window's visibility and activation (or, without a window, Qt's application
// state) onto AppLifecycleState. A jump over several states is reported as each step in
// between, in order: resumed -> inactive -> hidden -> paused and back the same way.
class ZUVARO_FRAMEWORK_EXPORT AppLifecycle : public QObject {
    Q_OBJECT

public:
    explicit AppLifecycle(QObject* parent = nullptr);
    ~AppLifecycle() override;

    AppLifecycleState state() const { return m_state; }

    // Follows `window` from now on; nullptr follows the application state again.
    void setWindow(QWindow* window);
    QWindow* window() const;

    // Moves to `state` as if the window had, step by step; the next real change of the
    // window or the application takes over again.
    void setStateForTesting(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(zuvaro::AppLifecycleState state);

private:
    AppLifecycleState observedState() const;
    void update();
    void moveTo(AppLifecycleState target);

    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_windowConnections;
    AppLifecycleState m_state = AppLifecycleState::paused;
    quint64 m_moves = 0;
};

}  // namespace zuvaro
