#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace zuvaro::app {

// A line glyph on an optional rounded, tinted square; it takes no clicks. A subclass says
// which glyph family it draws.
class GlyphSquareView : public QWidget {
    Q_OBJECT

public:
    // A rounded square behind the glyph; an invalid colour draws none.
    void setFill(const QColor& fill, qreal radius);
    void setColor(const QColor& color);
    // The glyph's share of the widget's side.
    void setGlyphScale(qreal scale) { m_scale = scale; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    GlyphSquareView(const QColor& color, int size, qreal scale, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    virtual void paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const = 0;

private:
    QColor m_color;
    QColor m_fill;
    qreal m_radius = 0;
    qreal m_scale;
    int m_size;
};

}  // namespace zuvaro::app
