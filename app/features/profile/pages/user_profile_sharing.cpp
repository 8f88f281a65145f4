// The user profile's ways of passing the profile on (the contact card to a friend, the QR card,
// the account link and the copy action), the report page and the full-screen avatar.
#include "app/features/profile/pages/user_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/models/message.h"
#include "app/core/models/message_content.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/qr_payload.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/pages/avatar_full_screen.h"
#include "app/features/profile/pages/profile_share_views.h"
#include "app/features/profile/pages/report_page.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The green of the sharing bars.
constexpr QRgb kShareGreen = 0xFF4FAE4E;

// Makes absent, empty and blank text all come out as none, so the contact card carries either a
// trimmed value or no value.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

}  // namespace

// ---- sheets ------------------------------------------------------------------------------

QWidget* UserProfilePage::presentShareSheet(QWidget* content, QPointer<QWidget>& slot, double fraction) {
    // Each slot holds at most one sheet: whatever it still shows is dismissed before the new one
    // takes its place. Sheets in other slots are not touched, so callers close those themselves.
    dismissShareSheet(slot);
    ModalBottomSheet::Options options;
    // A fraction above 0 sets the start, least and greatest height alike, so the sheet keeps one
    // height; otherwise the default options stand.
    if (fraction > 0) {
        options.initialFraction = fraction;
        options.minFraction = fraction;
        options.maxFraction = fraction;
    }
    auto* sheet = new ModalBottomSheet(window(), content, options);
    slot = sheet;
    sheet->open();
    return sheet;
}

void UserProfilePage::dismissShareSheet(QPointer<QWidget>& slot) {
    // An empty slot, or one whose sheet was already deleted, casts to null, so calling this again
    // does nothing more than clear the slot.
    if (auto* sheet = qobject_cast<ModalBottomSheet*>(slot.data()))
        sheet->dismiss();
    slot = nullptr;
}

ProfileShareSheet* UserProfilePage::shareSheet() const {
    auto* sheet = qobject_cast<ModalBottomSheet*>(m_shareSheet.data());
    // The slot can still point at a sheet that was dismissed but not yet deleted, so the content
    // is given out only while the sheet is undismissed. The cast also gives null when the content
    // is of another type.
    return sheet && !sheet->isDismissed() ? qobject_cast<ProfileShareSheet*>(sheet->content()) : nullptr;
}

FriendSelectorSheet* UserProfilePage::friendSelector() const {
    auto* sheet = qobject_cast<ModalBottomSheet*>(m_friendSelector.data());
    return sheet && !sheet->isDismissed() ? qobject_cast<FriendSelectorSheet*>(sheet->content()) : nullptr;
}

ProfileQrCard* UserProfilePage::qrCard() const {
    auto* sheet = qobject_cast<ModalBottomSheet*>(m_qrCard.data());
    return sheet && !sheet->isDismissed() ? qobject_cast<ProfileQrCard*>(sheet->content()) : nullptr;
}

void UserProfilePage::showGreenBar(const QString& text, bool check) {
    PlainSnackBar::Options options;
    options.background = QColor::fromRgba(kShareGreen);
    options.behavior = PlainSnackBar::Behavior::floating;
    options.mark = check ? PlainSnackBar::Mark::check : PlainSnackBar::Mark::none;
    PlainSnackBar::show(this, text, options);
}

// ---- the avatar and the report page --------------------------------------------------------

void UserProfilePage::_showAvatarFullScreen() {
    router::Router& router = m_container.read(appRouterProvider);
    // The header's avatar, where the large one comes from and goes back to.
    QRect from;
    // The rectangle is in global coordinates, because the full-screen view does not share the
    // header's coordinate system. It stays empty when the header avatar is missing or hidden.
    if (m_avatarWidget && m_avatarWidget->isVisible())
        from = QRect(m_avatarWidget->mapToGlobal(QPoint(0, 0)), m_avatarWidget->size());
    const QString name = displayName();
    // A state avatar that is set but empty still wins over m_avatar, so a picture cleared by a
    // realtime frame does not come back from the value the page holds beside its state.
    const std::optional<QString> avatar = m_state.avatar ? m_state.avatar : m_avatar;
    const QString userId = m_userId;
    // The close callback needs the key of its own router entry, which is known only after the
    // push. Both share this string: it starts empty, is filled below and is read when the view
    // closes.
    auto key = std::make_shared<QString>();
    const QPointer<router::Router> routerGuard(&router);
    router::Page page;
    page.kind = router::PageKind::noTransition;
    page.opaque = false;
    page.view = [name, avatar, userId, from, key, routerGuard](const router::RouterState&) -> QWidget* {
        return new AvatarFullScreen(name, avatar, userId, from, [key, routerGuard] {
            // Matching on the key limits the pop to this entry, so a second close request leaves
            // the pages beneath alone. The guard covers a router that is gone by then.
            if (routerGuard)
                routerGuard->popWhile(
                    [key](const router::Router::Entry& entry) { return entry.key == *key; });
        });
    };
    router.pushPage(u"avatarFullScreen"_s, std::move(page));
    // The entry on top right after the push is taken to be the avatar page, so nothing else may be
    // pushed between these two steps.
    if (!router.stack().isEmpty())
        *key = router.stack().constLast().key;
}

