#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace zuvaro::app {

// The line icons of the emoji panel and the sticker store, drawn in one colour.
enum class EmojiPanelGlyph {
    back,
    search,
    shop,
    backspace,
    smiley,
    heart,
    heartFilled,
    addPhoto,
    trash,
    dragHandle,
    brokenImage,
};

void paintEmojiPanelGlyph(QPainter& painter, const QRectF& box, EmojiPanelGlyph glyph, const QColor& color);
QIcon emojiPanelIcon(EmojiPanelGlyph glyph, const QColor& color, int size);

}  // namespace zuvaro::app
