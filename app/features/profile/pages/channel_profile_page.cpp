#include "app/features/profile/pages/channel_profile_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ChannelProfilePage::ChannelProfilePage(ProviderContainer& /*container*/, const QString& channelId,
                                       const std::optional<QString>& name,
                                       const std::optional<QString>& avatar, bool embedded, QWidget* parent)
    : InterimPage(pickText(u"Channel Info"_s, u"频道信息"_s, u"頻道資訊"_s), parent)
    , m_channelId(channelId)
    , m_name(name)
    , m_avatar(avatar)
    , m_embedded(embedded) {
    setObjectName(u"ChannelProfilePage"_s);
}

}  // namespace zuvaro::app
