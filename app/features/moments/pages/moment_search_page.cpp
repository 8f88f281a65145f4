#include "app/features/moments/pages/moment_search_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MomentSearchPage::MomentSearchPage(ProviderContainer& /*container*/, bool desktop, QWidget* parent)
    : InterimPage(pickText(u"Search Moments"_s, u"搜索动态"_s, u"搜尋動態"_s), parent), m_desktop(desktop) {
    setObjectName(u"MomentSearchPage"_s);
}

}  // namespace zuvaro::app
