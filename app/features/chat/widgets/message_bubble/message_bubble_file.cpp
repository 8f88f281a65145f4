#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

using namespace Qt::StringLiterals;

// A file message: for now one line naming it and the file name; the download view comes with
// the file views.

std::unique_ptr<BubbleContent> buildFileContent(const BubbleContext& context) {
    const QString label = pickText(u"[File]"_s, u"[文件]"_s, u"[檔案]"_s);
    const QString fileName = context.item->fileName.value_or(QString()).trimmed();
    return std::make_unique<KindLabelContent>(context, MessageContentView::file,
                                              fileName.isEmpty() ? label : label + u' ' + fileName);
}

}  // namespace zuvaro::app
