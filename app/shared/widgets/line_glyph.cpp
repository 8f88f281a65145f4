/*
 * Prepares a painter for one-colour line glyphs, and renders a drawing into an icon.
 */
#include "app/shared/widgets/line_glyph.h"

#include <QPainter>
#include <QPixmap>

namespace zuvaro::app {

LineGlyphFrame::LineGlyphFrame(QPainter& painter, const QRectF& box, const QColor& color, qreal minPenWidth)
    : m_painter(painter) {
    // Paired with the restore in the destructor, so frames on one painter must end in reverse
    // order.
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    m_square = QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    m_painter.setPen(
        QPen(color, qMax<qreal>(minPenWidth, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_painter.setBrush(Qt::NoBrush);
}

LineGlyphFrame::~LineGlyphFrame() {
    m_painter.restore();
}

QIcon lineGlyphIcon(int size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // For size 24 the pixmap is 48 across, but its ratio keeps the painter's coordinates at 24.
    paint(painter, QRectF(0, 0, size, size));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace zuvaro::app
