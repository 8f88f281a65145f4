#pragma once

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/panel_views.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class LazyListView;
class ModalBottomSheet;
class PanelActionSheet;
class PendingJoinRequestCount;

// What the group profile holds while it is open, in its order, with its initial values.
struct GroupProfileState {
    std::optional<ChatMediaCounts> mediaCounts;
    std::optional<Chat> lastChat;  // the last non-empty chat detail, shown while it reloads
    QString searchText;            // the member search field's text (the field is rebuilt from it)
    bool searching = false;
    QString memberQuery;  // applied 400 ms after the last keystroke
};

// The member list as the screen shows it: the chat's members, or the search result for a
// non-blank query.
struct GroupMemberListView {
    bool loading = true;
    bool failed = false;
    QList<ChatMember> members;
};

// The info screen of one group: its avatar, name and member count, the quick actions (mute,
// search, announcements), the description and public ID, the shared media counts and the QR
// code, the members with their search and administration, and at the bottom joining, leaving or
// the owner's clear and delete. Opened by the route "/group/:groupId/profile" and on the desktop
// as the right-hand profile panel (`embedded`), where the back arrow closes the panel.
// Its scrolling content is one lazy list (a row per member), so thousands of members cost a
// screen of widgets.
class GroupProfilePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 600;
    static constexpr int kSearchDelayMs = 400;
    static constexpr int kSearchPageSize = 200;

    GroupProfilePage(ProviderContainer& container, const QString& groupId, const std::optional<QString>& name,
                     const std::optional<QString>& avatar, bool embedded, QWidget* parent = nullptr);
    ~GroupProfilePage() override;

    const QString& groupId() const { return m_groupId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    bool embedded() const { return m_embedded; }

    const GroupProfileState& state() const { return m_state; }
    // The chat shown: the current chat detail, else the last chat.
    std::optional<Chat> chat() const;
    // The viewer's role in the chat shown; 0 without one.
    qint64 myRole() const;
    // The chat detail is loading and no last chat exists.
    bool detailLoadingWithoutChat() const;
    GroupMemberListView memberList() const;
    PendingJoinRequestCount* pendingCount() const { return m_pendingCount; }
    bool searchTimerActive() const;

    // The views, for tests and the benchmark.
    LazyListView* list() const { return m_list; }
    QWidget* row(const QString& key) const;
    QToolButton* backButton() const { return m_back; }
    QToolButton* moreButton() const { return m_more; }
    QWidget* moreDot() const { return m_moreDot; }
    // The sheet shown now (member actions, durations, menu or a confirmation), if any.
    PanelActionSheet* openSheet() const;
    // The add-members sheet shown now, if any.
    QWidget* openAddMemberSheet() const;
    // The row texts of the membership section, in order.
    QStringList membershipTexts() const;

    // ---- the screen's operations (group_profile_page.cpp) ----
    void _onMemberSearchChanged(const QString& text);
    // The members header's toggle: search off cancels the timer and clears the field and query.
    void toggleSearching();
    // The field's clear button.
    void clearMemberSearch();
    void retryMemberList();
    void toggleGroupMute();
    void copyGroupId();
    void tapMember(const ChatMember& member);
    void _showGroupQrCode();
    // The announcements page, pushed on top.
    void _openAnnouncements();
    void _showAddMemberSheet();
    // Opens the join requests page and reloads the details once it has closed.
    QCoro::Task<void> _showJoinRequests();
    void _onBackPressed();

    // ---- member administration (group_member_actions.cpp) ----
    void _showMemberActions(const ChatMember& member, qint64 viewerRole);
    void _viewProfile(const ChatMember& member);
    QCoro::Task<void> _setMemberRole(QString userId, qint64 role);
    QCoro::Task<void> _transferOwner(ChatMember member);
    void _showMuteOptions(const ChatMember& member);
    QCoro::Task<void> _muteMember(ChatMember member, int minutes);
    QCoro::Task<void> _unmuteMember(ChatMember member);
    QCoro::Task<void> _removeMember(ChatMember member);
    // The success text's duration label: "permanently", "10 min", "1 hr", "7 day(s)".
    static QString muteDurationLabel(int minutes);

    // ---- menu, joining and leaving (group_membership_actions.cpp) ----
    void _showMoreMenu();
    void _editGroup();
    // The scheduled messages page of this group, pushed on top.
    void _openScheduledMessages();
    QCoro::Task<void> _joinGroup();
    void _showLeaveDialog();
    QCoro::Task<void> _leaveGroup();
    void _showClearGroupMessagesDialog();
    QCoro::Task<void> _clearGroupMessages();
    void _showDissolveDialog();
    QCoro::Task<void> _dissolveGroup();

Q_SIGNALS:
    // After each rebuild of the rows.
    void rendered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void watchDetail();
    void watchMembers();
    void onDetailChanged();
    void render();
    void placeViews();
    void applySearchQuery(const QString& text);
    void updateMoreButton();
    void refreshSearchRow();
    QCoro::Task<void> _loadMediaCounts();
    void _loadJoinRequestCount();

    QWidget* buildIdentity(QWidget* parent);
    QWidget* buildQuickActions(QWidget* parent);
    QWidget* buildInfoSection(QWidget* parent);
    QWidget* buildMediaSection(QWidget* parent);
    QWidget* buildMembersHeader(QWidget* parent);
    QWidget* buildAdminRows(QWidget* parent);
    QWidget* buildSearchRow(QWidget* parent);
    QWidget* buildListState(QWidget* parent);
    QWidget* buildMembershipSection(QWidget* parent);

    void presentSheet(PanelActionSheet* sheet);
    void closeSheet();
    // Green for a success, red for a failure.
    void showBar(const QString& text, bool red);
    void showPlainBar(const QString& text);
    std::optional<bool> chatListMuted() const;

    ProviderContainer& m_container;
    const QString m_groupId;
    const std::optional<QString> m_name;
    const std::optional<QString> m_avatar;
    const bool m_embedded;
    bool m_started = false;
    bool m_closing = false;

    GroupProfileState m_state;
    ClockTimer* m_searchTimer = nullptr;
    bool m_searchFocused = false;
    PendingJoinRequestCount* m_pendingCount = nullptr;
    bool m_countAskedForDetail = false;
    QStringList m_officialIds;

    ProviderSubscription m_detailWatch;
    ProviderSubscription m_membersWatch;
    const ProviderBase* m_membersSource = nullptr;
    QList<QMetaObject::Connection> m_detailConnections;
    QList<QMetaObject::Connection> m_memberConnections;

    QWidget* m_frame = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_more = nullptr;
    QWidget* m_moreDot = nullptr;
    LazyListView* m_list = nullptr;
    PanelSheetSlot m_sheetSlot;
    QPointer<ModalBottomSheet> m_addSheet;
};

}  // namespace zuvaro::app
