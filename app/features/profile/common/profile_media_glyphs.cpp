/*
 * Paints media marks and file icons into a box given by the caller, placing points as fractions of
 * that box so the shapes scale with it. paintMediaGlyph first asks sharedMediaGlyph for an
 * application glyph; pause, equaliser, the two circles and the folder have none and are drawn
 * here. paintFileGlyph puts the application's file sheet down first and the mark of the kind over
 * it. The drawing done here sits between save and restore, so the caller's pen, brush and font
 * come back unchanged.
 */
#include "app/features/profile/common/profile_media_glyphs.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Maps fractions to painter coordinates: 0, 0 is the top left corner and 1, 1 the bottom right. In
// a 20 by 20 box at 10, 10 the fractions 0.5 and 0.25 give the point 20, 15.
QPointF at(const QRectF& box, qreal x, qreal y) {
    return {box.left() + box.width() * x, box.top() + box.height() * y};
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedMediaGlyph(MediaGlyph value) {
    switch (value) {
        case MediaGlyph::back:
            return AppGlyph::chevronLeft;
        case MediaGlyph::close:
            return AppGlyph::close;
        case MediaGlyph::clear:
            return AppGlyph::crossCircleFilled;
        case MediaGlyph::search:
            return AppGlyph::search;
        case MediaGlyph::mic:
            return AppGlyph::mic;
        case MediaGlyph::image:
            return AppGlyph::photo;
        case MediaGlyph::brokenImage:
            return AppGlyph::brokenImage;
        case MediaGlyph::photoLibrary:
            return AppGlyph::photoLibrary;
        case MediaGlyph::playTriangle:
            return AppGlyph::play;
        case MediaGlyph::link:
            return AppGlyph::link;
        // Means that paintMediaGlyph has to draw the mark itself. A new MediaGlyph needs a case
        // here or there: both switches have a default, so without one nothing is painted and no
        // warning need appear.
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintMediaGlyph(QPainter& painter, const QRectF& box, MediaGlyph glyph, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedMediaGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.4));
        // Leaves before the save below, so no restore is due on this path.
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the width, but at least 1.4: a box 24 wide gives 2, one 12 wide would give 1
    // and gets 1.4.
    const qreal stroke = qMax<qreal>(1.4, box.width() / 12);
    const QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case MediaGlyph::pause:
            // The bars are filled without a pen, as an outline would widen them. They span 0.28 to
            // 0.42 and 0.58 to 0.72, which mirrors them about the middle.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRect(QRectF(at(box, 0.28, 0.22), QSizeF(box.width() * 0.14, box.height() * 0.56)));
            painter.drawRect(QRectF(at(box, 0.58, 0.22), QSizeF(box.width() * 0.14, box.height() * 0.56)));
            break;
        case MediaGlyph::equaliser: {
            const qreal heights[] = {0.3, 0.6, 0.44, 0.7, 0.36};
            for (int i = 0; i < 5; ++i) {
                // Five bars stand at 0.22 to 0.78 of the width, each centred on half the height.
                // For i = 3, x is 0.64 and the line runs from 0.15 to 0.85; the round caps add
                // half a stroke at both ends.
                const qreal x = 0.22 + i * 0.14;
                painter.drawLine(at(box, x, 0.5 - heights[i] / 2), at(box, x, 0.5 + heights[i] / 2));
            }
            break;
        }
        case MediaGlyph::playCircle:
        case MediaGlyph::stopCircle: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            QPainterPath path;
            path.addEllipse(box.adjusted(box.width() * 0.06, box.height() * 0.06, -box.width() * 0.06,
                                         -box.height() * 0.06));
            QPainterPath inner;
            if (glyph == MediaGlyph::playCircle)
                inner.addPolygon(QPolygonF{at(box, 0.4, 0.3), at(box, 0.4, 0.7), at(box, 0.72, 0.5)});
            else
                inner.addRect(QRectF(at(box, 0.34, 0.34), QSizeF(box.width() * 0.32, box.height() * 0.32)));
            // Subtracting the triangle or square leaves a real hole in the disc, so whatever lies
            // behind the box shows through and no second colour is needed.
            painter.drawPath(path.subtracted(inner));
            break;
        }
        case MediaGlyph::folder: {
            QPainterPath path;
            path.moveTo(at(box, 0.12, 0.26));
            path.lineTo(at(box, 0.4, 0.26));
            path.lineTo(at(box, 0.48, 0.36));
            path.lineTo(at(box, 0.88, 0.36));
            path.lineTo(at(box, 0.88, 0.78));
            path.lineTo(at(box, 0.12, 0.78));
            // Draws the left edge and joins it to the first corner; a lineTo back to the start
            // would leave two round caps there instead of a join.
            path.closeSubpath();
            painter.drawPath(path);
            break;
        }
    }
    painter.restore();
}

