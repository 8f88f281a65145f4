#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The line icons of the announcement channel, drawn in one colour.
enum class AnnouncementGlyph {
    back,
    info,
    megaphone,
    lock,
    inbox,
    clock,
    eye,
    brokenImage,
    arrowUp,
    copy,
    forward
};

void paintAnnouncementGlyph(QPainter& painter, const QRectF& box, AnnouncementGlyph glyph,
                            const QColor& color);
QIcon announcementIcon(AnnouncementGlyph glyph, const QColor& color, int size);

}  // namespace zuvaro::app
