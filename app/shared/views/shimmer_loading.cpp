/*
 * Tints the pixels of a hidden child widget with a moving gradient. mask() keeps the child's
 * rendering and makes it anew when a resize, a layout request or another pixel ratio outdates it;
 * paintEvent() tints a copy of it at the position slide() gives and draws that. Showing the widget
 * starts the clock, whose value changes schedule repaints, and hiding stops it. Without a child
 * the size hints are invalid and nothing is painted.
 */
#include "app/shared/views/shimmer_loading.h"

#include "app/shared/views/clock_animation.h"
#include "app/shared/views/skeleton_box.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>

namespace zuvaro::app {

ShimmerLoading::ShimmerLoading(QWidget* child, std::chrono::milliseconds duration, QWidget* parent)
    : QWidget(parent), m_child(child), m_duration(duration) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_child) {
        m_child->setParent(this);
        // Drawn into the mask only; it never shows on its own.
        m_child->setAttribute(Qt::WA_DontShowOnScreen);
        // An explicit hide keeps Qt from showing the child together with this widget.
        m_child->hide();
        m_child->installEventFilter(this);
        setSizePolicy(m_child->sizePolicy());
    }
}

ShimmerLoading::~ShimmerLoading() = default;

bool ShimmerLoading::isAnimating() const {
    return m_controller != nullptr && m_controller->isRunning();
}

// No clock exists before the first show, so the band rests at -2.0 until then. A clock value of
// 0.5 eases to 0.5 and gives 0.0, the band centred.
qreal ShimmerLoading::slide() const {
    if (m_controller == nullptr)
        return -2.0;
    static const QEasingCurve sine(QEasingCurve::InOutSine);
    return -2.0 + 4.0 * sine.valueForProgress(m_controller->value());
}

QSize ShimmerLoading::sizeHint() const {
    return m_child ? m_child->sizeHint() : QSize();
}

QSize ShimmerLoading::minimumSizeHint() const {
    return m_child ? m_child->minimumSizeHint() : QSize();
}

const QImage& ShimmerLoading::mask() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // At ratio 1.5 a widget of 100 by 20 needs 150 by 30 pixels, so a change of ratio alone also
    // renders again.
    if (m_maskDirty || m_mask.size() != pixels) {
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_mask.setDevicePixelRatio(ratio);
        m_mask.fill(Qt::transparent);
        if (m_child) {
            m_child->resize(size());
            // Layout changes are normally applied later through the event loop; the contents must
            // be in place before they are rendered.
            if (QLayout* layout = m_child->layout())
                layout->activate();
            m_child->render(&m_mask, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        m_maskDirty = false;
    }
    return m_mask;
}

void ShimmerLoading::paintEvent(QPaintEvent*) {
    if (!m_child || width() <= 0 || height() <= 0)
        return;
    // QImage shares its data until it is written to, so tinting this copy leaves the stored mask
    // untouched.
    QImage frame = mask();
    {
        const qreal t = slide();
        const qreal w = width();
        // Left edge to right edge, moved sideways by t widths.
        QLinearGradient gradient(QPointF(t * w, 0), QPointF(w + t * w, 0));
        const QColor base = SkeletonBox::baseColor(this);
        gradient.setColorAt(0.0, base);
        // The stop drifts from 0.2 at t = -2 to 0.8 at t = 2. At those ends the gradient lies
        // wholly beside the widget and the pad spread fills it with the base colour, so the next
        // sweep starts without a jump.
        gradient.setColorAt(qBound(0.0, 0.5 + 0.15 * t, 1.0), SkeletonBox::highlightColor(this));
        gradient.setColorAt(1.0, base);
        gradient.setSpread(QGradient::PadSpread);
        QPainter tint(&frame);
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(QRectF(0, 0, w, height()), gradient);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame);
}

void ShimmerLoading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_maskDirty = true;
}

void ShimmerLoading::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_controller == nullptr) {
        m_controller = new ClockAnimation(m_duration, QEasingCurve::Linear, this);
        connect(m_controller, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    m_controller->repeat(m_controller->value());
}

void ShimmerLoading::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Off screen nothing ticks; shown again it sweeps on.
    if (m_controller)
        m_controller->stop();
}

bool ShimmerLoading::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        m_maskDirty = true;
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

bool ShimmerLoading::eventFilter(QObject* watched, QEvent* event) {
    // A request from the child's own layout is delivered to the child, so event() above would not
    // see it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        m_maskDirty = true;
        updateGeometry();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_shimmer_loading.cpp"
