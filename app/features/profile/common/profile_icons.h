#pragma once
// The line icons of the profile screens and their sheets, drawn from the application's glyphs in
// a colour at a size, so that they follow the header's foreground and the theme.

#include "app/shared/widgets/glyphs.h"

#include <QColor>
#include <QPixmap>

namespace zuvaro::app {

enum class ProfileIcon {
    back,
    more,
    chat,
    phone,
    videoCamera,
    search,
    photo,
    link,
    file,
    mic,
    group,
    bell,
    bellOff,
    sweep,
    block,
    lockOpen,
    report,
    qrCode,
    person,
    atSign,
    tag,
    edit,
    share,
    personCheck,
    cross,
    check,
    checkCircle,
    alertCircle,
    chevron,
};

// The application's glyph that draws `icon`.
AppGlyph profileGlyph(ProfileIcon icon);

// The icon at `size` logical pixels for a screen of `devicePixelRatio`.
QPixmap profileIconPixmap(ProfileIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace zuvaro::app
