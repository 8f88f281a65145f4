#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The line icons of the favourites screen, drawn in one colour.
enum class FavoriteGlyph {
    back,
    refresh,
    heart,
    trash,
    copy,
    map,
    pin,
    bubble,
    picture,
    videoCamera,
    soundWave,
    microphone,
    document,
    smile,
    contactCard,
    poll,
    info,
    phone,
    gift,
    transfer,
};

void paintFavoriteGlyph(QPainter& painter, const QRectF& box, FavoriteGlyph glyph, const QColor& color);
QIcon favoriteIcon(FavoriteGlyph glyph, const QColor& color, int size);

}  // namespace zuvaro::app
