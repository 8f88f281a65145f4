/*
 * Measures how much of a widget shows by cutting its rectangle with that of each ancestor up to
 * the window, and signals the fraction when it changes. Events on the target or an ancestor reach
 * eventFilter, which queues a single refresh; refresh then measures and compares with the last
 * reported value. A change of parent first rebuilds the watched chain, since the old ancestors no
 * longer clip the widget.
 */
#include "app/shared/views/visibility_detector.h"

#include <QEvent>
#include <QWidget>

namespace zuvaro::app {

VisibilityDetector::VisibilityDetector(QWidget* target) : QObject(target), m_target(target) {
    watchAncestors();
    scheduleRefresh();
}

VisibilityDetector::~VisibilityDetector() {
    // The QPointers turn null when an ancestor dies first, so only living widgets are touched.
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
}

qreal VisibilityDetector::measure(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return 0.0;
    const QWidget* top = widget->window();
    if (top->isMinimized())
        return 0.0;
    // Clip the widget's rectangle by each ancestor, in the widget's own coordinates.
    QRect visible = widget->rect();
    QPoint offset(0, 0);  // the widget's origin in the current ancestor's coordinates
    const QWidget* current = widget;
    while (!current->isWindow() && current->parentWidget() != nullptr) {
        offset += current->pos();
        current = current->parentWidget();
        // With the target 60 px above a 100x200 viewport, offset is (0, -60) and the viewport
        // spans y 60 to 259 in target coordinates. A 100x100 target keeps 40 rows: 0.4.
        visible &= current->rect().translated(-offset);
        if (visible.isEmpty())
            return 0.0;
    }
    const qreal area = qreal(widget->width()) * widget->height();
    return qreal(visible.width()) * visible.height() / area;
}

void VisibilityDetector::refresh() {
    // Cleared before the signal goes out, so a change made by a receiver can queue another
    // refresh.
    m_scheduled = false;
    const qreal fraction = measure(m_target);
    // qFuzzyCompare is relative and of no use against 0, a common value here; adding 1 to both
    // sides avoids that.
    if (qFuzzyCompare(fraction + 1.0, m_fraction + 1.0))
        return;
    m_fraction = fraction;
    Q_EMIT visibleFractionChanged(fraction);
}

void VisibilityDetector::watchAncestors() {
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget* widget = m_target; widget != nullptr; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

void VisibilityDetector::scheduleRefresh() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &VisibilityDetector::refresh, Qt::QueuedConnection);
}

bool VisibilityDetector::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            scheduleRefresh();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            scheduleRefresh();
            break;
        default:
            break;
    }
    // The filter only observes: the base class result lets the event go on to its widget.
    return QObject::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_visibility_detector.cpp"
