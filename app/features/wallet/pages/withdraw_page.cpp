#include "app/features/wallet/pages/withdraw_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

WithdrawPage::WithdrawPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Withdraw"_s, u"提现"_s, u"提現"_s), parent) {
    setObjectName(u"WithdrawPage"_s);
}

}  // namespace zuvaro::app
