#include "app/features/settings/widgets/device_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace zuvaro::app {

namespace {

QPen deviceGlyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

void paintDeviceGlyph(QPainter& painter, DeviceGlyph glyph, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QPointF c = box.center();
    const qreal w = qMax<qreal>(1.2, s / 12);
    painter.setPen(deviceGlyphPen(color, w));
    painter.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    const auto rect = [&](qreal x, qreal y, qreal rw, qreal rh) {
        return QRectF(c.x() + x * s, c.y() + y * s, rw * s, rh * s);
    };
    switch (glyph) {
        case DeviceGlyph::iPhone:
        case DeviceGlyph::smartphone:
            painter.drawRoundedRect(rect(-0.25, -0.42, 0.5, 0.84), 0.08 * s, 0.08 * s);
            painter.drawLine(at(-0.07, 0.32), at(0.07, 0.32));
            break;
        case DeviceGlyph::androidPhone:
            painter.drawRoundedRect(rect(-0.25, -0.42, 0.5, 0.84), 0.04 * s, 0.04 * s);
            painter.drawLine(at(-0.25, -0.3), at(0.25, -0.3));
            painter.drawLine(at(-0.25, 0.28), at(0.25, 0.28));
            break;
        case DeviceGlyph::globe:
            painter.drawEllipse(c, 0.4 * s, 0.4 * s);
            painter.drawEllipse(c, 0.17 * s, 0.4 * s);
            painter.drawLine(at(-0.4, 0), at(0.4, 0));
            break;
        case DeviceGlyph::computer:
            painter.drawRoundedRect(rect(-0.42, -0.34, 0.84, 0.52), 0.04 * s, 0.04 * s);
            painter.drawLine(at(-0.2, 0.36), at(0.2, 0.36));
            painter.drawLine(at(0, 0.18), at(0, 0.36));
            break;
        case DeviceGlyph::devices:
            painter.drawRoundedRect(rect(-0.44, -0.3, 0.6, 0.42), 0.03 * s, 0.03 * s);
            painter.drawLine(at(-0.44, 0.26), at(0.1, 0.26));
            painter.drawRoundedRect(rect(0.18, -0.16, 0.26, 0.46), 0.04 * s, 0.04 * s);
            break;
        case DeviceGlyph::qrScanner: {
            const qreal e = 0.42, k = 0.16;
            for (const int sx : {-1, 1}) {
                for (const int sy : {-1, 1}) {
                    painter.drawLine(at(sx * e, sy * e), at(sx * (e - k), sy * e));
                    painter.drawLine(at(sx * e, sy * e), at(sx * e, sy * (e - k)));
                }
            }
            painter.drawLine(at(-0.3, 0), at(0.3, 0));
            break;
        }
        case DeviceGlyph::qrCode:
            painter.drawRect(rect(-0.4, -0.4, 0.3, 0.3));
            painter.drawRect(rect(0.1, -0.4, 0.3, 0.3));
            painter.drawRect(rect(-0.4, 0.1, 0.3, 0.3));
            painter.drawLine(at(0.1, 0.1), at(0.4, 0.4));
            painter.drawLine(at(0.4, 0.1), at(0.1, 0.4));
            break;
        case DeviceGlyph::sweep:
            painter.drawLine(at(0.35, -0.4), at(-0.05, 0.05));
            painter.drawPolygon(
                QPolygonF({at(-0.05, 0.0), at(0.08, 0.13), at(-0.12, 0.42), at(-0.42, 0.12)}));
            break;
        case DeviceGlyph::logout:
            painter.drawPolyline(
                QPolygonF({at(0.0, -0.38), at(-0.38, -0.38), at(-0.38, 0.38), at(0.0, 0.38)}));
            painter.drawLine(at(-0.1, 0), at(0.4, 0));
            painter.drawPolyline(QPolygonF({at(0.24, -0.16), at(0.4, 0), at(0.24, 0.16)}));
            break;
        case DeviceGlyph::close:
            painter.drawLine(at(-0.28, -0.28), at(0.28, 0.28));
            painter.drawLine(at(0.28, -0.28), at(-0.28, 0.28));
            break;
        case DeviceGlyph::deleteBin:
            painter.drawLine(at(-0.36, -0.28), at(0.36, -0.28));
            painter.drawLine(at(-0.1, -0.4), at(0.1, -0.4));
            painter.drawPolyline(
                QPolygonF({at(-0.28, -0.28), at(-0.22, 0.4), at(0.22, 0.4), at(0.28, -0.28)}));
            break;
        case DeviceGlyph::checkCircle:
            painter.drawEllipse(c, 0.42 * s, 0.42 * s);
            painter.drawPolyline(QPolygonF({at(-0.2, 0.0), at(-0.05, 0.15), at(0.22, -0.14)}));
            break;
        case DeviceGlyph::error:
            painter.drawEllipse(c, 0.42 * s, 0.42 * s);
            painter.drawLine(at(0, -0.22), at(0, 0.06));
            painter.drawPoint(at(0, 0.2));
            break;
        case DeviceGlyph::info:
            painter.drawEllipse(c, 0.42 * s, 0.42 * s);
            painter.drawLine(at(0, -0.04), at(0, 0.22));
            painter.drawPoint(at(0, -0.2));
            break;
        case DeviceGlyph::play:
            painter.setBrush(color);
            painter.drawPolygon(QPolygonF({at(-0.18, -0.26), at(0.26, 0), at(-0.18, 0.26)}));
            break;
        case DeviceGlyph::volumeOff:
            painter.drawPolygon(QPolygonF({at(-0.4, -0.12), at(-0.22, -0.12), at(0.0, -0.32), at(0.0, 0.32),
                                           at(-0.22, 0.12), at(-0.4, 0.12)}));
            painter.drawLine(at(0.14, -0.14), at(0.4, 0.14));
            painter.drawLine(at(0.4, -0.14), at(0.14, 0.14));
            break;
        case DeviceGlyph::chevron:
            painter.drawPolyline(QPolygonF({at(-0.1, -0.25), at(0.15, 0), at(-0.1, 0.25)}));
            break;
    }
    painter.restore();
}

DeviceGlyphView::DeviceGlyphView(DeviceGlyph glyph, const QColor& color, int size, QWidget* parent)
    : GlyphSquareView(color, size, 0.6, parent), m_glyph(glyph) {}

void DeviceGlyphView::paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const {
    paintDeviceGlyph(painter, m_glyph, box, color);
}

}  // namespace zuvaro::app

#include "moc_device_glyphs.cpp"
