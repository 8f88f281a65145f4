// (being written) temporary bodies so that every part links; helper R3 replaces them.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include <QWidget>

namespace zuvaro::app {

QWidget* ChatDetailPageState::_buildInputArea(QWidget* parent) { return new QWidget(parent); }
bool ChatDetailPageState::_handleKeyEvent(QKeyEvent*) { return false; }
bool ChatDetailPageState::_canCurrentUserSendMedia() const { return true; }
bool ChatDetailPageState::_ensureCanSendMedia() { return true; }
void ChatDetailPageState::_updateChatListPreview(const QString&) {}

}  // namespace zuvaro::app
