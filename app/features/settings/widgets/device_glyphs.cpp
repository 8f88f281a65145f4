/*
 * Paints the device icons, either by handing them to the application's shared glyphs or by drawing
 * them here as lines. The lookup of a shared glyph comes first, and only glyphs without one reach
 * the local drawings, which are laid out as fractions of the box around its centre. The view
 * stores which glyph it shows; its base class handles size, colour and background and calls back
 * for the glyph itself.
 */
#include "app/features/settings/widgets/device_glyphs.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace zuvaro::app {

namespace {

QPen deviceGlyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedDeviceGlyph(DeviceGlyph value) {
    // An empty result sends the caller to its own drawings. A new enum value therefore needs a
    // case here or one in paintDeviceGlyph(), or it paints nothing. Two phone values share one
    // picture.
    switch (value) {
        case DeviceGlyph::globe:
            return AppGlyph::globe;
        case DeviceGlyph::qrCode:
            return AppGlyph::qrCode;
        case DeviceGlyph::sweep:
            return AppGlyph::sweep;
        case DeviceGlyph::close:
            return AppGlyph::close;
        case DeviceGlyph::deleteBin:
            return AppGlyph::trash;
        case DeviceGlyph::checkCircle:
            return AppGlyph::checkCircle;
        case DeviceGlyph::error:
            return AppGlyph::alertCircle;
        case DeviceGlyph::info:
            return AppGlyph::info;
        case DeviceGlyph::play:
            return AppGlyph::play;
        case DeviceGlyph::chevron:
            return AppGlyph::chevronRight;
        case DeviceGlyph::devices:
            return AppGlyph::devices;
        case DeviceGlyph::qrScanner:
            return AppGlyph::scanner;
        case DeviceGlyph::logout:
            return AppGlyph::signOut;
        case DeviceGlyph::iPhone:
            return AppGlyph::smartphone;
        case DeviceGlyph::smartphone:
            return AppGlyph::smartphone;
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintDeviceGlyph(QPainter& painter, DeviceGlyph glyph, const QRectF& box, const QColor& color) {
    // Returns before save(), so this path leaves the painter's state to paintGlyph().
    if (const std::optional<AppGlyph> shared = sharedDeviceGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the icon keeps its proportions and stays centred in a
    // box that is not square.
    const qreal s = qMin(box.width(), box.height());
    const QPointF c = box.center();
    // The line is a twelfth of the side but at least 1.2: a side of 24 gives 2, and a side of 12
    // would give 1 and is raised to 1.2.
    const qreal w = qMax<qreal>(1.2, s / 12);
    painter.setPen(deviceGlyphPen(color, w));
    painter.setBrush(Qt::NoBrush);
    // Coordinates run from -0.5 to 0.5 with y pointing down. In a 24 x 24 box at the origin,
    // at(-0.25, -0.3) is the point (6, 4.8).
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    const auto rect = [&](qreal x, qreal y, qreal rw, qreal rh) {
        return QRectF(c.x() + x * s, c.y() + y * s, rw * s, rh * s);
    };
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case DeviceGlyph::androidPhone:
            painter.drawRoundedRect(rect(-0.25, -0.42, 0.5, 0.84), 0.04 * s, 0.04 * s);
            painter.drawLine(at(-0.25, -0.3), at(0.25, -0.3));
            painter.drawLine(at(-0.25, 0.28), at(0.25, 0.28));
            break;
        case DeviceGlyph::computer:
            painter.drawRoundedRect(rect(-0.42, -0.34, 0.84, 0.52), 0.04 * s, 0.04 * s);
            painter.drawLine(at(-0.2, 0.36), at(0.2, 0.36));
            // The stand starts at 0.18, the screen's lower edge (-0.34 + 0.52), and ends on the
            // foot line at 0.36.
            painter.drawLine(at(0, 0.18), at(0, 0.36));
            break;
        case DeviceGlyph::volumeOff:
            painter.drawPolygon(QPolygonF({at(-0.4, -0.12), at(-0.22, -0.12), at(0.0, -0.32), at(0.0, 0.32),
                                           at(-0.22, 0.12), at(-0.4, 0.12)}));
            // Two crossed strokes to the right of the speaker's outline, which ends at x = 0.
            painter.drawLine(at(0.14, -0.14), at(0.4, 0.14));
            painter.drawLine(at(0.4, -0.14), at(0.14, 0.14));
            break;
    }
    painter.restore();
}

// The factor 0.6 leaves a margin for the tinted square: a view of size 40 draws its glyph in a
// 24-unit box.
DeviceGlyphView::DeviceGlyphView(DeviceGlyph glyph, const QColor& color, int size, QWidget* parent)
    : GlyphSquareView(color, size, 0.6, parent), m_glyph(glyph) {}

void DeviceGlyphView::paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const {
    paintDeviceGlyph(painter, m_glyph, box, color);
}

}  // namespace zuvaro::app

#include "moc_device_glyphs.cpp"
