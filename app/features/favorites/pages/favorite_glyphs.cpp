/*
 * Paints the icons of the favourites screen, straight onto a painter or into a QIcon by the same
 * routine. A glyph the application already has is mapped to its shared counterpart and painted by
 * the shared code; the others are drawn here as lines. Their points are fractions of the glyph's
 * frame, so one set of numbers serves every size.
 */
#include "app/features/favorites/pages/favorite_glyphs.h"

#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace zuvaro::app {

namespace {

// Handed to both ways of drawing, so that shared and local glyphs have the same lower limit for
// their line width.
constexpr qreal kFavoriteMinPen = 1.4;

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedFavoriteGlyph(FavoriteGlyph value) {
    switch (value) {
        case FavoriteGlyph::back:
            return AppGlyph::chevronLeft;
        case FavoriteGlyph::refresh:
            return AppGlyph::refresh;
        case FavoriteGlyph::heart:
            return AppGlyph::heart;
        case FavoriteGlyph::trash:
            return AppGlyph::trash;
        case FavoriteGlyph::copy:
            return AppGlyph::copy;
        case FavoriteGlyph::bubble:
            return AppGlyph::chatBubble;
        case FavoriteGlyph::picture:
            return AppGlyph::photo;
        case FavoriteGlyph::videoCamera:
            return AppGlyph::videoCamera;
        case FavoriteGlyph::microphone:
            return AppGlyph::mic;
        case FavoriteGlyph::smile:
            return AppGlyph::emojiFace;
        case FavoriteGlyph::info:
            return AppGlyph::info;
        case FavoriteGlyph::phone:
            return AppGlyph::phone;
        case FavoriteGlyph::gift:
            return AppGlyph::gift;
        default:
            // An empty result sends paintFavoriteGlyph on to its own switch. A new glyph needs a
            // case here or there, or nothing is painted for it.
            return std::nullopt;
    }
}

}  // namespace

void paintFavoriteGlyph(QPainter& painter, const QRectF& box, FavoriteGlyph glyph, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedFavoriteGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color,
                   glyphStrokeAtLeast(qMin(box.width(), box.height()), kFavoriteMinPen));
        return;
    }
    // No case below sets a pen or a brush: colour and least line width are given here, before the
    // first stroke.
    const LineGlyphFrame frame(painter, box, color, kFavoriteMinPen);
    const qreal s = frame.side();
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case FavoriteGlyph::map:
            // A sheet with folds at x 0.38 and 0.62. The bottom edge repeats the zigzag of the top
            // 0.66 lower, so both fold lines join matching corners.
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
            // Qt counts angles anticlockwise from three o'clock, so this goes clockwise from 200
            // degrees at the lower left, over the top, to -20 degrees at the lower right. The
            // circle's centre is (0.5, 0.38), where the small ring sits too.
            path.arcTo(frame.box(0.2, 0.08, 0.8, 0.68), 200, -220);
            path.cubicTo(frame.at(0.84, 0.42), frame.at(0.82, 0.56), frame.at(0.5, 0.92));
            painter.drawPath(path);
            painter.drawEllipse(frame.at(0.5, 0.38), s * 0.1, s * 0.1);
            break;
        }
        case FavoriteGlyph::soundWave:
            for (int i = 0; i < 5; ++i) {
                // Bars at 0.18, 0.34, 0.5, 0.66 and 0.82, even about the middle. The second and
                // fourth are the tall ones, from 0.16 to 0.84.
                const qreal x = 0.18 + i * 0.16;
                const qreal h = (i % 2 == 0) ? 0.2 : 0.34;
                painter.drawLine(frame.at(x, 0.5 - h), frame.at(x, 0.5 + h));
            }
            break;
        case FavoriteGlyph::document:
            // The cut corner goes 0.18 across and 0.18 down, which makes it a slant of 45 degrees.
            painter.drawPolygon(QPolygonF{frame.at(0.22, 0.1), frame.at(0.6, 0.1), frame.at(0.78, 0.28),
                                          frame.at(0.78, 0.9), frame.at(0.22, 0.9)});
            painter.drawLine(frame.at(0.34, 0.5), frame.at(0.66, 0.5));
            painter.drawLine(frame.at(0.34, 0.66), frame.at(0.66, 0.66));
            break;
        case FavoriteGlyph::contactCard:
            painter.drawRoundedRect(frame.box(0.1, 0.2, 0.9, 0.8), s * 0.06, s * 0.06);
            painter.drawEllipse(frame.at(0.34, 0.44), s * 0.08, s * 0.08);
            painter.drawLine(frame.at(0.52, 0.42), frame.at(0.8, 0.42));
            painter.drawLine(frame.at(0.52, 0.58), frame.at(0.74, 0.58));
            break;
        case FavoriteGlyph::poll:
            // The three bars share a base at 0.84 and rise by 0.34, 0.64 and 0.46.
            painter.drawLine(frame.at(0.26, 0.84), frame.at(0.26, 0.5));
            painter.drawLine(frame.at(0.5, 0.84), frame.at(0.5, 0.2));
            painter.drawLine(frame.at(0.74, 0.84), frame.at(0.74, 0.38));
            break;
        case FavoriteGlyph::transfer:
            painter.drawLine(frame.at(0.14, 0.36), frame.at(0.86, 0.36));
            // The middle point is the end of the line, so head and shaft meet. The lower arrow is
            // this one given half a turn about (0.5, 0.5).
            painter.drawPolyline(QPolygonF{frame.at(0.7, 0.22), frame.at(0.86, 0.36), frame.at(0.7, 0.5)});
            painter.drawLine(frame.at(0.86, 0.64), frame.at(0.14, 0.64));
            painter.drawPolyline(QPolygonF{frame.at(0.3, 0.5), frame.at(0.14, 0.64), frame.at(0.3, 0.78)});
            break;
    }
}

QIcon favoriteIcon(FavoriteGlyph glyph, const QColor& color, int size) {
    // The lambda borrows glyph and color by reference, so it is valid only while this call runs.
    return lineGlyphIcon(
        size, [&](QPainter& painter, const QRectF& box) { paintFavoriteGlyph(painter, box, glyph, color); });
}

}  // namespace zuvaro::app
