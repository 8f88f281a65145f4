#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace zuvaro::app {

// The line icons of the device, sign-in, phone and notification screens.
enum class DeviceGlyph {
    iPhone,
    androidPhone,
    globe,
    computer,
    devices,
    qrScanner,
    qrCode,
    sweep,
    logout,
    close,
    deleteBin,
    checkCircle,
    error,
    info,
    play,
    volumeOff,
    smartphone,
    chevron,
};
void paintDeviceGlyph(QPainter& painter, DeviceGlyph glyph, const QRectF& box, const QColor& color);

// A glyph on an optional rounded, tinted square.
class DeviceGlyphView : public QWidget {
    Q_OBJECT

public:
    DeviceGlyphView(DeviceGlyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

    DeviceGlyph glyph() const { return m_glyph; }
    // A rounded square behind the glyph; an invalid colour draws none.
    void setFill(const QColor& fill, qreal radius);
    // The glyph's share of the widget's side.
    void setGlyphScale(qreal scale) { m_scale = scale; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeviceGlyph m_glyph;
    QColor m_color;
    QColor m_fill;
    qreal m_radius = 0;
    qreal m_scale = 0.6;
    int m_size;
};

}  // namespace zuvaro::app
