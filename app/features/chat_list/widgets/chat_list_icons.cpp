#include "app/features/chat_list/widgets/chat_list_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuvaro::app::chat_list_icons {

namespace {

// Maps a point of a 24 × 24 design grid into the box.
struct Grid {
    QRectF box;
    QPointF p(qreal x, qreal y) const {
        return {box.left() + x * box.width() / 24, box.top() + y * box.height() / 24};
    }
    QRectF r(qreal x, qreal y, qreal w, qreal h) const { return QRectF(p(x, y), p(x + w, y + h)); }
    qreal s(qreal v) const { return v * box.width() / 24; }
};

void setup(QPainter& painter, const Grid& g, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, qMax<qreal>(1.0, g.s(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

void phone(QPainter& painter, const Grid& g) {
    QPainterPath path;
    path.moveTo(g.p(5, 3));
    path.lineTo(g.p(9, 3));
    path.lineTo(g.p(10.5, 8));
    path.lineTo(g.p(8, 10));
    path.cubicTo(g.p(9.5, 13), g.p(11, 14.5), g.p(14, 16));
    path.lineTo(g.p(16, 13.5));
    path.lineTo(g.p(21, 15));
    path.lineTo(g.p(21, 19));
    path.cubicTo(g.p(21, 20), g.p(20, 21), g.p(19, 21));
    path.cubicTo(g.p(10, 20.5), g.p(3.5, 14), g.p(3, 5));
    path.cubicTo(g.p(3, 4), g.p(4, 3), g.p(5, 3));
    painter.drawPath(path);
}

void camera(QPainter& painter, const Grid& g) {
    painter.drawRoundedRect(g.r(2, 6, 13, 12), g.s(2), g.s(2));
    QPainterPath lens;
    lens.moveTo(g.p(15, 10));
    lens.lineTo(g.p(22, 6.5));
    lens.lineTo(g.p(22, 17.5));
    lens.lineTo(g.p(15, 14));
    painter.drawPath(lens);
}

void pin(QPainter& painter, const Grid& g, bool filled, const QColor& color) {
    QPainterPath head;
    head.moveTo(g.p(8, 3));
    head.lineTo(g.p(16, 3));
    head.lineTo(g.p(15, 10));
    head.lineTo(g.p(18, 14));
    head.lineTo(g.p(6, 14));
    head.lineTo(g.p(9, 10));
    head.closeSubpath();
    if (filled) {
        painter.save();
        painter.setBrush(color);
        painter.drawPath(head);
        painter.restore();
    } else {
        painter.drawPath(head);
    }
    painter.drawLine(g.p(12, 14), g.p(12, 21));
}

void bell(QPainter& painter, const Grid& g) {
    QPainterPath path;
    path.moveTo(g.p(5, 17));
    path.lineTo(g.p(19, 17));
    path.cubicTo(g.p(17, 15), g.p(17.5, 13), g.p(17.5, 10));
    path.cubicTo(g.p(17.5, 6.5), g.p(15, 4), g.p(12, 4));
    path.cubicTo(g.p(9, 4), g.p(6.5, 6.5), g.p(6.5, 10));
    path.cubicTo(g.p(6.5, 13), g.p(7, 15), g.p(5, 17));
    painter.drawPath(path);
    painter.drawArc(g.r(10, 17.5, 4, 4), 180 * 16, 180 * 16);
}

}  // namespace

void paint(QPainter& painter, const QRectF& box, ChatListIcon icon, const QColor& color) {
    const Grid g{box};
    painter.save();
    setup(painter, g, color);
    switch (icon) {
        case ChatListIcon::none:
            break;
        case ChatListIcon::photo:
            paint(painter, box, Glyph::image, color);
            break;
        case ChatListIcon::video:
        case ChatListIcon::videoCall:
            camera(painter, g);
            break;
        case ChatListIcon::voice:
            painter.drawRoundedRect(g.r(9, 3, 6, 11), g.s(3), g.s(3));
            painter.drawArc(g.r(5.5, 6, 13, 11), 180 * 16, 180 * 16);
            painter.drawLine(g.p(12, 17), g.p(12, 21));
            break;
        case ChatListIcon::file: {
            QPainterPath page;
            page.moveTo(g.p(6, 3));
            page.lineTo(g.p(14, 3));
            page.lineTo(g.p(19, 8));
            page.lineTo(g.p(19, 21));
            page.lineTo(g.p(6, 21));
            page.closeSubpath();
            painter.drawPath(page);
            painter.drawLine(g.p(14, 3), g.p(14, 8));
            painter.drawLine(g.p(14, 8), g.p(19, 8));
            break;
        }
        case ChatListIcon::sticker:
            painter.drawEllipse(g.r(3, 3, 18, 18));
            painter.drawArc(g.r(7.5, 8, 9, 8), 200 * 16, 140 * 16);
            painter.drawPoint(g.p(9, 9.5));
            painter.drawPoint(g.p(15, 9.5));
            break;
        case ChatListIcon::location: {
            QPainterPath drop;
            drop.moveTo(g.p(12, 21));
            drop.cubicTo(g.p(7, 15), g.p(5, 12), g.p(5, 9.5));
            drop.cubicTo(g.p(5, 5.5), g.p(8, 3), g.p(12, 3));
            drop.cubicTo(g.p(16, 3), g.p(19, 5.5), g.p(19, 9.5));
            drop.cubicTo(g.p(19, 12), g.p(17, 15), g.p(12, 21));
            painter.drawPath(drop);
            painter.drawEllipse(g.r(9.5, 7, 5, 5));
            break;
        }
        case ChatListIcon::contact:
            painter.drawRoundedRect(g.r(2.5, 5, 19, 14), g.s(2), g.s(2));
            painter.drawEllipse(g.r(6, 8, 4, 4));
            painter.drawLine(g.p(5.5, 16), g.p(10.5, 16));
            painter.drawLine(g.p(13, 10), g.p(18.5, 10));
            painter.drawLine(g.p(13, 14), g.p(17, 14));
            break;
        case ChatListIcon::missedCall:
            phone(painter, g);
            painter.drawLine(g.p(14, 3), g.p(20, 9));
            painter.drawLine(g.p(20, 3), g.p(14, 9));
            break;
        case ChatListIcon::call:
            phone(painter, g);
            break;
    }
    painter.restore();
}

void paint(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color) {
    const Grid g{box};
    painter.save();
    setup(painter, g, color);
    switch (glyph) {
        case Glyph::image:
            painter.drawRoundedRect(g.r(3, 4, 18, 16), g.s(2), g.s(2));
            painter.drawEllipse(g.r(7, 7.5, 3, 3));
            painter.drawPolyline(
                QPolygonF{g.p(4, 18), g.p(10, 12.5), g.p(14, 16), g.p(16.5, 13.5), g.p(20, 17)});
            break;
        case Glyph::mutedSpeaker: {
            QPainterPath speaker;
            speaker.moveTo(g.p(3, 9));
            speaker.lineTo(g.p(7, 9));
            speaker.lineTo(g.p(12, 4.5));
            speaker.lineTo(g.p(12, 19.5));
            speaker.lineTo(g.p(7, 15));
            speaker.lineTo(g.p(3, 15));
            speaker.closeSubpath();
            painter.drawPath(speaker);
            painter.drawLine(g.p(16, 9), g.p(21, 15));
            painter.drawLine(g.p(21, 9), g.p(16, 15));
            break;
        }
        case Glyph::pushPin:
            pin(painter, g, true, color);
            break;
        case Glyph::pushPinOutlined:
            pin(painter, g, false, color);
            break;
        case Glyph::markUnread:
            painter.drawRoundedRect(g.r(3, 5, 15, 13), g.s(2), g.s(2));
            painter.save();
            painter.setBrush(color);
            painter.drawEllipse(g.r(16, 2.5, 6, 6));
            painter.restore();
            break;
        case Glyph::markRead:
            painter.drawRoundedRect(g.r(3, 5, 18, 13), g.s(2), g.s(2));
            painter.drawPolyline(QPolygonF{g.p(8, 11.5), g.p(11, 14.5), g.p(16.5, 9)});
            break;
        case Glyph::notificationsOff:
            bell(painter, g);
            painter.drawLine(g.p(3, 3), g.p(21, 21));
            break;
        case Glyph::notificationsOn:
            bell(painter, g);
            break;
        case Glyph::trash:
            painter.drawLine(g.p(4, 6.5), g.p(20, 6.5));
            painter.drawPolyline(QPolygonF{g.p(9, 6.5), g.p(9.5, 3.5), g.p(14.5, 3.5), g.p(15, 6.5)});
            painter.drawPolyline(QPolygonF{g.p(6, 6.5), g.p(7, 20.5), g.p(17, 20.5), g.p(18, 6.5)});
            painter.drawLine(g.p(10.5, 10), g.p(10.5, 17));
            painter.drawLine(g.p(13.5, 10), g.p(13.5, 17));
            break;
    }
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& color, int side, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, side, side), glyph, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app::chat_list_icons
