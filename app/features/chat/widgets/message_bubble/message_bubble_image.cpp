#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A picture message: for now one line naming it; the picture itself comes with the media views.

std::unique_ptr<BubbleContent> buildImageContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::image,
                                              pickText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s));
}

}  // namespace zuvaro::app
