#include "app/features/settings/widgets/settings_glyphs.h"

#include "app/shared/views/media_source_policy.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QPen settingsGlyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintSettingsGlyph(QPainter& painter, SettingsGlyph glyph, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every glyph is drawn on a 24-unit grid.
    const qreal unit = std::min(box.width(), box.height()) / 24.0;
    painter.translate(box.center().x() - 12 * unit, box.center().y() - 12 * unit);
    painter.scale(unit, unit);
    painter.setPen(settingsGlyphPen(color, 1.8));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
        case SettingsGlyph::notifications: {
            QPainterPath bell;
            bell.moveTo(6, 17);
            bell.lineTo(6, 11);
            bell.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
            bell.cubicTo(15.5, 4.5, 18, 7, 18, 11);
            bell.lineTo(18, 17);
            bell.closeSubpath();
            painter.drawPath(bell);
            painter.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
            painter.drawArc(QRectF(10, 17.5, 4, 3), 180 * 16, 180 * 16);
            break;
        }
        case SettingsGlyph::lock:
            painter.drawRoundedRect(QRectF(5.5, 10.5, 13, 9.5), 2, 2);
            painter.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
            painter.drawLine(QPointF(8, 9), QPointF(8, 10.5));
            painter.drawLine(QPointF(16, 9), QPointF(16, 10.5));
            break;
        case SettingsGlyph::cloud: {
            QPainterPath cloud;
            cloud.moveTo(7, 18);
            cloud.cubicTo(3.5, 18, 3.5, 12.5, 7, 12.5);
            cloud.cubicTo(7.5, 7, 15, 6, 16.5, 11);
            cloud.cubicTo(21, 10.5, 21, 18, 17, 18);
            cloud.closeSubpath();
            painter.drawPath(cloud);
            break;
        }
        case SettingsGlyph::chatBubble: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(4, 5, 16, 11.5), 3, 3);
            painter.drawPath(bubble);
            painter.drawLine(QPointF(8, 16.5), QPointF(7, 20));
            painter.drawLine(QPointF(7, 20), QPointF(11.5, 16.5));
            break;
        }
        case SettingsGlyph::devices:
            painter.drawRoundedRect(QRectF(3.5, 5.5, 12.5, 9), 1.5, 1.5);
            painter.drawLine(QPointF(6, 18), QPointF(13, 18));
            painter.drawRoundedRect(QRectF(16.5, 9, 4.5, 9.5), 1.2, 1.2);
            break;
        case SettingsGlyph::language:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            painter.drawEllipse(QRectF(8.5, 4, 7, 16));
            painter.drawLine(QPointF(4, 12), QPointF(20, 12));
            break;
        case SettingsGlyph::brightness:
            painter.drawEllipse(QRectF(8, 8, 8, 8));
            for (int i = 0; i < 8; ++i) {
                const qreal angle = i * M_PI / 4;
                painter.drawLine(QPointF(12 + 6.5 * std::cos(angle), 12 + 6.5 * std::sin(angle)),
                                 QPointF(12 + 8.5 * std::cos(angle), 12 + 8.5 * std::sin(angle)));
            }
            break;
        case SettingsGlyph::emoji:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            painter.drawPoint(QPointF(9.5, 10));
            painter.drawPoint(QPointF(14.5, 10));
            painter.drawArc(QRectF(8, 9, 8, 7), 200 * 16, 140 * 16);
            break;
        case SettingsGlyph::help:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            painter.drawArc(QRectF(9.5, 7.5, 5, 5), -60 * 16, 240 * 16);
            painter.drawLine(QPointF(12, 13), QPointF(12, 14));
            painter.drawPoint(QPointF(12, 16.5));
            break;
        case SettingsGlyph::info:
            painter.drawEllipse(QRectF(4, 4, 16, 16));
            painter.drawLine(QPointF(12, 11), QPointF(12, 16));
            painter.drawPoint(QPointF(12, 8));
            break;
        case SettingsGlyph::chevron:
            painter.drawLine(QPointF(9.5, 6.5), QPointF(15, 12));
            painter.drawLine(QPointF(15, 12), QPointF(9.5, 17.5));
            break;
        case SettingsGlyph::backArrow:
            painter.drawLine(QPointF(19, 12), QPointF(5, 12));
            painter.drawLine(QPointF(5, 12), QPointF(11, 6));
            painter.drawLine(QPointF(5, 12), QPointF(11, 18));
            break;
        case SettingsGlyph::qrCode:
            painter.drawRect(QRectF(4, 4, 6, 6));
            painter.drawRect(QRectF(14, 4, 6, 6));
            painter.drawRect(QRectF(4, 14, 6, 6));
            painter.drawLine(QPointF(14, 14), QPointF(14, 20));
            painter.drawLine(QPointF(17, 14), QPointF(20, 14));
            painter.drawLine(QPointF(17, 17), QPointF(20, 20));
            break;
        case SettingsGlyph::check:
            painter.drawLine(QPointF(5, 12.5), QPointF(10, 17));
            painter.drawLine(QPointF(10, 17), QPointF(19, 7));
            break;
        case SettingsGlyph::checkCircle:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            painter.setPen(settingsGlyphPen(Qt::white, 2));
            painter.drawLine(QPointF(7.5, 12.5), QPointF(10.5, 15.5));
            painter.drawLine(QPointF(10.5, 15.5), QPointF(16.5, 9));
            break;
        case SettingsGlyph::photoLibrary:
            painter.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
            painter.drawEllipse(QRectF(7, 8, 3, 3));
            painter.drawLine(QPointF(5, 17), QPointF(10, 12.5));
            painter.drawLine(QPointF(10, 12.5), QPointF(13, 15));
            painter.drawLine(QPointF(13, 15), QPointF(16, 11.5));
            painter.drawLine(QPointF(16, 11.5), QPointF(19.5, 15.5));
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
        case SettingsGlyph::share:
            painter.drawEllipse(QRectF(15, 3.5, 5, 5));
            painter.drawEllipse(QRectF(4, 9.5, 5, 5));
            painter.drawEllipse(QRectF(15, 15.5, 5, 5));
            painter.drawLine(QPointF(8.7, 10.8), QPointF(15.3, 7.2));
            painter.drawLine(QPointF(8.7, 13.2), QPointF(15.3, 16.8));
            break;
    }
    painter.restore();
}

void paintBackgroundPattern(QPainter& painter, const QRectF& box, const QColor& tintColor, qreal opacity) {
    if (opacity <= 0 || box.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * ratio).toSize();
    const QString key =
        u"settings-pattern:%1x%2:%3"_s.arg(pixels.width()).arg(pixels.height()).arg(tintColor.rgba(), 0, 16);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        // Read through the image plug-in, at the size it is drawn (vector, so never blurred).
        QImageReader reader(MediaSourcePolicy::assetFilePath(u"assets/images/backgrounds/bg5.svg"));
        const QSize natural = reader.size().isEmpty() ? QSize(360, 360) : reader.size();
        // Covering: the picture keeps its shape and fills the box, its overflow cut.
        const qreal scale =
            std::max(qreal(pixels.width()) / natural.width(), qreal(pixels.height()) / natural.height());
        const QSize drawn = (QSizeF(natural) * scale).toSize().expandedTo(QSize(1, 1));
        reader.setScaledSize(drawn);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            return;
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter tint(&image);
            tint.drawImage(
                QPoint((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2),
                picture);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), tintColor);
        }
        tile = QPixmap::fromImage(image);
        tile.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, tile);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawPixmap(box.topLeft(), tile);
    painter.restore();
}

}  // namespace zuvaro::app
