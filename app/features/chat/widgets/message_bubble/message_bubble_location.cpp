#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A shared location: for now one line naming it; the map card comes with the media views.

std::unique_ptr<BubbleContent> buildLocationContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::location,
                                              pickText(u"[Location]"_s, u"[位置]"_s, u"[位置]"_s));
}

}  // namespace zuvaro::app
