// The channel profile's more menu and its administration: scheduled messages, the subscription
// requests, leaving and deleting the channel, and reporting it.
#include "app/features/profile/pages/channel_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_auto_messages_page.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

#include <QJsonObject>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The label of the cancel entry that each sheet in these actions carries.
QString channelCancelEntry() {
    return AppLocalizations::current().get(u"cancel");
}

// The name in the confirmations: the opener's, else "this channel" / "该频道" / "該頻道".
QString thisChannelName(const std::optional<QString>& name) {
    return name ? *name : pickText(u"this channel"_s, u"该频道"_s, u"該頻道"_s);
}

// A bar that outlives the screen: on the window's page area that `host` names.
void showChannelBar(QWidget* host, const QString& text, bool red) {
    // Callers pass a guarded pointer that may have turned null during a request; the bar is then
    // left out.
    if (!host)
        return;
    PlainSnackBar::Options options;
    if (red)
        options.background = PlainSnackBar::failureBackground();
    options.behavior = PlainSnackBar::Behavior::fixed;
    options.host = host;
    PlainSnackBar::show(host, text, options);
}

}  // namespace

// The id is what the service receives as `reason`, the label what the user reads. Labels are
// picked anew at each call, so they follow the language in use, while the ids stay the same in
// every language.
QList<ChannelReportReason> channelReportReasons() {
    return {
        {u"spam"_s, pickText(u"Spam"_s, u"垃圾信息"_s, u"垃圾訊息"_s)},
        {u"fake"_s, pickText(u"False Information"_s, u"虚假信息"_s, u"虛假資訊"_s)},
        {u"violence"_s, pickText(u"Violence"_s, u"暴力内容"_s, u"暴力內容"_s)},
        {u"porn"_s, pickText(u"Adult Content"_s, u"色情内容"_s, u"色情內容"_s)},
        {u"other"_s, pickText(u"Other"_s, u"其他"_s, u"其他"_s)},
    };
}

// Builds the menu from the role in the chat and puts it up as a sheet. Role 3 gets the scheduled
// messages and the deletion, role 2 and role 1 get leaving, and roles 2 and 3 also get the
// subscription requests when the channel asks for approval.
void ChannelProfilePage::_showMoreMenu() {
    if (m_closing)
        return;
    // The flags come from the chat as it is loaded at the tap.
    const std::optional<Chat> shown = chat();
    if (!shown)
        return;
    const qint64 role = shown->myRole;
    const bool owner = role == 3;
    const bool manager = role >= 2;
    const bool subscriber = role >= 1;
    const bool requests = manager && shown->joinApproval;
    // Wraps an action so that the menu closes before it runs: leaving and deleting put up a
    // confirmation sheet of their own, which must come after the menu has been dismissed.
    const auto item = [this](QString label, bool red, std::function<void()> action) {
        return PanelActionSheetItem{std::move(label),
                                    red,
                                    [this, action] {
                                        closeSheet();
                                        action();
                                    },
                                    {}};
    };
    QList<PanelActionSheetItem> items;
    if (owner) {
        items.append(item(pickText(u"Scheduled Channel Messages"_s, u"定时频道消息"_s, u"定時頻道訊息"_s),
                          false, [this] { _openAutoMessages(); }));
    }
    if (requests) {
        PanelActionSheetItem entry = item(pickText(u"Subscription Requests"_s, u"订阅请求"_s, u"訂閱請求"_s),
                                          false, [this] { fireAndForget(_showJoinRequests()); });
        // A function rather than a widget, so the label is made when the sheet asks for it. The
        // guarded pointer turns null should the count object be destroyed before that.
        entry.trailing = [counter = QPointer<PendingJoinRequestCount>(m_pendingCount)] {
            return buildPendingCountLabel(counter);
        };
        items.append(entry);
    }
    // An owner is offered the deletion below instead of leaving.
    if (subscriber && !owner) {
        items.append(
            item(AppLocalizations::current().get(u"leave_channel"), true, [this] { _showLeaveDialog(); }));
    }
    if (owner) {
        items.append(
            item(AppLocalizations::current().get(u"delete_channel"), true, [this] { _showDisbandDialog(); }));
    }
    // A role below 1 matches none of the entries, and a sheet with nothing but its cancel entry is
    // not shown.
    if (items.isEmpty())
        return;
    // The menu's count is asked for as it opens; the newest answer is the one shown.
    if (requests)
        m_pendingCount->request();
    presentSheet(new PanelActionSheet(ProfileListStyle::channel, std::nullopt, std::nullopt, items,
                                      channelCancelEntry()));
}

