// The group profile's more menu and what it does about the membership itself: joining,
// leaving, clearing the group's messages and deleting the group.
#include "app/features/group/pages/group_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_auto_messages_page.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString cancelEntry() {
    return AppLocalizations::current().get(u"cancel");
}

// Shared by the menu entry and the entry that confirms it, so both read the same.
QString clearGroupText() {
    return pickText(u"Clear group messages"_s, u"清空群消息"_s, u"清空群訊息"_s);
}

}  // namespace

// Works from the chat and the role as they are when the menu opens. A plain member gets leaving
// only; an admin gets editing and leaving, plus join requests where approval is on; an owner gets
// editing, scheduled messages, clearing and deleting, and the join requests on the same condition.
void GroupProfilePage::_showMoreMenu() {
    if (m_closing)
        return;
    const std::optional<Chat> shown = chat();
    const qint64 role = myRole();
    const bool manager = role == ChatMember::kRoleAdmin || role == ChatMember::kRoleOwner;
    const bool owner = role == ChatMember::kRoleOwner;
    QList<PanelActionSheetItem> items;
    // Closes the menu before the action, because leaving, clearing and deleting each open a
    // confirming sheet that a later close would hit.
    const auto item = [this](QString label, bool red, std::function<void()> action) {
        return PanelActionSheetItem{std::move(label),
                                    red,
                                    [this, action] {
                                        closeSheet();
                                        action();
                                    },
                                    {}};
    };
    if (manager)
        items.append(
            item(pickText(u"Edit Group"_s, u"编辑群组"_s, u"編輯群組"_s), false, [this] { _editGroup(); }));
    if (owner)
        items.append(item(pickText(u"Scheduled Group Messages"_s, u"定时群消息"_s, u"定時群訊息"_s), false,
                          [this] { _openScheduledMessages(); }));
    // Needs the chat as well as the role: while no chat is available the entry is left out, even
    // for an owner.
    if (manager && shown && shown->joinApproval) {
        PanelActionSheetItem requests = item(AppLocalizations::current().get(u"join_requests"), false,
                                             [this] { fireAndForget(_showJoinRequests()); });
        // A guarded pointer, since the sheet calls this later: if the counter has been destroyed
        // by then, the pointer is null instead of dangling.
        requests.trailing = [counter = QPointer<PendingJoinRequestCount>(m_pendingCount)] {
            return buildPendingCountLabel(counter);
        };
        items.append(requests);
    }
    // An owner is not offered leaving. The entries for clearing and deleting below take its place.
    if (role == ChatMember::kRoleMember || role == ChatMember::kRoleAdmin) {
        items.append(
            item(AppLocalizations::current().get(u"leave_group"), true, [this] { _showLeaveDialog(); }));
    }
    if (owner) {
        items.append(item(clearGroupText(), true, [this] { _showClearGroupMessagesDialog(); }));
        items.append(
            item(AppLocalizations::current().get(u"delete_group"), true, [this] { _showDissolveDialog(); }));
    }
    // A viewer with none of the three roles ends up with no entries, and an empty sheet is not
    // shown.
    if (items.isEmpty())
        return;
    // The same condition as the entry itself, so the count is requested only when there is an
    // entry to show it.
    if (manager && shown && shown->joinApproval)
        m_pendingCount->request();
    presentSheet(
        new PanelActionSheet(ProfileListStyle::group, std::nullopt, std::nullopt, items, cancelEntry()));
}

void GroupProfilePage::_openScheduledMessages() {
    if (m_closing)
        return;
    // The page builder holds the container's address and a copy of the id, not `this`, so it does
    // not depend on the screen still being there. The container has to outlive the route.
    ProviderContainer* container = &m_container;
    const QString groupId = m_chatId;
    pushPageRoute(m_container.read(appRouterProvider), u"groupAutoMessages"_s,
                  [container, groupId] { return new GroupAutoMessagesPage(*container, groupId); });
}

// Opens the editor by setting the desktop panel's state, not by pushing a route.
void GroupProfilePage::_editGroup() {
    m_container.read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::groupEdit, m_chatId, m_name, m_avatar));
}

