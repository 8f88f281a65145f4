#include "app/features/settings/pages/privacy_settings_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

PrivacySettingsPage::PrivacySettingsPage(ProviderContainer& /*container*/, bool desktopPanel, QWidget* parent)
    : InterimPage(pickText(u"Privacy"_s, u"隐私"_s, u"隱私"_s), parent), m_desktopPanel(desktopPanel) {
    setObjectName(u"PrivacySettingsPage"_s);
}

}  // namespace zuvaro::app
