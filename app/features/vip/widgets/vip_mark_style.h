#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace zuvaro::app {

// The level classes every membership mark draws by: below 1 none, 1 VIP, 2 and above SVIP.
enum class VipClass { none, vip, svip };

VipClass vipClassOf(qint64 level);

// The class's ink: 0xFF36536F for VIP, 0xFF6A4310 for SVIP.
QColor vipInkColor(VipClass vipClass);
// "assets/images/vip_badges/vip.png" or ".../svip.png"; empty for none.
QString vipAssetPath(VipClass vipClass);
// "VIP" or "SVIP": the label when none is given.
QString vipDefaultLabel(VipClass vipClass);

// The fallback glyph of the class (a medal for VIP, a diamond for SVIP) filling `box` (centred
// square) in `color`.
void paintVipGlyph(QPainter& painter, VipClass vipClass, const QRectF& box, const QColor& color);

// The packaged picture of the class, read once; null when it cannot be loaded.
QPixmap vipAssetPicture(VipClass vipClass);
// Forgets the pictures read so far (tests point the asset folder elsewhere).
void clearVipAssetPictures();

}  // namespace zuvaro::app
