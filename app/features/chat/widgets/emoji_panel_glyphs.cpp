/*
 * Draws the emoji panel's one-colour line icons. A glyph that has a counterpart among the
 * application's glyphs is passed on to the shared painter; the shop and the drag handle are drawn
 * here, in fractions of a square. The icon function runs the same painting into a pixmap, so a
 * glyph looks alike either way.
 */
#include "app/features/chat/widgets/emoji_panel_glyphs.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace zuvaro::app {

namespace {

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedEmojiPanelGlyph(EmojiPanelGlyph value) {
    switch (value) {
        case EmojiPanelGlyph::back:
            return AppGlyph::chevronLeft;
        case EmojiPanelGlyph::search:
            return AppGlyph::search;
        case EmojiPanelGlyph::backspace:
            return AppGlyph::backspace;
        case EmojiPanelGlyph::smiley:
            return AppGlyph::emojiFace;
        case EmojiPanelGlyph::heart:
            return AppGlyph::heart;
        case EmojiPanelGlyph::heartFilled:
            return AppGlyph::heartFilled;
        case EmojiPanelGlyph::addPhoto:
            return AppGlyph::addPhoto;
        case EmojiPanelGlyph::trash:
            return AppGlyph::trash;
        case EmojiPanelGlyph::brokenImage:
            return AppGlyph::brokenImage;
        // Only shop and dragHandle end here. A new glyph without a case here needs one in the
        // switch of paintEmojiPanelGlyph, or nothing is drawn for it.
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintEmojiPanelGlyph(QPainter& painter, const QRectF& box, EmojiPanelGlyph glyph, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedEmojiPanelGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, glyphStrokeAtLeast(qMin(box.width(), box.height()), 1.4));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    // The largest centred square keeps the shapes undistorted: a 30 x 20 box at the origin gives s
    // = 20 and a square starting at (5, 0).
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The stroke is a twelfth of the side, so 24 px gives 2 px; below 16.8 px the floor of 1.4
    // holds.
    QPen pen(color, qMax<qreal>(1.4, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) {
        return QPointF(r.left() + r.width() * x, r.top() + r.height() * y);
    };
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case EmojiPanelGlyph::shop:
            painter.drawRoundedRect(QRectF(at(0.18, 0.36), at(0.82, 0.84)), s * 0.05, s * 0.05);
            // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
            // ellipse, ending at 0.33 of the height, just above the body's top at 0.36.
            painter.drawArc(QRectF(at(0.34, 0.16), at(0.66, 0.5)), 0, 180 * 16);
            break;
        case EmojiPanelGlyph::dragHandle:
            for (const qreal y : {0.32, 0.5, 0.68})
                painter.drawLine(at(0.2, y), at(0.8, y));
            break;
    }
    painter.restore();
}

QIcon emojiPanelIcon(EmojiPanelGlyph glyph, const QColor& color, int size) {
    // Size 24 gives 48 x 48 pixels, and the ratio of 2 lets the painting below still work in 24 x
    // 24 units.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintEmojiPanelGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    // Painting must end before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app
