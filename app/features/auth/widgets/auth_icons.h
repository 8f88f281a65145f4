#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace zuvaro::app {

// The line icons of the sign-in screens, drawn with QPainter so that they look the same on
// every desktop and need no icon theme.
enum class AuthIcon {
    person,
    lock,
    eye,
    eyeOff,
    shield,
    lockReset,
    qrCode,
    refresh,
    phone,
    sms,
    atSign,
    face,
    gift,
    male,
    female,
    camera,
    back,
    check,
    checkCircle,
    cancel,
    errorOutline,
    devices,
    speed,
    security,
};

// Draws `icon` into `box` in `color`.
void paintAuthIcon(QPainter& painter, AuthIcon icon, const QRectF& box, const QColor& color);
// The icon at `size` logical pixels, sharp at the given device pixel ratio.
QPixmap authIconPixmap(AuthIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon authIconSet(AuthIcon icon, const QColor& color, int size = 20);

}  // namespace zuvaro::app
