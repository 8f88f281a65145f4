// The user profile's menu and the actions about the person shown: the contact, its remark,
// muting, clearing the history, blocking, and starting a chat or a call.
#include "app/features/profile/pages/user_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/call/services/call_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/features/profile/pages/edit_contact_info_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString cancelText() {
    return AppLocalizations::current().get(u"cancel");
}

// A creation or a block is not sent again after a time-out.
constexpr api::ApiRequestOptions kSentOnce{.repeatAfterTimeout = false};

// Whether a refused block says the user is blocked already.
bool saysAlreadyBlocked(const QString& message) {
    // The Chinese phrases are matched as they stand. The English test ignores case and needs both
    // words: "User already BLOCKED" passes, "User is blocked" does not.
    if (message.contains(u"已经屏蔽该用户"_s) || message.contains(u"已屏蔽该用户"_s))
        return true;
    const QString lower = message.toLower();
    return lower.contains(u"already"_s) && lower.contains(u"block"_s);
}

}  // namespace

// ---- sheets ------------------------------------------------------------------------------

PanelActionSheet* UserProfilePage::openSheet() const {
    // Null after closeSheet(), which clears the pointer.
    return qobject_cast<PanelActionSheet*>(m_openSheet.data());
}

// Keeps at most one sheet recorded as open. The old one has to be closed before the new pointers
// are stored, because closeSheet() clears both of them.
void UserProfilePage::presentSheet(PanelActionSheet* sheet) {
    closeSheet();
    m_openSheet = sheet;
    ModalBottomSheet* bottom = PanelActionSheet::present(window(), sheet);
    m_openSheetHost = bottom;
}

// Can be called with nothing open: the cast then gives null and only the pointers are reset. A
// menu action relies on this, since it closes its sheet and may then present another, which calls
// this again.
void UserProfilePage::closeSheet() {
    if (auto* bottom = qobject_cast<ModalBottomSheet*>(m_openSheetHost.data()))
        bottom->dismiss();
    m_openSheetHost = nullptr;
    m_openSheet = nullptr;
}

// ---- menu and contact --------------------------------------------------------------------

void UserProfilePage::_showMoreOptions() {
    QList<PanelActionSheetItem> items;
    // Wraps an action so that the menu is gone before it runs; otherwise a question or page would
    // open while the menu is still up. The closure holds a copy of the action and so does not
    // depend on the local one.
    const auto item = [this](QString label, bool destructive, std::function<void()> action) {
        return PanelActionSheetItem{label, destructive, [this, action] {
                                        closeSheet();
                                        action();
                                    }};
    };
    // The state decides which entries appear. Removing and adding both run _toggleContact(), which
    // reads the state again when tapped, so the direction follows the state at that moment and not
    // the label.
    if (m_state.isContact) {
        items.append(item(keyedText(u"remove_contact_title"_s, u"Remove from Contacts"_s, u"从联系人中移除"_s,
                                    u"從聯絡人中移除"_s),
                          true, [this] { fireAndForget(_toggleContact()); }));
        items.append(item(pickText(u"Edit Contact Info"_s, u"编辑联系人信息"_s, u"編輯聯絡人資訊"_s), false,
                          [this] { fireAndForget(_openEditContactInfoPage()); }));
    } else {
        items.append(
            item(keyedText(u"add_contact"_s, u"Add to Contacts"_s, u"添加到联系人"_s, u"加入聯絡人"_s), false,
                 [this] { fireAndForget(_toggleContact()); }));
    }
    items.append(item(keyedText(u"share_contact"_s, u"Share Contact"_s, u"分享联系人"_s, u"分享聯絡人"_s),
                      false, [this] { _shareContact(); }));
    items.append(
        item(keyedText(u"search_messages"_s, u"Search Messages"_s, u"搜索消息"_s, u"搜尋訊息"_s), false,
             [this] { openSearchMessages(m_container, ProfileCopy::user, m_userId, fallbackName()); }));
    presentSheet(
        new PanelActionSheet(ProfileListStyle::user, std::nullopt, std::nullopt, items, cancelText()));
}

