#include "app/features/vip/pages/vip_orders_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

VipOrdersPage::VipOrdersPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"VIP Orders"_s, u"会员订单"_s, u"會員訂單"_s), parent) {
    setObjectName(u"VipOrdersPage"_s);
}

}  // namespace zuvaro::app
