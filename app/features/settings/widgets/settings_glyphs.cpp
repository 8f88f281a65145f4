/*
 * Paints the icons of the settings rows and a tinted background picture. Icons follow one of two
 * routes, the application's shared glyphs or local drawings on a 24-unit grid, and both use the
 * same stroke so that they match in a list. The background is rendered once per pixel size and
 * tint, kept in Qt's pixmap cache and then drawn with the requested opacity. Painter changes made
 * here are undone before returning.
 */
#include "app/features/settings/widgets/settings_glyphs.h"

#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/glyphs.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The width is in the painter's current units, so under a scaled painter the line scales too. The
// round cap also matters for drawPoint(), which then leaves a round dot.
QPen settingsGlyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

namespace {

// The settings rows draw their glyphs a little finer than the rest of the application.
constexpr qreal kSettingsGlyphStroke = 1.8;

// What of these is drawn from the application's glyphs.
std::optional<AppGlyph> sharedSettingsGlyph(SettingsGlyph value) {
    // An empty result means paintSettingsGlyph() has to draw the glyph itself; a value with
    // neither draws nothing.
    switch (value) {
        case SettingsGlyph::notifications:
            return AppGlyph::bell;
        case SettingsGlyph::lock:
            return AppGlyph::lock;
        case SettingsGlyph::chatBubble:
            return AppGlyph::chatBubble;
        case SettingsGlyph::devices:
            return AppGlyph::devices;
        case SettingsGlyph::language:
            return AppGlyph::globe;
        case SettingsGlyph::emoji:
            return AppGlyph::emojiFace;
        case SettingsGlyph::info:
            return AppGlyph::info;
        case SettingsGlyph::chevron:
            return AppGlyph::chevronRight;
        case SettingsGlyph::backArrow:
            return AppGlyph::arrowLeft;
        case SettingsGlyph::qrCode:
            return AppGlyph::qrCode;
        case SettingsGlyph::check:
            return AppGlyph::check;
        case SettingsGlyph::checkCircle:
            return AppGlyph::checkCircleFilled;
        case SettingsGlyph::photoLibrary:
            return AppGlyph::photo;
        case SettingsGlyph::share:
            return AppGlyph::share;
        default:
            return std::nullopt;
    }
}

}  // namespace

