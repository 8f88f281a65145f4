#include "app/features/wallet/pages/set_pay_password_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

SetPayPasswordPage::SetPayPasswordPage(ProviderContainer& /*container*/, bool hasPassword, QWidget* parent)
    : InterimPage(hasPassword ? pickText(u"Change Payment Password"_s, u"修改支付密码"_s, u"修改支付密碼"_s)
                              : pickText(u"Set Payment Password"_s, u"设置支付密码"_s, u"設定支付密碼"_s),
                  parent)
    , m_hasPassword(hasPassword) {
    setObjectName(u"SetPayPasswordPage"_s);
}

}  // namespace zuvaro::app
