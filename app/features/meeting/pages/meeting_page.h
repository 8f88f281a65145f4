#pragma once

#include "app/shared/widgets/interim_page.h"

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the meeting screen is built: the page's title.
class MeetingPage : public InterimPage {
    Q_OBJECT

public:
    MeetingPage(ProviderContainer& container, const QString& meetingId, const std::optional<QString>& chatId,
                const std::optional<QString>& name, QWidget* parent = nullptr);

    const QString& meetingId() const { return m_meetingId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const std::optional<QString>& name() const { return m_name; }

private:
    QString m_meetingId;
    std::optional<QString> m_chatId;
    std::optional<QString> m_name;
};

}  // namespace zuvaro::app