// Brings the contact flag and the remark in line with the contact list. When m_contacts is set,
// findContact() answers; otherwise the first contact that isNamedBy() accepts is taken. Without a
// match both are reset, so a remark does not outlive its contact.
void UserProfilePage::_checkIsContact() {
    const std::optional<ContactItem> contact =
        m_contacts ? findContact() : [this]() -> std::optional<ContactItem> {
        for (const ContactItem& c : m_container.read(contactListProvider).contacts()) {
            if (c.isNamedBy(m_userId))
                return c;
        }
        return std::nullopt;
    }();
    updateState([&](UserProfileState& s) {
        s.isContact = contact.has_value();
        s.remark = contact ? contact->remark : std::nullopt;
    });
}

// Removes or adds the person, depending on the state at the start. Removal asks first and adding
// does not. The page's state changes only after the notifier reports success, so a failure leaves
// the flag and the remark as they were and shows an error bar.
QCoro::Task<void> UserProfilePage::_toggleContact() {
    // Read once before the first wait, so the request concerns the person the question was asked
    // about.
    const QString userId = actionUserId();
    ContactListNotifier& contacts = m_container.read(contactListProvider);
    if (m_state.isContact) {
        const QString name = displayName();
        const QString title = keyedText(u"remove_contact_title"_s, u"Remove from Contacts"_s,
                                        u"从联系人中移除"_s, u"從聯絡人中移除"_s);
        const QString text = keyedText(u"remove_contact_confirm"_s, u"Remove {name} from your contacts?"_s,
                                       u"确定要将 {name} 从联系人中移除吗？"_s,
                                       u"確定要將 {name} 從聯絡人中移除嗎？"_s, {{u"name"_s, name}});
        const QString confirm = pickText(u"Remove"_s, u"移除"_s, u"移除"_s);
        QCoro::Task<bool> asking =
            confirmProfileAction(this, title, text, cancelText(), confirm, profileRed());
        const bool yes = co_await whileAlive(this, std::move(asking));
        if (!yes)
            co_return;
        const bool removed = co_await whileAlive(this, contacts.removeContact(userId));
        if (removed) {
            // The remark is cleared before the bar's text is built, so displayName() below is
            // evaluated on the state after removal, while the question used the name from before
            // it.
            updateState([](UserProfileState& s) {
                s.isContact = false;
                s.remark = std::nullopt;
            });
            showBar(keyedText(u"remove_contact_success"_s, u"Removed {name} from contacts"_s,
                              u"已将 {name} 从联系人中移除"_s, u"已將 {name} 從聯絡人中移除"_s,
                              {{u"name"_s, displayName()}}),
                    false, true);
        } else {
            showBar(keyedText(u"remove_contact_failed"_s, u"Remove failed, please try again"_s,
                              u"移除失败，请重试"_s, u"移除失敗，請稍後重試"_s),
                    true, true);
        }
        co_return;
    }
    const bool added = co_await whileAlive(this, contacts.addContact(userId));
    if (added) {
        // A newly added contact starts without a remark; one still in the state would belong to an
        // earlier contact.
        updateState([](UserProfileState& s) {
            s.isContact = true;
            s.remark = std::nullopt;
        });
        showBar(
            keyedText(u"add_contact_success"_s, u"Added {name} to contacts"_s, u"已将 {name} 添加到联系人"_s,
                      u"已將 {name} 加入聯絡人"_s, {{u"name"_s, displayName()}}),
            false, true);
    } else {
        showBar(keyedText(u"add_contact_failed"_s, u"Add failed, please try again"_s, u"添加失败，请重试"_s,
                          u"加入失敗，請稍後重試"_s),
                true, true);
    }
}

void UserProfilePage::_showContactRequiredForRemark() {
    showBar(pickText(u"Add as a contact to set remarks and tags"_s, u"添加为联系人后可设置备注和标签"_s,
                     u"加入聯絡人後可設定備註和標籤"_s));
}

