#include "app/features/discover/pages/discover_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

DiscoverPage::DiscoverPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Discover"_s, u"发现"_s, u"探索"_s), parent), m_embedded(embedded) {
    setObjectName(u"DiscoverPage"_s);
}

}  // namespace zuvaro::app
