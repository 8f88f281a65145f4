#pragma once
// The line marks of the chat media list, its viewers and the message search, drawn from code in
// a colour into a box, so that they follow the theme.

#include "app/features/profile/common/profile_media_rules.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

enum class MediaGlyph {
    back,
    close,
    clear,
    search,
    playTriangle,
    pause,
    mic,
    equaliser,
    playCircle,
    stopCircle,
    link,
    image,
    brokenImage,
    photoLibrary,
    folder,
};

void paintMediaGlyph(QPainter& painter, const QRectF& box, MediaGlyph glyph, const QColor& color);
void paintFileGlyph(QPainter& painter, const QRectF& box, profile_media::FileIcon icon, const QColor& color);

}  // namespace zuvaro::app