// Opens the editor for a contact and passes a changed remark on to _applyEditedContactRemark().
// The check stands here as well as in the menu, because the state may have changed since the menu
// was built.
QCoro::Task<void> UserProfilePage::_openEditContactInfoPage() {
    if (!m_state.isContact) {
        _showContactRequiredForRemark();
        co_return;
    }
    // A nickname of blanks counts as none: "  Ann " is passed as "Ann", while "   " gives way to
    // fallbackName().
    const QString nickname = m_state.nickname && !m_state.nickname->trimmed().isEmpty()
                                 ? m_state.nickname->trimmed()
                                 : fallbackName();
    const std::optional<QString> username = m_state.username;
    const QString userId = actionUserId();
    const QString remark = m_state.remark ? m_state.remark->trimmed() : QString();
    // The builder captures plain values and not the page, so it reads nothing of this object when
    // the router calls it.
    auto builder = [nickname, username, userId, remark](PageCloser close) -> QWidget* {
        return new EditContactInfoPage(nickname, username, userId, remark, std::move(close));
    };
    const QString pageName = u"editContactInfo"_s;
    QCoro::Task<std::optional<QVariant>> editing =
        pushPageForResult(m_container.read(appRouterProvider), pageName, builder);
    const std::optional<QVariant> result = co_await whileAlive(this, std::move(editing));
    // Leaving the editor without a result, or with one of another type, changes nothing.
    if (!result || !result->canConvert<EditContactInfoResult>() || m_closing)
        co_return;
    co_await _applyEditedContactRemark(actionUserId(), result->value<EditContactInfoResult>().remark);
}

// Saves the remark, then updates the page and the chat list. The strings are taken by value
// because the coroutine can suspend, and references to a caller's temporaries might not last that
// long.
QCoro::Task<void> UserProfilePage::_applyEditedContactRemark(QString userId, QString remark) {
    const QString next = remark.trimmed();
    const QString current = m_state.remark ? m_state.remark->trimmed() : QString();
    // Both sides are trimmed and a missing remark counts as empty, so " Bob " against "Bob", or
    // blanks against no remark, sends no request.
    if (next == current)
        co_return;
    const bool saved =
        co_await whileAlive(this, m_container.read(contactListProvider).updateRemark(userId, next));
    if (m_closing)
        co_return;
    if (!saved) {
        showBar(keyedText(u"remark_save_failed"_s, u"Failed to save remark, please try again"_s,
                          u"备注保存失败，请重试"_s, u"備註儲存失敗，請稍後重試"_s),
                true, true);
        co_return;
    }
    // A cleared remark is stored as an empty string and not as an absent one. The readers in this
    // code trim it and treat the two alike.
    updateState([&](UserProfileState& s) { s.remark = next; });
    // The chat list needs some name to show, so a cleared remark falls back to the nickname, then
    // to the name the page was opened with, and last to a generic word.
    QString shown = next;
    if (shown.isEmpty()) {
        const QString nickname = m_state.nickname ? m_state.nickname->trimmed() : QString();
        const QString pageName = m_name ? m_name->trimmed() : QString();
        shown = !nickname.isEmpty()   ? nickname
                : !pageName.isEmpty() ? pageName
                                      : pickText(u"User"_s, u"用户"_s, u"用戶"_s);
    }
    ChatListNotifier& chats = m_container.read(chatListProvider);
    // The new name goes into the list straight away; the refresh then runs in the background, and
    // the confirmation does not wait for it.
    chats.updatePrivateChatDisplayName(shown, userId);
    fireAndForget(chats.silentRefresh(true));
    showBar(keyedText(u"remark_saved"_s, u"Remark saved"_s, u"备注已保存"_s, u"備註已儲存"_s), false, true);
}

// ---- mute --------------------------------------------------------------------------------

void UserProfilePage::_loadMuteStatus() {
    // Uses the chat the page was opened with. _loadMuteStatusFromChat() does the same lookup for
    // the private chat id kept in the state.
    if (m_chatId && !m_chatId->isEmpty())
        _loadMuteStatusFromChatId(*m_chatId);
}

// Looks only at the chats already loaded and sends no request. If the id is not among them, the
// mute state stays as it is.
void UserProfilePage::_loadMuteStatusFromChatId(const QString& chatId) {
    for (const ChatItem& chat : m_container.read(chatListProvider).state().allChats()) {
        if (chat.id == chatId) {
            const bool muted = chat.isMuted;
            updateState([muted](UserProfileState& s) { s.muted = muted; });
            return;
        }
    }
}

void UserProfilePage::_loadMuteStatusFromChat() {
    if (m_state.privateChatId)
        _loadMuteStatusFromChatId(*m_state.privateChatId);
}

