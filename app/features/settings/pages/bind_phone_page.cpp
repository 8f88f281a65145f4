#include "app/features/settings/pages/bind_phone_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

BindPhonePage::BindPhonePage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Bind Phone Number"_s, u"绑定手机号"_s, u"綁定手機號碼"_s), parent) {
    setObjectName(u"BindPhonePage"_s);
}

}  // namespace zuvaro::app
