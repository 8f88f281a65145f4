#pragma once

#include "app/features/chat_list/widgets/chat_list_preview.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The small line icons of the chat list row and its context menu, drawn in a colour.
namespace chat_list_icons {

enum class Glyph {
    image,  // the thumbnail fallback
    mutedSpeaker,
    pushPin,
    pushPinOutlined,
    markUnread,
    markRead,
    notificationsOff,
    notificationsOn,
    trash,
};

void paint(QPainter& painter, const QRectF& box, ChatListIcon icon, const QColor& color);
void paint(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);
// A menu icon of `side` logical pixels for the screen's pixel ratio.
QIcon icon(Glyph glyph, const QColor& color, int side, qreal devicePixelRatio);

}  // namespace chat_list_icons
}  // namespace zuvaro::app