// Finds a chat to mute, asks the service to toggle it and copies the outcome into the page and the
// chat list. The id comes from the state's private chat, else from the page's own chat, else from
// a chat created on the spot. Without an id it ends with no message.
QCoro::Task<void> UserProfilePage::_toggleMute() {
    std::optional<QString> chatId = m_state.privateChatId;
    if (!chatId || chatId->isEmpty())
        chatId = m_chatId;
    ChatListNotifier& chats = m_container.read(chatListProvider);
    if (!chatId || chatId->isEmpty()) {
        const std::optional<ChatItem> chat =
            co_await whileAlive(this, chats.createPrivateChatFromServer(m_avatar, m_userId, fallbackName()));
        if (chat) {
            chatId = chat->id;
            // Kept in the state so that the next toggle uses this chat instead of creating one
            // again.
            m_state.privateChatId = chat->id;
        }
    }
    if (!chatId || chatId->isEmpty() || m_closing)
        co_return;
    api::ApiResponse<bool> response;
    try {
        response = co_await whileAlive(this, m_container.read(chatServiceProvider).toggleMuteChat(*chatId));
    } catch (const std::exception&) {
        showBar(pickText(u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s));
        co_return;
    }
    if (m_closing)
        co_return;
    if (response.isSuccess()) {
        // The value in the answer wins over the page's own idea. Only when the answer has none is
        // the present state flipped: from not muted to muted, or back.
        const bool muted = response.data() ? *response.data() : !m_state.muted;
        updateState([muted](UserProfileState& s) { s.muted = muted; });
        // The chat list, and the notification muting that follows it, agree with the server.
        for (const ChatItem& row : chats.state().allChats()) {
            if (row.id == *chatId) {
                ChatItemChange change;
                change.isMuted = muted;
                chats.updateChat(row.copyWith(change));
                // Leaves the loop directly after the update, so it does not step on through a list
                // that updateChat() may have changed.
                break;
            }
        }
        showBar(muted ? AppLocalizations::current().get(u"muted")
                      : pickText(u"Unmuted"_s, u"已取消静音"_s, u"已取消靜音"_s),
                false, false, 1000);
        co_return;
    }
    const QString message =
        localizeServerMessage(response.message(), {u"Update failed"_s, u"设置失败"_s, u"設定失敗"_s});
    showBar(
        pickText(u"Failed to update: "_s + message, u"设置失败: "_s + message, u"設定失敗："_s + message));
}

// ---- clearing ----------------------------------------------------------------------------

void UserProfilePage::_showClearChatDialog() {
    // Both entries close the sheet and start clearing at once; choosing one is the confirmation,
    // and no further question follows. They differ only in the flag passed on.
    const auto item = [this](QString label, bool forBoth) {
        return PanelActionSheetItem{label, true, [this, forBoth] {
                                        closeSheet();
                                        fireAndForget(_clearChatHistory(forBoth));
                                    }};
    };
    const QList<PanelActionSheetItem> items{
        item(keyedText(u"clear_for_me_only"_s, u"Clear for Me"_s, u"仅为我清空"_s, u"僅為我清空"_s), false),
        item(keyedText(u"clear_for_both"_s, u"Clear for Both"_s, u"为双方清空"_s, u"為雙方清空"_s), true),
    };
    presentSheet(
        new PanelActionSheet(ProfileListStyle::user,
                             keyedText(u"clear_chat_with_user"_s, u"Clear chat history with {name}?"_s,
                                       u"清空与 {name} 的聊天记录？"_s, u"清空與 {name} 的聊天記錄？"_s,
                                       {{u"name"_s, fallbackThisUserName(m_name)}}),
                             keyedText(u"cannot_undo"_s, u"This action cannot be undone"_s,
                                       u"此操作无法撤销"_s, u"此操作無法復原"_s),
                             items, cancelText()));
}

// Runs runClear() and turns an exception from either of its requests into one bar. Its callers
// start it with fireAndForget() and do not look at the outcome, so the failure has to be reported
// here. Refusals that arrive as ordinary answers are reported inside runClear().
QCoro::Task<void> UserProfilePage::_clearChatHistory(bool forBoth) {
    try {
        co_await runClear(forBoth);
    } catch (const std::exception&) {
        if (!m_closing)
            showBar(
                pickText(u"Clear failed, please try again"_s, u"清空失败，请重试"_s, u"清空失敗，請重試"_s));
    }
}

