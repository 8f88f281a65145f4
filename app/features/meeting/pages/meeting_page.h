#pragma once

#include "app/shared/widgets/interim_page.h"

#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class MeetingPageController;
class RootDialog;

// The screen of one group meeting over its MeetingPageController, which starts with the page
// and is disposed with it (closing or minimising tears the meeting's media down). Until the
// meeting screen is built the page shows its interim title, the controller's messages in the
// plain snack bar, its confirmations as modal dialogs, and closes when the controller asks.
class MeetingPage : public InterimPage {
    Q_OBJECT

public:
    MeetingPage(ProviderContainer& container, const QString& meetingId, const std::optional<QString>& chatId,
                const std::optional<QString>& name, QWidget* parent = nullptr);
    ~MeetingPage() override;

    const QString& meetingId() const { return m_meetingId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const std::optional<QString>& name() const { return m_name; }
    MeetingPageController& controller() const { return *m_controller; }
    // The confirmation shown now, or nullptr.
    RootDialog* openDialog() const;

private:
    bool _closeRoute();

    ProviderContainer& m_container;
    QString m_meetingId;
    std::optional<QString> m_chatId;
    std::optional<QString> m_name;
    MeetingPageController* m_controller;
    QPointer<RootDialog> m_dialog;
};

}  // namespace zuvaro::app
