#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A contact card: for now one line naming it; the card comes with the media views.

std::unique_ptr<BubbleContent> buildContactContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::contact,
                                              pickText(u"[Contact card]"_s, u"[名片]"_s, u"[名片]"_s));
}

}  // namespace zuvaro::app
