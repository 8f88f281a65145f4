#include "app/features/moments/pages/moment_notifications_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MomentNotificationsPage::MomentNotificationsPage(ProviderContainer& /*container*/, bool desktop,
                                                 QWidget* parent)
    : InterimPage(pickText(u"Notifications"_s, u"动态通知"_s, u"動態通知"_s), parent), m_desktop(desktop) {
    setObjectName(u"MomentNotificationsPage"_s);
}

}  // namespace zuvaro::app
