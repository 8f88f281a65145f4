#include "app/features/home/widgets/home_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

QPixmap homeIconPixmap(HomeIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 24-unit box.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
        case HomeIcon::backArrow: {
            painter.setPen(pen);
            QPainterPath path;
            path.moveTo(20, 12);
            path.lineTo(4.5, 12);
            path.moveTo(11, 5);
            path.lineTo(4, 12);
            path.lineTo(11, 19);
            painter.drawPath(path);
            break;
        }
        case HomeIcon::info: {
            painter.setPen(pen);
            painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            painter.drawLine(QPointF(12, 11), QPointF(12, 17));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(12, 7.6), 1.3, 1.3);
            break;
        }
        case HomeIcon::globe:
        case HomeIcon::globeFilled: {
            const bool filled = icon == HomeIcon::globeFilled;
            if (filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QRectF(2, 2, 20, 20));
                pen.setColor(Qt::transparent);
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                pen.setColor(Qt::black);
                pen.setWidthF(1.6);
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (!filled) {
                painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            }
            painter.drawEllipse(QRectF(8, 3, 8, 18));
            painter.drawLine(QPointF(3, 12), QPointF(21, 12));
            painter.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
            painter.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
            break;
        }
    }
    return pixmap;
}

}  // namespace zuvaro::app
