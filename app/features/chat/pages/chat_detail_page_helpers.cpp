// The hook of the conversation page that the attachment work fills.
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"

#include <QUrl>

namespace zuvaro::app {

// ---- hooks that later work fills ----

void ChatDetailPageState::_handleDroppedFiles(const QList<QUrl>&) {
    // Filled by the attachment work.
}

}  // namespace zuvaro::app
