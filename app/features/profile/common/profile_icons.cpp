#include "app/features/profile/common/profile_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Every icon is drawn on a 24 × 24 grid with a 2-unit stroke.
void drawProfileGlyph(QPainter& p, ProfileIcon icon) {
    QPainterPath path;
    switch (icon) {
        case ProfileIcon::back:
            path.moveTo(15, 5);
            path.lineTo(8, 12);
            path.lineTo(15, 19);
            break;
        case ProfileIcon::more:
            for (const qreal x : {5.0, 12.0, 19.0}) {
                path.addEllipse(QPointF(x, 12), 1.6, 1.6);
            }
            p.fillPath(path, p.pen().color());
            return;
        case ProfileIcon::chat:
            path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
            path.moveTo(8, 17);
            path.lineTo(6, 21);
            path.lineTo(12, 17);
            break;
        case ProfileIcon::phone:
            path.moveTo(6, 3);
            path.lineTo(9, 3);
            path.lineTo(10.5, 7.5);
            path.lineTo(8.5, 9);
            path.cubicTo(9.5, 11.5, 12.5, 14.5, 15, 15.5);
            path.lineTo(16.5, 13.5);
            path.lineTo(21, 15);
            path.lineTo(21, 18);
            path.cubicTo(21, 20, 19.5, 21, 18, 21);
            path.cubicTo(10, 20, 4, 14, 3, 6);
            path.cubicTo(3, 4.5, 4, 3, 6, 3);
            break;
        case ProfileIcon::videoCamera:
            path.addRoundedRect(QRectF(2.5, 6, 13, 12), 2.5, 2.5);
            path.moveTo(15.5, 10.5);
            path.lineTo(21.5, 7);
            path.lineTo(21.5, 17);
            path.lineTo(15.5, 13.5);
            break;
        case ProfileIcon::search:
            path.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
            path.moveTo(15.5, 15.5);
            path.lineTo(21, 21);
            break;
        case ProfileIcon::photo:
            path.addRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
            path.addEllipse(QPointF(9, 9.5), 1.8, 1.8);
            path.moveTo(3.5, 17.5);
            path.lineTo(9, 12.5);
            path.lineTo(13, 16);
            path.lineTo(16, 13.5);
            path.lineTo(20.5, 17.5);
            break;
        case ProfileIcon::link:
            path.addRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5);
            path.addRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
            break;
        case ProfileIcon::file:
            path.moveTo(6, 3);
            path.lineTo(14, 3);
            path.lineTo(19, 8);
            path.lineTo(19, 21);
            path.lineTo(6, 21);
            path.closeSubpath();
            path.moveTo(14, 3);
            path.lineTo(14, 8);
            path.lineTo(19, 8);
            break;
        case ProfileIcon::mic:
            path.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            path.moveTo(5.5, 11);
            path.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
            path.moveTo(12, 17.5);
            path.lineTo(12, 21);
            break;
        case ProfileIcon::group:
            path.addEllipse(QPointF(9, 8), 3.5, 3.5);
            path.moveTo(2.5, 20);
            path.cubicTo(2.5, 14, 15.5, 14, 15.5, 20);
            path.addEllipse(QPointF(17, 8.5), 2.8, 2.8);
            path.moveTo(17.5, 14);
            path.cubicTo(20, 14.5, 21.5, 16.5, 21.5, 19);
            break;
        case ProfileIcon::bell:
        case ProfileIcon::bellOff:
            path.moveTo(5, 17);
            path.lineTo(19, 17);
            path.lineTo(17.5, 15);
            path.lineTo(17.5, 10.5);
            path.cubicTo(17.5, 3, 6.5, 3, 6.5, 10.5);
            path.lineTo(6.5, 15);
            path.closeSubpath();
            path.moveTo(10, 20);
            path.lineTo(14, 20);
            if (icon == ProfileIcon::bellOff) {
                path.moveTo(3.5, 3.5);
                path.lineTo(20.5, 20.5);
            }
            break;
        case ProfileIcon::sweep:
            path.moveTo(19, 3);
            path.lineTo(12.5, 11);
            path.moveTo(8, 11);
            path.lineTo(16, 13);
            path.lineTo(14, 21);
            path.lineTo(4, 19);
            path.closeSubpath();
            break;
        case ProfileIcon::block:
            path.addEllipse(QPointF(12, 12), 8.5, 8.5);
            path.moveTo(6, 18);
            path.lineTo(18, 6);
            break;
        case ProfileIcon::lockOpen:
            path.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            path.moveTo(8, 11);
            path.lineTo(8, 7.5);
            path.cubicTo(8, 2.5, 15.5, 2.5, 16, 6.5);
            break;
        case ProfileIcon::report:
            path.moveTo(5, 21);
            path.lineTo(5, 3.5);
            path.lineTo(18.5, 3.5);
            path.lineTo(15.5, 8.5);
            path.lineTo(18.5, 13.5);
            path.lineTo(5, 13.5);
            break;
        case ProfileIcon::qrCode:
            for (const QPointF& corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
                path.addRect(QRectF(corner, QSizeF(7, 7)));
            }
            path.addRect(QRectF(14, 14, 3, 3));
            path.addRect(QRectF(18, 18, 3, 3));
            break;
        case ProfileIcon::person:
            path.addEllipse(QPointF(12, 8), 4, 4);
            path.moveTo(4, 21);
            path.cubicTo(4, 13.5, 20, 13.5, 20, 21);
            break;
        case ProfileIcon::atSign:
            path.addEllipse(QPointF(12, 12), 3.5, 3.5);
            path.moveTo(15.5, 8.5);
            path.lineTo(15.5, 14);
            path.cubicTo(15.5, 17, 20.5, 17, 20.5, 12);
            path.cubicTo(20.5, 1, 3.5, 1, 3.5, 12);
            path.cubicTo(3.5, 20, 12, 22.5, 17, 19.5);
            break;
        case ProfileIcon::tag:
            path.moveTo(3, 3);
            path.lineTo(12, 3);
            path.lineTo(21, 12);
            path.lineTo(12, 21);
            path.lineTo(3, 12);
            path.closeSubpath();
            path.addEllipse(QPointF(8, 8), 1.5, 1.5);
            break;
        case ProfileIcon::edit:
            path.moveTo(4, 20);
            path.lineTo(4.5, 16);
            path.lineTo(16, 4.5);
            path.lineTo(19.5, 8);
            path.lineTo(8, 19.5);
            path.closeSubpath();
            break;
        case ProfileIcon::share:
            path.addEllipse(QPointF(18, 5.5), 2.5, 2.5);
            path.addEllipse(QPointF(6, 12), 2.5, 2.5);
            path.addEllipse(QPointF(18, 18.5), 2.5, 2.5);
            path.moveTo(8.2, 10.8);
            path.lineTo(15.8, 6.7);
            path.moveTo(8.2, 13.2);
            path.lineTo(15.8, 17.3);
            break;
        case ProfileIcon::personCheck:
            path.addEllipse(QPointF(9.5, 8), 3.8, 3.8);
            path.moveTo(2.5, 21);
            path.cubicTo(2.5, 14, 16.5, 14, 16.5, 21);
            path.moveTo(16, 10);
            path.lineTo(18, 12);
            path.lineTo(22, 8);
            break;
        case ProfileIcon::cross:
            path.moveTo(6, 6);
            path.lineTo(18, 18);
            path.moveTo(18, 6);
            path.lineTo(6, 18);
            break;
        case ProfileIcon::check:
            path.moveTo(5, 12.5);
            path.lineTo(10, 17.5);
            path.lineTo(19, 7);
            break;
        case ProfileIcon::checkCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(8, 12.5);
            path.lineTo(11, 15.5);
            path.lineTo(16.5, 9);
            break;
        case ProfileIcon::alertCircle:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(12, 7.5);
            path.lineTo(12, 13);
            path.moveTo(12, 16.5);
            path.lineTo(12, 16.6);
            break;
        case ProfileIcon::chevron:
            path.moveTo(9, 5);
            path.lineTo(16, 12);
            path.lineTo(9, 19);
            break;
    }
    p.drawPath(path);
}

}  // namespace

QPixmap lineIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio,
                       const std::function<void(QPainter&)>& draw) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QString key = u"%1:%2:%3:%4"_s.arg(name).arg(color.rgba()).arg(size).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pixmap(qCeil(size * ratio), qCeil(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap profileIconPixmap(ProfileIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    return lineIconPixmap(u"profile-icon:%1"_s.arg(int(icon)), color, size, devicePixelRatio,
                          [icon](QPainter& p) { drawProfileGlyph(p, icon); });
}

}  // namespace zuvaro::app
