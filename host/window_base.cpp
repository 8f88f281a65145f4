/*
 * Runs the life of a native top-level window with one child view. openWindow creates it hidden,
 * places it in device pixels, applies the title bar colour and then calls onCreate, where a
 * subclass adds its content. closeWindow undoes this and serves reopening, the close event and the
 * destructor alike.
 */
#include "host/window_base.h"

#include "host/platform/color_scheme_monitor.h"
#include "host/platform/screen_dpi.h"
#include "host/platform/title_bar.h"

#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace zuvaro::host {

WindowBase::WindowBase() {
    setAttribute(Qt::WA_NativeWindow);
}

WindowBase::~WindowBase() {
    closeWindow();
}

// At 144 DPI the scale is 1.5, so origin (10, 10) and size 1280x720 become (15, 15) and 1920x1080.
// Fractions are cut: 10 at 120 DPI gives 12.
QRect WindowBase::scaledGeometry(QPoint origin, QSize size, double dpi) {
    const double scale = dpi / 96.0;
    const auto scaled = [scale](int value) { return int(std::trunc(value * scale)); };
    return QRect(scaled(origin.x()), scaled(origin.y()), scaled(size.width()), scaled(size.height()));
}

bool WindowBase::openWindow(const QString& title, QPoint origin, QSize size) {
    closeWindow();
    m_destroyed = false;

    setWindowTitle(title);
    // Created, not shown: the window appears once the application has drawn.
    create();
    if (!windowHandle() || !windowHandle()->handle())
        return false;

    // The screen is looked up with the unscaled origin, since the scale depends on which screen it
    // is.
    QScreen* screen = platform::screenNearest(origin);
    if (screen)
        windowHandle()->setScreen(screen);
    setNativeGeometry(scaledGeometry(origin, size, platform::screenDpi(screen)));

    // The monitor outlives a close and reopen, so it is created and connected only once.
    if (!m_colorScheme) {
        m_colorScheme = new platform::ColorSchemeMonitor(this);
        connect(m_colorScheme, &platform::ColorSchemeMonitor::changed, this, &WindowBase::applyColorScheme);
    }
    applyColorScheme();
    return onCreate();
}

void WindowBase::setNativeGeometry(const QRect& rect) {
    // The products are device pixels. The platform window takes them as they are and
    // the widget learns its logical geometry from it, so nothing is scaled or rounded twice.
    QWindow* window = windowHandle();
    const qreal ratio = window->devicePixelRatio();
    setGeometry(QRect(QPoint(qRound(rect.x() / ratio), qRound(rect.y() / ratio)),
                      QSize(qRound(rect.width() / ratio), qRound(rect.height() / ratio))));
    // Comes after setGeometry so that the exact device pixels have the last word over the rounded
    // logical ones.
    window->handle()->setGeometry(rect);
    QWindowSystemInterface::flushWindowSystemEvents();
}

QRect WindowBase::nativeGeometry() const {
    const QWindow* window = windowHandle();
    return window && window->handle() ? window->handle()->geometry() : QRect();
}

void WindowBase::closeWindow() {
    // Runs on every call, even with no window, so overrides must bear repetition. It comes first,
    // while the native window still exists.
    onWindowDestroyed();
    if (windowHandle() && !m_destroyed) {
        // Set before hide and destroy, so a nested or later call does not tear down twice.
        m_destroyed = true;
        hide();
        destroy();
    }
}

bool WindowBase::showIfHidden() {
    if (isVisible())
        return false;
    show();
    return true;
}

void WindowBase::attachChildView(QWidget* child) {
    m_child = child;
    if (!child)
        return;
    child->setParent(this);
    child->setGeometry(clientArea());
    child->show();
    child->setFocus();
}

void WindowBase::applyColorScheme() {
    // While the preference is unknown the title bar is left alone.
    if (const std::optional<bool> dark = m_colorScheme ? m_colorScheme->prefersDark() : std::nullopt)
        platform::applyTitleBarTheme(this, *dark);
}

bool WindowBase::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
            if (m_child)
                m_child->setGeometry(clientArea());
            break;
        case QEvent::WindowActivate:
            if (m_child)
                m_child->setFocus(Qt::ActiveWindowFocusReason);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void WindowBase::closeEvent(QCloseEvent* event) {
    event->accept();
    // Read before closeWindow runs subclass code; the exit is requested only after the teardown.
    const bool quit = m_quitOnClose;
    closeWindow();
    if (quit)
        QCoreApplication::exit(0);
}

}  // namespace zuvaro::host

#include "moc_window_base.cpp"
