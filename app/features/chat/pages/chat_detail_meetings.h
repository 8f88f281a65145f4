#pragma once

// Group meetings from the conversation: the group's running meeting (loaded, and reloaded by the
// meeting frames), its banner, the start of a meeting (type sheet, invitees, creation), the
// prompt of an invitation and the way into the meeting page.

#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/chat/pages/chat_spaced_load.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ChatDetailPage;

// The banner of the group's running meeting: its title, its host and the way in.
class ChatMeetingBanner : public QFrame {
    Q_OBJECT

public:
    explicit ChatMeetingBanner(QWidget* parent = nullptr);

    // Shows `meeting` in the colours of the page's theme now.
    void setMeeting(const MeetingActiveInfo& meeting);

Q_SIGNALS:
    void joinRequested();
};

class ChatMeetingController : public QObject {
    Q_OBJECT

public:
    ChatMeetingController(ProviderContainer& container, ChatDetailPage& page, QObject* parent = nullptr);
    ~ChatMeetingController() override;

    // Registers the meeting frames (after the page's first frame).
    void start();
    // Lets go of the frames; nothing is reported any more.
    void dispose();

    const std::optional<MeetingActiveInfo>& activeMeeting() const { return _activeMeeting; }
    bool isLoadingActiveMeeting() const { return _isLoadingActiveMeeting; }
    // The frame handlers held now, in registration order (their frame types).
    QStringList registeredFrameTypes() const;

    // Trimmed, and cut to `limit` UTF-16 units followed by "..." when longer.
    static QString compactMeetingTitle(const QString& text, int limit);
    // A tag of the meeting sheets.
    static QWidget* buildSheetTag(bool isDark, const QString& text, QWidget* parent);

public Q_SLOTS:
    // Loads the group's running meeting (groups only; once more after one in flight).
    void loadActiveMeeting();
    // The meeting start of a group: type, invitees, creation.
    QCoro::Task<void> showMeetingStartOptions();
    QCoro::Task<void> startMeeting(MeetingType type, QStringList inviteeUserIds);
    void openMeetingPage(const QString& meetingId);
    // The banner's way in.
    void joinActiveMeeting();

Q_SIGNALS:
    // The running meeting changed.
    void activeMeetingChanged();
    // A notice for the page's floating bar.
    void noticeRequested(const QString& text, bool isError);

private:
    // Applies `change` and says so while mounted; does nothing at all otherwise.
    void _updateState(const std::function<void()>& change);
    QCoro::Task<void> _runLoadActiveMeeting();
    QCoro::Task<std::optional<QStringList>> _showMeetingInvitePickerCompact();
    QWidget* _buildMeetingStartOptionCard(bool meetingVideo, const QString& title, const QString& description,
                                          std::function<void()> onTap, QWidget* parent);
    void _handleMeetingWsChanged(const QJsonObject& frame);
    static QString _extractWsType(const QJsonObject& frame);
    static QJsonObject _extractWsPayload(const QJsonObject& frame);
    void _handleMeetingInviteEvent(const QJsonObject& payload);
    QCoro::Task<void> _showMeetingInvitePromptCompact(QString inviterName, QString meetingId,
                                                      QString meetingType, QString title);
    QString _chatDisplayName() const;

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_mounted = true;
    std::optional<MeetingActiveInfo> _activeMeeting;
    bool _isLoadingActiveMeeting = false;
    bool _activeMeetingLoadAgain = false;  // a load was asked for while one ran
    SpacedLoad _meetingLoadSpacing;
    QSet<QString> _promptedMeetingInvites;
    HandlerRegistration _meetingStartedHandler;
    HandlerRegistration _meetingEndedHandler;
    HandlerRegistration _meetingInviteHandler;
    HandlerRegistration _meetingTitleHandler;
};

}  // namespace zuvaro::app
