#include "app/features/channel/pages/announcement_glyphs.h"

#include "app/shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuvaro::app {

void paintAnnouncementGlyph(QPainter& painter, const QRectF& box, AnnouncementGlyph glyph,
                            const QColor& color) {
    const LineGlyphFrame frame(painter, box, color, 1.3);
    const qreal s = frame.side();
    switch (glyph) {
        case AnnouncementGlyph::back:
            painter.drawPolyline(QPolygonF{frame.at(0.62, 0.2), frame.at(0.32, 0.5), frame.at(0.62, 0.8)});
            break;
        case AnnouncementGlyph::info:
            painter.drawEllipse(frame.box(0.12, 0.12, 0.88, 0.88));
            painter.drawLine(frame.at(0.5, 0.46), frame.at(0.5, 0.7));
            painter.drawPoint(frame.at(0.5, 0.32));
            break;
        case AnnouncementGlyph::megaphone:
            painter.drawPolygon(QPolygonF{frame.at(0.14, 0.4), frame.at(0.34, 0.4), frame.at(0.78, 0.18),
                                          frame.at(0.78, 0.82), frame.at(0.34, 0.6), frame.at(0.14, 0.6)});
            painter.drawLine(frame.at(0.3, 0.6), frame.at(0.38, 0.84));
            painter.drawArc(frame.box(0.72, 0.36, 0.92, 0.64), -60 * 16, 120 * 16);
            break;
        case AnnouncementGlyph::lock:
            painter.drawRoundedRect(frame.box(0.2, 0.44, 0.8, 0.88), s * 0.06, s * 0.06);
            painter.drawArc(frame.box(0.32, 0.14, 0.68, 0.62), 0, 180 * 16);
            break;
        case AnnouncementGlyph::inbox:
            painter.drawPolygon(QPolygonF{frame.at(0.1, 0.56), frame.at(0.24, 0.2), frame.at(0.76, 0.2),
                                          frame.at(0.9, 0.56), frame.at(0.9, 0.84), frame.at(0.1, 0.84)});
            painter.drawPolyline(QPolygonF{frame.at(0.1, 0.56), frame.at(0.34, 0.56), frame.at(0.4, 0.66),
                                           frame.at(0.6, 0.66), frame.at(0.66, 0.56), frame.at(0.9, 0.56)});
            break;
        case AnnouncementGlyph::clock:
            painter.drawEllipse(frame.box(0.1, 0.1, 0.9, 0.9));
            painter.drawPolyline(QPolygonF{frame.at(0.5, 0.26), frame.at(0.5, 0.5), frame.at(0.68, 0.6)});
            break;
        case AnnouncementGlyph::eye: {
            QPainterPath path;
            path.moveTo(frame.at(0.06, 0.5));
            path.quadTo(frame.at(0.5, 0.06), frame.at(0.94, 0.5));
            path.quadTo(frame.at(0.5, 0.94), frame.at(0.06, 0.5));
            painter.drawPath(path);
            painter.drawEllipse(frame.at(0.5, 0.5), s * 0.12, s * 0.12);
            break;
        }
        case AnnouncementGlyph::brokenImage:
            painter.drawPolyline(QPolygonF{frame.at(0.5, 0.14), frame.at(0.14, 0.14), frame.at(0.14, 0.86),
                                           frame.at(0.44, 0.86)});
            painter.drawPolyline(QPolygonF{frame.at(0.62, 0.86), frame.at(0.86, 0.86), frame.at(0.86, 0.14),
                                           frame.at(0.66, 0.14)});
            painter.drawPolyline(QPolygonF{frame.at(0.58, 0.1), frame.at(0.5, 0.4), frame.at(0.62, 0.58),
                                           frame.at(0.52, 0.9)});
            break;
        case AnnouncementGlyph::arrowUp:
            painter.drawLine(frame.at(0.5, 0.84), frame.at(0.5, 0.18));
            painter.drawPolyline(QPolygonF{frame.at(0.24, 0.42), frame.at(0.5, 0.16), frame.at(0.76, 0.42)});
            break;
        case AnnouncementGlyph::copy:
            painter.drawRoundedRect(frame.box(0.32, 0.32, 0.84, 0.86), s * 0.06, s * 0.06);
            painter.drawPolyline(QPolygonF{frame.at(0.2, 0.7), frame.at(0.16, 0.7), frame.at(0.16, 0.14),
                                           frame.at(0.66, 0.14), frame.at(0.66, 0.2)});
            break;
        case AnnouncementGlyph::forward:
            painter.drawPolyline(QPolygonF{frame.at(0.56, 0.2), frame.at(0.88, 0.48), frame.at(0.56, 0.76)});
            painter.drawPolyline(QPolygonF{frame.at(0.86, 0.48), frame.at(0.4, 0.48), frame.at(0.16, 0.66),
                                           frame.at(0.14, 0.84)});
            break;
    }
}

QIcon announcementIcon(AnnouncementGlyph glyph, const QColor& color, int size) {
    return lineGlyphIcon(size, [&](QPainter& painter, const QRectF& box) {
        paintAnnouncementGlyph(painter, box, glyph, color);
    });
}

}  // namespace zuvaro::app
