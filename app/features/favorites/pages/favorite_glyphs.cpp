#include "app/features/favorites/pages/favorite_glyphs.h"

#include "app/shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuvaro::app {

void paintFavoriteGlyph(QPainter& painter, const QRectF& box, FavoriteGlyph glyph, const QColor& color) {
    const LineGlyphFrame frame(painter, box, color, 1.4);
    const qreal s = frame.side();
    switch (glyph) {
        case FavoriteGlyph::back:
            painter.drawPolyline(QPolygonF{frame.at(0.62, 0.2), frame.at(0.32, 0.5), frame.at(0.62, 0.8)});
            break;
        case FavoriteGlyph::refresh:
            painter.drawArc(frame.box(0.18, 0.18, 0.82, 0.82), 60 * 16, 280 * 16);
            painter.drawPolyline(QPolygonF{frame.at(0.62, 0.12), frame.at(0.7, 0.24), frame.at(0.56, 0.3)});
            break;
        case FavoriteGlyph::heart: {
            QPainterPath path;
            path.moveTo(frame.at(0.5, 0.84));
            path.cubicTo(frame.at(0.1, 0.56), frame.at(0.0, 0.28), frame.at(0.24, 0.18));
            path.cubicTo(frame.at(0.38, 0.1), frame.at(0.48, 0.2), frame.at(0.5, 0.28));
            path.cubicTo(frame.at(0.52, 0.2), frame.at(0.62, 0.1), frame.at(0.76, 0.18));
            path.cubicTo(frame.at(1.0, 0.28), frame.at(0.9, 0.56), frame.at(0.5, 0.84));
            painter.drawPath(path);
            break;
        }
        case FavoriteGlyph::trash:
            painter.drawLine(frame.at(0.18, 0.26), frame.at(0.82, 0.26));
            painter.drawPolyline(QPolygonF{frame.at(0.4, 0.26), frame.at(0.42, 0.14), frame.at(0.58, 0.14),
                                           frame.at(0.6, 0.26)});
            painter.drawPolyline(QPolygonF{frame.at(0.26, 0.26), frame.at(0.3, 0.86), frame.at(0.7, 0.86),
                                           frame.at(0.74, 0.26)});
            break;
        case FavoriteGlyph::copy:
            painter.drawRoundedRect(frame.box(0.32, 0.32, 0.84, 0.86), s * 0.06, s * 0.06);
            painter.drawPolyline(QPolygonF{frame.at(0.2, 0.7), frame.at(0.16, 0.7), frame.at(0.16, 0.14),
                                           frame.at(0.66, 0.14), frame.at(0.66, 0.2)});
            break;
        case FavoriteGlyph::map:
            painter.drawPolygon(QPolygonF{frame.at(0.12, 0.22), frame.at(0.38, 0.12), frame.at(0.62, 0.22),
                                          frame.at(0.88, 0.12), frame.at(0.88, 0.78), frame.at(0.62, 0.88),
                                          frame.at(0.38, 0.78), frame.at(0.12, 0.88)});
            painter.drawLine(frame.at(0.38, 0.12), frame.at(0.38, 0.78));
            painter.drawLine(frame.at(0.62, 0.22), frame.at(0.62, 0.88));
            break;
        case FavoriteGlyph::pin: {
            QPainterPath path;
            path.moveTo(frame.at(0.5, 0.92));
            path.cubicTo(frame.at(0.18, 0.56), frame.at(0.16, 0.42), frame.at(0.2, 0.32));
            path.arcTo(frame.box(0.2, 0.08, 0.8, 0.68), 200, -220);
            path.cubicTo(frame.at(0.84, 0.42), frame.at(0.82, 0.56), frame.at(0.5, 0.92));
            painter.drawPath(path);
            painter.drawEllipse(frame.at(0.5, 0.38), s * 0.1, s * 0.1);
            break;
        }
        case FavoriteGlyph::bubble:
            painter.drawRoundedRect(frame.box(0.12, 0.16, 0.88, 0.7), s * 0.14, s * 0.14);
            painter.drawPolyline(QPolygonF{frame.at(0.3, 0.7), frame.at(0.26, 0.88), frame.at(0.46, 0.7)});
            break;
        case FavoriteGlyph::picture:
            painter.drawRoundedRect(frame.box(0.12, 0.18, 0.88, 0.82), s * 0.06, s * 0.06);
            painter.drawPolyline(QPolygonF{frame.at(0.18, 0.74), frame.at(0.4, 0.5), frame.at(0.56, 0.64),
                                           frame.at(0.66, 0.56), frame.at(0.82, 0.72)});
            painter.drawEllipse(frame.at(0.66, 0.36), s * 0.06, s * 0.06);
            break;
        case FavoriteGlyph::videoCamera:
            painter.drawRoundedRect(frame.box(0.1, 0.28, 0.64, 0.72), s * 0.06, s * 0.06);
            painter.drawPolygon(QPolygonF{frame.at(0.64, 0.44), frame.at(0.9, 0.3), frame.at(0.9, 0.7),
                                          frame.at(0.64, 0.56)});
            break;
        case FavoriteGlyph::soundWave:
            for (int i = 0; i < 5; ++i) {
                const qreal x = 0.18 + i * 0.16;
                const qreal h = (i % 2 == 0) ? 0.2 : 0.34;
                painter.drawLine(frame.at(x, 0.5 - h), frame.at(x, 0.5 + h));
            }
            break;
        case FavoriteGlyph::microphone:
            painter.drawRoundedRect(frame.box(0.36, 0.1, 0.64, 0.58), s * 0.14, s * 0.14);
            painter.drawArc(frame.box(0.24, 0.3, 0.76, 0.72), 180 * 16, 180 * 16);
            painter.drawLine(frame.at(0.5, 0.72), frame.at(0.5, 0.88));
            break;
        case FavoriteGlyph::document:
            painter.drawPolygon(QPolygonF{frame.at(0.22, 0.1), frame.at(0.6, 0.1), frame.at(0.78, 0.28),
                                          frame.at(0.78, 0.9), frame.at(0.22, 0.9)});
            painter.drawLine(frame.at(0.34, 0.5), frame.at(0.66, 0.5));
            painter.drawLine(frame.at(0.34, 0.66), frame.at(0.66, 0.66));
            break;
        case FavoriteGlyph::smile:
            painter.drawEllipse(frame.box(0.12, 0.12, 0.88, 0.88));
            painter.drawArc(frame.box(0.3, 0.34, 0.7, 0.7), 200 * 16, 140 * 16);
            break;
        case FavoriteGlyph::contactCard:
            painter.drawRoundedRect(frame.box(0.1, 0.2, 0.9, 0.8), s * 0.06, s * 0.06);
            painter.drawEllipse(frame.at(0.34, 0.44), s * 0.08, s * 0.08);
            painter.drawLine(frame.at(0.52, 0.42), frame.at(0.8, 0.42));
            painter.drawLine(frame.at(0.52, 0.58), frame.at(0.74, 0.58));
            break;
        case FavoriteGlyph::poll:
            painter.drawLine(frame.at(0.26, 0.84), frame.at(0.26, 0.5));
            painter.drawLine(frame.at(0.5, 0.84), frame.at(0.5, 0.2));
            painter.drawLine(frame.at(0.74, 0.84), frame.at(0.74, 0.38));
            break;
        case FavoriteGlyph::info:
            painter.drawEllipse(frame.box(0.12, 0.12, 0.88, 0.88));
            painter.drawLine(frame.at(0.5, 0.46), frame.at(0.5, 0.7));
            painter.drawPoint(frame.at(0.5, 0.32));
            break;
        case FavoriteGlyph::phone: {
            QPainterPath path;
            path.moveTo(frame.at(0.22, 0.14));
            path.lineTo(frame.at(0.36, 0.14));
            path.lineTo(frame.at(0.42, 0.32));
            path.lineTo(frame.at(0.32, 0.4));
            path.cubicTo(frame.at(0.4, 0.56), frame.at(0.46, 0.62), frame.at(0.6, 0.68));
            path.lineTo(frame.at(0.68, 0.58));
            path.lineTo(frame.at(0.86, 0.64));
            path.lineTo(frame.at(0.86, 0.78));
            path.cubicTo(frame.at(0.5, 0.86), frame.at(0.14, 0.5), frame.at(0.22, 0.14));
            painter.drawPath(path);
            break;
        }
        case FavoriteGlyph::gift:
            painter.drawRect(frame.box(0.16, 0.4, 0.84, 0.86));
            painter.drawRect(frame.box(0.1, 0.28, 0.9, 0.4));
            painter.drawLine(frame.at(0.5, 0.28), frame.at(0.5, 0.86));
            painter.drawArc(frame.box(0.3, 0.1, 0.5, 0.3), 0, 270 * 16);
            painter.drawArc(frame.box(0.5, 0.1, 0.7, 0.3), -90 * 16, 270 * 16);
            break;
        case FavoriteGlyph::transfer:
            painter.drawLine(frame.at(0.14, 0.36), frame.at(0.86, 0.36));
            painter.drawPolyline(QPolygonF{frame.at(0.7, 0.22), frame.at(0.86, 0.36), frame.at(0.7, 0.5)});
            painter.drawLine(frame.at(0.86, 0.64), frame.at(0.14, 0.64));
            painter.drawPolyline(QPolygonF{frame.at(0.3, 0.5), frame.at(0.14, 0.64), frame.at(0.3, 0.78)});
            break;
    }
}

QIcon favoriteIcon(FavoriteGlyph glyph, const QColor& color, int size) {
    return lineGlyphIcon(
        size, [&](QPainter& painter, const QRectF& box) { paintFavoriteGlyph(painter, box, glyph, color); });
}

}  // namespace zuvaro::app
