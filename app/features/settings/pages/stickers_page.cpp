#include "app/features/settings/pages/stickers_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

StickersPage::StickersPage(ProviderContainer& /*container*/, bool desktopPanel, QWidget* parent)
    : InterimPage(pickText(u"Stickers and Emoji"_s, u"表情与贴纸"_s, u"表情與貼圖"_s), parent)
    , m_desktopPanel(desktopPanel) {
    setObjectName(u"StickersPage"_s);
}

}  // namespace zuvaro::app
