#include "app/features/wallet/pages/wallet_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

WalletPage::WalletPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Wallet"_s, u"钱包"_s, u"錢包"_s), parent) {
    setObjectName(u"WalletPage"_s);
}

}  // namespace zuvaro::app
