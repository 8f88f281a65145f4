#include "app/features/settings/pages/faq_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

FAQPage::FAQPage(ProviderContainer& /*container*/, bool desktopPanel, QWidget* parent)
    : InterimPage(pickText(u"FAQ"_s, u"常见问题"_s, u"常見問題"_s), parent), m_desktopPanel(desktopPanel) {
    setObjectName(u"FAQPage"_s);
}

}  // namespace zuvaro::app
