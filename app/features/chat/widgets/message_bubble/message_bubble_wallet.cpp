#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// Red packets and transfers: for now one line naming each; the live cards come with the wallet
// views.

std::unique_ptr<BubbleContent> buildRedPacketContent(const BubbleContext& context, bool isGroup) {
    Q_UNUSED(isGroup);  // the live card reads it
    return std::make_unique<KindLabelContent>(context, MessageContentView::redPacket,
                                              pickText(u"[Red packet]"_s, u"[红包]"_s, u"[紅包]"_s));
}

std::unique_ptr<BubbleContent> buildTransferContent(const BubbleContext& context) {
    return std::make_unique<KindLabelContent>(context, MessageContentView::transfer,
                                              pickText(u"[Transfer]"_s, u"[转账]"_s, u"[轉帳]"_s));
}

}  // namespace zuvaro::app
