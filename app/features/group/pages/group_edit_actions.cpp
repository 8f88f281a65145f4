// What the group and channel edit page does: the avatar sheet, picking, cropping and uploading;
// the local public-ID check and copying; the membership gate with its prompt; the save and the
// delete.
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_operation_models.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/upload/picked_file.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/group/pages/group_edit_texts.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_crop_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace edit_text = group_edit_texts;

namespace {

// A row of the avatar sheet: an optional icon before the text in the primary colour; a
// destructive row is red, a bold one bold.
QPushButton* avatarSheetItem(const QString& text, std::optional<ProfileIcon> icon, bool isBold,
                             bool isDestructive, QWidget* parent, bool trash = false) {
    auto* item = new QPushButton(text, parent);
    item->setObjectName(u"avatarSheetItem"_s);
    item->setFlat(true);
    item->setCursor(Qt::PointingHandCursor);
    item->setMinimumHeight(52);
    // A destructive row uses the same red for its text and its icon. Another row takes the theme's
    // text colour for the text and its primary colour for the icon.
    const QColor color = isDestructive ? QColor::fromRgba(0xFFE53935) : AppColors::textPrimaryFor(parent);
    // The trash flag is looked at first, so the icon argument counts only while it is false. The
    // remove row passes no icon and sets the flag.
    if (trash) {
        item->setIcon(groupEditTrashIcon(color, 22));
        item->setIconSize(QSize(22, 22));
    } else if (icon) {
        const QColor iconColor = isDestructive ? color : AppColors::primaryFor(parent);
        item->setIcon(QIcon(profileIconPixmap(*icon, iconColor, 22, parent->devicePixelRatioF())));
        item->setIconSize(QSize(22, 22));
    }
    item->setStyleSheet(
        u"QPushButton { color: %1; border: none; background: transparent; font-size: 16px; %2 }"_s.arg(
            color.name(), isBold ? u"font-weight: 700;"_s : u"font-weight: 400;"_s));
    return item;
}

// Settled means there is an answer to act on, be it a value or an error: neither a first load nor
// a reload over an older value is running. The membership gate waits for this state.
bool vipSettled(const AsyncValue<VipStatus>& status) {
    return !status.isLoading() && !status.isReloading;
}

}  // namespace

void GroupEditPage::showFloating(const QString& text, bool red, int milliseconds) {
    showProfileBar(
        this, text,
        ProfileBar{.red = red, .floating = true, .duration = std::chrono::milliseconds(milliseconds)});
}

// ---- the avatar ----------------------------------------------------------------------------

