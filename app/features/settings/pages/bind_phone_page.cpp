#include "app/features/settings/pages/bind_phone_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

BindPhonePage::BindPhonePage(ProviderContainer& container, QWidget* parent)
    : InterimPage(pickText(u"Bind Phone Number"_s, u"绑定手机号"_s, u"綁定手機號碼"_s), parent)
    , m_container(container) {
    setObjectName(u"BindPhonePage"_s);
}

void BindPhonePage::closeBound() {
    Q_EMIT bound();
    if (!m_container.exists(appRouterProvider)) {
        return;
    }
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop()) {
        router.pop();
    }
}

}  // namespace zuvaro::app
