/*
 * Draws a 270-degree arc whose start angle follows a 900 ms clock animation: each new value asks
 * for a repaint, and the show and hide events start and stop the clock.
 */
#include "app/features/chat/widgets/busy_ring.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/views/clock_animation.h"

#include <QPainter>

using namespace std::chrono_literals;

namespace zuvaro::app {

BusyRing::BusyRing(int side, QWidget* parent) : QWidget(parent), m_turn(new ClockAnimation(900ms, {}, this)) {
    setObjectName(QStringLiteral("busy_ring"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_turn, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusyRing::setColor(QColor color) {
    m_color = color;
    update();
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 40 gives a 4-pixel stroke; below 20 it stays at 2.
    const qreal pen = qMax(2.0, width() / 10.0);
    QPen stroke(m_color.isValid() ? m_color : AppColors::primaryFor(this), pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(stroke);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock, so the minus turns
    // it clockwise: 0.25 gives -1440, or -90 degrees.
    painter.drawArc(box, int(-m_turn->value() * 360 * 16), 270 * 16);
}

void BusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->repeat(m_turn->value());
}

void BusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop();
}

}  // namespace zuvaro::app

#include "moc_busy_ring.cpp"
