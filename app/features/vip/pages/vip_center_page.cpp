#include "app/features/vip/pages/vip_center_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

VipCenterPage::VipCenterPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"VIP Center"_s, u"会员中心"_s, u"會員中心"_s), parent) {
    setObjectName(u"VipCenterPage"_s);
}

}  // namespace zuvaro::app