void GroupEditPage::_changeAvatar() {
    // The rows below read chatEntry, so the sheet needs a loaded chat. Before that, or while the
    // page closes, the click does nothing.
    if (m_closing || !m_state.chatEntry)
        return;
    Haptics::selectionClick();
    // A sheet still open from an earlier click is dismissed first, because m_avatarSheet can track
    // just one.
    if (m_avatarSheet)
        m_avatarSheet->dismiss();
    auto* content = new QWidget;
    content->setObjectName(u"avatarSheet"_s);
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        u"QWidget#avatarSheet { background: %1; border-top-left-radius: 16px; "
        u"border-top-right-radius: 16px; }"_s.arg(AppColors::cardFor(this).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    auto* handle = new QWidget(content);
    handle->setObjectName(u"avatarSheetHandle"_s);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(this).name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    const QPointer<GroupEditPage> self(this);
    // This helper lives only during the call, so it may capture by reference. The click handler
    // inside it outlives the call and therefore copies the page pointer and the action.
    const auto add = [&](QPushButton* item, std::function<void()> action) {
        layout->addWidget(item);
        connect(item, &QPushButton::clicked, this, [self, action] {
            if (!self)
                return;
            // Every row first closes the sheet.
            if (self->m_avatarSheet)
                self->m_avatarSheet->dismiss();
            // The cancel row passes an empty function. Calling that would throw, so for this row
            // the click ends with the sheet closed.
            if (action)
                action();
        });
    };
    // This platform's picker offers the user's files, no camera.
    add(avatarSheetItem(edit_text::albumText(), ProfileIcon::photo, false, false, content),
        [self] { fireAndForget(self->_pickAvatarFromGallery()); });
    // An avatar value, even an empty one, or a pending one can be removed.
    if (m_state.chatEntry->avatar.has_value() || m_state.pendingAvatar.has_value()) {
        add(avatarSheetItem(edit_text::removePhotoText(), std::nullopt, false, true, content, true),
            [self] { self->_removePhoto(); });
    }
    auto* band = new QWidget(content);
    band->setObjectName(u"avatarSheetBand"_s);
    band->setFixedHeight(8);
    band->setStyleSheet(u"background: %1;"_s.arg(AppColors::backgroundFor(this).name()));
    layout->addWidget(band);
    add(avatarSheetItem(edit_text::cancelText(), std::nullopt, true, false, content), {});
    auto* sheet = new ModalBottomSheet(this, content);
    // The pointer is set before the sheet opens, since the row handlers close the sheet through it
    // and avatarSheet() hands it out.
    m_avatarSheet = sheet;
    sheet->open();
}

ModalBottomSheet* GroupEditPage::avatarSheet() const {
    return m_avatarSheet;
}

// Finds the rows by the object name avatarSheetItem() gives them, as tapAvatarSheetRow() does too.
// A row built without that name would be missing from both. With no sheet the list is empty.
QStringList GroupEditPage::avatarSheetLabels() const {
    QStringList labels;
    if (!m_avatarSheet)
        return labels;
    for (QPushButton* item : m_avatarSheet->content()->findChildren<QPushButton*>(u"avatarSheetItem"_s))
        labels.append(item->text());
    return labels;
}

// Clicks the first row whose text equals the label, through the button's own click, so the sheet
// closes and the action starts before this returns. The loop ends right after the click, because
// the dismissed sheet's buttons should not be touched any more. False means there is no sheet or
// no such row.
bool GroupEditPage::tapAvatarSheetRow(const QString& label) {
    if (!m_avatarSheet)
        return false;
    for (QPushButton* item : m_avatarSheet->content()->findChildren<QPushButton*>(u"avatarSheetItem"_s)) {
        if (item->text() == label) {
            item->click();
            return true;
        }
    }
    return false;
}

// pendingAvatar has three states: absent for no change, an empty string for a removal, and a
// non-empty URL for a new picture. The empty string set here must therefore not be replaced by
// nullopt, which would cancel the removal.
void GroupEditPage::_removePhoto() {
    // Applied by the save.
    m_state.pendingAvatar = QString();
    refreshForm();
}

// First step of a chain in which picking awaits cropping and cropping awaits the upload. Whichever
// step ends the chain emits avatarFlowEnded, be it a cancel or the end of the upload. A page that
// closed meanwhile emits nothing.
QCoro::Task<void> GroupEditPage::_pickAvatarFromGallery() {
    const QPointer<GroupEditPage> self(this);
    ImagePickOptions options;
    options.imageQuality = kAvatarQuality;
    options.maxWidth = kAvatarBound;
    options.maxHeight = kAvatarBound;
    const std::optional<QString> picked = co_await ImagePicker::pickImage(options);
    // The page may be destroyed while the picker is open, so the guarded pointer is tested before
    // m_closing is read through it. After the wait the members are reached through self and no
    // longer through this.
    if (!self || self->m_closing)
        co_return;
    if (!picked) {
        Q_EMIT self->avatarFlowEnded();
        co_return;
    }
    co_await self->_cropAndUploadAvatar(*picked);
}

// The path is taken by value because a coroutine keeps its own copy of such a parameter across its
// waits. A reference could dangle once the caller's string is gone.
QCoro::Task<void> GroupEditPage::_cropAndUploadAvatar(QString path) {
    const QPointer<GroupEditPage> self(this);
    const QString title =
        edit_text::gc(isChannel(), edit_text::cropGroupAvatarTitle(), edit_text::cropChannelAvatarTitle());
    const std::optional<QString> cropped = co_await showAvatarCropDialog(this, path, title);
    if (!self || self->m_closing)
        co_return;
    if (!cropped) {
        Q_EMIT self->avatarFlowEnded();
        co_return;
    }
    co_await self->_uploadGroupAvatar(*cropped);
}

QCoro::Task<void> GroupEditPage::_uploadGroupAvatar(QString croppedPath) {
    const QPointer<GroupEditPage> self(this);
    // Busy disables the save button and makes _saveChanges() return early, so no save goes out
    // while the new URL is still awaited.
    setBusy(true);
    UploadService& uploads = m_container.read(uploadServiceProvider);
    std::optional<QString> url;
    QString error;
    bool raised = false;
    // An exception is just noted here and shown further down, because the page must first be found
    // alive after the wait. An exception of an unknown type leaves the error text empty.
    try {
        url = co_await uploads.uploadAvatar(PickedFile::fromPath(croppedPath));
    } catch (const std::exception& e) {
        raised = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
    }
    if (!self || self->m_closing)
        co_return;
    // There are three outcomes. An exception shows its text, and a non-empty URL becomes the
    // pending avatar for the next save. A missing or empty URL counts as a failure: stored as it
    // is, an empty one would mean that the photo is to be removed.
    if (raised) {
        self->showFloating(edit_text::uploadFailed() + u": "_s + error, true);
    } else if (url && !url->isEmpty()) {
        self->m_state.pendingAvatar = *url;
        self->showFloating(edit_text::avatarUploaded(), false, 2000);
    } else {
        self->showFloating(edit_text::avatarUploadFailed(), true);
    }
    // Busy is cleared and the form refreshed before the signal, so a listener finds the new avatar
    // shown and the save button enabled again.
    self->setBusy(false);
    self->refreshForm();
    Q_EMIT self->avatarFlowEnded();
}

// ---- the public ID -------------------------------------------------------------------------

void GroupEditPage::_checkUsername(const QString& text) {
    // Each edit takes a new number, also one that needs no delayed check. If "hello" starts check
    // 7 and deleting a letter makes it 8, check 7 wakes, finds 8 and drops its result.
    const quint64 sequence = ++m_checkSequence;
    static const QRegularExpression startsWithLetter(u"^[a-zA-Z]"_s);
    m_state.checking = false;
    // Having no public ID is a valid choice, so empty text counts as available and shows neither
    // an error nor a mark.
    if (text.isEmpty()) {
        m_state.checkError.reset();
        m_state.available = true;
    } else if (text.size() < 5) {
        // Four characters fail and five pass. The length is judged before the first character, so
        // "1ab" is reported as too short and not as lacking a letter.
        m_state.checkError = edit_text::usernameTooShort();
        m_state.available = false;
    } else if (!startsWithLetter.match(text).hasMatch()) {
        m_state.checkError = edit_text::usernameNeedsLetter();
        m_state.available = false;
    } else {
        m_state.checking = true;
        m_state.checkError.reset();
        // The text is lowered here so that a reserved name matches in any case: "Admin" is
        // compared as "admin".
        fireAndForget(finishUsernameCheck(sequence, text.toLower()));
    }
    refreshForm();
}

// Second half of the ID check, run after a pause in typing. It compares with a fixed list and
// sends no request, so available means here only that the name is not reserved.
QCoro::Task<void> GroupEditPage::finishUsernameCheck(quint64 sequence, QString lower) {
    // The wait is bound to this page. After a false result the coroutine returns before it touches
    // a member.
    const bool waited = co_await delay(std::chrono::milliseconds(kUsernameCheckDelayMs), this);
    if (!waited)
        co_return;
    // Only the newest edit's check is applied: a later, shorter edit keeps its own state.
    if (m_closing || sequence != m_checkSequence)
        co_return;
    static const QStringList reserved{u"admin"_s, u"test"_s, u"official"_s, u"zuvaro"_s};
    const bool taken = reserved.contains(lower);
    m_state.checking = false;
    m_state.available = !taken;
    if (taken)
        m_state.checkError = edit_text::usernameTaken();
    else
        m_state.checkError.reset();
    refreshForm();
}

void GroupEditPage::_copyLink(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    Haptics::mediumImpact();
    showFloating(edit_text::linkCopied(), false, 2000);
}

// ---- the membership gate -------------------------------------------------------------------

QCoro::Task<bool> GroupEditPage::_ensureVipFeature(std::function<bool(const VipStatus&)> check,
                                                   QString message) {
    // The gate answers at once from a loaded status and otherwise waits until the status settles.
    // True is returned only after the check has passed on a loaded value. A refusal shows the
    // prompt and a failed load shows its error, while a page closed during the wait gives false
    // without a message.
    const QPointer<GroupEditPage> self(this);
    // Guarded because the notifier can be destroyed while the gate waits, for instance when the
    // provider builds its value anew.
    QPointer<VipStatusNotifier> vip = &m_container.read(vipStatusProvider);
    const AsyncValue<VipStatus> now = vip->state();
    // A value that is being reloaded is not used here, since it may be out of date. The gate then
    // goes on to wait for the new one.
    if (now.hasValue() && !now.isReloading) {
        if (check(*now.value))
            co_return true;
        _showVipFeaturePrompt(message);
        co_return false;
    }
    // Nothing loaded: a failed status is asked for again, and the gate waits for the answer.
    if (now.hasError() && !now.isReloading)
        vip->invalidate();
    // The state is read again, since the invalidation above may have begun a new load. A status
    // that has settled already must skip the wait: there might be no further change to end it.
    if (!vipSettled(vip->state())) {
        // Shared between this coroutine and the three connections below. The wait ends when the
        // status settles, the notifier is destroyed or the page is destroyed, whichever comes
        // first. Without the last two it could go on forever.
        auto settled = std::make_shared<Completion>();
        QMetaObject::Connection changed =
            connect(vip.data(), &NotifierBase::stateChanged, vip.data(), [settled, vip] {
                if (!vip || vipSettled(vip->state()))
                    settled->complete();
            });
        // The two destroyed handlers capture the completion and not the page, so they can run
        // while either object is being torn down.
        QMetaObject::Connection gone =
            connect(vip.data(), &QObject::destroyed, [settled] { settled->complete(); });
        QMetaObject::Connection closed =
            connect(this, &QObject::destroyed, [settled] { settled->complete(); });
        Completion::Awaiter done = settled->wait();
        co_await done;
        // Without this, each wait would leave its handlers behind for as long as the notifier or
        // the page lives. Disconnecting by handle needs no live sender, so it can come before the
        // page is checked.
        disconnect(changed);
        disconnect(gone);
        disconnect(closed);
    }
    if (!self || self->m_closing)
        co_return false;
    if (!vip || !vip->state().hasValue()) {
        // Fails closed: the change stays off. The failed status is asked for again by the next
        // attempt (above), not at once: a repeated read this soon would get the same answer.
        const QString error = vip && vip->state().hasError() ? vip->state().error : QString();
        self->showFloating(
            localizeServerMessage(error.isEmpty() ? std::nullopt : std::optional<QString>(error),
                                  {u"Failed to load VIP status"_s, std::nullopt, std::nullopt}),
            true);
        co_return false;
    }
    // The state is read anew here, because the copy taken at the start was made before the status
    // had settled.
    if (check(*vip->state().value))
        co_return true;
    self->_showVipFeaturePrompt(message);
    co_return false;
}

void GroupEditPage::_showVipFeaturePrompt(const QString& message) {
    if (m_closing)
        return;
    // The prompt stays until it is closed and can be asked for again and again, for example by
    // pressing the locked ID field. The bar shown before is therefore hidden first.
    PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(this));
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::floating;
    options.untilClosed = true;
    options.closeIcon = true;
    options.actionText = edit_text::openVipText();
    // The bar can outlive the page, so its action captures the container instead of the page. The
    // container has to live as long as the bar does.
    ProviderContainer* container = &m_container;
    options.onAction = [container] { container->read(appRouterProvider).push(u"/vip"_s); };
    PlainSnackBar::show(this, message, options);
}

