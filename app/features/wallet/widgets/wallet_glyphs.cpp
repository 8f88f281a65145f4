#include "app/features/wallet/widgets/wallet_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

// Coordinates in a 24-unit square, as icon sets draw them.
class GlyphCanvas {
public:
    GlyphCanvas(QPainter& painter, const QRectF& box, const QColor& color) : m_painter(painter) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(box.width(), box.height());
        m_painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        m_painter.scale(side / 24.0, side / 24.0);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_color = color;
    }
    ~GlyphCanvas() { m_painter.restore(); }
    GlyphCanvas(const GlyphCanvas&) = delete;
    GlyphCanvas& operator=(const GlyphCanvas&) = delete;

    QPainter& p() { return m_painter; }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) {
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void circle(qreal cx, qreal cy, qreal r) { m_painter.drawEllipse(QPointF(cx, cy), r, r); }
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
    void filledCircle(qreal cx, qreal cy, qreal r) {
        m_painter.save();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_painter.drawEllipse(QPointF(cx, cy), r, r);
        m_painter.restore();
    }
    const QColor& color() const { return m_color; }

private:
    QPainter& m_painter;
    QColor m_color;
};

void paintArrowHead(GlyphCanvas& c, qreal x, qreal y, qreal dx, qreal dy) {
    // A head at (x, y) pointing along (dx, dy), unit length assumed.
    const qreal size = 4;
    c.line(x, y, x - size * dx + size * dy * 0.8, y - size * dy - size * dx * 0.8);
    c.line(x, y, x - size * dx - size * dy * 0.8, y - size * dy + size * dx * 0.8);
}

}  // namespace

