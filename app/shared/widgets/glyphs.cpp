/*
 * Turns a glyph value into vector paths and draws them, either straight onto a painter with
 * paintGlyph() or into a cached pixmap with glyphPixmap(). glyphParts() builds up to three paths
 * on the 24-unit grid; paintGlyph() maps that grid onto the box and draws strokes, fills and white
 * lines in that order. glyphPixmap() wraps the same call in a callback for lineIconPixmap(), which
 * looks in QPixmapCache first and runs the callback only on a miss. The paths are built anew on
 * each paintGlyph() call, so the pixmap cache is the one state kept between calls.
 */
#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A glyph's parts on the 24-unit grid: lines stroked in the colour, areas filled with it, and
// lines drawn in white over a filled area.
struct GlyphParts {
    QPainterPath line;
    QPainterPath fill;
    // Drawn last, or the filled area would cover it.
    QPainterPath knockout;
};

void addDot(QPainterPath& path, qreal x, qreal y, qreal radius) {
    path.addEllipse(QPointF(x, y), radius, radius);
}

// Starts a new subpath at the first point and leaves it open, with the current position on the
// last point. Callers rely on that to carry on with cubicTo(), lineTo() or arcTo(), or to close
// the shape with closeSubpath(). An empty list adds nothing.
void addPolyline(QPainterPath& path, std::initializer_list<QPointF> points) {
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
}

// Runs from the bottom tip up the left side to the notch at (12, 6.5) and down the right. The
// halves mirror each other about x = 12, so matching x values add up to 24 (4.3 and 19.7); change
// them in pairs.
void addHeart(QPainterPath& path) {
    path.moveTo(12, 20.5);
    path.cubicTo(4, 15, 2, 11.5, 2, 8.5);
    path.cubicTo(2, 5.5, 4.3, 3.5, 7, 3.5);
    path.cubicTo(9, 3.5, 11, 4.8, 12, 6.5);
    path.cubicTo(13, 4.8, 15, 3.5, 17, 3.5);
    path.cubicTo(19.7, 3.5, 22, 5.5, 22, 8.5);
    path.cubicTo(22, 11.5, 20, 15, 12, 20.5);
    path.closeSubpath();
}

// The control points at y = 2.5 and 21.5 pull the lids only half of the way: the curves peak at y
// = 7.25 and 16.75, which leaves room for the inner circle from 9 to 15.
void addEyeOutline(QPainterPath& path) {
    path.moveTo(2.5, 12);
    path.quadTo(12, 2.5, 21.5, 12);
    path.quadTo(12, 21.5, 2.5, 12);
    path.addEllipse(QPointF(12, 12), 3, 3);
}

void addSearchLens(QPainterPath& path) {
    // The rim crosses the diagonal at about 10.5 + 6.5 * 0.707 = 15.1, so a handle starting at
    // 15.5 touches it once both are stroked 2 units wide.
    path.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    path.moveTo(15.5, 15.5);
    path.lineTo(21, 21);
}

void addLockBody(QPainterPath& path) {
    // The top edge lies at y = 11, where the shackle lines of both lock glyphs start.
    path.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
}

