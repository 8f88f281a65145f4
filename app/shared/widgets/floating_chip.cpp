/*
 * A rounded dark chip that the left button drags within its parent. A press that moves less than
 * the slop counts as a tap when released; once a drag has begun, the release only ends it.
 */
#include "app/shared/widgets/floating_chip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zuvaro::app {

namespace {

// The desktop has no system safe area at the top.
constexpr int kFloatingChipTopInset = 0;
constexpr int kFloatingChipDragSlop = 4;

}  // namespace

FloatingChip::FloatingChip(QSize size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size);
}

void FloatingChip::dragBy(const QPoint& delta) {
    const QWidget* host = parentWidget();
    if (!host)
        return;
    const QPoint wanted = pos() + delta;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // doesn't allow: a chip 120 wide in a host of 100 stays at 0.
    const int left = std::clamp(wanted.x(), 0, std::max(0, host->width() - width()));
    const int top = std::clamp(wanted.y(), kFloatingChipTopInset,
                               std::max(kFloatingChipTopInset, host->height() - height()));
    move(left, top);
}

void FloatingChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1C, 0x1C, 0x1E, 240));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

void FloatingChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    // Kept in global coordinates because the chip moves under the pointer, which would shift local
    // ones.
    m_pressAt = event->globalPosition().toPoint();
    event->accept();
}

void FloatingChip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - m_pressAt;
    // Across and down are added up: a move of (2, 1) is 3 and still a press, (2, 2) is 4 and
    // starts the drag.
    if (!m_dragged && delta.manhattanLength() < kFloatingChipDragSlop)
        return;
    m_dragged = true;
    // Each later move is measured from the last one, so dragBy() gets steps, not the whole
    // distance.
    m_pressAt = now;
    dragBy(delta);
}

void FloatingChip::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (!m_dragged)
        tapped();
}

}  // namespace zuvaro::app
