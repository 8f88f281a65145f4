#pragma once

class QDebug;

namespace zuvaro::app {

// Whether a theme is light or dark.
enum class Brightness { light, dark };

QDebug operator<<(QDebug debug, Brightness brightness);

}  // namespace zuvaro::app
