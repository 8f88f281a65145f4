#include "app/features/call/pages/call_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

CallPage::CallPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Call"), QStringLiteral("通话"), QStringLiteral("通話")), parent) {
    setObjectName(QStringLiteral("CallPage"));
}

}  // namespace zuvaro::app