// The route's factory holds the container, the id and the name but not the screen, so it does not
// matter to it whether the screen still exists when the router calls it.
void ChannelProfilePage::_openAutoMessages() {
    if (m_closing)
        return;
    ProviderContainer* container = &m_container;
    const QString channelId = m_chatId;
    const QString name = displayName();
    pushPageRoute(m_container.read(appRouterProvider), u"channelAutoMessages"_s, [container, channelId, name] {
        return new GroupAutoMessagesPage(*container, channelId, name, true);
    });
}

// Asks before leaving; the request starts only from the sheet's red entry. The title quotes the
// opener's name: "News" gives `Unsubscribe from "News"?`, and no name gives `Unsubscribe from
// "this channel"?`.
void ChannelProfilePage::_showLeaveDialog() {
    if (m_closing)
        return;
    const QString channel = thisChannelName(m_name);
    const QString title =
        pickText(u"Unsubscribe from \"%1\"?"_s, u"取消订阅「%1」？"_s, u"取消訂閱「%1」？"_s).arg(channel);
    const QString message =
        pickText(u"You will stop receiving messages from this channel."_s,
                 u"取消订阅后将不再接收此频道的消息"_s, u"取消訂閱後將不再接收此頻道的訊息"_s);
    ProviderContainer* container = &m_container;
    const QString channelId = m_chatId;
    const QList<PanelActionSheetItem> items{{AppLocalizations::current().get(u"leave_channel"),
                                             true,
                                             [this, container, channelId] {
                                                 closeSheet();
                                                 // The step outlives the screen: the chat list and
                                                 // the selection follow a leave that succeeds later.
                                                 fireAndForget(leaveChatStep(*container, this, channelId));
                                             },
                                             {}}};
    presentSheet(
        new PanelActionSheet(ProfileListStyle::channel, title, message, items, channelCancelEntry()));
}

// Asks before deleting, in the same form as the leave sheet.
void ChannelProfilePage::_showDisbandDialog() {
    if (m_closing)
        return;
    const QString channel = thisChannelName(m_name);
    const QString title = pickText(u"Delete \"%1\"?"_s, u"解散「%1」？"_s, u"解散「%1」？"_s).arg(channel);
    const QString message =
        pickText(u"All subscribers will be removed and channel content will be deleted permanently."_s,
                 u"解散后所有订阅者将被移除，频道内容将被删除，此操作不可恢复"_s,
                 u"解散後所有訂閱者將被移除，頻道內容將被刪除，此操作不可恢復"_s);
    // The handler does not close the sheet itself: _disbandChannel() does so as its first step,
    // before it sends the request.
    const QList<PanelActionSheetItem> items{{AppLocalizations::current().get(u"delete_channel"),
                                             true,
                                             [this] { fireAndForget(_disbandChannel()); },
                                             {}}};
    presentSheet(
        new PanelActionSheet(ProfileListStyle::channel, title, message, items, channelCancelEntry()));
}

