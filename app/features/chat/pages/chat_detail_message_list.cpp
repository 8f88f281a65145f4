// (being written) temporary bodies so that every part links; helper R2 replaces them.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/features/chat/pages/chat_detail_page.h"

#include <QWidget>

namespace zuvaro::app {

QWidget* ChatDetailPageState::_buildMessageList(QWidget* parent) { return new QWidget(parent); }
QList<MessageDisplayItem> ChatDetailPageState::_buildMessageDisplayItems(const QList<MessageItem>&) const { return {}; }
int ChatDetailPageState::_displayIndexOfMessage(const QString&) const { return -1; }
QString ChatDetailPageState::_resolveChatDisplayName() const { return page().chatName(); }
void ChatDetailPageState::_showTopToast(const QString&) {}
void ChatDetailPageState::_playDeleteAnimation(const QString&) {}

}  // namespace zuvaro::app
