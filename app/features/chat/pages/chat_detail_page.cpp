#include "app/features/chat/pages/chat_detail_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ChatDetailPage::ChatDetailPage(ProviderContainer& /*container*/, const QString& chatId,
                               const QString& chatName, const std::optional<QString>& avatarUrl,
                               ChatType chatType, const std::optional<QString>& action, bool embedded,
                               const std::optional<QString>& messageId, const QString& viewKey,
                               QWidget* parent)
    : InterimPage(pickText(u"Chat"_s, u"聊天"_s, u"聊天"_s), parent)
    , m_chatId(chatId)
    , m_chatName(chatName)
    , m_avatarUrl(avatarUrl)
    , m_chatType(chatType)
    , m_action(action)
    , m_embedded(embedded)
    , m_messageId(messageId)
    , m_viewKey(viewKey) {
    setObjectName(u"ChatDetailPage"_s);
}

void ChatDetailPage::updateArguments(const QString& chatName, const std::optional<QString>& avatarUrl,
                                     ChatType chatType, const std::optional<QString>& action,
                                     const std::optional<QString>& messageId) {
    m_chatName = chatName;
    m_avatarUrl = avatarUrl;
    m_chatType = chatType;
    m_action = action;
    m_messageId = messageId;
}

}  // namespace zuvaro::app
