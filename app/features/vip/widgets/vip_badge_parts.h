#pragma once

#include "app/features/vip/widgets/vip_mark_style.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace zuvaro::app::detail {

// The badge icon: the network picture cropped to fill its square and clipped to a circle. While
// a new address loads the previous picture stays; a failure shows the class's glyph at the
// same side in its ink.
class VipBadgeIcon : public CachedNetworkImage {
    Q_OBJECT

public:
    VipBadgeIcon(const QString& url, VipClass vipClass, qreal side, QWidget* parent = nullptr);

    void setVipClass(VipClass vipClass);
    void setSide(qreal side);
    VipClass vipClass() const { return m_class; }

private:
    static CachedImageOptions optionsFor(VipClass* vipClass, qreal side);

    VipClass m_class;
};

// The packaged picture of the class scaled to fit a box, or, when it cannot be loaded, the
// class's glyph at 0.72 × the box's height in its ink.
struct DefaultVipBadgeImage {
    static void paint(QPainter& painter, VipClass vipClass, const QRectF& box);
    // The picture at the box's device size, scaled once and kept in the pixmap cache.
    static QPixmap scaledPicture(VipClass vipClass, QSizeF box, qreal devicePixelRatio);
};

}  // namespace zuvaro::app::detail
