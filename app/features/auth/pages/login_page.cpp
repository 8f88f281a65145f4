#include "app/features/auth/pages/login_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

LoginPage::LoginPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Log In"), QStringLiteral("登录"), QStringLiteral("登入")), parent)
{
    setObjectName(QStringLiteral("LoginPage"));
}

}  // namespace zuvaro::app
