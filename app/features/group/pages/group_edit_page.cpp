#include "app/features/group/pages/group_edit_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

GroupEditPage::GroupEditPage(ProviderContainer& /*container*/, const QString& chatId, bool embedded,
                             QWidget* parent)
    : InterimPage(pickText(u"Edit Group"_s, u"编辑群组"_s, u"編輯群組"_s), parent)
    , m_chatId(chatId)
    , m_embedded(embedded) {
    setObjectName(u"GroupEditPage"_s);
}

}  // namespace zuvaro::app