void paintWalletGlyph(QPainter& painter, const QRectF& box, WalletGlyph glyph, const QColor& color) {
    GlyphCanvas c(painter, box, color);
    switch (glyph) {
        case WalletGlyph::plusCircle:
            c.circle(12, 12, 9);
            c.line(12, 8, 12, 16);
            c.line(8, 12, 16, 12);
            break;
        case WalletGlyph::minusCircle:
            c.circle(12, 12, 9);
            c.line(8, 12, 16, 12);
            break;
        case WalletGlyph::arrowOut:
            c.line(6, 18, 17, 7);
            paintArrowHead(c, 17, 7, 0.7071, -0.7071);
            c.line(4, 20, 20, 20);
            break;
        case WalletGlyph::arrowIn:
            c.line(17, 6, 7, 16);
            paintArrowHead(c, 7, 16, -0.7071, 0.7071);
            c.line(4, 20, 20, 20);
            break;
        case WalletGlyph::gift:
            c.rect(4, 10, 16, 10, 1.5);
            c.rect(3, 7, 18, 3, 1);
            c.line(12, 7, 12, 20);
            c.p().drawArc(QRectF(7, 3, 5, 5), 0, 270 * 16);
            c.p().drawArc(QRectF(12, 3, 5, 5), -90 * 16, 270 * 16);
            break;
        case WalletGlyph::replay:
            c.p().drawArc(QRectF(4, 4, 16, 16), 100 * 16, 280 * 16);
            paintArrowHead(c, 10, 4.3, 0.96, -0.28);
            c.dot(12, 12, 1.5);
            break;
        case WalletGlyph::crossedCircle:
            c.circle(12, 12, 9);
            c.line(5.6, 5.6, 18.4, 18.4);
            break;
        case WalletGlyph::questionCircle:
            c.circle(12, 12, 9);
            c.p().drawArc(QRectF(9, 7, 6, 6), -90 * 16, 270 * 16);
            c.line(12, 13, 12, 14.5);
            c.dot(12, 17, 1.1);
            break;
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
            if (glyph == WalletGlyph::wallet) {
                c.dot(17, 13.5, 1.2);
            }
            break;
        case WalletGlyph::chatBubble: {
            QPainterPath path;
            path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
            c.p().drawPath(path);
            c.line(8, 17, 6, 21);
            c.line(6, 21, 12, 17);
            break;
        }
        case WalletGlyph::bank:
            c.line(3, 9, 12, 4);
            c.line(12, 4, 21, 9);
            c.line(3, 9, 21, 9);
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
        case WalletGlyph::lockClosed:
        case WalletGlyph::lockOpen:
            c.rect(5, 11, 14, 10, 2);
            if (glyph == WalletGlyph::lockClosed) {
                c.p().drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
                c.line(8, 9, 8, 11);
                c.line(16, 9, 16, 11);
            } else {
                c.p().drawArc(QRectF(8, 3, 8, 10), 30 * 16, 150 * 16);
                c.line(8, 8, 8, 11);
            }
            c.dot(12, 16, 1.5);
            break;
        case WalletGlyph::checkCircle:
            c.circle(12, 12, 9);
            c.line(8, 12.5, 11, 15.5);
            c.line(11, 15.5, 16.5, 9.5);
            break;
        case WalletGlyph::checkCircleFilled: {
            c.filledCircle(12, 12, 10);
            QPen white(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            c.p().setPen(white);
            c.line(7.5, 12.5, 10.8, 15.8);
            c.line(10.8, 15.8, 16.8, 9.2);
            break;
        }
        case WalletGlyph::backspace: {
            QPainterPath path;
            path.moveTo(9, 5);
            path.lineTo(21, 5);
            path.lineTo(21, 19);
            path.lineTo(9, 19);
            path.lineTo(3, 12);
            path.closeSubpath();
            c.p().drawPath(path);
            c.line(12, 9, 17, 15);
            c.line(17, 9, 12, 15);
            break;
        }
        case WalletGlyph::info:
            c.circle(12, 12, 9);
            c.line(12, 11, 12, 16.5);
            c.dot(12, 7.8, 1.2);
            break;
        case WalletGlyph::close:
            c.line(6, 6, 18, 18);
            c.line(18, 6, 6, 18);
            break;
        case WalletGlyph::chevronDown:
            c.line(6, 9, 12, 15);
            c.line(12, 15, 18, 9);
            break;
        case WalletGlyph::backArrow:
            c.line(20, 12, 4, 12);
            c.line(4, 12, 10, 6);
            c.line(4, 12, 10, 18);
            break;
        case WalletGlyph::crossCircle:
            c.circle(12, 12, 9);
            c.line(9, 9, 15, 15);
            c.line(15, 9, 9, 15);
            break;
        case WalletGlyph::hourglass:
            c.line(7, 3.5, 17, 3.5);
            c.line(7, 20.5, 17, 20.5);
            c.line(8, 3.5, 16, 20.5);
            c.line(16, 3.5, 8, 20.5);
            c.line(8, 3.5, 8, 5.5);
            c.line(16, 3.5, 16, 5.5);
            c.line(8, 20.5, 8, 18.5);
            c.line(16, 20.5, 16, 18.5);
            break;
        case WalletGlyph::eye:
        case WalletGlyph::eyeOff: {
            QPainterPath eye;
            eye.moveTo(2.5, 12);
            eye.quadTo(12, 2.5, 21.5, 12);
            eye.quadTo(12, 21.5, 2.5, 12);
            c.p().drawPath(eye);
            c.circle(12, 12, 3);
            if (glyph == WalletGlyph::eyeOff) {
                c.line(4, 4, 20, 20);
            }
            break;
        }
        case WalletGlyph::plus:
            c.line(12, 5, 12, 19);
            c.line(5, 12, 19, 12);
            break;
        case WalletGlyph::arrowUp:
            c.line(12, 19, 12, 5);
            c.line(12, 5, 6.5, 10.5);
            c.line(12, 5, 17.5, 10.5);
            break;
        case WalletGlyph::speaker: {
            QPainterPath cone;
            cone.moveTo(4, 9.5);
            cone.lineTo(8, 9.5);
            cone.lineTo(13, 5);
            cone.lineTo(13, 19);
            cone.lineTo(8, 14.5);
            cone.lineTo(4, 14.5);
            cone.closeSubpath();
            c.p().drawPath(cone);
            c.p().drawArc(QRectF(12, 8, 6, 8), -60 * 16, 120 * 16);
            c.p().drawArc(QRectF(12, 5, 9, 14), -60 * 16, 120 * 16);
            break;
        }
        case WalletGlyph::clock:
            c.circle(12, 12, 9);
            c.line(12, 7, 12, 12);
            c.line(12, 12, 15.5, 14);
            break;
        case WalletGlyph::bin:
            c.line(4.5, 6.5, 19.5, 6.5);
            c.line(9.5, 6.5, 10, 3.5);
            c.line(10, 3.5, 14, 3.5);
            c.line(14, 3.5, 14.5, 6.5);
            c.rect(6.5, 6.5, 11, 14, 1.5);
            c.line(10, 10.5, 10, 16.5);
            c.line(14, 10.5, 14, 16.5);
            break;
        case WalletGlyph::chevronRight:
            c.line(9, 6, 15, 12);
            c.line(15, 12, 9, 18);
            break;
        case WalletGlyph::qrCode:
            c.rect(3.5, 3.5, 7, 7, 1);
            c.rect(13.5, 3.5, 7, 7, 1);
            c.rect(3.5, 13.5, 7, 7, 1);
            c.dot(7, 7, 1.2);
            c.dot(17, 7, 1.2);
            c.dot(7, 17, 1.2);
            c.line(14, 14, 14, 14.5);
            c.line(17.5, 14, 20, 14);
            c.line(14, 17.5, 14, 20);
            c.line(17, 17, 20, 20);
            break;
        case WalletGlyph::addPhoto:
            c.rect(3, 6, 14, 13, 2);
            c.circle(8, 10.5, 1.6);
            c.line(3.5, 17, 8, 13);
            c.line(8, 13, 11, 15.5);
            c.line(11, 15.5, 14, 12.5);
            c.line(14, 12.5, 17, 15.5);
            c.line(20, 2.5, 20, 8.5);
            c.line(17, 5.5, 23, 5.5);
            break;
        case WalletGlyph::note:
            c.rect(5, 3.5, 14, 17, 2);
            c.line(8.5, 8.5, 15.5, 8.5);
            c.line(8.5, 12, 15.5, 12);
            c.line(8.5, 15.5, 12.5, 15.5);
            break;
        case WalletGlyph::brokenImage:
            c.line(4, 4, 4, 20);
            c.line(4, 4, 20, 4);
            c.line(20, 4, 20, 11);
            c.line(20, 11, 16, 14);
            c.line(16, 14, 12, 11);
            c.line(12, 11, 8, 14);
            c.line(8, 14, 4, 11);
            c.line(4, 20, 20, 20);
            c.line(20, 20, 20, 16);
            break;
    }
}

}  // namespace zuvaro::app