void UserProfilePage::_showReportPage() {
    ProviderContainer& container = m_container;
    // The id and name are copied, so the builder does not need this page to be alive when it runs.
    const QString targetId = m_userId;
    const QString targetName = fallbackUserName(m_name);
    auto builder = [&container, targetId, targetName](PageCloser close) -> QWidget* {
        return new ReportPage(container, targetId, u"user"_s, targetName, [close] { close(std::nullopt); });
    };
    // Not waited for: the page closes itself.
    fireAndForget(pushPageForResult(m_container.read(appRouterProvider), u"report"_s, builder));
}

// ---- the share sheet -----------------------------------------------------------------------

void UserProfilePage::_shareContact() {
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* preview = new ProfileSharePreview(displayName(), m_state.username.value_or(QString()).trimmed(),
                                            m_state.avatar ? m_state.avatar : m_avatar, m_userId,
                                            m_state.nicknameColor, m_state.bio.value_or(QString()), dark);
    // Every action closes the sheet first, then runs on this screen.
    const auto action = [this](std::function<void()> run) {
        return [this, run = std::move(run)] {
            dismissShareSheet(m_shareSheet);
            run();
        };
    };
    // Share and Send both lead to _sendContactCard() and differ only in icon, text and colour. The
    // actions that return a task are started without waiting, since a button callback cannot await
    // them.
    const QList<ProfileShareSheet::Action> actions{
        {SubpageIcon::share, pickText(u"Share"_s, u"分享名片"_s, u"分享名片"_s), AppColors::primaryFor(this),
         action([this] { fireAndForget(_sendContactCard()); })},
        {SubpageIcon::qrCode, pickText(u"QR Card"_s, u"二维码名片"_s, u"QR 名片"_s), QColor(0x00, 0x96, 0x88),
         action([this] { _showProfileQrCard(); })},
        {SubpageIcon::link, pickText(u"Copy Link"_s, u"复制链接"_s, u"複製連結"_s),
         QColor::fromRgba(0xFF111827), action([this] { fireAndForget(_copyAccountLink()); })},
        {SubpageIcon::send, pickText(u"Send"_s, u"发送给好友"_s, u"傳送好友"_s), profileGreen(),
         action([this] { fireAndForget(_sendContactCard()); })},
    };
    auto* content = new ProfileShareSheet(preview, actions, dark);
    connect(content, &ProfileShareSheet::cancelled, this, [this] { dismissShareSheet(m_shareSheet); });
    presentShareSheet(content, m_shareSheet);
}

// ---- the contact card ----------------------------------------------------------------------

QCoro::Task<void> UserProfilePage::_sendContactCard() {
    ContactListNotifier& contacts = m_container.read(contactListProvider);
    try {
        QCoro::Task<void> refreshing = contacts.refresh();
        co_await whileAlive(this, std::move(refreshing));
    } catch (const std::exception&) {
        // The selector shows the contacts held so far.
    }
    // The page may have begun to close while the contacts were refreshing, and no sheet should
    // open on it then.
    if (m_closing)
        co_return;
    auto* selector = new FriendSelectorSheet(
        m_container, [this](const QString& id, const QString& name, const std::optional<QString>& avatar) {
            // The selector goes first, so the friend cannot be picked twice while the card is
            // being sent; progress and result show up as bars on this page.
            dismissShareSheet(m_friendSelector);
            fireAndForget(sendContactCardTo(id, name, avatar));
        });
    connect(selector, &FriendSelectorSheet::closeRequested, this,
            [this] { dismissShareSheet(m_friendSelector); });
    // The fraction fixes the selector at 0.7, so it cannot be dragged to another height.
    presentShareSheet(selector, m_friendSelector, 0.7);
}

