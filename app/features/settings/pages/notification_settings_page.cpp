#include "app/features/settings/pages/notification_settings_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

NotificationSettingsPage::NotificationSettingsPage(ProviderContainer& /*container*/, bool desktopPanel,
                                                   QWidget* parent)
    : InterimPage(pickText(u"Notifications"_s, u"通知设置"_s, u"通知設定"_s), parent)
    , m_desktopPanel(desktopPanel) {
    setObjectName(u"NotificationSettingsPage"_s);
}

}  // namespace zuvaro::app
