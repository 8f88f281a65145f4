#include "app/features/moments/pages/moments_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MomentsPage::MomentsPage(ProviderContainer& /*container*/, bool embedded, bool showBackButton,
                         QWidget* parent)
    : InterimPage(pickText(u"Moments"_s, u"动态"_s, u"動態"_s), parent)
    , m_embedded(embedded)
    , m_showBackButton(showBackButton) {
    setObjectName(u"MomentsPage"_s);
}

}  // namespace zuvaro::app