QCoro::Task<void> GroupEditPage::_setPublicType(bool value, bool isChannel) {
    // Going private needs no membership, and neither does going back to public when the chat was
    // public at load. An owner whose membership has ended can thus undo the switch before saving.
    if (!value) {
        m_state.isPublic = false;
        refreshForm();
        co_return;
    }
    if (m_state.publicAtLoad) {
        m_state.isPublic = true;
        refreshForm();
        co_return;
    }
    const QPointer<GroupEditPage> self(this);
    // isPublic is set only after the gate has allowed it, so a refusal, a failed status or a
    // closed page leaves the choice in the state as it was.
    QCoro::Task<bool> gate =
        _ensureVipFeature(&GroupEditPage::_canSetPublicIdentity,
                          isChannel ? edit_text::publicChannelsPrompt() : edit_text::publicGroupsPrompt());
    const bool allowed = co_await std::move(gate);
    if (!self || self->m_closing || !allowed)
        co_return;
    self->m_state.isPublic = true;
    self->refreshForm();
}

QCoro::Task<void> GroupEditPage::_setMemberProtection(bool value) {
    // Switching off is applied directly, and so is switching on again what was on at load. With
    // protectedAtLoad true, off and then on shows no prompt; with it false, on goes through the
    // gate.
    if (!value || m_state.protectedAtLoad) {
        m_state.memberProtection = value;
        refreshForm();
        co_return;
    }
    const QPointer<GroupEditPage> self(this);
    QCoro::Task<bool> gate =
        _ensureVipFeature(&GroupEditPage::_canEnableMemberProtection, edit_text::protectionPrompt());
    const bool allowed = co_await std::move(gate);
    if (!self || self->m_closing || !allowed)
        co_return;
    self->m_state.memberProtection = true;
    self->refreshForm();
}

