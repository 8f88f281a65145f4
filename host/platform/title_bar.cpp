/*
 * Records the dark or light choice on the widget and, under xcb, also writes it to the X server
 * over Qt's own connection.
 */
#include "host/platform/title_bar.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace zuvaro::host::platform {

namespace {
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    // Waits for the server's answer. A null reply becomes XCB_ATOM_NONE, and the reply is the
    // caller's to free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

void setX11ThemeVariant(QWidget* window, bool dark) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // Format 8 makes the length a count of bytes, 4 for "dark" and 5 for "light"; the replace mode
    // overwrites an earlier choice.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        uint32_t(value.size()), value.constData());
    // xcb buffers requests, so without a flush the change could wait there.
    xcb_flush(connection);
}
}  // namespace

void applyTitleBarTheme(QWidget* window, bool dark) {
    if (!window)
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        setX11ThemeVariant(window, dark);
    window->setProperty("titleBarDark", dark);
}

}  // namespace zuvaro::host::platform
