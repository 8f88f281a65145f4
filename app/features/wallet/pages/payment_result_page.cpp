#include "app/features/wallet/pages/payment_result_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

PaymentResultPage::PaymentResultPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Payment Result"_s, u"支付结果"_s, u"支付結果"_s), parent) {
    setObjectName(u"PaymentResultPage"_s);
}

}  // namespace zuvaro::app
