#include "app/features/settings/pages/settings_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

SettingsPage::SettingsPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Settings"_s, u"设置"_s, u"設定"_s), parent), m_embedded(embedded) {
    setObjectName(u"SettingsPage"_s);
}

}  // namespace zuvaro::app
