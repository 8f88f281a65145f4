// What a group's owner and admins do to one member from the group profile: the member's sheet,
// the admin role, the hand-over, muting and removal.
#include "app/features/group/pages/group_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "framework/async.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Looked up at each call, so a sheet or dialog takes the language in use when it is built.
QString cancelLabel() {
    return AppLocalizations::current().get(u"cancel");
}

// The refusal of a member action in the current language.
QString refusalText(const QString& message) {
    // Shared by role changes, unmuting and removal. Transfer and mute pass texts of their own that
    // name the action.
    return localizeServerMessage(message,
                                 {AppLocalizations::current().get(u"failed"), u"操作失败"_s, u"操作失敗"_s});
}

// For a call that threw, so there is no server message to show. A reply that came back but was not
// a success goes through refusalText instead.
QString operationFailedText() {
    return pickText(u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s);
}

// An owner may act on everyone but an owner, an admin only on members who are neither owner nor
// admin, and any other viewer on nobody. An admin looking at another admin, or at their own row,
// therefore gets false, and the sheet leaves out both muting and removal.
bool canModerate(qint64 viewerRole, qint64 targetRole) {
    return (viewerRole == ChatMember::kRoleOwner && targetRole != ChatMember::kRoleOwner) ||
           (viewerRole == ChatMember::kRoleAdmin && targetRole != ChatMember::kRoleOwner &&
            targetRole != ChatMember::kRoleAdmin);
}

}  // namespace

// Zero stands for a mute without end and is tested first, as it would otherwise pass the next test
// and read "0 min". The divisions drop the remainder: 10 gives "10 min", 60 gives "1 hr", 90 also
// gives "1 hr", and 10080 gives "7 day(s)".
QString GroupProfilePage::muteDurationLabel(int minutes) {
    if (minutes == 0)
        return pickText(u"permanently"_s, u"永久"_s, u"永久"_s);
    if (minutes < 60)
        return QString::number(minutes) + pickText(u" min"_s, u"分钟"_s, u"分鐘"_s);
    // The limits are exclusive: exactly 60 is already an hour, and exactly 1440 (24 * 60) is
    // already a day.
    if (minutes < 1440)
        return QString::number(minutes / 60) + pickText(u" hr"_s, u"小时"_s, u"小時"_s);
    return QString::number(minutes / 1440) + pickText(u" day(s)"_s, u"天"_s, u"天"_s);
}

