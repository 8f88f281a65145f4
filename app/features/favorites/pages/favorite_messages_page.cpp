#include "app/features/favorites/pages/favorite_messages_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

FavoriteMessagesPage::FavoriteMessagesPage(ProviderContainer& /*container*/, const QString& accountId,
                                           QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Favorites"), QStringLiteral("收藏"), QStringLiteral("收藏")),
                  parent)
    , m_accountId(accountId) {
    setObjectName(QStringLiteral("FavoriteMessagesPage"));
}

}  // namespace zuvaro::app
