#pragma once

#include "app/core/models/chat_member.h"
#include "app/core/services/meeting/meeting_models.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro {
class SharedFlag;
}

namespace zuvaro::app {

class FancyRefreshIndicator;
class MeetingInviteSheet;
class MeetingPageController;
class MeetingVideoGrid;
class MeetingVideoViewCache;
struct MeetingVideoTile;
class ModalBottomSheet;
class RootDialog;

// The screen of one group meeting over its MeetingPageController, which starts with the page
// and is disposed with it (closing or minimising tears the meeting's media down): the header,
// the loading, error and not-found states, and the meeting's card, actions, media panel and
// participants. The controller's messages go to the plain snack bar, its confirmations to
// modal dialogs; it closes the page's route when it asks to. The screen brings its content up
// to date whenever the controller changes (the participants' rows kept where they still hold,
// the whole built again only for another layout); the host's controls follow the role in the
// latest detail.
class MeetingPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideBreakpoint = 1080;
    static constexpr int kNarrowPanelBreakpoint = 720;
    static constexpr int kGridThreeColumns = 900;

    MeetingPage(ProviderContainer& container, const QString& meetingId, const std::optional<QString>& chatId,
                const std::optional<QString>& name, QWidget* parent = nullptr);
    ~MeetingPage() override;

    const QString& meetingId() const { return m_meetingId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const std::optional<QString>& name() const { return m_name; }
    MeetingPageController& controller() const { return *m_controller; }
    // The confirmation or title dialog shown now, or nullptr.
    RootDialog* openDialog() const;
    QWidget* titleDialog() const { return m_titleDialog; }
    // The invite sheet's content while it is open, or nullptr.
    MeetingInviteSheet* inviteSheet() const;
    // The grid of the current build, or nullptr.
    MeetingVideoGrid* videoGrid() const;
    MeetingVideoViewCache* videoViews() const { return m_videoViews; }
    FancyRefreshIndicator* refreshIndicator() const { return m_refresh; }
    // The page content of the current build, or nullptr.
    QWidget* content() const;
    // How many times the content was built or brought up to date.
    int buildCount() const { return m_buildCount; }

    // ---- texts and rules of the screen ----------------------------------------------------
    // Trimmed; past 18 characters the first 18 and "...".
    static QString compactMeetingTitle(const QString& title);
    static QString meetingStatusText(const QString& status);
    static QString participantStatusText(const MeetingParticipant& participant);
    static QColor participantStatusColor(const QString& status);
    // The header's title: the detail's, else the page's name, else "Group Meeting".
    QString headerTitle() const;
    // The host's menu items for `participant` ("mute_audio", "mute_video", "transfer_host",
    // "kick"), with their texts, as the menu builds them when it opens.
    QList<std::pair<QString, QString>> hostMenuItems(const MeetingParticipant& participant) const;
    // Whether the entry shows the host's menu button rather than its role label.
    bool showsHostMenu(const MeetingParticipant& participant) const;
    // The ids of the candidates the invitation offers from `members`.
    QList<ChatMember> inviteCandidates(const QList<ChatMember>& members) const;
    // The chat id the invitation reads members of; empty when none.
    QString inviteChatId() const;

    // ---- the screen's operations ----------------------------------------------------------
    QCoro::Task<void> editMeetingTitle();
    QCoro::Task<void> minimizeMeeting();
    QCoro::Task<void> toggleMemberMute(MeetingParticipant participant, std::optional<bool> mutedAudio,
                                       std::optional<bool> mutedVideo);
    QCoro::Task<void> kickMember(MeetingParticipant participant);
    QCoro::Task<void> inviteMembers();
    // Runs the host's menu item `item` for `participant`.
    void runHostMenuItem(const QString& item, const MeetingParticipant& participant);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _closeRoute();
    void _rebuild();
    // The header's icons in the ink of the theme at the time.
    void _paintHeaderIcons();
    void _updateHeader();
    void _scheduleRebuild();
    QWidget* _buildContent();
    QWidget* _buildOverviewCardCompact(bool host);
    QWidget* _buildActionBarCompact(bool active, bool host, bool joined);
    QWidget* _buildParticipantsPanel(bool active, bool host);
    // The rows of `card` made to follow the detail: kept, moved, made anew or dropped.
    void _updateParticipantsPanel(QWidget* card, bool active, bool host);
    // The content of the last build brought up to date without building it whole; false when
    // its frame no longer fits (another layout) and it must be built again.
    bool _updateContentInPlace();
    QWidget* _buildParticipantRow(const MeetingParticipant& participant, bool active, bool host);
    QWidget* _buildRtcPanel(bool active, bool host, bool joined);
    QWidget* _buildAudioStatusItem(const QColor& color, const QString& iconName, const QString& label,
                                   const QString& state, QWidget* parent);
    QWidget* _buildVideoGrid(QWidget* parent);
    QList<MeetingVideoTile> _videoTiles() const;
    // What each part shows, from what it is built of: a part whose signature stays is kept.
    size_t _overviewSignature(bool host) const;
    size_t _actionBarSignature(bool active, bool host, bool joined) const;
    size_t _mediaPanelSignature(bool active, bool host, bool joined) const;
    void _showHostMenu(const MeetingParticipant& participant, QWidget* anchor);
    QCoro::Task<std::optional<QStringList>> _showInviteMembersPickerCompact(QList<ChatMember> candidates);
    QCoro::Task<bool> _confirm(QString title, QString text, QString cancelText, QString confirmText);
    bool _isWide() const;

    ProviderContainer& m_container;
    QString m_meetingId;
    std::optional<QString> m_chatId;
    std::optional<QString> m_name;
    MeetingPageController* m_controller;
    QPointer<RootDialog> m_dialog;
    QPointer<QWidget> m_titleDialog;
    QPointer<MeetingInviteSheet> m_inviteSheet;
    // False from the first line of the destructor on: a coroutine resumed by the page's own
    // destruction reads this, never the page (a QPointer still points at the dying object then).
    std::shared_ptr<SharedFlag> m_alive;

    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QToolButton* m_minimizeButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_notFoundView = nullptr;
    QScrollArea* m_scroll = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
    QWidget* m_viewShelf = nullptr;
    MeetingVideoViewCache* m_videoViews = nullptr;
    QPointer<MeetingVideoGrid> m_grid;
    // The parts of the current content, replaced or updated in place on a change.
    QPointer<QWidget> m_overviewCard;
    QPointer<QWidget> m_actionBar;
    QPointer<QWidget> m_mediaPanel;
    QPointer<QWidget> m_participantsPanel;
    bool m_rebuildQueued = false;
    // The next rebuild makes every part again (a theme change), none in place.
    bool m_rebuildWhole = false;
    bool m_lastWide = false;
    bool m_lastThreeColumns = false;
    bool m_lastNarrow = false;
    int m_buildCount = 0;
};

}  // namespace zuvaro::app