// ---- saving --------------------------------------------------------------------------------

bool GroupEditPage::_isEnablingPublicIdentity() const {
    // True when the save would give the chat a public identity it did not have: private turned
    // public, or a non-empty ID that differs from the loaded one. With "alpha" loaded, "beta1"
    // counts and so does "Alpha", as the comparison is case-sensitive. Emptying the field does not
    // count.
    if (m_state.isPublic && !m_state.publicAtLoad)
        return true;
    const QString id = m_usernameField ? m_usernameField->text().trimmed() : QString();
    return !id.isEmpty() && id != m_state.publicIdAtLoad;
}

QString GroupEditPage::_groupEditServerMessage(const std::optional<QString>& message) {
    return localizeServerMessage(message, {u"Failed to save"_s, std::nullopt, std::nullopt});
}

// An embedded page sits in the desktop panel, which is closed, while a routed page is popped off
// the router. Callers must check that the page still exists before they use it again.
void GroupEditPage::leave() {
    if (m_embedded) {
        closeDesktopProfilePanel(m_container);
        return;
    }
    m_container.read(appRouterProvider).pop();
}

QCoro::Task<void> GroupEditPage::_saveChanges() {
    // The exits before setBusy(true) emit no saveEnded, because no save has begun. After it, an
    // exit with the page still open has to clear busy, or the save button would stay disabled.
    if (m_closing || !m_state.chatEntry || !m_nameField)
        co_return;
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        showFloating(edit_text::nameEmpty());
        co_return;
    }
    if (m_state.busy)
        co_return;
    // Busy before the gates: a second press while a gate waits does nothing.
    setBusy(true);
    const QPointer<GroupEditPage> self(this);
    ProviderContainer* container = &m_container;
    const QString chatId = m_chatId;
    // Does nothing once the page is gone or closing, so the error paths below can call it without
    // a check of their own.
    const auto end = [self] {
        if (self && !self->m_closing) {
            self->setBusy(false);
            Q_EMIT self->saveEnded();
        }
    };
    // The defaults of a form filled without details would overwrite the chat's settings.
    if (!m_state.chatDetails) {
        showFloating(edit_text::detailsNotLoaded(), true);
        // Asks for the details again. When they arrive, _loadChatData() puts their settings into
        // the form, and a later save can get past this point.
        invalidateChatDetail(m_container, m_chatId);
        end();
        co_return;
    }
    // The ID of a chat that had one can be edited without a membership, so a changed ID meets the
    // gate here for the first time. For the public switch the gate is repeated, as the status may
    // have changed since it was flipped.
    if (_isEnablingPublicIdentity()) {
        QCoro::Task<bool> gate =
            _ensureVipFeature(&GroupEditPage::_canSetPublicIdentity, edit_text::publicIdsPrompt());
        const bool allowed = co_await std::move(gate);
        if (!self || self->m_closing)
            co_return;
        if (!allowed) {
            end();
            co_return;
        }
    }
    if (self->m_state.memberProtection && !self->m_state.protectedAtLoad) {
        QCoro::Task<bool> gate = self->_ensureVipFeature(&GroupEditPage::_canEnableMemberProtection,
                                                         edit_text::protectionPrompt());
        const bool allowed = co_await std::move(gate);
        if (!self || self->m_closing)
            co_return;
        if (!allowed) {
            end();
            co_return;
        }
    }

    // This copy is taken after the gates, so it includes edits made while they waited. The list
    // entry below is built from the same copy, so edits made during the request do not reach the
    // chat list unsaved.
    const GroupEditState s = self->m_state;
    ChatSettingsUpdate update;
    update.name = self->m_nameField->text().trimmed();
    update.description = self->m_descField->toPlainText().trimmed();
    update.avatar = s.pendingAvatar;
    const QString username = self->m_usernameField->text().trimmed();
    // An empty field leaves the username unset when the chat had none. An empty string is sent
    // only when there was an ID to clear.
    if (!username.isEmpty())
        update.username = username;
    else if (!s.publicIdAtLoad.isEmpty())
        update.username = QString();  // clears the public ID the chat had
    update.isPublic = s.isPublic;
    update.joinApproval = s.joinApproval;
    update.canSendMessage = s.canSendMessage;
    update.canSendMedia = s.canSendMedia;
    update.canSendLinks = s.canSendLinks;
    update.canAddMembers = s.canAddMembers;
    update.canPinMessages = s.canPinMessages;
    // Role 3 is the one isOwner() tests for. For other roles these three stay unset, so their save
    // carries no value for settings that are the owner's.
    if (s.chatDetails->myRole == 3) {
        update.allowAnonymous = s.allowAnonymous;
        update.allowForward = s.allowForward;
        update.allowViewHistory = s.allowViewHistory;
    }
    update.memberProtection = s.memberProtection;

    ChatService& service = container->read(chatServiceProvider);
    api::ApiResponse<Chat> reply = api::ApiResponse<Chat>::failure(-1, QString());
    QString raisedText;
    bool raised = false;
    try {
        reply = co_await whileAlive(&service, service.updateChat(chatId, update));
    } catch (const std::exception& e) {
        raised = true;
        raisedText = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
    }
    // An exception and a negative code are handled alike, as a request without a usable answer,
    // and show the raw text after a prefix. A reply with another code but no success is the
    // server's refusal, and its message is localized.
    if (raised || reply.code() < 0) {
        if (self && !self->m_closing)
            self->showFloating(edit_text::saveFailed() + u": "_s + (raised ? raisedText : reply.message()));
        end();
        co_return;
    }
    if (!reply.isSuccess()) {
        if (self && !self->m_closing)
            self->showFloating(_groupEditServerMessage(reply.message()));
        end();
        co_return;
    }
    // The entry in the chat list is patched from what was sent, so the list shows the new name at
    // once. This uses the container and locals and therefore also happens when the page has closed
    // during the request.
    ChatItem entry = *s.chatEntry;
    entry.name = update.name;
    if (!update.description.isEmpty())
        entry.description = update.description;
    if (s.pendingAvatar)
        entry.avatar = s.pendingAvatar->isEmpty() ? QString() : api::ApiConfig::getMediaUrl(*s.pendingAvatar);
    container->read(chatListProvider).updateChat(entry);
    // The cached details still hold the old settings. Invalidating them makes the next reader load
    // the saved ones.
    invalidateChatDetail(*container, chatId);
    Haptics::mediumImpact();
    if (self && !self->m_closing) {
        self->setBusy(false);
        Q_EMIT self->saveEnded();
        // Looked up while the page is still in its window, since afterwards there may be no page
        // to find it from.
        QWidget* host = PlainSnackBar::defaultHost(self);
        // Leaving may take the page away at once; the bar goes to the window's page area.
        self->leave();
        PlainSnackBar::Options options;
        options.behavior = PlainSnackBar::Behavior::floating;
        options.duration = 1s;
        options.host = host;
        if (host)
            PlainSnackBar::show(host, edit_text::savedText(), options);
    }
}

