#pragma once
// The line icons of the profile screens and their sheets, drawn from code in a colour at a
// size, so that they follow the header's foreground and the theme.

#include <QColor>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;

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

// The icon at `size` logical pixels for a screen of `devicePixelRatio`.
QPixmap profileIconPixmap(ProfileIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// A line icon drawn by `draw` on a 24 × 24 grid with a 2-unit round stroke in `color`, at `size`
// logical pixels for a screen of `devicePixelRatio`. Kept in the pixmap cache under `name` and
// the look: the buttons and rows ask again on every paint.
QPixmap lineIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio,
                       const std::function<void(QPainter&)>& draw);

}  // namespace zuvaro::app
