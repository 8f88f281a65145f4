#include "app/features/meeting/pages/meeting_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

MeetingPage::MeetingPage(ProviderContainer& /*container*/, const QString& meetingId,
                         const std::optional<QString>& chatId, const std::optional<QString>& name,
                         QWidget* parent)
    : InterimPage(pickText(QStringLiteral("Meeting"), QStringLiteral("会议"), QStringLiteral("會議")), parent)
    , m_meetingId(meetingId)
    , m_chatId(chatId)
    , m_name(name) {
    setObjectName(QStringLiteral("MeetingPage"));
}

}  // namespace zuvaro::app