// Creates or finds the private chat, sends the card, shows it in that chat's list and then reloads
// the chat list. The parameters are taken by value because the coroutine runs on after its caller
// returns, when the selector that supplied the strings may be gone.
QCoro::Task<void> UserProfilePage::sendContactCardTo(QString friendId, QString friendName,
                                                     std::optional<QString> friendAvatar) {
    const QString userId = actionUserId().trimmed();
    friendId = friendId.trimmed();
    // Both ids are trimmed before the test, so one of blanks alone also stops here, before a chat
    // is created for a card that could not be used.
    if (userId.isEmpty() || friendId.isEmpty()) {
        if (!m_closing)
            showBar(pickText(u"Profile card is incomplete and cannot be sent."_s,
                             u"名片信息不完整，发送失败"_s, u"名片資訊不完整，傳送失敗"_s),
                    true, true);
        co_return;
    }
    try {
        QCoro::Task<std::optional<ChatItem>> creating =
            m_container.read(chatListProvider)
                .createPrivateChatFromServer(friendAvatar, friendId, friendName);
        const std::optional<ChatItem> chat = co_await whileAlive(this, std::move(creating));
        // Each wait is followed by this test, because the page may start closing meanwhile.
        // Closing during this first wait means that the card is not sent at all.
        if (m_closing)
            co_return;
        if (!chat) {
            showBar(pickText(u"Failed to create chat"_s, u"创建会话失败"_s, u"建立會話失敗"_s), true, true);
            co_return;
        }
        // The card is filled after the chat exists, so it carries the name, avatar and colours
        // held at that moment, while the user id was fixed at the start.
        ContactCardInfo card;
        card.userId = userId;
        card.nickname = displayName();
        card.username = trimmedOrNone(m_state.username);
        // The fallback is chosen before trimming: an empty state avatar gives a card without a
        // picture and does not fall back to m_avatar.
        card.avatar = trimmedOrNone(m_state.avatar ? m_state.avatar : m_avatar);
        card.bio = trimmedOrNone(m_state.bio);
        card.nicknameColor = trimmedOrNone(m_state.nicknameColor);
        card.emojiAvatar = trimmedOrNone(m_state.emojiStatus);
        MessageContent content;
        content.contact = card;
        const QString chatId = chat->id;
        QCoro::Task<api::ApiResponse<Message>> sending =
            m_container.read(chatServiceProvider).sendMessage(chatId, content, 10);
        const api::ApiResponse<Message> sent = co_await whileAlive(this, std::move(sending));
        if (m_closing)
            co_return;
        // A success without a message is handled as a failure too, because the steps below read
        // the message's contents.
        if (!sent.isSuccess() || !sent.data()) {
            showBar(localizeServerMessage(sent.message(), {AppLocalizations::current().get(u"failed"),
                                                           u"发送失败"_s, u"發送失敗"_s}),
                    true, true);
            co_return;
        }
        // The friend chat's list holds the card at once, before the chat list reloads: the list
        // of the chat the service filed the message under (a chat's list takes only those).
        const Message message = *sent.data();
        // A reply that names no chat is filed under the chat it was sent to.
        const QString listId = message.chatId.isEmpty() ? chatId : message.chatId;
        m_container.read(messageListProvider(listId)).handleRealtimeMessage(message, u"profile_card_send"_s);
        QCoro::Task<void> reloading = m_container.read(chatListProvider).refresh();
        co_await whileAlive(this, std::move(reloading));
        if (m_closing)
            co_return;
        showGreenBar(keyedText(u"send_contact_success"_s, u"Sent {name}'s contact card to {friend}"_s,
                               u"已将 {name} 的名片发送给 {friend}"_s, u"已將 {name} 的名片傳送給 {friend}"_s,
                               {{u"name"_s, displayName()}, {u"friend"_s, friendName}}),
                     true);
    } catch (const std::exception& error) {
        // The warning is logged even when the page is closing; only the bar depends on the page
        // still being open.
        warningPrint(u"[UserProfile] Sending the contact card failed: "_s + QString::fromUtf8(error.what()));
        if (!m_closing)
            showBar(pickText(u"Send failed, please try again"_s, u"发送失败，请重试"_s,
                             u"發送失敗，請稍後重試"_s),
                    true, true);
    }
}

// ---- the QR card ---------------------------------------------------------------------------

void UserProfilePage::_showProfileQrCard() {
    // The QR code encodes actionUserId(), while the visible card is built with m_userId; keep the
    // two apart when changing either.
    auto* card = new ProfileQrCard(displayName(), m_state.username.value_or(QString()).trimmed(),
                                   m_state.avatar ? m_state.avatar : m_avatar, m_userId,
                                   m_state.nicknameColor, buildUserQrPayload(actionUserId()));
    connect(card, &ProfileQrCard::shareRequested, this, [this] {
        // The friend selector uses a slot of its own, so opening it would not dismiss the QR card;
        // it has to be closed here first.
        dismissShareSheet(m_qrCard);
        fireAndForget(_sendContactCard());
    });
    connect(card, &ProfileQrCard::copyRequested, this, [this] {
        dismissShareSheet(m_qrCard);
        fireAndForget(_copyAccountLink());
    });
    connect(card, &ProfileQrCard::cancelled, this, [this] { dismissShareSheet(m_qrCard); });
    presentShareSheet(card, m_qrCard);
}

