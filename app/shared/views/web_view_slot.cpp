/*
 * Keeps a native web view in step with a placeholder widget by passing on the widget's rectangle
 * and a single show-or-hide decision. That decision joins the owner's wish, the widget's own shown
 * state and a process-wide suppression flag. Each of the three inputs calls syncVisibility when it
 * changes, and only a changed result reaches the controller.
 */
#include "app/shared/views/web_view_slot.h"

#include "app/shared/views/web_view_controller.h"

#include <QHideEvent>
#include <QShowEvent>

namespace zuvaro::app {

namespace {

// Tells the slots when the suppression changes.
class WebViewSuppression : public QObject {
    Q_OBJECT

public:
    static WebViewSuppression& instance() {
        static WebViewSuppression suppression;
        return suppression;
    }

    bool suppressed = false;

Q_SIGNALS:
    void changed();
};

}  // namespace

WebViewSlot::WebViewSlot(WebViewController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("WebViewSlot"));
    // The shared object outlives ordinary slots; passing `this` as context ends the connection
    // with the slot.
    connect(&WebViewSuppression::instance(), &WebViewSuppression::changed, this,
            &WebViewSlot::syncVisibility);
    setController(controller);
}

void WebViewSlot::setController(WebViewController* controller) {
    m_controller = controller;
    // Hidden until the owner and the slot both want it shown.
    m_viewShown = false;
    // Brings the controller in line with m_viewShown. Without this, syncVisibility would see no
    // change for an inactive slot and leave a new controller at its visible default.
    if (m_controller)
        m_controller->setVisible(false);
    syncVisibility();
}

WebViewSlot::~WebViewSlot() = default;

void WebViewSlot::setWebViewsSuppressed(bool suppressed) {
    WebViewSuppression& suppression = WebViewSuppression::instance();
    if (suppression.suppressed == suppressed)
        return;
    // Set before the signal, because every slot reads the flag again while handling it.
    suppression.suppressed = suppressed;
    Q_EMIT suppression.changed();
}

bool WebViewSlot::webViewsSuppressed() {
    return WebViewSuppression::instance().suppressed;
}

QRect WebViewSlot::boundsInWindow() const {
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

void WebViewSlot::setActive(bool active) {
    m_active = active;
    syncVisibility();
}

// Qt sends a widget no move event when only its ancestor moves, so such a change needs an outside
// call.
void WebViewSlot::syncBounds() {
    if (m_controller)
        m_controller->setBounds(boundsInWindow());
}

void WebViewSlot::syncVisibility() {
    const bool show = m_active && m_shown && !webViewsSuppressed();
    if (show == m_viewShown)
        return;
    m_viewShown = show;
    if (m_controller)
        m_controller->setVisible(show);
}

void WebViewSlot::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncBounds();
}

void WebViewSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncBounds();
}

void WebViewSlot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from minimised brings its native children with it.
    if (event->spontaneous())
        return;
    m_shown = true;
    // Bounds go first, so the view does not appear at an old place.
    syncBounds();
    syncVisibility();
}

void WebViewSlot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window hides its children too; the native view goes with the window then.
    if (event->spontaneous())
        return;
    m_shown = false;
    syncVisibility();
}

}  // namespace zuvaro::app

#include "web_view_slot.moc"

#include "moc_web_view_slot.cpp"
