/*
 * Picks the screen for a point by comparing squared distances to the screens' scaled rectangles,
 * and works out a screen's DPI.
 */
#include "host/platform/screen_dpi.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace zuvaro::host::platform {

namespace {
QRect nativeGeometry(const QScreen* screen) {
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                 QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

// Zero inside the rectangle. QRect's right and bottom are the last pixels within, so for 1920x1080
// at the origin the point (1929, 1099) is 10 and 20 away, giving 500.
qint64 distanceSquared(const QRect& rect, QPoint point) {
    const qint64 dx = point.x() < rect.left()    ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top()      ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}
}  // namespace

QScreen* screenNearest(QPoint nativePoint) {
    QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = std::numeric_limits<qint64>::max();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const qint64 distance = distanceSquared(nativeGeometry(screen), nativePoint);
        // The strict comparison lets the screen listed first win a tie. With no screens listed,
        // the primary screen is returned, which may be null.
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

double screenDpi(const QScreen* screen) {
    // 96 makes WindowBase::scaledGeometry scale by 1.
    if (!screen)
        return 96.0;
    return screen->logicalDotsPerInch() * screen->devicePixelRatio();
}

}  // namespace zuvaro::host::platform
