/*
 * Draws the sign-in icons in a given colour, either straight into a painter or as a pixmap or
 * icon. Icons with a counterpart among the application's glyphs are passed on to the glyph
 * painter; the rest are drawn here as strokes on a 24 x 24 grid scaled to the target box. The
 * pixmap and icon functions both go through the same painting function, so an icon has the same
 * shape wherever it is used.
 */
#include "app/features/auth/widgets/auth_icons.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace zuvaro::app {

namespace {

// In grid units for the icons drawn here, so the line scales with the box: 1.65 px in a box of 22.
constexpr qreal kAuthIconStroke = 1.8;

// Every icon is drawn on a 24 x 24 grid, then scaled into its box.
QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// The reset variant has a round dot in the body, the other an upright slot.
void drawLock(QPainter& p, bool reset) {
    p.drawPath(roundedRect(5, 10.5, 14, 10, 2));
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7.5);
    // Qt counts angles anticlockwise from three o'clock, so a sweep of -180 from 180 runs
    // clockwise over the top, from the left leg to the right one.
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    p.drawPath(shackle);
    if (reset) {
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
    } else {
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
    }
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedAuthGlyph(AuthIcon icon) {
    // An empty result sends the icon to draw(). A new icon needs a case in one of the two
    // switches; with neither, nothing is painted.
    switch (icon) {
        case AuthIcon::person:
            return AppGlyph::person;
        case AuthIcon::lock:
            return AppGlyph::lock;
        case AuthIcon::eye:
            return AppGlyph::eye;
        case AuthIcon::eyeOff:
            return AppGlyph::eyeOff;
        case AuthIcon::shield:
            return AppGlyph::shield;
        case AuthIcon::security:
            return AppGlyph::shield;
        case AuthIcon::qrCode:
            return AppGlyph::qrCode;
        case AuthIcon::refresh:
            return AppGlyph::refresh;
        case AuthIcon::phone:
            return AppGlyph::smartphone;
        case AuthIcon::atSign:
            return AppGlyph::atSign;
        case AuthIcon::face:
            return AppGlyph::emojiFace;
        case AuthIcon::gift:
            return AppGlyph::gift;
        case AuthIcon::camera:
            return AppGlyph::camera;
        case AuthIcon::back:
            return AppGlyph::chevronLeft;
        case AuthIcon::check:
            return AppGlyph::check;
        case AuthIcon::checkCircle:
            return AppGlyph::checkCircleFilled;
        case AuthIcon::cancel:
            return AppGlyph::crossCircleFilled;
        case AuthIcon::errorOutline:
            return AppGlyph::alertCircle;
        case AuthIcon::devices:
            return AppGlyph::devices;
        default:
            return std::nullopt;
    }
}

// Expects the painter as paintAuthIcon() prepares it: scaled to the grid, with the pen set and no
// brush.
void draw(QPainter& p, AuthIcon icon) {
    switch (icon) {
        default:
            break;  // drawn from the application's glyphs
        case AuthIcon::lockReset:
            drawLock(p, true);
            {
                QPainterPath arrow;
                // Starts the path on the arc itself; arcTo alone would first draw a line from the
                // origin.
                arrow.arcMoveTo(QRectF(1, 1, 22, 22), 200);
                arrow.arcTo(QRectF(1, 1, 22, 22), 200, -40);
                p.drawPath(arrow);
            }
            break;
        case AuthIcon::sms: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 2.5, 2.5);
            // The tail starts and ends at y = 17, the lower edge of the bubble (4 + 13).
            bubble.moveTo(7, 17);
            bubble.lineTo(6, 21);
            bubble.lineTo(11, 17);
            p.drawPath(bubble);
            for (qreal x : {8.0, 12.0, 16.0}) {
                // With the round pen cap a point becomes a dot as wide as the stroke.
                p.drawPoint(QPointF(x, 10.5));
            }
            break;
        }
        case AuthIcon::male:
            p.drawEllipse(QPointF(10, 14), 5.5, 5.5);
            p.drawLine(QPointF(14, 10), QPointF(20, 4));
            p.drawLine(QPointF(15, 4), QPointF(20, 4));
            p.drawLine(QPointF(20, 4), QPointF(20, 9));
            break;
        case AuthIcon::female:
            p.drawEllipse(QPointF(12, 9), 5.5, 5.5);
            p.drawLine(QPointF(12, 14.5), QPointF(12, 22));
            p.drawLine(QPointF(8.5, 18.5), QPointF(15.5, 18.5));
            break;
        case AuthIcon::speed: {
            QPainterPath dial;
            dial.arcMoveTo(QRectF(3, 5, 18, 18), 200);
            // Sweeps clockwise from 200 to -20 degrees over the top, leaving 140 degrees open at
            // the bottom. The needle starts at the arc's centre, (12, 14).
            dial.arcTo(QRectF(3, 5, 18, 18), 200, -220);
            p.drawPath(dial);
            p.drawLine(QPointF(12, 14), QPointF(16.5, 9));
            p.drawEllipse(QPointF(12, 14), 1.2, 1.2);
            break;
        }
    }
}

}  // namespace

void paintAuthIcon(QPainter& painter, AuthIcon icon, const QRectF& box, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedAuthGlyph(icon)) {
        paintGlyph(painter, box, *shared, color, kAuthIconStroke);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translation comes before scaling, so the box position is taken in the caller's units. For a
    // 22 px box at (100, 50), grid point (12, 12) lands on (111, 61). A box that is not square
    // stretches the icon.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, kAuthIconStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The caller may have a brush set, as the feature card does, and it would fill the outlines.
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon);
    painter.restore();
}

QPixmap authIconPixmap(AuthIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    // A size of 22 at ratio 2 allocates 44 x 44 device pixels; with the ratio set on the pixmap,
    // painting still uses logical coordinates from 0 to 22.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it must be cleared before the strokes are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAuthIcon(painter, icon, QRectF(0, 0, size, size), color);
    return pixmap;
}

// Holds one pixmap at the default ratio of 2, with no separate images for other states.
QIcon authIconSet(AuthIcon icon, const QColor& color, int size) {
    return QIcon(authIconPixmap(icon, color, size));
}

}  // namespace zuvaro::app
