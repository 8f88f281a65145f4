#include "app/features/contacts/pages/contacts_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ContactsPage::ContactsPage(ProviderContainer& /*container*/, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Contacts"_s, u"联系人"_s, u"聯絡人"_s), parent), m_embedded(embedded) {
    setObjectName(u"ContactsPage"_s);
}

}  // namespace zuvaro::app
