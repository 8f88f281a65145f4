#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A call record: for now one line naming it; the record view comes with the media views.

std::unique_ptr<BubbleContent> buildCallContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::call,
                                              pickText(u"[Call]"_s, u"[通话]"_s, u"[通話]"_s));
}

}  // namespace zuvaro::app
