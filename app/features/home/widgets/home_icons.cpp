/*
 * Turns a HomeIcon into a pixmap by one of two routes: some icons map to the application's shared
 * glyphs, the others are painted by drawHomeIcon, passed to lineIconPixmap as a callback. Filled
 * variants paint a solid shape and then cut details out of it with the Clear mode, so whatever
 * lies behind the icon shows through the holes.
 */
#include "app/features/home/widgets/home_icons.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The shell's symbols that are the application's own glyphs.
std::optional<AppGlyph> sharedHomeGlyph(HomeIcon icon) {
    // The icons mapped here are the ones drawHomeIcon leaves blank, so both switches must agree:
    // an icon taken off this list without a drawing of its own would come out empty.
    switch (icon) {
        case HomeIcon::backArrow:
            return AppGlyph::arrowLeft;
        case HomeIcon::info:
            return AppGlyph::info;
        case HomeIcon::globe:
            return AppGlyph::globeParallels;
        default:
            return std::nullopt;
    }
}

// The shell's own icons, on the 24-unit grid.
void drawHomeIcon(QPainter& painter, HomeIcon icon, const QColor& color) {
    // The width is in the same grid units as the coordinates, so strokes scale along with the
    // shapes.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
        case HomeIcon::backArrow:
        case HomeIcon::info:
        case HomeIcon::globe:
            break;
        case HomeIcon::globeFilled: {
            // The active rail entry: the globe's meridian and parallels cut out of a filled disc.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(2, 2, 20, 20));
            // Clear removes whatever the stroke covers, whatever its colour; the black set below
            // only serves as opaque ink.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            pen.setColor(Qt::black);
            pen.setWidthF(1.6);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(8, 3, 8, 18));
            painter.drawLine(QPointF(3, 12), QPointF(21, 12));
            // At 4.5 units from the centre the disc is about 8.9 wide to each side. The line
            // reaches 7.5 plus a 0.8 round cap, so the disc's rim stays closed.
            painter.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
            painter.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
            break;
        }
        case HomeIcon::compass:
        case HomeIcon::compassFilled: {
            // A dial with its needle from the lower left to the upper right.
            QPainterPath needle;
            // A rhombus around the centre (12, 12): the tips (16.2, 7.8) and (7.8, 16.2) average
            // to it, as do the two waist points.
            needle.moveTo(16.2, 7.8);
            needle.lineTo(13.6, 13.6);
            needle.lineTo(7.8, 16.2);
            needle.lineTo(10.4, 10.4);
            needle.closeSubpath();
            if (icon == HomeIcon::compassFilled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QRectF(2, 2, 20, 20));
                // The needle is cut out of the filled dial.
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.setBrush(Qt::black);
                painter.drawPath(needle);
            } else {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
                // The painter holds its own copy of the pen, so the thinner width counts only
                // after setPen is called again.
                pen.setWidthF(1.6);
                painter.setPen(pen);
                painter.drawPath(needle);
            }
            break;
        }
        case HomeIcon::wallet:
        case HomeIcon::walletFilled: {
            // A wallet seen from the front: its body, the flap's edge at the top and the clasp.
            const QRectF body(2.5, 5.5, 19, 14);
            // The clasp's right edge, 14.5 + 7 = 21.5, meets the body's, 2.5 + 19.
            const QRectF clasp(14.5, 10.5, 7, 5);
            if (icon == HomeIcon::walletFilled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawRoundedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.setBrush(Qt::black);
                painter.drawEllipse(QPointF(17.5, 13), 1.4, 1.4);
                // Back to normal painting, or the flap's edge would erase instead of draw.
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setPen(pen);
                painter.drawLine(QPointF(5, 3.5), QPointF(17, 3.5));
            } else {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(body, 3, 3);
                painter.drawLine(QPointF(5, 3.5), QPointF(17, 3.5));
                painter.drawRoundedRect(clasp, 1.5, 1.5);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QPointF(17.5, 13), 1.1, 1.1);
            }
            break;
        }
    }
}

}  // namespace

QPixmap homeIconPixmap(HomeIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    if (const std::optional<AppGlyph> glyph = sharedHomeGlyph(icon)) {
        return glyphPixmap(*glyph, color, size, devicePixelRatio);
    }
    // The enum's number tells the icons apart, for example home-icon:3 for globeFilled, so two
    // icons never share a name.
    return lineIconPixmap(u"home-icon:%1"_s.arg(int(icon)), color, size, devicePixelRatio,
                          [icon, color](QPainter& painter) { drawHomeIcon(painter, icon, color); });
}

}  // namespace zuvaro::app