// Ends in one of three ways: a failure, a request that waits for approval, or a real join, which
// opens the chat and then reads its details again.
QCoro::Task<void> GroupProfilePage::_joinGroup() {
    ChatListNotifier& chats = m_container.read(chatListProvider);
    const ChatListNotifier::JoinChatResult result =
        co_await whileAlive(this, chats.joinChatFromServer(m_chatId));
    if (m_closing)
        co_return;
    // The error text is optional; a failure that brings none ends here without a bar.
    if (!result.success) {
        if (result.error)
            showBar(*result.error, true);
        co_return;
    }
    // Success with this flag means that only the request was accepted. The user is not a member
    // yet, so the chat is not opened.
    if (result.requiresApproval) {
        // The service's own word, in the user's language.
        showPlainBar(localizeServerMessage(
            result.serverMessage, {u"Join request submitted. Please wait for approval."_s,
                                   u"已提交加入申请，请等待审批"_s, u"已提交加入申請，請等待審批"_s}));
        co_return;
    }
    // An unset name still yields the parameter, with an empty value, while an unset avatar leaves
    // its parameter out. As both values are encoded, a "&" in a name cannot start another
    // parameter.
    QString location = u"/chat/"_s + router::encodePathSegment(m_chatId) + u"?name="_s +
                       router::encodeUriComponent(m_name.value_or(QString())) + u"&type=group"_s;
    if (m_avatar)
        location += u"&avatar="_s + router::encodeUriComponent(*m_avatar);
    m_container.read(appRouterProvider).push(location);
    // Only the container and a copy of the id from here: the details are read again even when
    // the screen has closed.
    co_await reloadChatDetailAfterJoin(m_container, m_chatId);
}

// Only asks; _leaveGroup does the work when the single red entry is tapped.
void GroupProfilePage::_showLeaveDialog() {
    if (m_closing)
        return;
    const QString group = fallbackThisGroupName(m_name);
    const QString title = pickText(u"Leave \"%1\"?"_s, u"退出「%1」？"_s, u"退出「%1」？"_s).arg(group);
    const QString message = pickText(u"You will stop receiving messages from this group after leaving."_s,
                                     u"退出后将不再接收此群组的消息"_s, u"退出後將不再接收此群組的訊息"_s);
    // The action does not close the sheet here, unlike the entries of the more menu: _leaveGroup
    // starts by doing so. The confirmations for clearing and deleting follow the same pattern.
    const QList<PanelActionSheetItem> items{{AppLocalizations::current().get(u"leave_group"),
                                             true,
                                             [this] { fireAndForget(_leaveGroup()); },
                                             {}}};
    presentSheet(new PanelActionSheet(ProfileListStyle::group, title, message, items, cancelEntry()));
}

QCoro::Task<void> GroupProfilePage::_leaveGroup() {
    closeSheet();
    // The step outlives the screen: the chat list and the selection follow a leave that
    // succeeded after the screen closed.
    co_await leaveChatStep(m_container, this, m_chatId);
}

void GroupProfilePage::_showClearGroupMessagesDialog() {
    if (m_closing)
        return;
    const QString title = pickText(u"Clear group messages?"_s, u"清空群消息？"_s, u"清空群訊息？"_s);
    const QString message =
        pickText(u"All messages in this group will be deleted for every member. This cannot be undone."_s,
                 u"将删除本群所有聊天消息，所有成员都会同步清空。此操作不可恢复。"_s,
                 u"將刪除本群所有聊天訊息，所有成員都會同步清空。此操作無法復原。"_s);
    const QList<PanelActionSheetItem> items{
        {clearGroupText(), true, [this] { fireAndForget(_clearGroupMessages()); }, {}}};
    presentSheet(new PanelActionSheet(ProfileListStyle::group, title, message, items, cancelEntry()));
}

