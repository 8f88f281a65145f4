#include "app/features/settings/pages/devices_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

DevicesPage::DevicesPage(ProviderContainer& /*container*/, bool desktopPanel, QWidget* parent)
    : InterimPage(pickText(u"Devices"_s, u"设备"_s, u"裝置"_s), parent), m_desktopPanel(desktopPanel) {
    setObjectName(u"DevicesPage"_s);
}

}  // namespace zuvaro::app
