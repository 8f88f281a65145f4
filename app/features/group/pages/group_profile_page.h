#pragma once

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/chat_profile_screen.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// What the group profile holds while it is open, in its order, with its initial values.
// The shared media counts and the last chat loaded are ChatProfileScreen's.
struct GroupProfileState {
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
class GroupProfilePage : public ChatProfileScreen {
    Q_OBJECT

public:
    static constexpr int kSearchDelayMs = 400;
    static constexpr int kSearchPageSize = 200;

    GroupProfilePage(ProviderContainer& container, const QString& groupId, const std::optional<QString>& name,
                     const std::optional<QString>& avatar, bool embedded, QWidget* parent = nullptr);
    ~GroupProfilePage() override;

    const QString& groupId() const { return m_chatId; }

    const GroupProfileState& state() const { return m_state; }
    // The chat detail is loading and no last chat exists.
    bool detailLoadingWithoutChat() const { return detailLoading(); }
    GroupMemberListView memberList() const;
    bool searchTimerActive() const;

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

private:
    void render() override;
    void updateMoreButton() override;
    bool follows(const ProviderBase* provider) const override;
    void rewatch() override { watchMembers(); }
    void startWatching() override { watchMembers(); }
    void watchMembers();
    void applySearchQuery(const QString& text);
    void refreshSearchRow();

    QWidget* buildIdentity(QWidget* parent);
    QWidget* buildQuickActions(QWidget* parent);
    QWidget* buildInfoSection(QWidget* parent);
    QWidget* buildMediaSection(QWidget* parent);
    QWidget* buildMembersHeader(QWidget* parent);
    QWidget* buildAdminRows(QWidget* parent);
    QWidget* buildSearchRow(QWidget* parent);
    QWidget* buildListState(QWidget* parent);
    QWidget* buildMembershipSection(QWidget* parent);

    // Green for a success, red for a failure.
    void showBar(const QString& text, bool red);
    void showPlainBar(const QString& text);

    GroupProfileState m_state;
    ClockTimer* m_searchTimer = nullptr;
    bool m_searchFocused = false;

    ProviderSubscription m_membersWatch;
    const ProviderBase* m_membersSource = nullptr;
    QList<QMetaObject::Connection> m_memberConnections;

    QPointer<ModalBottomSheet> m_addSheet;
};

}  // namespace zuvaro::app
