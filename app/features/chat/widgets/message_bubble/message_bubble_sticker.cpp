#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A sticker message: for now one line naming it; the sticker view comes with the media views.

std::unique_ptr<BubbleContent> buildStickerContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::sticker,
                                              pickText(u"[Sticker]"_s, u"[表情]"_s, u"[貼圖]"_s));
}

}  // namespace zuvaro::app
