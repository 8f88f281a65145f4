/*
 * Draws the small icons of the chat list as vector strokes, scaled to whatever box the caller
 * gives. Each paint overload first asks a mapping function whether the symbol exists among the
 * application's own glyphs and, if so, hands it to paintListGlyph. The remaining symbols are drawn
 * here on a 24 × 24 grid, with the painter's state saved before setup and restored at the end. The
 * icon function runs the Glyph overload on a transparent pixmap to get an icon for a menu. No
 * state is kept between calls.
 */
#include "app/features/chat_list/widgets/chat_list_icons.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace zuvaro::app::chat_list_icons {

namespace {

// Maps a point of a 24 × 24 design grid into the box.
struct Grid {
    QRectF box;
    // With a 12 × 12 box at (100, 40), p(12, 3) gives (106, 41.5). The two axes scale separately,
    // so a box that is not square stretches the shape.
    QPointF p(qreal x, qreal y) const {
        return {box.left() + x * box.width() / 24, box.top() + y * box.height() / 24};
    }
    QRectF r(qreal x, qreal y, qreal w, qreal h) const { return QRectF(p(x, y), p(x + w, y + h)); }
    // Lengths such as pen widths and corner radii follow the box's width alone.
    qreal s(qreal v) const { return v * box.width() / 24; }
};

// The pen is 2 grid units wide but at least 1: a 24 box gives 2, a 12 box exactly 1, and smaller
// boxes stay at 1. Callers save the painter first, since this changes its pen, brush and render
// hint.
void setup(QPainter& painter, const Grid& g, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, qMax<qreal>(1.0, g.s(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

void pin(QPainter& painter, const Grid& g, bool filled, const QColor& color) {
    QPainterPath head;
    head.moveTo(g.p(8, 3));
    head.lineTo(g.p(16, 3));
    head.lineTo(g.p(15, 10));
    head.lineTo(g.p(18, 14));
    head.lineTo(g.p(6, 14));
    head.lineTo(g.p(9, 10));
    head.closeSubpath();
    // The head is outlined by the pen in both forms. The fill brush lives only inside the save and
    // restore, so the painter leaves with no brush, as setup set it.
    if (filled) {
        painter.save();
        painter.setBrush(color);
        painter.drawPath(head);
        painter.restore();
    } else {
        painter.drawPath(head);
    }
    painter.drawLine(g.p(12, 14), g.p(12, 21));
}

// The list's symbols that are the application's own glyphs.
std::optional<AppGlyph> sharedPreviewGlyph(ChatListIcon icon) {
    switch (icon) {
        case ChatListIcon::photo:
            return AppGlyph::photo;
        case ChatListIcon::video:
        case ChatListIcon::videoCall:
            return AppGlyph::videoCamera;
        case ChatListIcon::voice:
            return AppGlyph::mic;
        case ChatListIcon::file:
            return AppGlyph::file;
        case ChatListIcon::sticker:
            return AppGlyph::emojiFace;
        case ChatListIcon::call:
        case ChatListIcon::missedCall:
            return AppGlyph::phone;
        default:
            return std::nullopt;
    }
}

// A glyph named here is finished by the shared set, and its case in paint's switch is empty.
// Taking one out of this mapping needs a drawing there, or nothing appears.
std::optional<AppGlyph> sharedActionGlyph(Glyph glyph) {
    switch (glyph) {
        case Glyph::image:
            return AppGlyph::photo;
        case Glyph::mutedSpeaker:
            return AppGlyph::speakerMuted;
        case Glyph::notificationsOn:
            return AppGlyph::bell;
        case Glyph::notificationsOff:
            return AppGlyph::bellOff;
        case Glyph::trash:
            return AppGlyph::trash;
        default:
            return std::nullopt;
    }
}

// The set's glyph, kept at least a pixel thick in the list's smallest boxes.
void paintListGlyph(QPainter& painter, const QRectF& box, AppGlyph glyph, const QColor& color) {
    paintGlyph(painter, box, glyph, color, glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.0));
}

}  // namespace

void paint(QPainter& painter, const QRectF& box, ChatListIcon icon, const QColor& color) {
    // There is no return after the shared glyph, because missedCall needs both parts: the handset
    // from the set, then the cross from the switch below. The other shared icons reach an empty
    // case.
    if (const std::optional<AppGlyph> shared = sharedPreviewGlyph(icon)) {
        paintListGlyph(painter, box, *shared, color);
    }
    const Grid g{box};
    painter.save();
    setup(painter, g, color);
    switch (icon) {
        case ChatListIcon::none:
            break;
        case ChatListIcon::photo:
        case ChatListIcon::video:
        case ChatListIcon::videoCall:
        case ChatListIcon::voice:
        case ChatListIcon::file:
        case ChatListIcon::sticker:
        case ChatListIcon::call:
            break;
        case ChatListIcon::location: {
            QPainterPath drop;
            drop.moveTo(g.p(12, 21));
            drop.cubicTo(g.p(7, 15), g.p(5, 12), g.p(5, 9.5));
            drop.cubicTo(g.p(5, 5.5), g.p(8, 3), g.p(12, 3));
            drop.cubicTo(g.p(16, 3), g.p(19, 5.5), g.p(19, 9.5));
            drop.cubicTo(g.p(19, 12), g.p(17, 15), g.p(12, 21));
            painter.drawPath(drop);
            painter.drawEllipse(g.r(9.5, 7, 5, 5));
            break;
        }
        case ChatListIcon::contact:
            painter.drawRoundedRect(g.r(2.5, 5, 19, 14), g.s(2), g.s(2));
            painter.drawEllipse(g.r(6, 8, 4, 4));
            painter.drawLine(g.p(5.5, 16), g.p(10.5, 16));
            painter.drawLine(g.p(13, 10), g.p(18.5, 10));
            painter.drawLine(g.p(13, 14), g.p(17, 14));
            break;
        case ChatListIcon::missedCall:
            // The set's handset with the list's cross beside it.
            painter.drawLine(g.p(14, 3), g.p(20, 9));
            painter.drawLine(g.p(20, 3), g.p(14, 9));
            break;
    }
    painter.restore();
}

// A shared glyph is complete by itself in this overload, so it returns before the grid is set up.
void paint(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedActionGlyph(glyph)) {
        paintListGlyph(painter, box, *shared, color);
        return;
    }
    const Grid g{box};
    painter.save();
    setup(painter, g, color);
    switch (glyph) {
        case Glyph::image:
        case Glyph::mutedSpeaker:
        case Glyph::notificationsOn:
        case Glyph::notificationsOff:
        case Glyph::trash:
            break;
        case Glyph::pushPin:
            pin(painter, g, true, color);
            break;
        case Glyph::pushPinOutlined:
            pin(painter, g, false, color);
            break;
        case Glyph::markUnread:
            painter.drawRoundedRect(g.r(3, 5, 15, 13), g.s(2), g.s(2));
            // The dot overlaps the bubble's top right corner and is the only filled part, so its
            // brush is undone at once.
            painter.save();
            painter.setBrush(color);
            painter.drawEllipse(g.r(16, 2.5, 6, 6));
            painter.restore();
            break;
        case Glyph::markRead:
            painter.drawRoundedRect(g.r(3, 5, 18, 13), g.s(2), g.s(2));
            painter.drawPolyline(QPolygonF{g.p(8, 11.5), g.p(11, 14.5), g.p(16.5, 9)});
            break;
    }
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& color, int side, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels: side 20 at a ratio of 1.5 gives 30 × 30. With the
    // ratio set on it, painting still uses 0 to 20.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, side, side), glyph, color);
    // Painting ends before the pixmap is copied into the icon, so it is not shared while a painter
    // is active on it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app::chat_list_icons
