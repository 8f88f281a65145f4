/*
 * Supplies the shadow, the pictures and the line icons of the wallet cards. Shadows and pictures
 * are costly to make, so both are kept in the application-wide QPixmapCache under keys with
 * different prefixes, sized in device pixels. A shadow is drawn as an alpha mask, blurred by
 * repeated box passes, tinted and then placed around the card. Icons are drawn afresh on a 24-unit
 * grid that beginIcon sets up, and each icon function ends with the matching restore().
 */
#include "app/features/wallet/widgets/wallet_card_painting.h"

#include "app/shared/views/media_source_policy.h"

#include <QCache>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app::wallet_card {

namespace {

// One pass of a box blur over an alpha mask, along rows (`horizontal`) or columns.
void boxBlur(QImage& mask, int radius, bool horizontal) {
    const int width = mask.width();
    const int height = mask.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // Holds the line as it was, because at(i) overwrites pixels that the moving window still has
    // to subtract.
    std::vector<int> source(static_cast<std::size_t>(length));
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar& {
            return horizontal ? mask.scanLine(line)[i] : mask.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i) {
            source[std::size_t(i)] = at(i);
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? source[std::size_t(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? source[std::size_t(out)] : 0;
            sum += (in < length) ? source[std::size_t(in)] : 0;
        }
    }
}

// The blurred mask of a rounded rectangle, `margin` device pixels of room on each side.
QImage blurredMask(QSize size, qreal radius, int blurRadius, int margin) {
    QImage mask(size + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
    // A new QImage has undefined pixels, and the blur reads the margin too.
    mask.fill(0);
    {
        // The inner block ends the painter before boxBlur works on the pixels directly.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
    }
    // Three box passes come close to a Gaussian.
    for (int pass = 0; pass < 3; ++pass) {
        // A pass along the rows and then one along the columns equals a square box blur, at a much
        // lower cost.
        boxBlur(mask, blurRadius, true);
        boxBlur(mask, blurRadius, false);
    }
    return mask;
}

}  // namespace

void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal dy,
                     qreal blur) {
    // Everything up to the cached pixmap is in device pixels. A 230 by 90 card at ratio 2 with
    // blur 8 gives a size of 460 by 180, a box radius of 8 and a margin of 25.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = (rect.size() * ratio).toSize();
    // A blur "radius" of b is a Gaussian of about b / 2 sigma, spread over three boxes.
    const int boxRadius = std::max(1, int(std::lround(blur * ratio * 0.5)));
    // Each of the three passes spreads the shape by one box radius, so this margin holds the whole
    // blur with a pixel to spare.
    const int margin = 3 * boxRadius + 1;
    // The key names all that shapes the pixels, the colour with its alpha included. The margin
    // follows from the box radius, and the position and `dy` matter only when drawing.
    const QString key = u"wallet-shadow:%1x%2:%3:%4:%5"_s.arg(size.width())
                            .arg(size.height())
                            .arg(radius * ratio)
                            .arg(boxRadius)
                            .arg(color.rgba(), 0, 16);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        const QImage mask = blurredMask(size, radius * ratio, boxRadius, margin);
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        for (int y = 0; y < mask.height(); ++y) {
            const uchar* in = mask.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                // The format is premultiplied, so each channel is scaled by the final alpha. A
                // mask value of 128 with colour alpha 51 gives alpha 25, and a red of 232 is then
                // stored as 22.
                const int alpha = in[x] * color.alpha() / 255;
                out[x] = qRgba(color.red() * alpha / 255, color.green() * alpha / 255,
                               color.blue() * alpha / 255, alpha);
            }
        }
        shadow = QPixmap::fromImage(tinted);
        QPixmapCache::insert(key, shadow);
    }
    shadow.setDevicePixelRatio(ratio);
    // Moves the pixmap out by its margin so that the shape inside it lines up with `rect`. At
    // ratio 1 the margin is 13, so a card at (10, 8) with `dy` 2 has its shadow pixmap at (-3,
    // -3).
    const qreal offset = margin / ratio;
    painter.drawPixmap(QPointF(rect.left() - offset, rect.top() + dy - offset), shadow);
}