// Builds the entries from two roles, the viewer's and the member's. The lambdas copy the member or
// its id, because the reference passed in need not live until the user taps.
void GroupProfilePage::_showMemberActions(const ChatMember& member, qint64 viewerRole) {
    if (m_closing)
        return;
    const qint64 target = member.role;
    QList<PanelActionSheetItem> items;
    // Each entry closes this sheet before its action runs. The order matters for an action that
    // opens a sheet or dialog of its own, such as the mute choices: closing afterwards would hit
    // the new one.
    const auto item = [this](QString label, bool destructive, std::function<void()> action) {
        return PanelActionSheetItem{std::move(label),
                                    destructive,
                                    [this, action] {
                                        closeSheet();
                                        action();
                                    },
                                    {}};
    };
    // The one entry without a condition, so the sheet has something to offer whatever the roles
    // are.
    items.append(item(pickText(u"View Profile"_s, u"查看资料"_s, u"查看資料"_s), false,
                      [this, member] { _viewProfile(member); }));
    const bool owner = viewerRole == ChatMember::kRoleOwner;
    // This entry and the next exclude each other by the target's role, and an owner as target gets
    // neither. The numbers sent are 0 to take the admin role away and 1 to give it.
    if (owner && target == ChatMember::kRoleAdmin) {
        items.append(item(pickText(u"Remove Admin"_s, u"取消管理员"_s, u"取消管理員"_s), false,
                          [this, id = member.userId] { fireAndForget(_setMemberRole(id, 0)); }));
    }
    if (owner && target != ChatMember::kRoleOwner && target != ChatMember::kRoleAdmin) {
        items.append(item(pickText(u"Set as Admin"_s, u"设为管理员"_s, u"設為管理員"_s), false,
                          [this, id = member.userId] { fireAndForget(_setMemberRole(id, 1)); }));
    }
    // Admins qualify as well as plain members, so a hand-over does not need the role to be granted
    // first.
    if (owner && target != ChatMember::kRoleOwner) {
        items.append(item(pickText(u"Transfer Ownership"_s, u"转让群主"_s, u"轉讓群主"_s), true,
                          [this, member] { fireAndForget(_transferOwner(member)); }));
    }
    // Mute or unmute follows the state in the copy of the member handed in; it is not read again
    // when the sheet opens. Unmuting sends its request straight away, while muting first asks for
    // a duration.
    if (canModerate(viewerRole, target)) {
        if (member.isMuted) {
            items.append(item(pickText(u"Unmute"_s, u"解除禁言"_s, u"解除禁言"_s), false,
                              [this, member] { fireAndForget(_unmuteMember(member)); }));
        } else {
            items.append(item(pickText(u"Mute"_s, u"禁言"_s, u"禁言"_s), false,
                              [this, member] { _showMuteOptions(member); }));
        }
        items.append(item(pickText(u"Remove from Group"_s, u"移出群组"_s, u"移出群組"_s), true,
                          [this, member] { fireAndForget(_removeMember(member)); }));
    }
    // The line under the name in the sheet. It stays unset for a plain member, who has no role
    // worth naming.
    std::optional<QString> message;
    if (target == ChatMember::kRoleOwner)
        message = pickText(u"Owner"_s, u"群主"_s, u"群主"_s);
    else if (target == ChatMember::kRoleAdmin)
        message = pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s);
    presentSheet(
        new PanelActionSheet(ProfileListStyle::group, member.displayName(), message, items, cancelLabel()));
}

// The id is a path segment and the name a query value, so each has its own encoder. Left raw, a
// name like "A&B" would end at "A" and turn the rest into another parameter.
void GroupProfilePage::_viewProfile(const ChatMember& member) {
    QString location = u"/user/"_s + router::encodePathSegment(member.userId) + u"?name="_s +
                       router::encodeUriComponent(member.displayName());
    // An unset and an empty avatar are treated alike: the parameter is left out.
    if (member.avatar && !member.avatar->isEmpty())
        location += u"&avatar="_s + router::encodeUriComponent(*member.avatar);
    m_container.read(appRouterProvider).push(location);
}

// The id is taken by value because a coroutine keeps its parameters in its frame. A reference
// could dangle once the first wait suspends and the menu entry that started it is gone.
QCoro::Task<void> GroupProfilePage::_setMemberRole(QString userId, qint64 role) {
    closeSheet();
    ChatService& service = m_container.read(chatServiceProvider);
    // Declared outside the try so that it can be read after it. The failure value is only a
    // placeholder: a reply overwrites it, and a throw returns from the handler before it is read.
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, service.setMemberRole(m_chatId, userId, role));
    } catch (...) {
        showBar(operationFailedText(), true);
        co_return;
    }
    // The screen may have begun to close during the wait. Nothing is reported then, and the member
    // list is not invalidated from here either.
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(refusalText(reply.message()), true);
        co_return;
    }
    // Named after the role that was asked for, not after anything in the reply. Any value other
    // than 1 reads as a plain member.
    const QString roleText = role == 1 ? pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s)
                                       : pickText(u"Member"_s, u"普通成员"_s, u"普通成員"_s);
    showBar(pickText(u"Updated role: "_s, u"已设为 "_s, u"已設為 "_s) + roleText, false);
    // Reached only after a success, so a refused change leaves the cached list as it is.
    invalidateChatMembers(m_container, m_chatId);
}

