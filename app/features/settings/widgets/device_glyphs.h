#pragma once

#include "app/features/settings/widgets/glyph_square_view.h"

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

// A device glyph on an optional rounded, tinted square.
class DeviceGlyphView : public GlyphSquareView {
    Q_OBJECT

public:
    DeviceGlyphView(DeviceGlyph glyph, const QColor& color, int size, QWidget* parent = nullptr);

    DeviceGlyph glyph() const { return m_glyph; }

protected:
    void paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const override;

private:
    DeviceGlyph m_glyph;
};

}  // namespace zuvaro::app
