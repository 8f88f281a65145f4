#include "app/features/channel/pages/announcement_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuvaro::app {

void paintAnnouncementGlyph(QPainter& painter, const QRectF& box, AnnouncementGlyph glyph,
                            const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    painter.setPen(QPen(color, qMax<qreal>(1.3, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) {
        return QPointF(r.left() + r.width() * x, r.top() + r.height() * y);
    };
    const auto box2 = [&at](qreal x1, qreal y1, qreal x2, qreal y2) {
        return QRectF(at(x1, y1), at(x2, y2));
    };
    switch (glyph) {
        case AnnouncementGlyph::back:
            painter.drawPolyline(QPolygonF{at(0.62, 0.2), at(0.32, 0.5), at(0.62, 0.8)});
            break;
        case AnnouncementGlyph::info:
            painter.drawEllipse(box2(0.12, 0.12, 0.88, 0.88));
            painter.drawLine(at(0.5, 0.46), at(0.5, 0.7));
            painter.drawPoint(at(0.5, 0.32));
            break;
        case AnnouncementGlyph::megaphone:
            painter.drawPolygon(QPolygonF{at(0.14, 0.4), at(0.34, 0.4), at(0.78, 0.18), at(0.78, 0.82),
                                          at(0.34, 0.6), at(0.14, 0.6)});
            painter.drawLine(at(0.3, 0.6), at(0.38, 0.84));
            painter.drawArc(box2(0.72, 0.36, 0.92, 0.64), -60 * 16, 120 * 16);
            break;
        case AnnouncementGlyph::lock:
            painter.drawRoundedRect(box2(0.2, 0.44, 0.8, 0.88), s * 0.06, s * 0.06);
            painter.drawArc(box2(0.32, 0.14, 0.68, 0.62), 0, 180 * 16);
            break;
        case AnnouncementGlyph::inbox:
            painter.drawPolygon(QPolygonF{at(0.1, 0.56), at(0.24, 0.2), at(0.76, 0.2), at(0.9, 0.56),
                                          at(0.9, 0.84), at(0.1, 0.84)});
            painter.drawPolyline(QPolygonF{at(0.1, 0.56), at(0.34, 0.56), at(0.4, 0.66), at(0.6, 0.66),
                                           at(0.66, 0.56), at(0.9, 0.56)});
            break;
        case AnnouncementGlyph::clock:
            painter.drawEllipse(box2(0.1, 0.1, 0.9, 0.9));
            painter.drawPolyline(QPolygonF{at(0.5, 0.26), at(0.5, 0.5), at(0.68, 0.6)});
            break;
        case AnnouncementGlyph::eye: {
            QPainterPath path;
            path.moveTo(at(0.06, 0.5));
            path.quadTo(at(0.5, 0.06), at(0.94, 0.5));
            path.quadTo(at(0.5, 0.94), at(0.06, 0.5));
            painter.drawPath(path);
            painter.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
            break;
        }
        case AnnouncementGlyph::brokenImage:
            painter.drawPolyline(QPolygonF{at(0.5, 0.14), at(0.14, 0.14), at(0.14, 0.86), at(0.44, 0.86)});
            painter.drawPolyline(QPolygonF{at(0.62, 0.86), at(0.86, 0.86), at(0.86, 0.14), at(0.66, 0.14)});
            painter.drawPolyline(QPolygonF{at(0.58, 0.1), at(0.5, 0.4), at(0.62, 0.58), at(0.52, 0.9)});
            break;
        case AnnouncementGlyph::arrowUp:
            painter.drawLine(at(0.5, 0.84), at(0.5, 0.18));
            painter.drawPolyline(QPolygonF{at(0.24, 0.42), at(0.5, 0.16), at(0.76, 0.42)});
            break;
        case AnnouncementGlyph::copy:
            painter.drawRoundedRect(box2(0.32, 0.32, 0.84, 0.86), s * 0.06, s * 0.06);
            painter.drawPolyline(
                QPolygonF{at(0.2, 0.7), at(0.16, 0.7), at(0.16, 0.14), at(0.66, 0.14), at(0.66, 0.2)});
            break;
        case AnnouncementGlyph::forward:
            painter.drawPolyline(QPolygonF{at(0.56, 0.2), at(0.88, 0.48), at(0.56, 0.76)});
            painter.drawPolyline(QPolygonF{at(0.86, 0.48), at(0.4, 0.48), at(0.16, 0.66), at(0.14, 0.84)});
            break;
    }
    painter.restore();
}

QIcon announcementIcon(AnnouncementGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAnnouncementGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app
