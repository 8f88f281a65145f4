// The small operations of the conversation page: typing and the forwarding rule; and the hook
// that the attachment work fills.
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "framework/clock.h"

#include <QUrl>

namespace zuvaro::app {

namespace {

// The details of the chat as last fetched, or none while they are not loaded.
std::optional<Chat> loadedDetails(ProviderContainer& container, const QString& chatId) {
    const AsyncValue<std::optional<Chat>>& value = container.read(chatDetailProvider(chatId)).state();
    if (!value.value) {
        return std::nullopt;
    }
    return *value.value;
}

}  // namespace

void ChatDetailPageState::_stopTyping() {
    if (!_isTypingSent) {
        return;
    }
    _isTypingSent = false;
    if (_typingTimer) {
        _typingTimer->stop();
    }
    if (_webSocketService) {
        _webSocketService->sendTyping(m_page.chatId(), false);
    }
}

bool ChatDetailPageState::canForwardFrom(ChatType chatType, const std::optional<Chat>& details) {
    if (chatType != ChatType::group) {
        return true;
    }
    return details && (details->allowForward || details->myRole >= 2);
}

bool ChatDetailPageState::_canForwardFromCurrentChat() const {
    return canForwardFrom(m_page.chatType(), loadedDetails(m_container, m_page.chatId()));
}

// ---- hooks that later work fills ----

void ChatDetailPageState::_handleDroppedFiles(const QList<QUrl>&) {
    // Filled by the attachment work.
}

}  // namespace zuvaro::app