void paintFileGlyph(QPainter& painter, const QRectF& box, profile_media::FileIcon icon, const QColor& color) {
    using profile_media::FileIcon;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Thinner than the media marks: a box 28 wide gives 2, and below 19.6 the floor of 1.4 holds.
    const qreal stroke = qMax<qreal>(1.4, box.width() / 14);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The set's sheet with its folded corner, and the kind's mark inside.
    const qreal side = qMin(box.width(), box.height());
    // The check keeps an empty box from dividing by zero. The stroke is rescaled by 24 / side for
    // paintGlyph: in a 28 by 28 box, 2 becomes about 1.71.
    if (side > 0)
        paintGlyph(painter, box, AppGlyph::file, color, stroke * 24.0 / side);
    // The area for marks inside the sheet, from 0.3 to 0.72 across and 0.4 to 0.82 down; the
    // spreadsheet and the slides use it.
    const QRectF inner(at(box, 0.3, 0.4), QSizeF(box.width() * 0.42, box.height() * 0.42));
    QString tag;
    switch (icon) {
        case FileIcon::pdf:
            tag = u"PDF"_s;
            break;
        case FileIcon::document:
            for (int i = 0; i < 3; ++i)
                painter.drawLine(at(box, 0.32, 0.46 + i * 0.13), at(box, 0.7, 0.46 + i * 0.13));
            break;
        case FileIcon::spreadsheet:
            painter.drawRect(inner);
            painter.drawLine(QPointF(inner.center().x(), inner.top()),
                             QPointF(inner.center().x(), inner.bottom()));
            painter.drawLine(QPointF(inner.left(), inner.center().y()),
                             QPointF(inner.right(), inner.center().y()));
            break;
        case FileIcon::slides:
            // Takes a tenth off the top and a fifth off the bottom, leaving a frame of 70 percent
            // of the inner height.
            painter.drawRect(inner.adjusted(0, inner.height() * 0.1, 0, -inner.height() * 0.2));
            break;
        case FileIcon::archive:
            // Short ticks at 0.16, 0.3, 0.44 and 0.58 of the height, centred across the box.
            for (int i = 0; i < 4; ++i)
                painter.drawLine(at(box, 0.46, 0.16 + i * 0.14), at(box, 0.54, 0.16 + i * 0.14));
            break;
        case FileIcon::audio:
            painter.drawEllipse(QRectF(at(box, 0.34, 0.64), QSizeF(box.width() * 0.14, box.height() * 0.12)));
            // The stem starts at 0.48, 0.7, the rightmost point of the ellipse above, so the two
            // join without a gap.
            painter.drawPolyline(QPolygonF{at(box, 0.48, 0.7), at(box, 0.48, 0.42), at(box, 0.64, 0.48)});
            break;
        case FileIcon::video:
            // The pen stays on, so the filled triangle also gets a rounded outline.
            painter.setBrush(color);
            painter.drawPolygon(QPolygonF{at(box, 0.42, 0.46), at(box, 0.42, 0.76), at(box, 0.66, 0.61)});
            break;
        case FileIcon::image:
            painter.drawPolyline(
                QPolygonF{at(box, 0.3, 0.78), at(box, 0.44, 0.58), at(box, 0.54, 0.7), at(box, 0.72, 0.5)});
            break;
        case FileIcon::generic:
            break;
    }
    // Only the PDF case sets a tag. The text takes its colour from the pen set at the top.
    if (!tag.isEmpty()) {
        QFont font = painter.font();
        // 0.22 of the height cut to whole pixels, never under 6: a height of 40 gives 8, one of 20
        // would give 4 and gets 6.
        font.setPixelSize(qMax(6, int(box.height() * 0.22)));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(at(box, 0.2, 0.44), QSizeF(box.width() * 0.62, box.height() * 0.36)),
                         Qt::AlignCenter, tag);
    }
    painter.restore();
}

}  // namespace zuvaro::app
