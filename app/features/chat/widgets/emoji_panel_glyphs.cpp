#include "app/features/chat/widgets/emoji_panel_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuvaro::app {

namespace {

QPainterPath heartPath(const QRectF& r) {
    QPainterPath path;
    const qreal w = r.width();
    const qreal h = r.height();
    path.moveTo(r.left() + w * 0.5, r.top() + h * 0.86);
    path.cubicTo(r.left() + w * 0.1, r.top() + h * 0.58, r.left() - w * 0.02, r.top() + h * 0.3,
                 r.left() + w * 0.2, r.top() + h * 0.16);
    path.cubicTo(r.left() + w * 0.34, r.top() + h * 0.06, r.left() + w * 0.46, r.top() + h * 0.14,
                 r.left() + w * 0.5, r.top() + h * 0.26);
    path.cubicTo(r.left() + w * 0.54, r.top() + h * 0.14, r.left() + w * 0.66, r.top() + h * 0.06,
                 r.left() + w * 0.8, r.top() + h * 0.16);
    path.cubicTo(r.left() + w * 1.02, r.top() + h * 0.3, r.left() + w * 0.9, r.top() + h * 0.58,
                 r.left() + w * 0.5, r.top() + h * 0.86);
    path.closeSubpath();
    return path;
}

}  // namespace

void paintEmojiPanelGlyph(QPainter& painter, const QRectF& box, EmojiPanelGlyph glyph, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPen pen(color, qMax<qreal>(1.4, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) {
        return QPointF(r.left() + r.width() * x, r.top() + r.height() * y);
    };
    switch (glyph) {
        case EmojiPanelGlyph::back:
            painter.drawPolyline(QPolygonF{at(0.62, 0.2), at(0.32, 0.5), at(0.62, 0.8)});
            break;
        case EmojiPanelGlyph::search:
            painter.drawEllipse(QRectF(at(0.16, 0.16), at(0.66, 0.66)));
            painter.drawLine(at(0.6, 0.6), at(0.84, 0.84));
            break;
        case EmojiPanelGlyph::shop:
            painter.drawRoundedRect(QRectF(at(0.18, 0.36), at(0.82, 0.84)), s * 0.05, s * 0.05);
            painter.drawArc(QRectF(at(0.34, 0.16), at(0.66, 0.5)), 0, 180 * 16);
            break;
        case EmojiPanelGlyph::backspace: {
            painter.drawPolygon(
                QPolygonF{at(0.36, 0.24), at(0.88, 0.24), at(0.88, 0.76), at(0.36, 0.76), at(0.1, 0.5)});
            painter.drawLine(at(0.5, 0.38), at(0.72, 0.62));
            painter.drawLine(at(0.72, 0.38), at(0.5, 0.62));
            break;
        }
        case EmojiPanelGlyph::smiley:
            painter.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
            painter.drawArc(QRectF(at(0.3, 0.34), at(0.7, 0.7)), 200 * 16, 140 * 16);
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(at(0.37, 0.4), s * 0.05, s * 0.05);
            painter.drawEllipse(at(0.63, 0.4), s * 0.05, s * 0.05);
            break;
        case EmojiPanelGlyph::heart:
            painter.drawPath(heartPath(r.adjusted(s * 0.06, s * 0.08, -s * 0.06, -s * 0.04)));
            break;
        case EmojiPanelGlyph::heartFilled:
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawPath(heartPath(r.adjusted(s * 0.04, s * 0.06, -s * 0.04, -s * 0.02)));
            break;
        case EmojiPanelGlyph::addPhoto:
            painter.drawRoundedRect(QRectF(at(0.12, 0.22), at(0.72, 0.82)), s * 0.06, s * 0.06);
            painter.drawPolyline(
                QPolygonF{at(0.18, 0.74), at(0.36, 0.52), at(0.5, 0.66), at(0.58, 0.58), at(0.68, 0.7)});
            painter.drawLine(at(0.82, 0.08), at(0.82, 0.36));
            painter.drawLine(at(0.68, 0.22), at(0.96, 0.22));
            break;
        case EmojiPanelGlyph::trash:
            painter.drawLine(at(0.18, 0.26), at(0.82, 0.26));
            painter.drawPolyline(QPolygonF{at(0.4, 0.26), at(0.42, 0.14), at(0.58, 0.14), at(0.6, 0.26)});
            painter.drawPolyline(QPolygonF{at(0.26, 0.26), at(0.3, 0.86), at(0.7, 0.86), at(0.74, 0.26)});
            painter.drawLine(at(0.43, 0.4), at(0.43, 0.72));
            painter.drawLine(at(0.57, 0.4), at(0.57, 0.72));
            break;
        case EmojiPanelGlyph::dragHandle:
            for (const qreal y : {0.32, 0.5, 0.68})
                painter.drawLine(at(0.2, y), at(0.8, y));
            break;
        case EmojiPanelGlyph::brokenImage:
            painter.drawPolyline(QPolygonF{at(0.5, 0.14), at(0.14, 0.14), at(0.14, 0.86), at(0.44, 0.86)});
            painter.drawPolyline(QPolygonF{at(0.62, 0.86), at(0.86, 0.86), at(0.86, 0.14), at(0.66, 0.14)});
            painter.drawPolyline(QPolygonF{at(0.58, 0.1), at(0.5, 0.4), at(0.62, 0.58), at(0.52, 0.9)});
            break;
    }
    painter.restore();
}

QIcon emojiPanelIcon(EmojiPanelGlyph glyph, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintEmojiPanelGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app