// Asks first and sends the request only after a yes. The member is a copy in the coroutine's
// frame, since it is needed again after the question has been answered.
QCoro::Task<void> GroupProfilePage::_transferOwner(ChatMember member) {
    closeSheet();
    const QString name = member.displayName();
    const QString title = pickText(u"Transfer Ownership"_s, u"转让群主"_s, u"轉讓群主"_s);
    // The name is filled in after the language is chosen, so each translation can place %1 where
    // its grammar wants it.
    const QString text = pickText(u"Transfer ownership to \"%1\"? You will become an admin."_s,
                                  u"确定把群主转让给「%1」吗？转让后你将变为管理员。"_s,
                                  u"確定把群主轉讓給「%1」嗎？轉讓後你將變為管理員。"_s)
                             .arg(name);
    // The task is held in a local first and then moved into the wait, as a QCoro task can be moved
    // but not copied.
    QCoro::Task<bool> asking =
        confirmProfileAction(this, title, text, cancelLabel(),
                             pickText(u"Transfer"_s, u"确认转让"_s, u"確認轉讓"_s), profileRed());
    const bool yes = co_await whileAlive(this, std::move(asking));
    // A yes alone is not enough: if the screen started to close while the question was open, no
    // request is sent.
    if (!yes || m_closing)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, service.transferOwner(m_chatId, member.userId));
    } catch (...) {
        showBar(
            pickText(u"Transfer failed. Please try again."_s, u"转让失败，请重试"_s, u"轉讓失敗，請重試"_s),
            true);
        co_return;
    }
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(localizeServerMessage(reply.message(), {u"Transfer failed"_s, u"转让失败"_s, u"轉讓失敗"_s}),
                true);
        co_return;
    }
    showBar(pickText(u"Ownership transferred"_s, u"群主已转让"_s, u"群主已轉讓"_s), false);
    // The viewer's own role comes from the reloaded chat.
    invalidateChatDetail(m_container, m_chatId);
    // A hand-over changes two rows, the new owner's and the viewer's.
    invalidateChatMembers(m_container, m_chatId);
}

// The second step of muting: a sheet of fixed durations, each of which leads to _muteMember.
void GroupProfilePage::_showMuteOptions(const ChatMember& member) {
    closeSheet();
    if (m_closing)
        return;
    // `minutes` goes unchanged into the request and into muteDurationLabel, so 0 has to mean
    // permanent in all three places. `red` marks the entry as destructive.
    struct Choice {
        QString label;
        int minutes;
        bool red;
    };
    const QList<Choice> choices{
        {pickText(u"10 minutes"_s, u"10分钟"_s, u"10分鐘"_s), 10, false},
        {pickText(u"1 hour"_s, u"1小时"_s, u"1小時"_s), 60, false},
        {pickText(u"1 day"_s, u"1天"_s, u"1天"_s), 1440, false},
        {pickText(u"1 week"_s, u"1周"_s, u"1週"_s), 10080, false},
        {pickText(u"Mute Permanently"_s, u"永久禁言"_s, u"永久禁言"_s), 0, true},
    };
    QList<PanelActionSheetItem> items;
    for (const Choice& choice : choices) {
        // The minutes are copied out of `choice`, which refers to an element of a local list that
        // is gone by the time the user taps.
        items.append(PanelActionSheetItem{choice.label,
                                          choice.red,
                                          [this, member, minutes = choice.minutes] {
                                              closeSheet();
                                              fireAndForget(_muteMember(member, minutes));
                                          },
                                          {}});
    }
    const QString title = pickText(u"Mute "_s, u"禁言 "_s, u"禁言 "_s) + member.displayName();
    presentSheet(new PanelActionSheet(ProfileListStyle::group, title, std::nullopt, items, cancelLabel()));
}

