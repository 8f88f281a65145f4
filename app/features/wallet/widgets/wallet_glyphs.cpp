/*
 * Paints a wallet symbol into any box, in one colour. A symbol that has an equivalent among the
 * application's glyphs is passed on to paintGlyph; the rest are drawn here from lines, arcs and
 * dots. Those go through GlyphCanvas, which fits a 24-unit square into the box and puts the
 * painter's state back when it goes out of scope. A symbol known to neither switch paints nothing,
 * so a new one needs a case in one of them.
 */
#include "app/features/wallet/widgets/wallet_glyphs.h"

#include "app/shared/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace zuvaro::app {

namespace {

// Coordinates in a 24-unit square, as icon sets draw them.
class GlyphCanvas {
public:
    // Saves the painter here and restores it in the destructor, so each save has its restore
    // however the drawing code is left. The painter is held by reference and must outlive the
    // canvas.
    GlyphCanvas(QPainter& painter, const QRectF& box, const QColor& color) : m_painter(painter) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing);
        // The square takes the shorter side and is centred, so a symbol is not stretched. A box of
        // 30 by 20 gives a side of 20, starting 5 from the left.
        const qreal side = qMin(box.width(), box.height());
        m_painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        m_painter.scale(side / 24.0, side / 24.0);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_color = color;
    }
    ~GlyphCanvas() { m_painter.restore(); }
    // A copy would restore the painter a second time.
    GlyphCanvas(const GlyphCanvas&) = delete;
    GlyphCanvas& operator=(const GlyphCanvas&) = delete;

    QPainter& p() { return m_painter; }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) {
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void circle(qreal cx, qreal cy, qreal r) { m_painter.drawEllipse(QPointF(cx, cy), r, r); }
    // Filled with the pen off, since the 2-unit outline would add 1 to the radius. The inner save
    // and restore bring the pen and the empty brush back for the next stroke.
    void dot(qreal cx, qreal cy, qreal r) {
        m_painter.save();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_painter.drawEllipse(QPointF(cx, cy), r, r);
        m_painter.restore();
    }
    void rect(qreal x, qreal y, qreal w, qreal h, qreal radius) {
        m_painter.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    }
    const QColor& color() const { return m_color; }

private:
    QPainter& m_painter;
    QColor m_color;
};

void paintArrowHead(GlyphCanvas& c, qreal x, qreal y, qreal dx, qreal dy) {
    // A head at (x, y) pointing along (dx, dy), unit length assumed.
    const qreal size = 4;
    // Each wing ends 4 units behind the tip and 3.2 to one side. For a tip at (17, 7) pointing
    // along (0.7071, -0.7071) the ends are about (11.9, 7.6) and (16.4, 12.1). A longer direction
    // vector would enlarge the head.
    c.line(x, y, x - size * dx + size * dy * 0.8, y - size * dy - size * dx * 0.8);
    c.line(x, y, x - size * dx - size * dy * 0.8, y - size * dy + size * dx * 0.8);
}

