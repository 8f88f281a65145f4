#include "app/features/app_lock/pages/app_lock_gate_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

AppLockGatePage::AppLockGatePage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(
          pickText(QStringLiteral("App Locked"), QStringLiteral("应用已锁定"), QStringLiteral("應用已鎖定")),
          parent) {
    setObjectName(QStringLiteral("AppLockGatePage"));
    setAutoFillBackground(true);
}

}  // namespace zuvaro::app