// Deletes the channel on the service, then clears the selection, reports it and goes home. A
// failure leaves the selection and the route as they are and is reported only if the screen is
// still there.
QCoro::Task<void> ChannelProfilePage::_disbandChannel() {
    closeSheet();
    // Only locals after the first wait: what the shell shows of the deleted channel goes even
    // when the screen has closed meanwhile.
    ProviderContainer* container = &m_container;
    const QString channelId = m_chatId;
    const QPointer<ChannelProfilePage> self(this);
    // Looked up before the wait, while the screen is still in its window; afterwards there may be
    // no screen left to find it from.
    const QPointer<QWidget> barHost(PlainSnackBar::defaultHost(this));
    api::ApiClient& api = container->read(apiClientProvider);
    const QString path = u"/chat/"_s + api::pathSegment(channelId);
    // Starts as a failure, so a request that throws cannot be taken for a success below.
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    std::optional<QString> thrown;
    try {
        reply = co_await whileAlive(&api, api.del(path));
    } catch (const std::exception& error) {
        thrown = QString::fromUtf8(error.what());
    } catch (...) {
        // Set to an empty text rather than left unset: having a value is what marks the throw, and
        // the bar then shows its prefix alone.
        thrown = QString();
    }
    // Fixed before the selection is cleared. Clearing may close this screen, and the success bar
    // and the way home must still follow for a user who was looking at it when the answer came.
    const bool shown = !self.isNull() && !self->m_closing;
    // With the screen gone a failure ends here without a word. Past this check both failure
    // branches can use `self`, because it was found alive and no wait lies between.
    if (!reply.isSuccess() || thrown) {
        if (!shown)
            co_return;
    }
    if (thrown) {
        self->showBar(pickText(u"Failed to delete channel: "_s, u"解散失败: "_s, u"解散失敗: "_s) + *thrown,
                      true);
        co_return;
    }
    if (!reply.isSuccess()) {
        self->showBar(localizeServerMessage(reply.message(),
                                            {u"Failed to delete channel"_s, std::nullopt, std::nullopt}),
                      true);
        co_return;
    }
    // The row leaves the chat list with the service's "chat_deleted" frame: hiding a chat that
    // no longer exists would only be refused. Clearing the selection may close this screen
    // itself (the desktop panel showing it).
    clearDesktopSelectionOf(*container, channelId);
    // The user left before the answer came: the deletion stands, but they are not pulled home from
    // wherever they are now.
    if (!shown)
        co_return;
    // Goes through the host and not through showBar(), since the screen may have been closed by
    // the cleared selection.
    showChannelBar(barHost, pickText(u"Channel deleted"_s, u"频道已解散"_s, u"頻道已解散"_s), false);
    container->read(appRouterProvider).go(u"/home"_s);
}

// Offers the reasons as a sheet; a tap on one files the report at once, with no further
// confirmation.
void ChannelProfilePage::_showReportDialog() {
    if (m_closing)
        return;
    QList<PanelActionSheetItem> items;
    for (const ChannelReportReason& reason : channelReportReasons()) {
        // A copy for the tap handler: `reason` refers into a list that lasts only as long as the
        // loop.
        const QString id = reason.id;
        items.append({reason.label,
                      false,
                      [this, id] {
                          closeSheet();
                          fireAndForget(_reportChannel(id));
                      },
                      {}});
    }
    presentSheet(new PanelActionSheet(ProfileListStyle::channel, AppLocalizations::current().get(u"report"),
                                      std::nullopt, items, channelCancelEntry()));
}

// The reason is taken by value so that the coroutine keeps its own copy across the wait; the
// handler that passed it may be gone by then.
QCoro::Task<void> ChannelProfilePage::_reportChannel(QString reason) {
    if (m_closing)
        co_return;
    const QPointer<ChannelProfilePage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonObject body{{u"target_id"_s, m_chatId},
                           {u"target_type"_s, u"channel"_s},
                           {u"reason"_s, reason},
                           {u"description"_s, QString()}};
    // One choice files one report: a time-out after the request went out is not sent again.
    api::ApiClient::RequestOptions options;
    options.repeatAfterTimeout = false;
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    bool failed = false;
    try {
        reply = co_await whileAlive(&api, api.post(u"/report"_s, QJsonValue(body), {}, options));
    } catch (...) {
        // Any exception counts as one failure with a fixed text, unlike a refusal below, which
        // shows the service's own message where it can.
        failed = true;
    }
    // The report is filed or refused all the same; what it says goes with the screen.
    if (!self || self->m_closing)
        co_return;
    if (failed) {
        self->showBar(
            pickText(u"Submission failed. Please try again."_s, u"提交失败，请重试"_s, u"提交失敗，請重試"_s),
            true);
        co_return;
    }
    // The service answered and refused. The texts given here are the fallback, worded like the bar
    // for a failed request.
    if (!reply.isSuccess()) {
        self->showBar(localizeServerMessage(reply.message(), {u"Submission failed. Please try again."_s,
                                                              u"提交失败，请重试"_s, u"提交失敗，請重試"_s}),
                      true);
        co_return;
    }
    PlainSnackBar::Options plain;
    plain.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(self, pickText(u"Report submitted"_s, u"举报已提交"_s, u"舉報已提交"_s), plain);
}

}  // namespace zuvaro::app
