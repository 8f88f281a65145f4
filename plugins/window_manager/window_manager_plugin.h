#pragma once

#include "plugins/channel_plugin.h"

#include <QPointer>

class QEvent;
class QWidget;

namespace zuvaro::engine {
class Engine;
}

namespace zuvaro::plugins {

// The host window as the application's window service sees it. Sizes and positions are
// logical (device-independent) pixels: a position is the top-left corner of the window's
// frame, a size is the window's content without the window manager's frame, as Qt keeps
// them. Numbers may be sent as integers or reals and come back as integers.
//
// Channel "window_manager":
//   ensureInitialized                       -> null
//   waitUntilReadyToShow {options}          -> null once the window exists and took the options:
//       title, width + height, minimumWidth + minimumHeight, center (bool), skipTaskbar (bool,
//       applied while hidden), backgroundTransparent and titleBarStyle (accepted; the view paints
//       the whole client area and the desktop draws the normal title bar); each optional
//   isFullScreen                            -> bool
//   setTitle {title}                        -> null
//   setSize {width, height}                 -> null      getSize -> {width, height}
//   setMinimumSize {width, height}          -> null
//   setPosition {x, y}                      -> null      getPosition -> {x, y}
//   setBounds {x, y, width, height}         -> null      getBounds -> {x, y, width, height}
//   center                                  -> null (on the screen that holds the window)
//   show | hide | focus                     -> null      isVisible | isFocused -> bool
//   maximize | unmaximize | minimize        -> null      isMaximized | isMinimized -> bool
//   restore                                 -> null (from minimised to the earlier state, else to normal)
//   close                                   -> null (a close request, subject to preventClose)
//   setPreventClose {value}                 -> null      isPreventClose -> bool
//   destroy                                 -> null (closes the window even while close is prevented)
// maximize, minimize and restore leave a hidden window hidden; its state applies when it is shown.
// Errors: "invalid-argument", "no-window" (the view is not in a window yet).
//
// Events on "window_manager/events": onEvent {eventName} with eventName one of "focus", "blur",
// "maximize", "unmaximize", "minimize", "restore", "enter-full-screen", "leave-full-screen",
// "resize", "move", "close", "show", "hide".
// Every close request is reported as "close"; while preventClose is set the window stays open.
class WindowManagerPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    WindowManagerPlugin(engine::PluginRegistrar* registrar, QObject* parent);
    ~WindowManagerPlugin() override;

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    engine::MethodResult handle(const engine::MethodCall& call);
    engine::MethodResult applyOptions(QWidget* window, const QCborValue& arguments);
    // Sees the window's events before the window does; consumes nothing but a prevented close.
    bool onWindowEvent(QWidget* window, QEvent* event);
    void sendWindowEvent(const QString& name) const;

    QPointer<engine::Engine> m_engine;
    int m_delegateId = 0;
    bool m_preventClose = false;
};

void registerWindowManagerPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
