#pragma once

#include <QImage>

namespace zuvaro::app {

// The packaged logo "assets/logo.png", read once per asset folder; null when it is missing.
QImage brandLogoImage();

}  // namespace zuvaro::app
