#include "app/features/portal/pages/custom_portal_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

CustomPortalPage::CustomPortalPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Portal"_s, u"门户"_s, u"門戶"_s), parent), m_embedded(embedded) {
    setObjectName(u"CustomPortalPage"_s);
}

}  // namespace zuvaro::app
