#pragma once

#include <QColor>
#include <QPixmap>

namespace zuvaro::app {

// The shell's line icons, drawn at `size` logical pixels for `devicePixelRatio`.
enum class HomeIcon {
    backArrow,      // the panels' back button
    info,           // the about panel's tile
    globe,          // the portal entry, inactive
    globeFilled,    // the portal entry, active
    compass,        // the discover entry, inactive
    compassFilled,  // the discover entry, active
    wallet,         // the wallet entry, inactive
    walletFilled,   // the wallet entry, active
};

QPixmap homeIconPixmap(HomeIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace zuvaro::app
