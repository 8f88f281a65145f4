// (being written) temporary bodies so that every part links; helper R4 replaces them.
#include "app/features/chat/pages/chat_detail_page_state.h"

namespace zuvaro::app {

std::function<void()> ChatDetailPageState::_buildMessageTapHandler(const MessageItem&) { return {}; }
QCoro::Task<> ChatDetailPageState::_showMessageOptions(MessageItem, QPoint) { co_return; }
void ChatDetailPageState::_handleReply(const MessageItem&) {}
void ChatDetailPageState::_cancelReply() {}

}  // namespace zuvaro::app
