#include "app/features/auth/pages/splash_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

SplashPage::SplashPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Zuvaro"), QStringLiteral("Zuvaro"), QStringLiteral("Zuvaro")), parent)
{
    setObjectName(QStringLiteral("SplashPage"));
}

}  // namespace zuvaro::app
