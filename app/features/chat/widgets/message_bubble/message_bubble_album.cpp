#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// An album of pictures: for now one line naming it with its count; the grid comes with the
// media views.

std::unique_ptr<BubbleContent> buildAlbumContent(const BubbleContext& context,
                                                 const QList<MessageItem>& albumItems) {
    const QString label = pickText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s);
    const qsizetype count = albumItems.size();
    return std::make_unique<KindLabelContent>(context, MessageContentView::album,
                                              label + u' ' + QString::number(count));
}

}  // namespace zuvaro::app