// Builds the paths for one glyph in grid units, with y growing downwards. `path` is a reference to
// the stroked part, so cases name `parts.fill` or `parts.knockout` only when they need those.
// There is no default case: a value without a case of its own yields three empty paths, and
// paintGlyph() then draws nothing.
GlyphParts glyphParts(AppGlyph glyph) {
    GlyphParts parts;
    QPainterPath& path = parts.line;
    switch (glyph) {
        case AppGlyph::chevronLeft:
            addPolyline(path, {{15, 5}, {8, 12}, {15, 19}});
            break;
        case AppGlyph::chevronRight:
            addPolyline(path, {{9, 5}, {16, 12}, {9, 19}});
            break;
        case AppGlyph::chevronDown:
            addPolyline(path, {{6, 9}, {12, 15}, {18, 9}});
            break;
        case AppGlyph::arrowLeft:
            addPolyline(path, {{20, 12}, {4, 12}});
            addPolyline(path, {{10, 6}, {4, 12}, {10, 18}});
            break;
        case AppGlyph::arrowUp:
            addPolyline(path, {{12, 19}, {12, 5}});
            addPolyline(path, {{6.5, 10.5}, {12, 5}, {17.5, 10.5}});
            break;
        case AppGlyph::close:
            addPolyline(path, {{6, 6}, {18, 18}});
            addPolyline(path, {{18, 6}, {6, 18}});
            break;
        case AppGlyph::check:
            addPolyline(path, {{5, 12.5}, {10, 17.5}, {19, 7}});
            break;
        case AppGlyph::plus:
            addPolyline(path, {{12, 5}, {12, 19}});
            addPolyline(path, {{5, 12}, {19, 12}});
            break;
        case AppGlyph::moreHorizontal:
            for (const qreal x : {5.0, 12.0, 19.0}) {
                // The dots go into the fill, so their size stays at 1.6 units whatever stroke the
                // caller asks for.
                addDot(parts.fill, x, 12, 1.6);
            }
            break;
        case AppGlyph::refresh:
            // Qt measures arc angles counter-clockwise from three o'clock. The arc starts at 60
            // degrees, near (16, 5.1) where the arrowhead sits, and sweeps 300 degrees to (20,
            // 12), leaving a gap of 60. Without arcMoveTo() a line would run from the path's
            // current position to the start of the arc.
            path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
            path.arcTo(QRectF(4, 4, 16, 16), 60, 300);
            addPolyline(path, {{15.5, 3}, {16, 6.8}, {12.3, 7.5}});
            break;
        case AppGlyph::signIn:
            addPolyline(path, {{12, 2.9}, {21.1, 2.9}, {21.1, 21.1}, {12, 21.1}});
            addPolyline(path, {{2.4, 12}, {14.4, 12}});
            addPolyline(path, {{10.6, 8.2}, {14.4, 12}, {10.6, 15.8}});
            break;
        case AppGlyph::signOut:
            // The frame is that of signIn mirrored about x = 12 (21.1 becomes 2.9), but the arrow
            // still points right and is only shifted by 7.2 units.
            addPolyline(path, {{12, 2.9}, {2.9, 2.9}, {2.9, 21.1}, {12, 21.1}});
            addPolyline(path, {{9.6, 12}, {21.6, 12}});
            addPolyline(path, {{17.8, 8.2}, {21.6, 12}, {17.8, 15.8}});
            break;
        case AppGlyph::send:
            addPolyline(path, {{3, 11}, {21, 3}, {14, 21}, {11, 13}});
            path.closeSubpath();
            // The fold is a subpath of its own, added after the outline is closed, so that closing
            // joins (11, 13) to (3, 11) and nothing else.
            addPolyline(path, {{11, 13}, {21, 3}});
            break;
        case AppGlyph::checkCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{8, 12.5}, {11, 15.5}, {16.5, 9}});
            break;
        case AppGlyph::checkCircleFilled:
            // A fill gets no stroke around it, so radius 10 matches the outer edge of the outlined
            // circle: 9 plus half of the 2-unit stroke.
            addDot(parts.fill, 12, 12, 10);
            addPolyline(parts.knockout, {{7.5, 12.5}, {10.8, 15.8}, {16.8, 9.2}});
            break;
        case AppGlyph::crossCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{9, 9}, {15, 15}});
            addPolyline(path, {{15, 9}, {9, 15}});
            break;
        case AppGlyph::crossCircleFilled:
            addDot(parts.fill, 12, 12, 10);
            addPolyline(parts.knockout, {{8.6, 8.6}, {15.4, 15.4}});
            addPolyline(parts.knockout, {{15.4, 8.6}, {8.6, 15.4}});
            break;
        case AppGlyph::plusCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{12, 8}, {12, 16}});
            addPolyline(path, {{8, 12}, {16, 12}});
            break;
        case AppGlyph::alertCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{12, 7.5}, {12, 13}});
            // The dot is a fill beside a stroked line, so it keeps its size when the caller asks
            // for a thicker stroke.
            addDot(parts.fill, 12, 16.5, 1.1);
            break;
        case AppGlyph::info:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{12, 11}, {12, 16.5}});
            addDot(parts.fill, 12, 7.8, 1.2);
            break;
        case AppGlyph::block:
            path.addEllipse(QPointF(12, 12), 9, 9);
            // The ends lie 6.4 units from the centre on both axes, about 9.05 along the diagonal,
            // so the bar meets the circle of radius 9.
            addPolyline(path, {{5.6, 5.6}, {18.4, 18.4}});
            break;
        case AppGlyph::person:
            path.addEllipse(QPointF(12, 8), 4, 4);
            // moveTo() starts the shoulders as a separate subpath; otherwise the curve would be
            // tied to the head's ellipse. The curve peaks at 0.25 * 21 + 0.75 * 14 = 15.75, below
            // the head's lower edge at 12.
            path.moveTo(4, 21);
            path.cubicTo(4, 14, 20, 14, 20, 21);
            break;
        case AppGlyph::personCheck:
            path.addEllipse(QPointF(9.5, 8), 3.8, 3.8);
            path.moveTo(2.5, 21);
            path.cubicTo(2.5, 14, 16.5, 14, 16.5, 21);
            addPolyline(path, {{16, 10}, {18, 12}, {22, 8}});
            break;
        case AppGlyph::personAdd:
            path.addEllipse(QPointF(9.6, 7.7), 3.8, 3.8);
            path.moveTo(2.4, 21.1);
            path.quadTo(9.6, 11.5, 16.8, 21.1);
            addPolyline(path, {{19.2, 9.1}, {19.2, 14.9}});
            addPolyline(path, {{16.3, 12}, {22.1, 12}});
            break;
        case AppGlyph::group:
            path.addEllipse(QPointF(9, 8), 3.5, 3.5);
            path.moveTo(2.5, 20);
            path.cubicTo(2.5, 14, 15.5, 14, 15.5, 20);
            path.addEllipse(QPointF(17, 8.5), 2.8, 2.8);
            path.moveTo(17.5, 14);
            path.cubicTo(20, 14.5, 21.5, 16.5, 21.5, 19);
            break;
        case AppGlyph::shield:
            addPolyline(path, {{12, 2.5}, {20, 5.5}, {20, 11}});
            // Continues from (20, 11), where the polyline ended; the sides mirror each other about
            // x = 12, and closing returns to the top point.
            path.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
            path.cubicTo(7.5, 19.5, 4, 16, 4, 11);
            path.lineTo(4, 5.5);
            path.closeSubpath();
            addPolyline(path, {{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
            break;
        case AppGlyph::chatBubble:
            path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
            addPolyline(path, {{8, 17}, {6, 21}, {12, 17}});
            break;
        case AppGlyph::phone:
            // One unbroken contour that ends on its first point, (6, 3), so it needs no
            // closeSubpath().
            addPolyline(path, {{6, 3}, {9, 3}, {10.5, 7.5}, {8.5, 9}});
            path.cubicTo(9.5, 11.5, 12.5, 14.5, 15, 15.5);
            path.lineTo(16.5, 13.5);
            path.lineTo(21, 15);
            path.lineTo(21, 18);
            path.cubicTo(21, 20, 19.5, 21, 18, 21);
            path.cubicTo(10, 20, 4, 14, 3, 6);
            path.cubicTo(3, 4.5, 4, 3, 6, 3);
            break;
        case AppGlyph::videoCamera:
            path.addRoundedRect(QRectF(2.5, 6, 13, 12), 2.5, 2.5);
            addPolyline(path, {{15.5, 10.5}, {21.5, 7}, {21.5, 17}, {15.5, 13.5}});
            break;
        case AppGlyph::camera:
            path.addRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
            path.addEllipse(QPointF(12, 13.5), 3.8, 3.8);
            addPolyline(path, {{8.5, 7}, {10, 4.5}, {14, 4.5}, {15.5, 7}});
            break;
        case AppGlyph::mic:
            path.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            path.moveTo(5.5, 11);
            path.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
            addPolyline(path, {{12, 17.5}, {12, 21}});
            break;
        case AppGlyph::speaker:
            addPolyline(path, {{4, 9.5}, {8, 9.5}, {13, 5}, {13, 19}, {8, 14.5}, {4, 14.5}});
            path.closeSubpath();
            // Both waves sweep 120 degrees from -60 to 60, so they open to the left and are
            // centred on y = 12. The wider rectangle puts the outer wave's far edge at x = 21,
            // against 18 for the inner one.
            path.arcMoveTo(QRectF(12, 8, 6, 8), -60);
            path.arcTo(QRectF(12, 8, 6, 8), -60, 120);
            path.arcMoveTo(QRectF(12, 5, 9, 14), -60);
            path.arcTo(QRectF(12, 5, 9, 14), -60, 120);
            break;
        case AppGlyph::speakerMuted:
            addPolyline(path, {{3, 9}, {7, 9}, {12, 4.75}, {12, 19.25}, {7, 15}, {3, 15}});
            path.closeSubpath();
            addPolyline(path, {{16, 9.25}, {21, 14.75}});
            addPolyline(path, {{21, 9.25}, {16, 14.75}});
            break;
        case AppGlyph::waveform:
            path.moveTo(2.5, 12);
            path.cubicTo(4.5, 6.5, 6.5, 6.5, 8.5, 12);
            path.cubicTo(10.5, 17.5, 13.5, 17.5, 15.5, 12);
            path.cubicTo(17.5, 6.5, 19.5, 6.5, 21.5, 12);
            break;
        case AppGlyph::signal:
            addPolyline(path, {{5, 20}, {5, 17}});
            addPolyline(path, {{10, 20}, {10, 13}});
            addPolyline(path, {{15, 20}, {15, 9}});
            addPolyline(path, {{20, 20}, {20, 5}});
            break;
        case AppGlyph::bell:
        case AppGlyph::bellOff:
            // Both bells share this outline, and only bellOff adds the slash, so a change of shape
            // here reaches both.
            addPolyline(path, {{5, 17}, {19, 17}, {17.5, 15}, {17.5, 10.5}});
            path.cubicTo(17.5, 3, 6.5, 3, 6.5, 10.5);
            path.lineTo(6.5, 15);
            path.closeSubpath();
            addPolyline(path, {{10, 20}, {14, 20}});
            if (glyph == AppGlyph::bellOff) {
                addPolyline(path, {{3.5, 3.5}, {20.5, 20.5}});
            }
            break;
        case AppGlyph::atSign:
            path.addEllipse(QPointF(12, 12), 3.5, 3.5);
            // The stem ends at (15.5, 14) and the three curves go on from there as one line, so
            // their order matters.
            addPolyline(path, {{15.5, 8.5}, {15.5, 14}});
            path.cubicTo(15.5, 17, 20.5, 17, 20.5, 12);
            path.cubicTo(20.5, 1, 3.5, 1, 3.5, 12);
            path.cubicTo(3.5, 20, 12, 22.5, 17, 19.5);
            break;
        case AppGlyph::megaphone:
            addPolyline(path, {{3.4, 9.6}, {8.2, 9.6}, {18.7, 4.3}, {18.7, 19.7}, {8.2, 14.4}, {3.4, 14.4}});
            path.closeSubpath();
            addPolyline(path, {{7.2, 14.4}, {9.1, 20.2}});
            path.arcMoveTo(QRectF(17.3, 8.6, 4.8, 6.7), -60);
            path.arcTo(QRectF(17.3, 8.6, 4.8, 6.7), -60, 120);
            break;
        case AppGlyph::smartphone:
            path.addRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
            addPolyline(path, {{10.5, 18.5}, {13.5, 18.5}});
            break;
        case AppGlyph::devices:
            path.addRoundedRect(QRectF(2.5, 5, 14, 10), 1.5, 1.5);
            addPolyline(path, {{6, 18.5}, {13, 18.5}});
            path.addRoundedRect(QRectF(16.5, 9, 5.5, 11), 1.2, 1.2);
            break;
        case AppGlyph::search:
            addSearchLens(path);
            break;
        case AppGlyph::searchOff:
            addSearchLens(path);
            // The cross reaches about 4.2 units from the lens centre, well inside its radius of
            // 6.5.
            addPolyline(path, {{7.5, 7.5}, {13.5, 13.5}});
            addPolyline(path, {{13.5, 7.5}, {7.5, 13.5}});
            break;
        case AppGlyph::photo:
            path.addRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
            path.addEllipse(QPointF(9, 9.5), 1.8, 1.8);
            addPolyline(path, {{3.5, 17.5}, {9, 12.5}, {13, 16}, {16, 13.5}, {20.5, 17.5}});
            break;
        case AppGlyph::photoLibrary:
            path.addRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
            addPolyline(path, {{3, 7}, {3, 21}, {17, 21}});
            addPolyline(path, {{9, 14}, {12, 10}, {14, 12.5}, {16, 10}, {19, 14}});
            break;
        case AppGlyph::addPhoto:
            path.addRoundedRect(QRectF(3, 6, 14, 13), 2, 2);
            path.addEllipse(QPointF(8, 10.5), 1.6, 1.6);
            addPolyline(path, {{3.5, 17}, {8, 13}, {11, 15.5}, {14, 12.5}, {17, 15.5}});
            addPolyline(path, {{20, 2.5}, {20, 8.5}});
            addPolyline(path, {{17, 5.5}, {23, 5.5}});
            break;
        case AppGlyph::brokenImage:
            addPolyline(path,
                        {{3, 13}, {3, 3}, {21, 3}, {21, 11}, {17, 15}, {13, 11}, {9, 15}, {5, 11}, {3, 13}});
            addPolyline(path, {{3, 17}, {3, 21}, {21, 21}, {21, 15}});
            break;
        case AppGlyph::file:
            addPolyline(path, {{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}});
            path.closeSubpath();
            addPolyline(path, {{14, 3}, {14, 8}, {19, 8}});
            break;
        case AppGlyph::copy:
            path.addRoundedRect(QRectF(7.7, 7.7, 12.5, 13), 1.4, 1.4);
            // Strokes do not hide one another, so the rear sheet is drawn only where the front one
            // leaves it visible and stops short of the front sheet's edges.
            addPolyline(path, {{4.8, 16.8}, {3.8, 16.8}, {3.8, 3.4}, {15.8, 3.4}, {15.8, 4.8}});
            break;
        case AppGlyph::link:
            // A corner radius of 3.5, half of the height of 7, makes the ends fully round. The two
            // links overlap from x = 10.5 to 13.5; in linkBroken that same span is the gap.
            path.addRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5);
            path.addRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
            break;
        case AppGlyph::linkBroken:
            path.addRoundedRect(QRectF(2, 8.5, 8.5, 7), 3.5, 3.5);
            path.addRoundedRect(QRectF(13.5, 8.5, 8.5, 7), 3.5, 3.5);
            addPolyline(path, {{12, 3.5}, {12, 6}});
            addPolyline(path, {{12, 18}, {12, 20.5}});
            break;
        case AppGlyph::share:
            path.addEllipse(QPointF(18, 5.5), 2.5, 2.5);
            path.addEllipse(QPointF(6, 12), 2.5, 2.5);
            path.addEllipse(QPointF(18, 18.5), 2.5, 2.5);
            // The lines start and stop on the rims: (8.2, 10.8) lies about 2.5 units, one radius,
            // from the centre (6, 12).
            addPolyline(path, {{8.2, 10.8}, {15.8, 6.7}});
            addPolyline(path, {{8.2, 13.2}, {15.8, 17.3}});
            break;
        case AppGlyph::qrCode:
            for (const QPointF& corner : {QPointF(3.5, 3.5), QPointF(13.5, 3.5), QPointF(3.5, 13.5)}) {
                path.addRoundedRect(QRectF(corner, QSizeF(7, 7)), 1, 1);
                // Half of the 7-unit square, which puts the dot in its middle.
                addDot(parts.fill, corner.x() + 3.5, corner.y() + 3.5, 1.2);
            }
            // Only half a unit long, so the round caps make it look like a dot.
            addPolyline(path, {{14, 14}, {14, 14.5}});
            addPolyline(path, {{17.5, 14}, {20, 14}});
            addPolyline(path, {{14, 17.5}, {14, 20}});
            addPolyline(path, {{17, 17}, {20, 20}});
            break;
        case AppGlyph::scanner:
            // Each pair holds the signs that point from the centre to one corner. For (-1, -1) the
            // tip is 12 - 9.1 = 2.9 on both axes, and the arms run back inwards to (6.7, 2.9) and
            // (2.9, 6.7).
            for (const QPointF& corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)}) {
                const QPointF tip(12 + corner.x() * 9.1, 12 + corner.y() * 9.1);
                addPolyline(path,
                            {tip + QPointF(-corner.x() * 3.8, 0), tip, tip + QPointF(0, -corner.y() * 3.8)});
            }
            addPolyline(path, {{5.8, 12}, {18.2, 12}});
            break;
        case AppGlyph::lock:
            addLockBody(path);
            addPolyline(path, {{8, 11}, {8, 7}});
            // The arc begins at 180 degrees, which is (8, 7), the point just reached, so no extra
            // line appears. The negative sweep goes clockwise over the top to (16, 7).
            path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
            path.lineTo(16, 11);
            break;
        case AppGlyph::lockOpen:
            addLockBody(path);
            addPolyline(path, {{8, 11}, {8, 7.5}});
            // The shackle ends at (16, 6.5), 4.5 units above the body, which is what makes the
            // lock look open.
            path.cubicTo(8, 2.5, 15.5, 2.5, 16, 6.5);
            break;
        case AppGlyph::eye:
            addEyeOutline(path);
            break;
        case AppGlyph::eyeOff:
            addEyeOutline(path);
            addPolyline(path, {{4, 4}, {20, 20}});
            break;
        case AppGlyph::trash:
            addPolyline(path, {{4, 6.5}, {20, 6.5}});
            addPolyline(path, {{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}});
            addPolyline(path, {{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}});
            addPolyline(path, {{10, 10.5}, {10, 16.5}});
            addPolyline(path, {{14, 10.5}, {14, 16.5}});
            break;
        case AppGlyph::sweep:
            addPolyline(path, {{19, 3}, {12.5, 11}});
            addPolyline(path, {{8, 11}, {16, 13}, {14, 21}, {4, 19}});
            path.closeSubpath();
            break;
        case AppGlyph::edit:
            addPolyline(path, {{4, 20}, {4.5, 16}, {16, 4.5}, {19.5, 8}, {8, 19.5}});
            path.closeSubpath();
            break;
        case AppGlyph::tag:
            addPolyline(path, {{3, 3}, {12, 3}, {21, 12}, {12, 21}, {3, 12}});
            path.closeSubpath();
            path.addEllipse(QPointF(8, 8), 1.5, 1.5);
            break;
        case AppGlyph::report:
            addPolyline(path, {{5, 21}, {5, 3.5}, {18.5, 3.5}, {15.5, 8.5}, {18.5, 13.5}, {5, 13.5}});
            break;
        case AppGlyph::globe:
        case AppGlyph::globeParallels:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.addEllipse(QPointF(12, 12), 4, 9);
            addPolyline(path, {{3, 12}, {21, 12}});
            if (glyph == AppGlyph::globeParallels) {
                // At this height the circle is about 7.8 units wide on either side of the centre,
                // so a line reaching 7.5 stays just inside it.
                addPolyline(path, {{4.5, 7.5}, {19.5, 7.5}});
                addPolyline(path, {{4.5, 16.5}, {19.5, 16.5}});
            }
            break;
        case AppGlyph::heart:
            addHeart(path);
            break;
        case AppGlyph::heartFilled:
            addHeart(path);
            // Filled as well as stroked, so the heart keeps the same outer size as the outlined
            // one when a screen swaps them.
            addHeart(parts.fill);
            break;
        case AppGlyph::star:
            for (int i = 0; i < 10; ++i) {
                // Even steps are the tips and odd steps the inner corners. The angle starts at -90
                // degrees, which is upwards here, and grows by 36: step 0 gives (12, 4) and step 1
                // about (14.2, 9.4).
                const qreal radius = i % 2 == 0 ? 8.5 : 3.8;
                const qreal angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF point(12 + radius * qCos(angle), 12.5 + radius * qSin(angle));
                if (i == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
            path.closeSubpath();
            break;
        case AppGlyph::play:
            addPolyline(path, {{8, 5}, {19, 12}, {8, 19}});
            path.closeSubpath();
            // Copied after closing. The stroke stays in `line` as well, and its round joins soften
            // the corners of the filled triangle.
            parts.fill = path;
            break;
        case AppGlyph::clock:
            path.addEllipse(QPointF(12, 12), 9, 9);
            addPolyline(path, {{12, 7}, {12, 12}, {15.5, 14}});
            break;
        case AppGlyph::hourglass:
            addPolyline(path, {{7, 3.5}, {17, 3.5}});
            addPolyline(path, {{7, 20.5}, {17, 20.5}});
            // The two long strokes cross at (12, 12), the neck of the glass, and the short ends
            // form the upright sides.
            addPolyline(path, {{8, 5.5}, {8, 3.5}, {16, 20.5}, {16, 18.5}});
            addPolyline(path, {{16, 5.5}, {16, 3.5}, {8, 20.5}, {8, 18.5}});
            break;
        case AppGlyph::gift:
            path.addRoundedRect(QRectF(4, 10, 16, 10), 1.5, 1.5);
            path.addRoundedRect(QRectF(3, 7, 18, 3), 1, 1);
            addPolyline(path, {{12, 7}, {12, 20}});
            // The two loops meet at (12, 5.5): the left one starts there at 0 degrees, and the
            // right one starts at its bottom and ends there at 180.
            path.arcMoveTo(QRectF(7, 3, 5, 5), 0);
            path.arcTo(QRectF(7, 3, 5, 5), 0, 270);
            path.arcMoveTo(QRectF(12, 3, 5, 5), -90);
            path.arcTo(QRectF(12, 3, 5, 5), -90, 270);
            break;
        case AppGlyph::backspace:
            addPolyline(path, {{9, 5}, {21, 5}, {21, 19}, {9, 19}, {3, 12}});
            path.closeSubpath();
            addPolyline(path, {{12, 9}, {17, 15}});
            addPolyline(path, {{17, 9}, {12, 15}});
            break;
        case AppGlyph::emojiFace:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(8, 14.5);
            path.cubicTo(9.5, 17, 14.5, 17, 16, 14.5);
            addDot(parts.fill, 9, 9.5, 1.2);
            addDot(parts.fill, 15, 9.5, 1.2);
            break;
    }
    return parts;
}

}  // namespace

