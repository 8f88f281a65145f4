#pragma once

#include "app/features/chat/widgets/message_bubble/message_bubble.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace zuvaro::app {

// Where the parts of a row sit at one width; shared by the painting and the pointer handling.
struct MessageBubble::Layout {
    int width = -1;
    qreal height = 0;
    QRectF avatar;
    QRectF header;
    QRectF name;
    QString shownName;
    QRectF emojiStatus;
    QRectF vipBadge;
    QRectF content;
    QRectF reactions;
    QRectF column;
    QList<ReactionChip> chips;
};

}  // namespace zuvaro::app