QPixmap assetPicture(const QString& assetKey, int side, qreal devicePixelRatio) {
    const MediaSourceDecision decision = MediaSourcePolicy::decide(assetKey);
    // Only an allowed source that is a file is read; otherwise the null pixmap makes paintTile
    // draw the fallback icon. The first test guards the use of `source` in the second.
    if (!decision.isAllowed() || decision.source->kind != MediaSource::Kind::file) {
        return QPixmap();
    }
    // Rounded up so that the picture is not short of pixels: side 28 at ratio 1.1 is 30.8, so 31.
    const int pixels = int(std::ceil(side * devicePixelRatio));
    const QString key = u"wallet-picture:%1:%2"_s.arg(decision.source->location).arg(pixels);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    QImageReader reader(decision.source->location);
    // Set before read(), which then delivers the image at this size. The result is square whatever
    // the proportions of the file.
    reader.setScaledSize(QSize(pixels, pixels));
    const QImage image = reader.read();
    // A failure is not cached, so the next call tries the file again.
    if (image.isNull()) {
        return QPixmap();
    }
    picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, picture);
    return picture;
}

QColor white(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

namespace {

// A pen for icons drawn on a 24-unit grid scaled into the box.
void beginIcon(QPainter& painter, const QRectF& box, const QColor& color, qreal width = 2.0) {
    // Stays open on return: the caller must call restore() once, or the scale and pen leak into
    // later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen is scaled as well, so its 2 units become 1 pixel in a 12-pixel box.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

void paintGiftIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    beginIcon(painter, box, color);
    painter.drawRect(QRectF(4, 11, 16, 10));    // box
    painter.drawRect(QRectF(3, 7.5, 18, 3.5));  // lid
    painter.drawLine(QPointF(12, 7.5), QPointF(12, 21));
    QPainterPath bow;
    bow.moveTo(12, 7.5);
    // This curve and the next mirror each other about x = 12, and both end on the top of the lid.
    bow.cubicTo(10, 3, 6, 4, 7.5, 7.5);
    bow.moveTo(12, 7.5);
    bow.cubicTo(14, 3, 18, 4, 16.5, 7.5);
    painter.drawPath(bow);
    painter.restore();
}

void paintArrowIcon(QPainter& painter, const QRectF& box, const QColor& color, bool outgoing) {
    beginIcon(painter, box, color);
    if (outgoing) {
        painter.drawLine(QPointF(6, 18), QPointF(18, 6));
        // The head is one polyline bent at the arrow's tip. The incoming arrow is the same figure
        // turned by half a circle.
        painter.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(18, 6), QPointF(18, 15)}));
    } else {
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        painter.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(6, 18), QPointF(15, 18)}));
    }
    painter.restore();
}

void paintClockIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    beginIcon(painter, box, color);
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    painter.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
    painter.restore();
}

void paintCheckCircleIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    beginIcon(painter, box, color);
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    painter.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
    painter.restore();
}

void paintCrossedCircleIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    beginIcon(painter, box, color);
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    // The slash ends about 7.6 units from the centre. Its round caps add 1, enough to run into the
    // rim, whose inner edge is at 8.
    painter.drawLine(QPointF(6.6, 6.6), QPointF(17.4, 17.4));
    painter.restore();
}

// drawArc counts sixteenths of a degree, anticlockwise from three o'clock. The rim starts at 150
// degrees and runs 300 clockwise to 210, which leaves a gap of 60 degrees on the left.
void paintLapsedClockIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    beginIcon(painter, box, color);
    // The rim stops short at the upper left, where an arrowhead turns it back.
    painter.drawArc(QRectF(3, 3, 18, 18), 150 * 16, -300 * 16);
    painter.drawPolyline(QPolygonF({QPointF(3.5, 4.5), QPointF(4.2, 8.5), QPointF(8.2, 7.6)}));
    painter.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(9, 14)}));
    painter.restore();
}

}  // namespace zuvaro::app::wallet_card
