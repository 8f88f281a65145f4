/*
 * Keeps the application's root widget as large as the view and turns frame requests into queued
 * paints. A request made before there is a root is remembered and served once one is set, and
 * requests made while a frame is pending collapse into that frame. A produced frame raises the
 * count before framePresented is emitted.
 */
#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QResizeEvent>

namespace zuvaro::engine {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("engineView"));
}

EngineView::~EngineView() = default;

void EngineView::setRootView(QWidget* root) {
    if (m_root == root)
        return;
    // The view owns its root: replacing it deletes the old widget at once.
    delete m_root.data();
    m_root = root;
    if (m_root) {
        m_root->setParent(this);
        m_root->setGeometry(rect());
        m_root->show();
        setFocusProxy(m_root);
        if (m_frameWanted)
            scheduleFrame();
    }
}

void EngineView::scheduleFrame() {
    if (!m_root) {
        // Nothing to draw yet: the frame follows the first root view.
        m_frameWanted = true;
        return;
    }
    m_frameWanted = false;
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QMetaObject::invokeMethod(this, &EngineView::produceFrame, Qt::QueuedConnection);
}

void EngineView::produceFrame() {
    // Cleared before painting, so a request made during the paint queues another frame instead of
    // being swallowed.
    m_frameScheduled = false;
    if (!m_root)
        return;
    // Layouts first, as a real frame would see them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window()->isVisible()) {
        repaint();
    } else {
        // A zero-sized image would be null and could not be painted on, so 0x0 becomes 1x1.
        QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        render(&frame);
    }
    ++m_framesPresented;
    Q_EMIT framePresented();
}

void EngineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
}

}  // namespace zuvaro::engine

#include "moc_engine_view.cpp"
