#include "app/features/moments/pages/moment_publish_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MomentPublishPage::MomentPublishPage(ProviderContainer& /*container*/, bool dark, bool embedded,
                                     QWidget* parent)
    : InterimPage(pickText(u"Publish"_s, u"发布动态"_s, u"發佈動態"_s), parent)
    , m_dark(dark)
    , m_embedded(embedded) {
    setObjectName(u"MomentPublishPage"_s);
}

}  // namespace zuvaro::app
