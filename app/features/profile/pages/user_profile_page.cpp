#include "app/features/profile/pages/user_profile_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

UserProfilePage::UserProfilePage(ProviderContainer& /*container*/, const QString& userId,
                                 const std::optional<QString>& name, const std::optional<QString>& avatar,
                                 const std::optional<QString>& chatId, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"User Profile"_s, u"用户资料"_s, u"用戶資料"_s), parent)
    , m_userId(userId)
    , m_name(name)
    , m_avatar(avatar)
    , m_chatId(chatId)
    , m_embedded(embedded) {
    setObjectName(u"UserProfilePage"_s);
}

}  // namespace zuvaro::app