// ---- deleting ------------------------------------------------------------------------------

void GroupEditPage::_showDeleteConfirmation(bool isChannel) {
    if (m_closing)
        return;
    fireAndForget(confirmAndDelete(isChannel));
}

// deleteEnded comes from _deleteChat() alone, so a declined question ends without any signal.
QCoro::Task<void> GroupEditPage::confirmAndDelete(bool isChannel) {
    const QPointer<GroupEditPage> self(this);
    QCoro::Task<bool> asked = confirmProfileAction(
        this, edit_text::gc(isChannel, edit_text::deleteGroupText(), edit_text::deleteChannelText()),
        edit_text::gc(isChannel, edit_text::deleteGroupQuestion(), edit_text::deleteChannelQuestion()),
        edit_text::cancelText(), edit_text::deleteText(), QColor::fromRgba(0xFFE53935));
    const bool confirmed = co_await std::move(asked);
    if (!self || self->m_closing || !confirmed)
        co_return;
    co_await self->_deleteChat(isChannel);
}

QCoro::Task<void> GroupEditPage::_deleteChat(bool isChannel) {
    // Only locals after the first wait: the deleted chat leaves the client even when the page
    // has closed meanwhile.
    ProviderContainer* container = &m_container;
    // The entry was found by comparing its id with m_chatId, so both name the same chat. The
    // second is used when no entry was loaded.
    const QString chatId = m_state.chatEntry ? m_state.chatEntry->id : m_chatId;
    const QPointer<GroupEditPage> self(this);
    api::ApiClient& api = container->read(apiClientProvider);
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    QString raisedText;
    bool raised = false;
    try {
        reply = co_await whileAlive(&api, api.del(u"/chat/"_s + api::pathSegment(chatId)));
    } catch (const std::exception& e) {
        raised = true;
        raisedText = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
    }
    // failed means that no usable answer came, through an exception or a negative code. Any other
    // reply without success is a refusal by the server, whose own message is then localized. In
    // both cases the chat stays in the client and the page stays open.
    const bool failed = raised || reply.code() < 0;
    if (failed || !reply.isSuccess()) {
        if (self && !self->m_closing) {
            const QString errorText = raised ? raisedText : reply.message();
            QString text;
            if (isChannel)
                text = failed ? edit_text::deleteChannelErrorPrefix() + errorText
                              : localizeServerMessage(reply.message(), {u"Failed to delete channel"_s,
                                                                        std::nullopt, std::nullopt});
            else
                text = failed ? edit_text::deleteGroupError()
                              : localizeServerMessage(reply.message(), {u"Failed to delete group"_s,
                                                                        u"解散失败"_s, u"解散失敗"_s});
            showProfileBar(self, text, ProfileBar{.red = true});
            Q_EMIT self->deleteEnded();
        }
        co_return;
    }
    // Noted before the next wait, because dropping the chat may itself close the page. Someone who
    // had already left the page is not sent home.
    const bool shown = self && !self->m_closing;
    co_await dropDeletedChat(*container, chatId);
    if (shown)
        container->read(appRouterProvider).go(u"/home"_s);
    // Tested again, as the wait or the navigation may have ended the page since.
    if (self)
        Q_EMIT self->deleteEnded();
}

}  // namespace zuvaro::app
