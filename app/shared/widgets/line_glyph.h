#pragma once

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace zuvaro::app {

// The square a one-colour line glyph is drawn in, centred in its box. While it lives, the
// painter draws antialiased with a round pen of `color` (a twelfth of the side, at least
// `minPenWidth`) and no brush; it gives the painter back as it found it.
class LineGlyphFrame {
public:
    LineGlyphFrame(QPainter& painter, const QRectF& box, const QColor& color, qreal minPenWidth);
    ~LineGlyphFrame();
    LineGlyphFrame(const LineGlyphFrame&) = delete;
    LineGlyphFrame& operator=(const LineGlyphFrame&) = delete;

    qreal side() const { return m_square.width(); }
    // The point at fractions `x` and `y` of the square.
    QPointF at(qreal x, qreal y) const {
        return QPointF(m_square.left() + m_square.width() * x, m_square.top() + m_square.height() * y);
    }
    // The rectangle between two such points.
    QRectF box(qreal x1, qreal y1, qreal x2, qreal y2) const { return QRectF(at(x1, y1), at(x2, y2)); }

private:
    QPainter& m_painter;
    QRectF m_square;
};

// An icon of `size` logical pixels, drawn at twice the resolution by `paint` into its box.
QIcon lineGlyphIcon(int size, const std::function<void(QPainter&, const QRectF&)>& paint);

}  // namespace zuvaro::app
