/*
 * Places and dims the page from two inputs: a transition value that runs from 0 to 1 on entry and
 * back to 0 on exit, and the page's own drag offset. A change in either one lays the page out
 * again and repaints the dimming. Closing takes two steps: close() starts the exit run, and the
 * end of that run leads to finish(), which hides the route, reports closed() and schedules its
 * deletion.
 */
#include "app/shared/views/in_app_browser_route.h"

#include "app/shared/views/clock_animation.h"
#include "app/shared/views/in_app_browser.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zuvaro::app {

InAppBrowserRoute::InAppBrowserRoute(const QString& address, QWidget* context)
    : QWidget(overlayLayerFor(context))
    , m_page(new InAppBrowser(address, this))
    , m_transition(new ClockAnimation(kEnterDuration, QEasingCurve::OutCubic, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(parentWidget()->rect());
    // No layout manages the route, so eventFilter() follows the layer's size from here on.
    parentWidget()->installEventFilter(this);
    connect(m_transition, &ClockAnimation::valueChanged, this, [this] {
        layoutPage();
        update();
    });
    connect(m_transition, &ClockAnimation::finished, this, [this] {
        // m_closing tells the exit run from the entry run, whose end must leave the page open.
        if (m_closing)
            finish();
    });
    connect(m_page, &InAppBrowser::dragChanged, this, [this] {
        layoutPage();
        update();
    });
    connect(m_page, &InAppBrowser::closeRequested, this, &InAppBrowserRoute::close);
    layoutPage();
    raise();
    show();
    m_transition->animateTo(1.0);
}

InAppBrowserRoute::~InAppBrowserRoute() {
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Reached with the flag unset when the route is destroyed without finish(), for example along
    // with its parent.
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
}

qreal InAppBrowserRoute::transition() const {
    return m_transition->value();
}

qreal InAppBrowserRoute::dimOpacity() const {
    const qreal dim =
        m_page->isDragging() ? InAppBrowser::dimOpacityForOffset(m_page->dragOffset()) : kRestingDim;
    // At rest and halfway through the transition this gives 0.54 * 0.5 = 0.27.
    return dim * m_transition->value();
}

QRect InAppBrowserRoute::restingPageRect() const {
    // A layer 800 high leaves a page of 776 from y = 24; one lower than the gap gives height 0,
    // not a negative one.
    return QRect(0, kTopGap, width(), qMax(0, height() - kTopGap));
}

void InAppBrowserRoute::close() {
    if (m_closing)
        return;
    m_closing = true;
    m_transition->setDuration(kExitDuration);
    m_transition->animateTo(0.0);
}

void InAppBrowserRoute::finish() {
    hide();
    if (!m_closedEmitted) {
        m_closedEmitted = true;
        Q_EMIT closed();
    }
    // Deferred because this runs inside a signal of m_transition, a child that a direct delete
    // would destroy while it is still emitting.
    deleteLater();
}

void InAppBrowserRoute::layoutPage() {
    const QRect resting = restingPageRect();
    const qreal offset = m_page->dragOffset();
    const qreal scale = InAppBrowser::scaleForOffset(offset);
    // At value 0 the page sits a full resting height lower, at 0.25 three quarters of it: 582 of
    // 776.
    const qreal slide = (1.0 - m_transition->value()) * resting.height();
    const QSizeF size = QSizeF(resting.size()) * scale;
    const QPointF centre = QPointF(resting.center()) + QPointF(0.5, 0.5);
    const QRectF placed(centre.x() - size.width() / 2, centre.y() - size.height() / 2 + offset + slide,
                        size.width(), size.height());
    m_page->setGeometry(placed.toRect());
}

void InAppBrowserRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor dim(Qt::black);
    dim.setAlphaF(qBound(0.0, dimOpacity(), 1.0));
    painter.fillRect(rect(), dim);
}

void InAppBrowserRoute::mousePressEvent(QMouseEvent* event) {
    // Only the dimmed area reaches here: the page takes its own presses.
    if (!m_page->geometry().contains(event->position().toPoint()))
        close();
    // An ignored press would travel on to the parent widget.
    event->accept();
}

bool InAppBrowserRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPage();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_in_app_browser_route.cpp"
