#include "app/features/settings/pages/personalization_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

PersonalizationPage::PersonalizationPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Personalization"_s, u"个性化"_s, u"個人化"_s), parent) {
    setObjectName(u"PersonalizationPage"_s);
}

}  // namespace zuvaro::app
