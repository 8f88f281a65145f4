#include "app/features/settings/pages/data_storage_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

DataStoragePage::DataStoragePage(ProviderContainer& /*container*/, bool desktopPanel, QWidget* parent)
    : InterimPage(pickText(u"Data and Storage"_s, u"数据与存储"_s, u"資料與儲存"_s), parent)
    , m_desktopPanel(desktopPanel) {
    setObjectName(u"DataStoragePage"_s);
}

}  // namespace zuvaro::app
