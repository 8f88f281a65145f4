#include "app/features/settings/pages/chat_settings_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ChatSettingsPage::ChatSettingsPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Chat Settings"_s, u"聊天设置"_s, u"聊天設定"_s), parent), m_embedded(embedded) {
    setObjectName(u"ChatSettingsPage"_s);
}

}  // namespace zuvaro::app
