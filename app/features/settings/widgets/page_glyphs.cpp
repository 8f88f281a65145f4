/*
 * Draws the icons of the settings pages and creates the grab handle of a bottom sheet. An icon
 * with a counterpart among the application's glyphs is passed on; the others are drawn here from
 * points on a 24 x 24 grid, which small helpers map into the target box. The view class only
 * remembers its glyph and forwards the paint call that its base class makes.
 */
#include "app/features/settings/widgets/page_glyphs.h"

#include "app/core/theme/app_colors.h"
#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

namespace zuvaro::app {

namespace {

QPen glyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A point of the 24 x 24 design grid inside `box`.
QPointF at(const QRectF& box, qreal x, qreal y) {
    // Both axes scale on their own, so a box that is not square stretches the drawing. In a 48 x
    // 48 box at the origin, grid point (12, 6) lands on (24, 12).
    return {box.left() + box.width() * x / 24.0, box.top() + box.height() * y / 24.0};
}

QRectF grid(const QRectF& box, qreal x, qreal y, qreal w, qreal h) {
    // Mapping two corners scales the size together with the position, so a width of 16 becomes 32
    // in a 48-unit box.
    return QRectF(at(box, x, y), at(box, x + w, y + h));
}

void thumb(QPainter& p, const QRectF& b, bool up) {
    QPainterPath path;
    path.moveTo(at(b, 8, 10));
    path.lineTo(at(b, 12, 3.5));
    path.quadTo(at(b, 14.5, 4), at(b, 14, 7));
    path.lineTo(at(b, 13.5, 9.5));
    path.lineTo(at(b, 19, 9.5));
    path.quadTo(at(b, 21, 10), at(b, 20.5, 12));
    path.lineTo(at(b, 18.5, 19));
    path.quadTo(at(b, 18, 20.5), at(b, 16.5, 20.5));
    path.lineTo(at(b, 8, 20.5));
    path.closeSubpath();
    p.save();
    // Thumb down is the same shape mirrored top to bottom around the box's centre: grid height 3.5
    // becomes 20.5. The centre has to be moved to the origin and back, or the flip would throw the
    // shape out of the box. The save and restore around it keep the flip from later drawing.
    if (!up) {
        p.translate(b.center());
        p.scale(1, -1);
        p.translate(-b.center());
    }
    p.drawPath(path);
    // The cuff ends at x = 8, where the hand's outline begins, and is drawn under the same flip so
    // the two stay joined.
    p.drawRect(grid(b, 3, 10, 5, 10.5));
    p.restore();
}

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedPageGlyph(PageGlyph value) {
    // A glyph missing here must have a case in paintPageGlyph(); otherwise nothing is drawn for
    // it.
    switch (value) {
        case PageGlyph::image:
            return AppGlyph::photo;
        case PageGlyph::videoCamera:
            return AppGlyph::videoCamera;
        case PageGlyph::search:
            return AppGlyph::search;
        case PageGlyph::searchOff:
            return AppGlyph::searchOff;
        case PageGlyph::clear:
            return AppGlyph::crossCircle;
        case PageGlyph::padlock:
            return AppGlyph::lock;
        case PageGlyph::plus:
            return AppGlyph::plus;
        case PageGlyph::emoji:
            return AppGlyph::emojiFace;
        case PageGlyph::chevron:
            return AppGlyph::chevronRight;
        case PageGlyph::speechBubble:
            return AppGlyph::chatBubble;
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintPageGlyph(QPainter& p, PageGlyph glyph, const QRectF& b, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedPageGlyph(glyph)) {
        paintGlyph(p, b, *shared, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Follows the box's width alone, with 1.2 as the lower limit so that small icons keep a
    // visible line.
    const qreal stroke = std::max<qreal>(1.2, b.width() / 12.0);
    p.setPen(glyphPen(color, stroke));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case PageGlyph::document: {
            QPainterPath page;
            page.moveTo(at(b, 6, 3));
            page.lineTo(at(b, 14, 3));
            page.lineTo(at(b, 19, 8));
            page.lineTo(at(b, 19, 21));
            page.lineTo(at(b, 6, 21));
            page.closeSubpath();
            p.drawPath(page);
            // These two lines complete the folded corner, whose slanted edge from (14, 3) to (19,
            // 8) belongs to the outline.
            p.drawLine(at(b, 14, 3), at(b, 14, 8));
            p.drawLine(at(b, 14, 8), at(b, 19, 8));
            p.drawLine(at(b, 9, 13), at(b, 16, 13));
            p.drawLine(at(b, 9, 17), at(b, 16, 17));
            break;
        }
        case PageGlyph::cache: {
            // A stack of discs.
            p.drawEllipse(grid(b, 4, 3, 16, 5));
            // The sides join the widest points of the top disc (3 + 2.5 = 5.5) and of the bottom
            // one (16 + 2.5 = 18.5).
            p.drawLine(at(b, 4, 5.5), at(b, 4, 18.5));
            p.drawLine(at(b, 20, 5.5), at(b, 20, 18.5));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at 180 and sweeping 180 degrees draws the lower half, the visible
            // front edge of a disc.
            p.drawArc(grid(b, 4, 9.5, 16, 5), 180 * 16, 180 * 16);
            p.drawArc(grid(b, 4, 16, 16, 5), 180 * 16, 180 * 16);
            break;
        }
        case PageGlyph::supportAgent:
        case PageGlyph::headset: {
            // The upper half circle ends at height 11 on x = 4 and x = 20, exactly where the two
            // side lines start.
            p.drawArc(grid(b, 4, 3, 16, 16), 0, 180 * 16);
            p.drawLine(at(b, 4, 11), at(b, 4, 15));
            p.drawLine(at(b, 20, 11), at(b, 20, 15));
            // The corner radius is in painter units, not grid units, so it does not grow with the
            // box.
            p.drawRoundedRect(grid(b, 3, 11, 4, 6), 1.5, 1.5);
            p.drawRoundedRect(grid(b, 17, 11, 4, 6), 1.5, 1.5);
            if (glyph == PageGlyph::supportAgent) {
                // The agent's face and microphone.
                p.drawEllipse(grid(b, 8.5, 7.5, 7, 8));
                // The lower right quarter ends at (16, 21), and the line after it carries the
                // microphone arm on to the left.
                p.drawArc(grid(b, 12, 14, 8, 7), 270 * 16, 90 * 16);
                p.drawLine(at(b, 16, 21), at(b, 13, 21));
            } else {
                p.drawArc(grid(b, 10, 13, 10, 8), 270 * 16, 90 * 16);
            }
            break;
        }
        case PageGlyph::hash:
            p.drawLine(at(b, 9.5, 4), at(b, 7.5, 20));
            p.drawLine(at(b, 16.5, 4), at(b, 14.5, 20));
            p.drawLine(at(b, 4.5, 9), at(b, 20, 9));
            p.drawLine(at(b, 4, 15), at(b, 19.5, 15));
            break;
        case PageGlyph::thumbUp:
            thumb(p, b, true);
            break;
        case PageGlyph::thumbDown:
            thumb(p, b, false);
            break;
    }
    p.restore();
}

QWidget* pageSheetHandle(QWidget* surface) {
    // The surface becomes the parent and so deletes the handle. Size and look are set here, but
    // not the position.
    auto* handle = new QWidget(surface);
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the divider colour's alpha, which the plain name would drop. A radius of 2 on
    // a height of 4 rounds the ends fully. The colour is looked up once, when the handle is made.
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(AppColors::dividerFor(surface).name(QColor::HexArgb)));
    return handle;
}

// With a scale of 1 the glyph fills the whole widget; a caller that adds a tinted square can
// shrink it with setGlyphScale().
PageGlyphView::PageGlyphView(PageGlyph glyph, const QColor& color, int size, QWidget* parent)
    : GlyphSquareView(color, size, 1, parent), m_glyph(glyph) {}

void PageGlyphView::paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const {
    paintPageGlyph(painter, m_glyph, box, color);
}

}  // namespace zuvaro::app

#include "moc_page_glyphs.cpp"
