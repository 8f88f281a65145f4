#include "app/features/channel/pages/official_announcement_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

OfficialAnnouncementPage::OfficialAnnouncementPage(ProviderContainer& /*container*/, const QString& channelId,
                                                   const QString& channelName, const QString& viewKey,
                                                   QWidget* parent)
    : InterimPage(pickText(u"Official Announcements"_s, u"官方公告"_s, u"官方公告"_s), parent)
    , m_channelId(channelId)
    , m_channelName(channelName)
    , m_viewKey(viewKey) {
    setObjectName(u"OfficialAnnouncementPage"_s);
}

void OfficialAnnouncementPage::updateArguments(const QString& channelName) {
    m_channelName = channelName;
}

}  // namespace zuvaro::app
