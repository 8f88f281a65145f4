#include "app/features/home/pages/home_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

HomePage::HomePage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Home"_s, u"首页"_s, u"首頁"_s), parent) {
    setObjectName(u"HomePage"_s);
}

}  // namespace zuvaro::app
