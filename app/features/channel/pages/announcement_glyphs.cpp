/*
 * Paints the icons of the announcement channel, either into a given box or as a QIcon.
 * paintAnnouncementGlyph first looks for a counterpart among the application's glyphs and paints
 * that; inbox and forward have none and are drawn here with lines. Both routes keep to the same
 * smallest pen width, so the icons match in weight, and announcementIcon goes through the same
 * painter.
 */
#include "app/features/channel/pages/announcement_glyphs.h"

#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace zuvaro::app {

namespace {

// Shared by both drawing routes, so that small icons don't get thinner lines in one than in the
// other.
constexpr qreal kAnnouncementMinPen = 1.3;

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedAnnouncementGlyph(AnnouncementGlyph value) {
    switch (value) {
        case AnnouncementGlyph::back:
            return AppGlyph::chevronLeft;
        case AnnouncementGlyph::info:
            return AppGlyph::info;
        case AnnouncementGlyph::megaphone:
            return AppGlyph::megaphone;
        case AnnouncementGlyph::lock:
            return AppGlyph::lock;
        case AnnouncementGlyph::clock:
            return AppGlyph::clock;
        case AnnouncementGlyph::eye:
            return AppGlyph::eye;
        case AnnouncementGlyph::brokenImage:
            return AppGlyph::brokenImage;
        case AnnouncementGlyph::arrowUp:
            return AppGlyph::arrowUp;
        case AnnouncementGlyph::copy:
            return AppGlyph::copy;
        // No value means that paintAnnouncementGlyph must draw the glyph itself.
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintAnnouncementGlyph(QPainter& painter, const QRectF& box, AnnouncementGlyph glyph,
                            const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedAnnouncementGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color,
                   glyphStrokeAtLeast(qMin(box.width(), box.height()), kAnnouncementMinPen));
        return;
    }
    const LineGlyphFrame frame(painter, box, color, kAnnouncementMinPen);
    switch (glyph) {
        // A glyph added to the enum with neither a counterpart above nor a case here ends in this
        // branch and paints nothing.
        default:
            break;  // drawn from the application's glyphs
        // The tray's outline, then its inner lip; both meet the sides at (0.1, 0.56) and (0.9,
        // 0.56), in fractions of the box.
        case AnnouncementGlyph::inbox:
            painter.drawPolygon(QPolygonF{frame.at(0.1, 0.56), frame.at(0.24, 0.2), frame.at(0.76, 0.2),
                                          frame.at(0.9, 0.56), frame.at(0.9, 0.84), frame.at(0.1, 0.84)});
            painter.drawPolyline(QPolygonF{frame.at(0.1, 0.56), frame.at(0.34, 0.56), frame.at(0.4, 0.66),
                                           frame.at(0.6, 0.66), frame.at(0.66, 0.56), frame.at(0.9, 0.56)});
            break;
        // The arrow head first, then the shaft, which bends down into a tail at the left.
        case AnnouncementGlyph::forward:
            painter.drawPolyline(QPolygonF{frame.at(0.56, 0.2), frame.at(0.88, 0.48), frame.at(0.56, 0.76)});
            painter.drawPolyline(QPolygonF{frame.at(0.86, 0.48), frame.at(0.4, 0.48), frame.at(0.16, 0.66),
                                           frame.at(0.14, 0.84)});
            break;
    }
}

QIcon announcementIcon(AnnouncementGlyph glyph, const QColor& color, int size) {
    // The lambda refers to this call's arguments, so it must not be kept beyond the call.
    return lineGlyphIcon(size, [&](QPainter& painter, const QRectF& box) {
        paintAnnouncementGlyph(painter, box, glyph, color);
    });
}

}  // namespace zuvaro::app
