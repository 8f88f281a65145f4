/*
 * Paints a fixed-size square widget: first the optional background, then the glyph, which a
 * subclass draws in a centred box. The setters here store a value and request a repaint.
 */
#include "app/features/settings/widgets/glyph_square_view.h"

#include <QPainter>

namespace zuvaro::app {

GlyphSquareView::GlyphSquareView(const QColor& color, int size, qreal scale, QWidget* parent)
    : QWidget(parent), m_color(color), m_scale(scale), m_size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphSquareView::setFill(const QColor& fill, qreal radius) {
    m_fill = fill;
    m_radius = radius;
    update();
}

void GlyphSquareView::setColor(const QColor& color) {
    m_color = color;
    update();
}

void GlyphSquareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A default-constructed QColor is invalid, so no square appears until setFill() supplies a
    // valid colour.
    if (m_fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(rect(), m_radius, m_radius);
    }
    const qreal side = m_size * m_scale;
    // Size 40 and scale 0.6 give a side of 24, placed 8 in from each edge.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintGlyph(painter, box, m_color);
}

}  // namespace zuvaro::app

#include "moc_glyph_square_view.cpp"
