#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace zuvaro::app {

class WebViewController;

// The place of an embedded web view in a screen. The plug-in's view is a native child of the
// window drawn above the application's own widgets, so this widget keeps it at its own
// rectangle (window coordinates) through its moves, resizes, showing and hiding, and shows it
// only while its owner wants it shown and no web view may show: while the app-lock gate covers
// the window, every slot hides its view, and shows it again after the unlock.
class WebViewSlot : public QWidget {
    Q_OBJECT

public:
    explicit WebViewSlot(WebViewController* controller, QWidget* parent = nullptr);
    ~WebViewSlot() override;

    // The view this slot places; null until set.
    void setController(WebViewController* controller);

    // The slot's rectangle in its window.
    QRect boundsInWindow() const;
    // Whether the owner wants the view shown (ready, not closing); it shows only while the
    // slot is visible too and web views are not suppressed.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the view was last told to show.
    bool isViewShown() const { return m_viewShown; }
    // Puts the view at the slot's rectangle again (after an ancestor moved).
    void syncBounds();

    // Process-wide, a plain flag and its change signal (no service state): while set, no web
    // view shows. The app-lock gate sets it while it covers the window.
    static void setWebViewsSuppressed(bool suppressed);
    static bool webViewsSuppressed();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncVisibility();

    QPointer<WebViewController> m_controller;
    bool m_active = false;
    bool m_viewShown = false;
    bool m_shown = false;  // shown, ignoring the window's own minimising
};

}  // namespace zuvaro::app