// Posts the member's id and the duration in minutes, so "1 hour" is sent as 60 and "Mute
// Permanently" as 0. A throw, a refusal and a success each get their own bar.
QCoro::Task<void> GroupProfilePage::_muteMember(ChatMember member, int minutes) {
    closeSheet();
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonValue body = QJsonObject{{u"user_id"_s, member.userId}, {u"duration"_s, minutes}};
    const QString path = u"/chat/"_s + api::pathSegment(m_chatId) + u"/mute"_s;
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, api.post(path, body));
    } catch (...) {
        showBar(pickText(u"Failed to mute member. Please try again."_s, u"禁言失败，请重试"_s,
                         u"禁言失敗，請重試"_s),
                true);
        co_return;
    }
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(localizeServerMessage(reply.message(),
                                      {u"Failed to mute member"_s, u"禁言失败"_s, u"禁言失敗"_s}),
                true);
        co_return;
    }
    // Worked out from the minutes again, not from the label tapped: "1 week" is confirmed as "7
    // day(s)".
    const QString label = muteDurationLabel(minutes);
    const QString name = member.displayName();
    showBar(pickText(u"Muted "_s + name + u" for "_s + label, u"已禁言 "_s + name + u" "_s + label,
                     u"已禁言 "_s + name + u" "_s + label),
            false);
    invalidateChatMembers(m_container, m_chatId);
}

// The counterpart of _muteMember. Its body carries the member's id alone, as ending a mute needs
// no duration.
QCoro::Task<void> GroupProfilePage::_unmuteMember(ChatMember member) {
    closeSheet();
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonValue body = QJsonObject{{u"user_id"_s, member.userId}};
    const QString path = u"/chat/"_s + api::pathSegment(m_chatId) + u"/unmute"_s;
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, api.post(path, body));
    } catch (...) {
        showBar(operationFailedText(), true);
        co_return;
    }
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(refusalText(reply.message()), true);
        co_return;
    }
    const QString name = member.displayName();
    showBar(pickText(u"Unmuted "_s + name, u"已解除 "_s + name + u" 的禁言"_s,
                     u"已解除 "_s + name + u" 的禁言"_s),
            false);
    invalidateChatMembers(m_container, m_chatId);
}

// Asks first, like _transferOwner, then deletes the member's entry under the chat. The group and
// the member are both named in the path, so the request has no body.
QCoro::Task<void> GroupProfilePage::_removeMember(ChatMember member) {
    closeSheet();
    const QString name = member.displayName();
    const QString title = pickText(u"Remove from Group"_s, u"移出群组"_s, u"移出群組"_s);
    const QString text = pickText(u"Remove \"%1\" from this group?"_s, u"确定要将「%1」移出群组吗？"_s,
                                  u"確定要將「%1」移出群組嗎？"_s)
                             .arg(name);
    QCoro::Task<bool> asking = confirmProfileAction(
        this, title, text, cancelLabel(), pickText(u"Remove"_s, u"移出"_s, u"移出"_s), profileRed());
    const bool yes = co_await whileAlive(this, std::move(asking));
    if (!yes || m_closing)
        co_return;
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QString path =
        u"/chat/"_s + api::pathSegment(m_chatId) + u"/members/"_s + api::pathSegment(member.userId);
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    try {
        reply = co_await whileAlive(this, api.del(path));
    } catch (...) {
        showBar(operationFailedText(), true);
        co_return;
    }
    if (m_closing)
        co_return;
    if (!reply.isSuccess()) {
        showBar(refusalText(reply.message()), true);
        co_return;
    }
    showBar(pickText(u"Removed \"%1\" from the group"_s, u"已将「%1」移出群组"_s, u"已將「%1」移出群組"_s)
                .arg(name),
            false);
    // Removal drops the chat's details as well as the member list. Role and mute changes drop the
    // list alone.
    invalidateChatMembers(m_container, m_chatId);
    invalidateChatDetail(m_container, m_chatId);
}

}  // namespace zuvaro::app
