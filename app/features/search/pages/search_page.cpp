#include "app/features/search/pages/search_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

SearchPage::SearchPage(ProviderContainer& /*container*/, bool embedded,
                       const std::optional<QString>& initialQuery, QWidget* parent)
    : InterimPage(pickText(u"Search"_s, u"搜索"_s, u"搜尋"_s), parent)
    , m_embedded(embedded)
    , m_initialQuery(initialQuery) {
    setObjectName(u"SearchPage"_s);
}

}  // namespace zuvaro::app