// Works in two requests: the first asks for the private chat with this person to learn its uuid,
// the second clears that chat. The lists are reloaded only after the second succeeds. Each wait is
// followed by a check of m_closing, so that a page on its way out is not touched.
QCoro::Task<void> UserProfilePage::runClear(bool forBoth) {
    const QString failed =
        pickText(u"Clear failed, please try again"_s, u"清空失败，请重试"_s, u"清空失敗，請重試"_s);
    const QJsonObject body{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{actionUserId()}}};
    const QString createPath = u"/chat/create"_s;
    QCoro::Task<api::ApiResponse<QJsonValue>> creating =
        m_container.read(apiClientProvider).post(createPath, QJsonValue(body), {}, kSentOnce);
    const api::ApiResponse<QJsonValue> created = co_await whileAlive(this, std::move(creating));
    if (m_closing)
        co_return;
    // A refused creation reports as the missing uuid does, rather than saying nothing.
    if (!created.isSuccess() || !created.data() || !created.data()->isObject()) {
        showBar(failed);
        co_return;
    }
    const QJsonValue uuidValue = created.data()->toObject().value(u"uuid"_s);
    // A missing or null uuid becomes an absent value. Anything else goes through json::asText(),
    // so the field need not be a JSON string to be accepted here.
    const std::optional<QString> uuid = uuidValue.isUndefined() || uuidValue.isNull()
                                            ? std::nullopt
                                            : std::optional<QString>(json::asText(uuidValue));
    // Stored before the check for emptiness, so an answer without a uuid also replaces an earlier
    // id. _toggleMute() then falls back to the page's own chat id.
    m_state.privateChatId = uuid;
    if (!uuid || uuid->isEmpty()) {
        showBar(failed);
        co_return;
    }
    ChatService& service = m_container.read(chatServiceProvider);
    // Each task in a named local: g++ 12 mishandles coroutine temporaries of a conditional.
    api::ApiResponse<QJsonValue> cleared;
    if (forBoth) {
        QCoro::Task<api::ApiResponse<QJsonValue>> clearing = service.clearChatHistoryForBoth(*uuid);
        cleared = co_await whileAlive(this, std::move(clearing));
    } else {
        QCoro::Task<api::ApiResponse<QJsonValue>> clearing = service.clearChatHistory(*uuid);
        cleared = co_await whileAlive(this, std::move(clearing));
    }
    if (m_closing)
        co_return;
    // A refusal leaves the message list alone, since nothing is known to have been cleared.
    if (!cleared.isSuccess()) {
        showBar(localizeServerMessage(cleared.message(), {u"Clear failed"_s, u"清空失败"_s, u"清空失敗"_s}));
        co_return;
    }
    // Only now, after the server has cleared the chat, is the cached message list dropped; done
    // earlier, a reload could bring the old messages back. The chat list is refreshed without
    // waiting for it.
    m_container.invalidate(messageListProvider(*uuid));
    fireAndForget(m_container.read(chatListProvider).refresh());
    showBar(forBoth ? keyedText(u"chat_history_cleared_for_both"_s, u"Chat history cleared for both sides"_s,
                                u"已为双方清空聊天记录"_s, u"已為雙方清空聊天記錄"_s)
                    : keyedText(u"chat_history_cleared"_s, u"Chat history cleared"_s, u"聊天记录已清空"_s,
                                u"聊天記錄已清空"_s));
}

// ---- blocking ----------------------------------------------------------------------------

QCoro::Task<void> UserProfilePage::_loadBlockStatus() {
    QUrlQuery query;
    // The id is encoded by hand because QUrlQuery leaves a plus sign as it is, and servers
    // commonly read that as a blank: "a+b" is sent as "a%2Bb".
    query.addQueryItem(u"user_id"_s, QString::fromLatin1(QUrl::toPercentEncoding(actionUserId())));
    api::ApiResponse<QJsonValue> response;
    // Separates an exception, already logged in the handler, from a refused answer, which is
    // logged further down, so that each failure is logged once.
    bool failed = false;
    try {
        const QString checkPath = u"/user/blocked/check"_s;
        QCoro::Task<api::ApiResponse<QJsonValue>> checking =
            m_container.read(apiClientProvider).get(checkPath, query);
        response = co_await whileAlive(this, std::move(checking));
    } catch (const std::exception& error) {
        warningPrint(u"[UserProfile] Load block status error: "_s + QString::fromUtf8(error.what()));
        failed = true;
    }
    if (m_closing)
        co_return;
    if (!failed && response.isSuccess() && response.data()) {
        // A missing field, or one that is not a boolean, counts as not blocked.
        const bool blocked = response.data()->toObject().value(u"is_blocked"_s).toBool(false);
        // The answer and the end of loading go into one update, so the page does not pass through
        // a state with only one of them.
        updateState([blocked](UserProfileState& s) {
            s.blocked = blocked;
            s.blockStatusLoading = false;
        });
        co_return;
    }
    if (!failed)
        warningPrint(u"[UserProfile] Load block status error: "_s + response.message());
    // A failed check ends the loading state but leaves the blocked flag at its former value.
    if (m_state.blockStatusLoading)
        updateState([](UserProfileState& s) { s.blockStatusLoading = false; });
}

