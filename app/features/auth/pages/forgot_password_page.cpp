#include "app/features/auth/pages/forgot_password_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

ForgotPasswordPage::ForgotPasswordPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Forgot Password"), QStringLiteral("忘记密码"), QStringLiteral("忘記密碼")), parent)
{
    setObjectName(QStringLiteral("ForgotPasswordPage"));
}

}  // namespace zuvaro::app
