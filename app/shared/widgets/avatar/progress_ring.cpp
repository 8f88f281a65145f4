/*
 * Draws a three-quarter arc whose start angle follows a linear one-second animation: showing the
 * widget starts the repeat, hiding it stops it, and each new value schedules a repaint.
 */
#include "app/shared/widgets/avatar/progress_ring.h"

#include "app/shared/views/clock_animation.h"

#include <QPainter>

namespace zuvaro::app {

namespace {

constexpr std::chrono::milliseconds kTurn{1000};

}  // namespace

ProgressRing::ProgressRing(int diameter, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(color)
    , m_turn(new ClockAnimation(kTurn, QEasingCurve::Linear, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(diameter, diameter);
    connect(m_turn, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

ProgressRing::~ProgressRing() = default;

QSize ProgressRing::sizeHint() const {
    return QSize(m_diameter, m_diameter);
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->repeat(0.0);
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the diameter but at least 2: a ring of 40 gets a stroke of 4, one of 16 gets 2
    // instead of 1.6.
    const qreal stroke = std::max(2.0, m_diameter / 10.0);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc, so half its width is taken off each side to keep the stroke
    // inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Angles in sixteenths of a degree; a quarter-to-three-quarter arc that turns.
    const int start = int(-360.0 * m_turn->value() * 16);
    // Qt counts positive angles counter-clockwise, so the negative start turns the arc clockwise:
    // a value of 0.25 gives -1440, a quarter turn.
    painter.drawArc(ring, start, 270 * 16);
}

}  // namespace zuvaro::app

#include "moc_progress_ring.cpp"
