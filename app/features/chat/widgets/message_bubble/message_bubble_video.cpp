#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A video message: for now one line naming it; the player view comes with the media views.

std::unique_ptr<BubbleContent> buildVideoContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::video,
                                              pickText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s));
}

}  // namespace zuvaro::app
