#include "app/features/moments/pages/moment_detail_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MomentDetailPage::MomentDetailPage(ProviderContainer& /*container*/, const Moment& moment, bool showComments,
                                   bool desktop, QWidget* parent)
    : InterimPage(pickText(u"Moment"_s, u"动态详情"_s, u"動態詳情"_s), parent)
    , m_moment(moment)
    , m_showComments(showComments)
    , m_desktop(desktop) {
    setObjectName(u"MomentDetailPage"_s);
}

}  // namespace zuvaro::app
