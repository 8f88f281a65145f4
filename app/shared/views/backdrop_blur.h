#pragma once

#include <QImage>

namespace zuvaro::app {

// The picture behind a menu, blurred with a Gaussian of `sigma` (logical pixels), done as
// three box passes over a reduced copy so that a window-sized picture stays cheap.
QImage blurMenuBackdrop(const QImage& image, qreal sigma);

}  // namespace zuvaro::app
