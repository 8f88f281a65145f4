#pragma once

#include <QPointer>
#include <QWidget>

namespace zuvaro::host {

namespace platform {
class ColorSchemeMonitor;
}

// The top-level window of the host: created hidden at a DPI-scaled origin and size,
// its title bar following the desktop's colour scheme, its one child view filling the
// client area and taking the focus, and, with quit on close, ending the program when
// it closes.
class WindowBase : public QWidget {
    Q_OBJECT

public:
    WindowBase();
    ~WindowBase() override;

    // Creates the native window (hidden) and returns what onCreate() returns.
    bool openWindow(const QString& title, QPoint origin, QSize size);
    // Runs onWindowDestroyed() and destroys the native window.
    void closeWindow();
    // Shows the window, but only while it is still hidden, in whatever state was set before
    // (a plain show, never a normal one): the application's window service owns the state, so
    // a window it maximised before the first frame stays maximised.
    bool showIfHidden();
    void attachChildView(QWidget* child);
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    bool quitOnClose() const { return m_quitOnClose; }
    QRect clientArea() const { return rect(); }
    QWidget* childView() const { return m_child; }

    // The window's geometry in device pixels, as the platform holds it.
    QRect nativeGeometry() const;

    // Origin and size scaled by dpi / 96, each product truncated towards zero.
    static QRect scaledGeometry(QPoint origin, QSize size, double dpi);

protected:
    // Created by openWindow(); follows the desktop's dark or light preference.
    platform::ColorSchemeMonitor* colorSchemeMonitor() const { return m_colorScheme; }

    virtual bool onCreate() { return true; }
    virtual void onWindowDestroyed() {}

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setNativeGeometry(const QRect& rect);
    void applyColorScheme();

    bool m_quitOnClose = false;
    bool m_destroyed = false;
    QPointer<QWidget> m_child;
    platform::ColorSchemeMonitor* m_colorScheme = nullptr;
};

}  // namespace zuvaro::host
