#pragma once

class QWidget;

namespace zuvaro::host::platform {

// Asks the window manager to draw the window's title bar dark or light. On X11 this is
// the _GTK_THEME_VARIANT hint that the common window managers honour; elsewhere the
// window manager decides by itself. The applied choice is kept in the window's
// "titleBarDark" property.
void applyTitleBarTheme(QWidget* window, bool dark);

}  // namespace zuvaro::host::platform