// ---- the account link ----------------------------------------------------------------------

QCoro::Task<std::optional<SystemSettings>> UserProfilePage::shareSettings() {
    // Tries three sources in order: settings already held, a load already running, then a read of
    // its own. The notifier is kept in a QPointer because it may be destroyed during the wait.
    QPointer<SystemSettingsNotifier> notifier = &m_container.read(systemSettingsProvider);
    if (notifier->state().settings) {
        const std::optional<SystemSettings> held = notifier->state().settings;
        co_return held;
    }
    if (notifier->state().isLoading()) {
        // Its load, as it ends (or the notifier goes).
        auto loaded = std::make_shared<Completion>();
        // This object is the receiver of both connections below, so deleting it cuts them
        // together.
        auto context = std::make_unique<QObject>();
        // The first state change of whatever kind ends the wait, so the settings are looked at
        // again afterwards and not assumed to be there.
        QObject::connect(notifier.data(), &NotifierBase::stateChanged, context.get(),
                         [loaded] { loaded->complete(); });
        // Without this connection a notifier destroyed in mid-load would leave the coroutine
        // waiting with nothing to wake it.
        QObject::connect(notifier.data(), &QObject::destroyed, context.get(),
                         [loaded] { loaded->complete(); });
        Completion::Awaiter waiter = loaded->wait();
        co_await waiter;
        // Disconnects before going on, so later state changes no longer reach the finished
        // completion.
        context.reset();
        // When the notifier is gone or its load brought no settings, control falls through to the
        // direct read below.
        if (notifier && notifier->state().settings) {
            const std::optional<SystemSettings> loadedSettings = notifier->state().settings;
            co_return loadedSettings;
        }
    }
    try {
        QCoro::Task<SystemSettings> reading =
            m_container.read(systemSettingsServiceProvider).getSettings(false);
        const SystemSettings settings = co_await std::move(reading);
        co_return settings;
    } catch (const std::exception&) {
        // A failed read becomes none and not an exception, so the share target can still be built,
        // with an empty base address.
        co_return std::nullopt;
    }
}

QCoro::Task<ProfileShareTarget> UserProfilePage::_buildProfileShareTarget() {
    const QString userId = actionUserId();
    ProfileShareTarget target;
    // The QR payload needs no settings and is built before the wait, so it does not depend on how
    // the read ends.
    target.qrPayload = buildUserQrPayload(userId);
    QCoro::Task<std::optional<SystemSettings>> reading = shareSettings();
    const std::optional<SystemSettings> settings = co_await whileAlive(this, std::move(reading));
    const QString base = settings ? settings->registerBaseUrl() : QString();
    // Name and avatar are read after the wait and so reflect profile changes that arrived
    // meanwhile; the user id is the one from before it.
    const std::optional<QString> avatar = m_state.avatar ? m_state.avatar : m_avatar;
    target.accountLink = buildProfileShareLink(base, userId, displayName(), avatar.value_or(QString()));
    co_return target;
}

QCoro::Task<void> UserProfilePage::_copyAccountLink() {
    try {
        QCoro::Task<ProfileShareTarget> building = _buildProfileShareTarget();
        const ProfileShareTarget target = co_await whileAlive(this, std::move(building));
        if (m_closing)
            co_return;
        // A target with nothing to copy stops here, so the clipboard keeps what the user had in
        // it.
        if (!target.isAvailable()) {
            _showShareUnavailable();
            co_return;
        }
        QGuiApplication::clipboard()->setText(target.primaryText());
        // The bar names what was copied: without an account link it speaks of the QR content.
        showGreenBar(target.accountLink.isEmpty()
                         ? pickText(u"QR code content copied"_s, u"二维码内容已复制"_s, u"QR 內容已複製"_s)
                         : pickText(u"Account link copied"_s, u"账号链接已复制"_s, u"帳號連結已複製"_s),
                     false);
    } catch (const std::exception&) {
        if (!m_closing)
            _showShareUnavailable();
    }
}

void UserProfilePage::_showShareUnavailable() {
    // Both ways _copyAccountLink() can fail, an unavailable target and an exception, end in this
    // one bar.
    showBar(pickText(u"Profile card is unavailable. Please try again later."_s, u"名片暂不可用，请稍后重试"_s,
                     u"名片暫不可用，請稍後重試"_s),
            true, true);
}

void UserProfilePage::_copyToClipboard(const QString& text) {
    // The text is taken as it is, without trimming or a test for emptiness, so callers decide
    // whether there is something to copy.
    QGuiApplication::clipboard()->setText(text);
    showBar(AppLocalizations::current().get(u"copied"), false, false, 1000);
}

}  // namespace zuvaro::app
