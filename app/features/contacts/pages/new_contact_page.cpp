#include "app/features/contacts/pages/new_contact_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

NewContactPage::NewContactPage(ProviderContainer& /*container*/, bool embedded,
                               const std::optional<QString>& initialQuery, QWidget* parent)
    : InterimPage(pickText(u"Add Contact"_s, u"添加联系人"_s, u"新增聯絡人"_s), parent)
    , m_embedded(embedded)
    , m_initialQuery(initialQuery) {
    setObjectName(u"NewContactPage"_s);
}

}  // namespace zuvaro::app
