/*
 * Draws the two forms of badge picture, a round network icon and the packaged picture of the
 * class, with the class's glyph as the fallback of both. The icon hands its drawing rules to its
 * base class as options, and the error painter among them reads the widget's class through a
 * pointer. The packaged picture goes from vipAssetPicture through scaledPicture, which sizes it
 * for the device, to paint, which centres it or falls back to the glyph.
 */
#include "app/features/vip/widgets/vip_badge_parts.h"

#include "app/shared/views/box_fit.h"

#include <QPainter>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace zuvaro::app::detail {

// The error painter keeps the pointer, so `vipClass` must live as long as the options do; the
// constructor passes the widget's own member.
CachedImageOptions VipBadgeIcon::optionsFor(VipClass* vipClass, qreal side) {
    CachedImageOptions options;
    options.decodeSize = QSize(qCeil(side), qCeil(side));
    options.fit = BoxFit::cover;
    options.circle = true;
    options.keepOldImageOnUrlChange = true;
    options.placeholder = {};
    // Reads the class when it paints, so that a class change needs no new options.
    options.error = [vipClass](QPainter& painter, const QRectF& box, const QWidget*) {
        paintVipGlyph(painter, *vipClass, box, vipInkColor(*vipClass));
    };
    return options;
}

// The base class is built before m_class has its value, so optionsFor may take the member's
// address here but must not read through it.
VipBadgeIcon::VipBadgeIcon(const QString& url, VipClass vipClass, qreal side, QWidget* parent)
    : CachedNetworkImage(url, optionsFor(&m_class, side), parent), m_class(vipClass) {
    setSide(side);
}

void VipBadgeIcon::setVipClass(VipClass vipClass) {
    if (vipClass != m_class) {
        m_class = vipClass;
        update();
    }
}

void VipBadgeIcon::setSide(qreal side) {
    // Rounds up to whole pixels: a side of 15.2 gives a 16 × 16 widget and decode size.
    const int pixels = qCeil(side);
    setFixedSize(pixels, pixels);
    setDecodeSize(QSize(pixels, pixels));
}

QPixmap DefaultVipBadgeImage::scaledPicture(VipClass vipClass, QSizeF box, qreal devicePixelRatio) {
    const QPixmap picture = vipAssetPicture(vipClass);
    if (picture.isNull() || box.isEmpty()) {
        return {};
    }
    // A 100 × 50 picture in a 59 × 20 box fits at 40 × 20, which at a ratio of 2 makes 80 × 40
    // pixels.
    const QRectF fitted = fittedRect(QSizeF(picture.size()), QRectF(QPointF(0, 0), box), BoxFit::contain);
    const QSize pixels(qMax(1, qRound(fitted.width() * devicePixelRatio)),
                       qMax(1, qRound(fitted.height() * devicePixelRatio)));
    const QString key =
        u"vip_badge_picture|%1|%2x%3"_s.arg(int(vipClass)).arg(pixels.width()).arg(pixels.height());
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatio);
        QPixmapCache::insert(key, scaled);
    }
    return scaled;
}

void DefaultVipBadgeImage::paint(QPainter& painter, VipClass vipClass, const QRectF& box) {
    if (vipClass == VipClass::none || box.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPixmap scaled = scaledPicture(vipClass, box.size(), ratio);
    if (!scaled.isNull()) {
        // Back to logical units, since the box is in the painter's coordinates and the pixmap's
        // size is in device pixels.
        const QSizeF logical = QSizeF(scaled.size()) / scaled.devicePixelRatio();
        const QPointF topLeft(box.center().x() - logical.width() / 2,
                              box.center().y() - logical.height() / 2);
        painter.drawPixmap(topLeft, scaled);
        return;
    }
    const qreal side = 0.72 * box.height();
    paintVipGlyph(painter, vipClass,
                  QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                  vipInkColor(vipClass));
}

}  // namespace zuvaro::app::detail

#include "moc_vip_badge_parts.cpp"
