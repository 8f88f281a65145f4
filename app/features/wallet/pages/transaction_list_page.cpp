#include "app/features/wallet/pages/transaction_list_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

TransactionListPage::TransactionListPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Transactions"_s, u"交易记录"_s, u"交易紀錄"_s), parent) {
    setObjectName(u"TransactionListPage"_s);
}

}  // namespace zuvaro::app
