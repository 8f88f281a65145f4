#include "app/features/settings/pages/profile_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ProfilePage::ProfilePage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Profile"_s, u"个人资料"_s, u"個人資料"_s), parent), m_embedded(embedded) {
    setObjectName(u"ProfilePage"_s);
}

}  // namespace zuvaro::app
