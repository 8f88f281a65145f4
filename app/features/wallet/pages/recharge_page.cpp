#include "app/features/wallet/pages/recharge_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

RechargePage::RechargePage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Top Up"_s, u"充值"_s, u"儲值"_s), parent) {
    setObjectName(u"RechargePage"_s);
}

}  // namespace zuvaro::app