void paintSettingsGlyph(QPainter& painter, SettingsGlyph glyph, const QRectF& box, const QColor& color) {
    if (const std::optional<AppGlyph> shared = sharedSettingsGlyph(glyph)) {
        paintGlyph(painter, box, *shared, color, kSettingsGlyphStroke);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every glyph is drawn on a 24-unit grid.
    const qreal unit = std::min(box.width(), box.height()) / 24.0;
    // Moves the grid's centre (12, 12) onto the box's centre before scaling. For a 48 x 24 box at
    // the origin the unit is 1 and the shift is (12, 0), so the icon sits in the middle
    // undistorted.
    painter.translate(box.center().x() - 12 * unit, box.center().y() - 12 * unit);
    painter.scale(unit, unit);
    // Set on the scaled painter, so 1.8 means grid units: in a 48-unit box the line is 3.6 wide.
    painter.setPen(settingsGlyphPen(color, kSettingsGlyphStroke));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        default:
            break;  // drawn from the application's glyphs
        case SettingsGlyph::cloud: {
            QPainterPath cloud;
            cloud.moveTo(7, 18);
            cloud.cubicTo(3.5, 18, 3.5, 12.5, 7, 12.5);
            cloud.cubicTo(7.5, 7, 15, 6, 16.5, 11);
            cloud.cubicTo(21, 10.5, 21, 18, 17, 18);
            // Closing the path draws the flat base from (17, 18) back to (7, 18).
            cloud.closeSubpath();
            painter.drawPath(cloud);
            break;
        }
        case SettingsGlyph::brightness:
            painter.drawEllipse(QRectF(8, 8, 8, 8));
            // Eight rays, 45 degrees apart, run from radius 6.5 to 8.5 and leave a gap around the
            // disc of radius 4. The first goes from (18.5, 12) to (20.5, 12).
            for (int i = 0; i < 8; ++i) {
                const qreal angle = i * M_PI / 4;
                painter.drawLine(QPointF(12 + 6.5 * std::cos(angle), 12 + 6.5 * std::sin(angle)),
                                 QPointF(12 + 8.5 * std::cos(angle), 12 + 8.5 * std::sin(angle)));
            }
            break;
        case SettingsGlyph::help:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            // The hook of the question mark starts at the lower right (-60 degrees) and sweeps 240
            // degrees counter-clockwise over the top to the left side, leaving the lower left
            // open.
            painter.drawArc(QRectF(9.5, 7.5, 5, 5), -60 * 16, 240 * 16);
            painter.drawLine(QPointF(12, 13), QPointF(12, 14));
            painter.drawPoint(QPointF(12, 16.5));
            break;
        case SettingsGlyph::palette:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            painter.drawPoint(QPointF(9, 9));
            painter.drawPoint(QPointF(14, 8));
            painter.drawPoint(QPointF(16.5, 12));
            painter.drawEllipse(QRectF(8, 13, 3.5, 3.5));
            break;
        case SettingsGlyph::star: {
            QPainterPath star;
            // Ten corners, 36 degrees apart, alternate between the tips (radius 8.5) and the
            // notches (3.8). Since y points down, -90 degrees is the top, so the first tip lies at
            // (12, 4).
            for (int i = 0; i < 10; ++i) {
                const qreal radius = i % 2 == 0 ? 8.5 : 3.8;
                const qreal angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF point(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
                if (i == 0) {
                    star.moveTo(point);
                } else {
                    star.lineTo(point);
                }
            }
            star.closeSubpath();
            painter.drawPath(star);
            break;
        }
    }
    painter.restore();
}

void paintBackgroundPattern(QPainter& painter, const QRectF& box, const QColor& tintColor, qreal opacity) {
    if (opacity <= 0 || box.isEmpty()) {
        return;
    }
    // The tile is rendered in device pixels to stay sharp: a 100 x 50 box at ratio 2 needs 200 x
    // 100 pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * ratio).toSize();
    // Opacity is left out of the key because it is applied while drawing, so a fade can reuse one
    // tile. The tint goes in with its alpha.
    const QString key =
        u"settings-pattern:%1x%2:%3"_s.arg(pixels.width()).arg(pixels.height()).arg(tintColor.rgba(), 0, 16);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        // Read through the image plug-in, at the size it is drawn (vector, so never blurred).
        QImageReader reader(MediaSourcePolicy::assetFilePath(u"assets/images/backgrounds/bg5.svg"));
        // A picture that reports no size is treated as a 360 x 360 square, which also keeps the
        // divisions below from dividing by zero.
        const QSize natural = reader.size().isEmpty() ? QSize(360, 360) : reader.size();
        // Covering: the picture keeps its shape and fills the box, its overflow cut.
        const qreal scale =
            std::max(qreal(pixels.width()) / natural.width(), qreal(pixels.height()) / natural.height());
        // For 400 x 800 pixels and a 360 x 360 picture the larger factor, about 2.22, wins and
        // gives 800 x 800. The lower limit of 1 x 1 keeps a tiny box from asking for an empty
        // image.
        const QSize drawn = (QSizeF(natural) * scale).toSize().expandedTo(QSize(1, 1));
        reader.setScaledSize(drawn);
        const QImage picture = reader.read();
        // A failed read draws nothing and caches nothing, so the next paint tries again.
        if (picture.isNull()) {
            return;
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and whatever the picture leaves uncovered must stay
        // transparent for the tinting step.
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is turned into a pixmap.
            QPainter tint(&image);
            // A negative offset centres the overflow: (400 - 800) / 2 puts the picture at x = -200
            // and cuts 200 pixels from each side.
            tint.drawImage(
                QPoint((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2),
                picture);
            // SourceIn keeps only the picture's alpha as a mask and replaces its own colours with
            // the tint.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), tintColor);
        }
        tile = QPixmap::fromImage(image);
        // Set before the insert, so that a tile found later also covers the box in logical units
        // instead of being drawn too large.
        tile.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, tile);
    }
    painter.save();
    // Multiplies with the opacity already in force: 0.5 on the painter and 0.4 here give 0.2.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawPixmap(box.topLeft(), tile);
    painter.restore();
}

}  // namespace zuvaro::app