// Blocking and unblocking take different paths. For a person not blocked this only opens the sheet
// and ends; runBlock() does the work once the sheet's entry is tapped. Unblocking is asked about
// and carried out here, and the flag is cleared only after the server agrees.
QCoro::Task<void> UserProfilePage::_toggleBlock() {
    if (!m_state.blocked) {
        _showBlockDialog();
        co_return;
    }
    // The same name is used in all languages of the question: the nickname if the state has one,
    // else the name the page was opened with, each passed through fallbackThisUserName().
    const QString name = fallbackThisUserName(m_state.nickname ? m_state.nickname : m_name);
    const QString title = keyedText(u"unblock_title"_s, u"Unblock"_s, u"取消屏蔽"_s, u"取消封鎖"_s);
    const QString text =
        keyedText(u"unblock_confirm"_s, u"Unblock \"{name}\"?"_s, u"确定要取消对 \"{name}\" 的屏蔽吗？"_s,
                  u"確定要取消對「{name}」的封鎖嗎？"_s, {{u"name"_s, name}});
    QCoro::Task<bool> asking =
        confirmProfileAction(this, title, text, cancelText(), title, AppColors::primaryFor(this));
    const bool yes = co_await whileAlive(this, std::move(asking));
    if (!yes || m_closing)
        co_return;
    api::ApiResponse<QJsonValue> response;
    try {
        // The id is part of the path here, whereas runBlock() sends it in the body, so it has to
        // be made into a path segment first.
        const QString unblockPath = u"/user/blocked/"_s + api::pathSegment(actionUserId());
        QCoro::Task<api::ApiResponse<QJsonValue>> unblocking =
            m_container.read(apiClientProvider).del(unblockPath);
        response = co_await whileAlive(this, std::move(unblocking));
    } catch (const std::exception&) {
        if (!m_closing)
            showBar(keyedText(u"unblock_failed"_s, u"Operation failed, please try again"_s,
                              u"操作失败，请重试"_s, u"操作失敗，請稍後重試"_s));
        // Returns from the handler, so the code below sees only an answer that really arrived and
        // not the empty response declared above.
        co_return;
    }
    if (m_closing)
        co_return;
    if (response.isSuccess()) {
        updateState([](UserProfileState& s) { s.blocked = false; });
        showBar(keyedText(u"unblock_success"_s, u"Unblocked"_s, u"已取消屏蔽"_s, u"已取消封鎖"_s));
        co_return;
    }
    showBar(localizeServerMessage(response.message(), {u"Operation failed. Please try again."_s,
                                                       u"操作失败，请重试"_s, u"操作失敗，請重試"_s}));
}

// The sheet itself is the confirmation: tapping its single entry closes it and starts runBlock().
void UserProfilePage::_showBlockDialog() {
    const QList<PanelActionSheetItem> items{
        {keyedText(u"block_user"_s, u"Block User"_s, u"屏蔽用户"_s, u"封鎖用戶"_s), true,
         [this] {
             closeSheet();
             fireAndForget(runBlock());
         }},
    };
    presentSheet(
        new PanelActionSheet(ProfileListStyle::user,
                             keyedText(u"block_user_title"_s, u"Block {name}?"_s, u"屏蔽 {name}？"_s,
                                       u"封鎖 {name}？"_s, {{u"name"_s, fallbackThisUserName(m_name)}}),
                             keyedText(u"block_user_message"_s,
                                       u"You will no longer receive messages from this user after blocking"_s,
                                       u"屏蔽后将无法收到对方的消息"_s, u"封鎖後將無法收到對方的訊息"_s),
                             items, cancelText()));
}

