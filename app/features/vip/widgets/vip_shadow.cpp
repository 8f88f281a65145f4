/*
 * Renders a blurred shadow of a rounded rectangle and draws it beneath a widget as a graphics
 * effect. A style fixes the shadow's rectangle; the shape is drawn there as an 8-bit mask, blurred
 * by three box passes in each direction, coloured, and kept in the pixmap cache. The effect
 * reports the widget's box joined with that rectangle as its bounds, then draws the shadow first
 * and the widget over it.
 */
#include "app/features/vip/widgets/vip_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

qreal sigmaOf(qreal blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Widths of three box blurs that together come close to a Gaussian of `sigma`.
std::array<int, 3> boxWidths(qreal sigma) {
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const qreal mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = qRound(mIdeal);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) {
        widths[i] = i < m ? lower : upper;
    }
    return widths;
}

// One running-sum box blur of `radius` along rows (`horizontal`) or columns of an 8-bit mask.
void boxBlur(std::vector<int>& mask, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) {
        return;
    }
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    std::vector<int> line(length);
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const int start = horizontal ? l * width : l;
        // Works from a copy of the line, because the mask is overwritten while later sums still
        // need the old values.
        for (int i = 0; i < length; ++i) {
            line[i] = mask[start + i * step];
        }
        int sum = 0;
        // The window around pixel 0. Positions outside the line count as 0 while the divisor stays
        // the full span, so the shadow fades out towards the edges.
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? line[i] : 0;
        }
        for (int i = 0; i < length; ++i) {
            mask[start + i * step] = (sum + span / 2) / span;
            const int out = i - radius;
            const int in = i + radius + 1;
            // Slides the window by one pixel, dropping one value and adding one, so the cost per
            // pixel does not grow with the radius.
            sum -= (out >= 0) ? line[out] : 0;
            sum += (in < length) ? line[in] : 0;
        }
    }
}

// Joins each field of the style with the ratio; a field added to VipShadowStyle must be added here
// too, or different shadows would share one pixmap.
QString keyOf(const VipShadowStyle& style, qreal ratio) {
    return u"vip_shadow|%1|%2|%3|%4|%5|%6|%7|%8"_s.arg(style.size.width())
        .arg(style.size.height())
        .arg(style.radius)
        .arg(style.color.rgba(), 0, 16)
        .arg(style.offset.x())
        .arg(style.offset.y())
        .arg(style.blurRadius)
        .arg(ratio);
}

}  // namespace

qreal vipShadowExtent(qreal blurRadius) {
    return std::ceil(3 * sigmaOf(blurRadius));
}

QRectF vipShadowRect(const VipShadowStyle& style) {
    const qreal extent = vipShadowExtent(style.blurRadius);
    // With a size of 20 × 10, an offset of (0, 2) and a blur of 10 the extent is 19, so the
    // rectangle starts at (-19, -17) and measures 58 × 48.
    return QRectF(style.offset, style.size).adjusted(-extent, -extent, extent, extent);
}

QPixmap vipShadowPixmap(const VipShadowStyle& style, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QString key = keyOf(style, ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    const QRectF area = vipShadowRect(style);
    const int width = qCeil(area.width() * ratio);
    const int height = qCeil(area.height() * ratio);
    if (width <= 0 || height <= 0) {
        return {};
    }
    // The shape as an opaque mask, blurred, then coloured.
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The enclosing block ends the painter before the rows of the image are read.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        // The offset cancels out here, so the shape lies exactly one extent in from the left and
        // top of the mask; the offset only moves where the pixmap is placed.
        painter.translate(-area.topLeft() + style.offset);
        const qreal radius = qMin(style.radius, qMin(style.size.width(), style.size.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), style.size), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<int> mask(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Goes row by row, since QImage may pad its rows to a multiple of four bytes.
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            mask[size_t(y) * width + x] = row[x];
        }
    }
    // The mask is in device pixels, so sigma is scaled by the ratio.
    for (const int boxWidth : boxWidths(sigmaOf(style.blurRadius) * ratio)) {
        const int radius = (boxWidth - 1) / 2;
        boxBlur(mask, width, height, radius, true);
        boxBlur(mask, width, height, radius, false);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor color = style.color;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int coverage = mask[size_t(y) * width + x];
            // Scales the colour's own alpha by the coverage: 64 at coverage 128 gives 32.
            const int alpha = (color.alpha() * coverage + 127) / 255;
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

VipShadowEffect::VipShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

VipShadowEffect::~VipShadowEffect() = default;

void VipShadowEffect::setStyle(std::optional<VipShadowStyle> style) {
    if (style == m_style) {
        return;
    }
    m_style = std::move(style);
    // Qt must learn the new bounds before the repaint, or a larger shadow would be cut off at the
    // old ones.
    updateBoundingRect();
    update();
}

QRectF VipShadowEffect::boundingRectFor(const QRectF& sourceRect) const {
    if (!m_style) {
        return sourceRect;
    }
    return sourceRect.united(vipShadowRect(*m_style).translated(sourceRect.topLeft()));
}

void VipShadowEffect::draw(QPainter* painter) {
    if (m_style) {
        const QRectF area = vipShadowRect(*m_style);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        painter->drawPixmap(area.topLeft(), vipShadowPixmap(*m_style, ratio));
    }
    // The effect takes over the widget's drawing, so without this call the widget itself would not
    // appear, with or without a style.
    drawSource(painter);
}

}  // namespace zuvaro::app

#include "moc_vip_shadow.cpp"