// Clears on the server first, then renews what is cached, and reports success last. A throw or a
// refusal returns before anything cached is touched.
QCoro::Task<void> GroupProfilePage::_clearGroupMessages() {
    closeSheet();
    ChatService& service = m_container.read(chatServiceProvider);
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, service.clearGroupMessages(m_chatId));
    } catch (...) {
        showBar(pickText(u"Failed to clear group messages. Please try again."_s, u"清空群消息失败，请重试"_s,
                         u"清空群訊息失敗，請重試"_s),
                true);
        co_return;
    }
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(localizeServerMessage(reply.message(), {u"Failed to clear group messages"_s,
                                                        u"清空群消息失败"_s, u"清空群訊息失敗"_s}),
                true);
        co_return;
    }
    // The details are invalidated before the wait for the chat list, so that part is done even if
    // the screen closes during the refresh.
    invalidateChatDetail(m_container, m_chatId);
    // Waited for, so the success bar comes after the list refresh. The wait is also why m_closing
    // is tested a second time.
    co_await whileAlive(this, m_container.read(chatListProvider).silentRefresh(true));
    if (m_closing)
        co_return;
    showBar(pickText(u"Group messages cleared"_s, u"群消息已清空"_s, u"群訊息已清空"_s), false);
}

void GroupProfilePage::_showDissolveDialog() {
    if (m_closing)
        return;
    const QString group = fallbackThisGroupName(m_name);
    const QString title = pickText(u"Delete \"%1\"?"_s, u"解散「%1」？"_s, u"解散「%1」？"_s).arg(group);
    const QString message = pickText(
        u"This group will be permanently deleted and all members will be removed."_s,
        u"解散后群组将被永久删除，所有成员将被移出"_s, u"解散後群組將被永久刪除，所有成員將被移出"_s);
    const QList<PanelActionSheetItem> items{{AppLocalizations::current().get(u"delete_group"),
                                             true,
                                             [this] { fireAndForget(_dissolveGroup()); },
                                             {}}};
    presentSheet(new PanelActionSheet(ProfileListStyle::group, title, message, items, cancelEntry()));
}

// Unlike clearing, this has work left to do when the screen is gone, namely the desktop selection.
// It therefore reaches the screen through a guarded pointer and everything else through locals.
QCoro::Task<void> GroupProfilePage::_dissolveGroup() {
    closeSheet();
    // Only locals after the first wait: what the shell shows of the deleted group goes even
    // when the screen has closed meanwhile.
    ProviderContainer* container = &m_container;
    // A copy, because m_chatId goes away with the screen while the id is still needed at the end.
    const QString groupId = m_chatId;
    // Turns null when the screen is destroyed, so each use after the wait tests it first.
    const QPointer<GroupProfilePage> self(this);
    api::ApiClient& api = container->read(apiClientProvider);
    const QString path = u"/chat/"_s + api::pathSegment(groupId);
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    bool failed = false;
    try {
        // Tied to the API client and not to this screen, so that closing the screen does not
        // decide whether the steps after the wait run.
        reply = co_await whileAlive(&api, api.del(path));
    } catch (...) {
        // Tells a throw from a refusal. Without the flag, the placeholder reply would pass for a
        // refusal with an empty message, and the text asking to try again would not be shown.
        failed = true;
    }
    if (failed) {
        if (self)
            self->showBar(pickText(u"Failed to delete group. Please try again."_s, u"解散失败，请重试"_s,
                                   u"解散失敗，請重試"_s),
                          true);
        co_return;
    }
    // A refusal leaves the group in place, so the function returns before the selection is
    // cleared.
    if (!reply.isSuccess()) {
        if (self)
            self->showBar(localizeServerMessage(reply.message(),
                                                {u"Failed to delete group"_s, u"解散失败"_s, u"解散失敗"_s}),
                          true);
        co_return;
    }
    // The row leaves the chat list with the service's "chat_deleted" frame: hiding a chat that
    // no longer exists would only be refused.
    const bool shown = !self.isNull();
    // May close this screen itself (the desktop panel showing it).
    clearDesktopSelectionOf(*container, groupId);
    // `shown` was read before the selection was cleared, since clearing may destroy the screen.
    // Testing `self` here would miss the move to the home page in just that case. The router comes
    // from the local container for the same reason.
    if (shown)
        container->read(appRouterProvider).go(u"/home"_s);
}

}  // namespace zuvaro::app