void paintGlyph(QPainter& painter, const QRectF& box, AppGlyph glyph, const QColor& color, qreal stroke) {
    const GlyphParts parts = glyphParts(glyph);
    // The transform, pen, brush and render hint are changed below; restore() gives them back to
    // the caller as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(box.width(), box.height());
    // Centres the square along the longer side: in a box 30 by 20 the side is 20 and the origin
    // moves 5 to the right.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // The pen is scaled too, so its width is in grid units: a stroke of 2 at a side of 12 comes
    // out 1 pixel wide.
    painter.scale(side / 24.0, side / 24.0);
    // drawPath() also fills with the current brush, so a brush left set by the caller would fill
    // the outlines.
    painter.setBrush(Qt::NoBrush);
    if (!parts.line.isEmpty()) {
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(parts.line);
    }
    if (!parts.fill.isEmpty()) {
        painter.fillPath(parts.fill, color);
    }
    if (!parts.knockout.isEmpty()) {
        // White whatever `color` is, and a tenth wider than the ordinary stroke.
        painter.setPen(QPen(Qt::white, stroke * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(parts.knockout);
    }
    painter.restore();
}

// Looks the icon up by name, colour, size and pixel ratio, and runs `draw` only on a miss. `draw`
// is not part of the key, so two drawings under one name would share whichever was cached first;
// anything that changes the picture must be in `name`. `size` must be positive, since a painter
// cannot start on a null pixmap, and QPixmapCache belongs to the GUI thread.
QPixmap lineIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio,
                       const std::function<void(QPainter&)>& draw) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // For example, AppGlyph::check in opaque black at size 16 and ratio 2 gives
    // "glyph:6:2:4278190080:16:2". The colour number includes alpha.
    const QString key = u"%1:%2:%3:%4"_s.arg(name).arg(color.rgba()).arg(size).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Rounded up so that no part is cut off: size 15 at ratio 1.25 is 18.75, which takes 19 device
    // pixels.
    QPixmap pixmap(qCeil(size * ratio), qCeil(size * ratio));
    // Set before the painter opens, so the painter works in logical pixels and the scale below
    // needs only `size`, not the ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until they are filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, kGlyphStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // Painting has to finish before the pixmap is shared with the cache.
    painter.end();
    // The result is not checked: if the cache does not take the pixmap, the caller still gets it
    // and the next call draws it again.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap glyphPixmap(AppGlyph glyph, const QColor& color, int size, qreal devicePixelRatio, qreal stroke) {
    // The stroke joins the name because the cache key has no other place for it; without it, a
    // thick and a thin version would be mixed up.
    const QString name = u"glyph:%1:%2"_s.arg(int(glyph)).arg(stroke);
    return lineIconPixmap(name, color, size, devicePixelRatio, [glyph, color, stroke](QPainter& p) {
        // The painter is already scaled to the grid, so a box of 24 by 24 leaves paintGlyph() with
        // a scale of 1. It sets its own pen, which replaces the one prepared by lineIconPixmap().
        paintGlyph(p, QRectF(0, 0, 24, 24), glyph, color, stroke);
    });
}

}  // namespace zuvaro::app
