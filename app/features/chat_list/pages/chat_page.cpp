#include "app/features/chat_list/pages/chat_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ChatPage::ChatPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Chats"_s, u"聊天"_s, u"聊天"_s), parent), m_embedded(embedded) {
    setObjectName(u"ChatPage"_s);
}

}  // namespace zuvaro::app
