#include "app/features/auth/pages/register_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

RegisterPage::RegisterPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Register"), QStringLiteral("注册"), QStringLiteral("註冊")), parent)
{
    setObjectName(QStringLiteral("RegisterPage"));
}

}  // namespace zuvaro::app
