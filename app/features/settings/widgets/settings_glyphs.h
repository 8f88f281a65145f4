#pragma once

#include <QColor>
#include <QPen>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The line icons of the settings rows.
enum class SettingsGlyph {
    notifications,
    lock,
    cloud,
    chatBubble,
    devices,
    language,
    brightness,
    emoji,
    help,
    info,
    chevron,
    backArrow,
    qrCode,
    check,
    checkCircle,
    photoLibrary,
    palette,
    star,
    share,
};
void paintSettingsGlyph(QPainter& painter, SettingsGlyph glyph, const QRectF& box, const QColor& color);

// The doodle pattern of the backgrounds ("assets/images/backgrounds/bg5.svg"), tinted in
// `tint`, scaled to cover `box` and drawn at `opacity`. Nothing while the asset is missing.
void paintBackgroundPattern(QPainter& painter, const QRectF& box, const QColor& tint, qreal opacity);

// The round-capped pen the glyphs are drawn with.
QPen settingsGlyphPen(const QColor& color, qreal width);

}  // namespace zuvaro::app