// The wallet's symbols that are the application's own glyphs.
std::optional<AppGlyph> sharedWalletGlyph(WalletGlyph value) {
    // An empty result tells paintWalletGlyph to draw the symbol itself. Because of the default, a
    // compiler usually gives no warning about an enumerator left out.
    switch (value) {
        case WalletGlyph::plusCircle:
            return AppGlyph::plusCircle;
        case WalletGlyph::checkCircle:
            return AppGlyph::checkCircle;
        case WalletGlyph::checkCircleFilled:
            return AppGlyph::checkCircleFilled;
        case WalletGlyph::info:
            return AppGlyph::info;
        case WalletGlyph::close:
            return AppGlyph::close;
        case WalletGlyph::chevronDown:
            return AppGlyph::chevronDown;
        case WalletGlyph::backArrow:
            return AppGlyph::arrowLeft;
        case WalletGlyph::crossCircle:
            return AppGlyph::crossCircle;
        // Not the same symbol as crossCircle above, despite the similar name: this one maps to
        // `block`.
        case WalletGlyph::crossedCircle:
            return AppGlyph::block;
        case WalletGlyph::hourglass:
            return AppGlyph::hourglass;
        case WalletGlyph::eye:
            return AppGlyph::eye;
        case WalletGlyph::eyeOff:
            return AppGlyph::eyeOff;
        case WalletGlyph::plus:
            return AppGlyph::plus;
        case WalletGlyph::arrowUp:
            return AppGlyph::arrowUp;
        case WalletGlyph::speaker:
            return AppGlyph::speaker;
        case WalletGlyph::clock:
            return AppGlyph::clock;
        case WalletGlyph::bin:
            return AppGlyph::trash;
        case WalletGlyph::chevronRight:
            return AppGlyph::chevronRight;
        case WalletGlyph::qrCode:
            return AppGlyph::qrCode;
        case WalletGlyph::addPhoto:
            return AppGlyph::addPhoto;
        case WalletGlyph::brokenImage:
            return AppGlyph::brokenImage;
        case WalletGlyph::gift:
            return AppGlyph::gift;
        case WalletGlyph::lockClosed:
            return AppGlyph::lock;
        case WalletGlyph::lockOpen:
            return AppGlyph::lockOpen;
        case WalletGlyph::chatBubble:
            return AppGlyph::chatBubble;
        case WalletGlyph::backspace:
            return AppGlyph::backspace;
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintWalletGlyph(QPainter& painter, const QRectF& box, WalletGlyph glyph, const QColor& color) {
    // The box is passed on unscaled, and this path returns before a canvas is made.
    if (const std::optional<AppGlyph> shared = sharedWalletGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color);
        return;
    }
    // Lives until the function returns, so every case below draws in 24-unit coordinates.
    GlyphCanvas c(painter, box, color);
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case WalletGlyph::minusCircle:
            c.circle(12, 12, 9);
            c.line(8, 12, 16, 12);
            break;
        case WalletGlyph::arrowOut:
            c.line(6, 18, 17, 7);
            // The shaft runs at 45 degrees, and 0.7071 is the matching unit vector. y grows
            // downwards, so the negative value points up.
            paintArrowHead(c, 17, 7, 0.7071, -0.7071);
            c.line(4, 20, 20, 20);
            break;
        case WalletGlyph::arrowIn:
            c.line(17, 6, 7, 16);
            paintArrowHead(c, 7, 16, -0.7071, 0.7071);
            c.line(4, 20, 20, 20);
            break;
        case WalletGlyph::replay:
            // The arc starts at 100 degrees, just left of the top, and runs 280 anticlockwise to
            // 20, leaving a gap of 80 at the upper right. The head sits near the start and points
            // into the gap, so the arrow reads as turning clockwise.
            c.p().drawArc(QRectF(4, 4, 16, 16), 100 * 16, 280 * 16);
            paintArrowHead(c, 10, 4.3, 0.96, -0.28);
            c.dot(12, 12, 1.5);
            break;
        case WalletGlyph::questionCircle:
            c.circle(12, 12, 9);
            // The hook starts at the bottom of its small circle, (12, 13), and runs 270 degrees
            // anticlockwise to the left side, (9, 10). The stem goes on down from that same bottom
            // point.
            c.p().drawArc(QRectF(9, 7, 6, 6), -90 * 16, 270 * 16);
            c.line(12, 13, 12, 14.5);
            c.dot(12, 17, 1.1);
            break;
        // The braces are needed: without them the later cases would jump past the initialisation
        // of `path`, which C++ forbids.
        case WalletGlyph::receipt: {
            QPainterPath path;
            path.moveTo(6, 3);
            path.lineTo(18, 3);
            path.lineTo(18, 21);
            path.lineTo(16, 19.5);
            path.lineTo(14, 21);
            path.lineTo(12, 19.5);
            path.lineTo(10, 21);
            path.lineTo(8, 19.5);
            path.lineTo(6, 21);
            // Draws the left edge, from (6, 21) back up to (6, 3); the points before it make the
            // torn lower edge.
            path.closeSubpath();
            c.p().drawPath(path);
            c.line(9, 8, 15, 8);
            c.line(9, 12, 15, 12);
            c.line(9, 16, 13, 16);
            break;
        }
        case WalletGlyph::wallet:
        case WalletGlyph::walletOutline:
            c.rect(3, 6, 18, 14, 2.5);
            c.line(5, 6, 16, 3);
            c.rect(14, 11, 7, 5, 1.5);
            // The two variants differ only in this dot, the clasp on the flap.
            if (glyph == WalletGlyph::wallet) {
                c.dot(17, 13.5, 1.2);
            }
            break;
        case WalletGlyph::bank:
            c.line(3, 9, 12, 4);
            c.line(12, 4, 21, 9);
            c.line(3, 9, 21, 9);
            // Four columns, 4 units apart and even about the centre line x = 12, between the roof
            // and the base.
            c.line(6, 11, 6, 17);
            c.line(10, 11, 10, 17);
            c.line(14, 11, 14, 17);
            c.line(18, 11, 18, 17);
            c.line(3, 20, 21, 20);
            break;
        case WalletGlyph::card:
            c.rect(3, 5, 18, 14, 2);
            c.line(3, 10, 21, 10);
            c.line(6, 15, 10, 15);
            break;
        case WalletGlyph::note:
            c.rect(5, 3.5, 14, 17, 2);
            c.line(8.5, 8.5, 15.5, 8.5);
            c.line(8.5, 12, 15.5, 12);
            // The last line is shorter than the two above, like the end of a paragraph.
            c.line(8.5, 15.5, 12.5, 15.5);
            break;
    }
}

}  // namespace zuvaro::app
