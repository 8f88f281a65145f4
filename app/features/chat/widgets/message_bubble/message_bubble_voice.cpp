#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A voice note: for now one line naming it; the player comes with the voice views.

std::unique_ptr<BubbleContent> buildVoiceContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::voice,
                                              pickText(u"[Voice message]"_s, u"[语音]"_s, u"[語音]"_s));
}

}  // namespace zuvaro::app
