// The page's drop target: dropped files go to the composer, which sends each on its own.
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "framework/async.h"

#include <QUrl>

namespace zuvaro::app {

void ChatDetailPageState::_handleDroppedFiles(const QList<QUrl>& files) {
    // Without a composer (a bar in its place) nothing may be sent here.
    if (!m_mounted || !m_composer)
        return;
    fireAndForget(m_composer->handleDroppedFiles(files));
}

}  // namespace zuvaro::app