// Sends the block and sets the flag from the outcome. An exception and a refusal both leave the
// flag unchanged; the first gives a fixed text, the second one based on the server's message.
QCoro::Task<void> UserProfilePage::runBlock() {
    const QJsonObject body{{u"user_id"_s, actionUserId()}};
    api::ApiResponse<QJsonValue> response;
    try {
        const QString blockPath = u"/user/blocked"_s;
        QCoro::Task<api::ApiResponse<QJsonValue>> blocking =
            m_container.read(apiClientProvider).post(blockPath, QJsonValue(body), {}, kSentOnce);
        response = co_await whileAlive(this, std::move(blocking));
    } catch (const std::exception&) {
        if (!m_closing)
            showBar(keyedText(u"block_failed"_s, u"Block failed, please try again"_s, u"屏蔽失败，请重试"_s,
                              u"封鎖失敗，請稍後重試"_s));
        co_return;
    }
    if (m_closing)
        co_return;
    // Being blocked already is the state that was asked for, so this refusal counts as success. It
    // can happen when an earlier attempt timed out here but had reached the server, or when the
    // page's flag was out of date.
    if (response.isSuccess() || saysAlreadyBlocked(response.message())) {
        updateState([](UserProfileState& s) { s.blocked = true; });
        showBar(keyedText(u"block_success"_s, u"Blocked"_s, u"已屏蔽"_s, u"已封鎖"_s));
        co_return;
    }
    showBar(localizeServerMessage(response.message(), {u"Block failed. Please try again."_s,
                                                       u"屏蔽失败，请重试"_s, u"封鎖失敗，請重試"_s}));
}

// ---- chat and call -----------------------------------------------------------------------

QCoro::Task<void> UserProfilePage::_startChat() {
    // A second tap while a chat is being created does nothing, so the flag has to be cleared again
    // on the way out, as the last line does.
    if (m_state.busy)
        co_return;
    // An embedded page that was opened with a chat id needs no new chat: closing the panel is
    // enough, and nothing is requested.
    if (m_embedded && m_chatId && !m_chatId->isEmpty()) {
        closeDesktopProfilePanel(m_container);
        co_return;
    }
    updateState([](UserProfileState& s) { s.busy = true; });
    std::optional<ChatItem> chat;
    try {
        chat =
            co_await whileAlive(this, m_container.read(chatListProvider)
                                          .createPrivateChatFromServer(m_avatar, m_userId, fallbackName()));
    } catch (const std::exception&) {
        // An exception is treated like a creation that gave no chat: the selection and the panel
        // stay as they are, and only the busy flag is taken back.
        chat.reset();
    }
    if (m_closing)
        co_return;
    if (chat) {
        // The id and its details live in two providers. Both are set before the panel closes, so
        // they name the same chat by then.
        m_container.read(selectedChatIdProvider).set(chat->id);
        m_container.read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chat->id, fallbackName(), m_avatar, ChatType::private_));
        closeDesktopProfilePanel(m_container);
    }
    updateState([](UserProfileState& s) { s.busy = false; });
}

// Places a call and opens the call screen when it succeeds. A blocked person is turned away before
// the busy flag is set or the service is asked.
QCoro::Task<void> UserProfilePage::_startCall(CallType type) {
    if (m_state.blocked) {
        showBar(pickText(u"This user is blocked and cannot be called"_s, u"已屏蔽该用户，无法发起通话"_s,
                         u"已封鎖該用戶，無法發起通話"_s));
        co_return;
    }
    updateState([](UserProfileState& s) { s.busy = true; });
    CallService& calls = m_container.read(callServiceProvider);
    bool placed = false;
    try {
        placed = co_await whileAlive(this, calls.startCall(m_avatar, fallbackName(), m_userId, type));
    } catch (const std::exception&) {
        // An exception joins the ordinary failure path below, which takes its text from the
        // service's state and not from the exception. If the service holds no message, or an empty
        // one, no bar is shown.
        placed = false;
    }
    if (m_closing)
        co_return;
    if (placed) {
        m_container.read(appRouterProvider).push(u"/call"_s);
    } else if (const std::optional<QString> error = calls.state().errorMessage; error && !error->isEmpty()) {
        // A call's failure looks as it does on the call screens, wherever the call was placed.
        PlainSnackBar::show(this, *error);
    }
    // Reached whether or not the call was placed, so the page is usable again when the user comes
    // back from the call screen.
    updateState([](UserProfileState& s) { s.busy = false; });
}

}  // namespace zuvaro::app
