#pragma once

#include <QPoint>

class QScreen;

namespace zuvaro::host::platform {

// The screen nearest to a point given in device pixels.
QScreen* screenNearest(QPoint nativePoint);

// The screen's DPI in device pixels: its logical DPI times its device-pixel ratio,
// so a screen scaled by 1.5 reads as 144.
double screenDpi(const QScreen* screen);

}  // namespace zuvaro::host::platform
