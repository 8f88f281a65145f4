#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing pieces of the red-packet and transfer cards. Internal to the wallet widgets.
namespace zuvaro::app::wallet_card {

// A soft shadow of a rounded rectangle: `color` (with its alpha) blurred by about `blur`
// logical pixels and moved `dy` down. Painted from a cache of blurred masks.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal dy,
                     qreal blur);

// A packaged picture ("assets/stickers/...") at `side` logical pixels for the device pixel
// ratio; a null pixmap when the asset cannot be loaded.
QPixmap assetPicture(const QString& assetKey, int side, qreal devicePixelRatio);

// Line icons in a square `box`.
void paintGiftIcon(QPainter& painter, const QRectF& box, const QColor& color);
void paintArrowIcon(QPainter& painter, const QRectF& box, const QColor& color, bool outgoing);
void paintClockIcon(QPainter& painter, const QRectF& box, const QColor& color);
void paintCheckCircleIcon(QPainter& painter, const QRectF& box, const QColor& color);
void paintCrossedCircleIcon(QPainter& painter, const QRectF& box, const QColor& color);
// The clock of a lapsed wait: a broken rim with a turning arrow.
void paintLapsedClockIcon(QPainter& painter, const QRectF& box, const QColor& color);

// White at `opacity`.
QColor white(qreal opacity);

}  // namespace zuvaro::app::wallet_card
