#include "app/features/group/pages/group_profile_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

GroupProfilePage::GroupProfilePage(ProviderContainer& /*container*/, const QString& groupId,
                                   const std::optional<QString>& name, const std::optional<QString>& avatar,
                                   bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Group Info"_s, u"群组信息"_s, u"群組資訊"_s), parent)
    , m_groupId(groupId)
    , m_name(name)
    , m_avatar(avatar)
    , m_embedded(embedded) {
    setObjectName(u"GroupProfilePage"_s);
}

}  // namespace zuvaro::app
