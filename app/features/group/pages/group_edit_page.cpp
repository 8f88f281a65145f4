// The group and channel edit page: what it watches, the choice of its view, the form filled once
// and what it shows of the state. Its sections are built in group_edit_sections.cpp; the avatar,
// the public-ID check, the membership gate, the save and the delete are in group_edit_actions.cpp.
#include "app/features/group/pages/group_edit_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_texts.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/line_glyph.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/router/router.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace edit_text = group_edit_texts;

namespace {

// The group's settings from its details, and what they were at load, which a save compares with.
void takeDetailSettings(GroupEditState& s, const Chat& details) {
    s.canSendMessage = details.canSendMessage;
    s.canSendMedia = details.canSendMedia;
    s.canSendLinks = details.canSendLinks;
    s.canAddMembers = details.canAddMembers;
    s.canPinMessages = details.canPinMessages;
    s.allowAnonymous = details.allowAnonymous;
    s.allowForward = details.allowForward;
    s.allowViewHistory = details.allowViewHistory;
    s.memberProtection = details.memberProtection;
    s.isPublic = details.isPublic;
    s.joinApproval = details.joinApproval;
    // These three are the baseline for the locks, the gates and the save, so they come from the
    // details and never from edited fields. A chat that was public or protected at load can be set
    // back to that without a membership.
    s.publicAtLoad = details.isPublic;
    s.protectedAtLoad = details.memberProtection;
    // Trimmed because _isEnablingPublicIdentity() compares it with the trimmed field text.
    // Untrimmed, an ID with a stray space would look like an edit.
    s.publicIdAtLoad = details.username.value_or(QString()).trimmed();
}

}  // namespace

// Only the status view is built here. The form has to wait for the chat to be found, so
// buildForm() is first called from _loadChatData().
GroupEditPage::GroupEditPage(ProviderContainer& container, const QString& chatId, bool embedded,
                             QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(chatId), m_embedded(embedded) {
    setObjectName(u"GroupEditPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    buildStatusView();
}

// m_closing is set first, so that calls reaching the page while the sheet is dismissed return
// early. The container's connections are cut by hand because QObject would do so only in its own
// destructor, after this class's members are gone.
GroupEditPage::~GroupEditPage() {
    m_closing = true;
    if (m_avatarSheet)
        m_avatarSheet->dismiss();
    disconnect(&m_container, nullptr, this, nullptr);
}

void GroupEditPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Watching starts once the page is first shown: a page built and dropped unseen asks nothing.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void GroupEditPage::start() {
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // Providers are told apart by address, so chatDetailProvider() has to return the same
        // object for the same chat id. Otherwise an invalidation of the details would go unnoticed
        // here.
        const bool detail = provider == &chatDetailProvider(m_chatId);
        const bool vip = provider == &vipStatusProvider;
        if (!detail && !vip)
            return;
        // The value built anew is followed on a later turn, once the old one is gone.
        QMetaObject::invokeMethod(
            this,
            [this, detail, vip] {
                // The call was queued, so the page may have begun to close since then.
                if (m_closing)
                    return;
                if (detail)
                    watchDetail();
                if (vip)
                    watchVip();
                rebuild();
            },
            Qt::QueuedConnection);
    });
    // Both watches stand before the first rebuild, so a change that arrives after it is not
    // missed.
    watchDetail();
    watchVip();
    new ThemeFollower(this, [this] { followTheme(); });
    rebuild();
}

// Runs at the start and again after each invalidation, when the provider's notifier has been
// replaced. The old connections are cut first, so that one change does not rebuild the page twice.
void GroupEditPage::watchDetail() {
    for (const QMetaObject::Connection& c : std::as_const(m_detailConnections))
        disconnect(c);
    m_detailConnections.clear();
    m_detailWatch = m_container.watch(chatDetailProvider(m_chatId));
    m_detailConnections.append(connect(&m_container.read(chatDetailProvider(m_chatId)),
                                       &NotifierBase::stateChanged, this, [this] { rebuild(); }));
}

void GroupEditPage::watchVip() {
    disconnect(m_vipConnection);
    // Watching the status starts its request when nothing is loaded yet.
    m_vipWatch = m_container.watch(vipStatusProvider);
    m_vipConnection =
        connect(&m_container.read(vipStatusProvider), &NotifierBase::stateChanged, this, [this] {
            // The membership affects locks and subtitles within the form and not the choice of
            // view, so a refresh is enough. The status view shows nothing that depends on it.
            if (m_view == View::form)
                refreshForm();
        });
}

// ---- what the page reads -------------------------------------------------------------------

bool GroupEditPage::isChannel() const {
    // Also false until the chat has been found in the list.
    return m_state.chatEntry && m_state.chatEntry->type == ChatItemType::channel;
}

bool GroupEditPage::isOwner() const {
    // Without details nobody counts as the owner, so the owner's rows and the delete section stay
    // hidden until the role is known.
    return m_state.chatDetails && m_state.chatDetails->myRole == 3;
}

std::optional<VipStatus> GroupEditPage::loadedVipStatus() const {
    // exists() is asked before read(), so that merely looking at the locks does not bring the
    // notifier into being. Nothing is returned while the status is unknown, and the three lock
    // methods below treat that like a missing entitlement.
    if (!m_started || !m_container.exists(vipStatusProvider))
        return std::nullopt;
    const AsyncValue<VipStatus>& status = m_container.read(vipStatusProvider).state();
    if (status.hasValue())
        return *status.value;
    return std::nullopt;
}

// Decides how the public row looks and not whether the change is allowed. That is up to the gate
// in _setPublicType(). A chat that was public at load is not shown as locked, since it may stay
// public.
bool GroupEditPage::publicTypeLocked() const {
    const std::optional<VipStatus> status = loadedVipStatus();
    return !(status && status->entitlements.can_set_public_username) && !m_state.publicAtLoad;
}

// A chat that had an ID keeps an editable field even without the entitlement, so the ID can be
// removed. Typing a different one is stopped by the gate in _saveChanges().
bool GroupEditPage::publicIdLocked() const {
    const std::optional<VipStatus> status = loadedVipStatus();
    return !(status && status->entitlements.can_set_public_username) && m_state.publicIdAtLoad.isEmpty();
}

// A chat protected at load is not shown as locked, because its protection can be switched off and
// on again without the gate.
bool GroupEditPage::protectionLocked() const {
    const std::optional<VipStatus> status = loadedVipStatus();
    return !(status && status->entitlements.can_enable_member_protection) && !m_state.protectedAtLoad;
}

// The check handed to _ensureVipFeature() for the public switch and for the save. An entitlement
// alone is not enough: the membership has to be active too.
bool GroupEditPage::_canSetPublicIdentity(const VipStatus& status) {
    return status.is_active && status.entitlements.can_set_public_username;
}

bool GroupEditPage::_canEnableMemberProtection(const VipStatus& status) {
    return status.is_active && status.entitlements.can_enable_member_protection;
}

QString GroupEditPage::titleText() const {
    if (m_view != View::form)
        return m_statusTitle->text();
    return m_formTitle ? m_formTitle->text() : QString();
}

QStringList GroupEditPage::permissionTitles() const {
    QStringList titles;
    // isHidden() tells whether the widget itself was hidden, unlike isVisible(), which also
    // depends on its parents. The titles therefore come out right while the page is not on screen.
    if (!m_permissionSection || m_permissionSection->isHidden())
        return titles;
    for (const PermissionRow& row : m_permissionRows) {
        if (!row.row->isHidden())
            titles.append(row.title);
    }
    return titles;
}

// ---- the choice of view --------------------------------------------------------------------

void GroupEditPage::followTheme() {
    // Without a form there are no typed texts to carry over, and a rebuild is enough. While the
    // page closes, rebuild() returns at once.
    if (m_closing || !m_formView) {
        rebuild();
        return;
    }
    // The form reads its colours as it is built: it is built again in the new theme, with the
    // texts typed so far and where it was scrolled to.
    const QString name = m_nameField ? m_nameField->text() : QString();
    const QString description = m_descField ? m_descField->toPlainText() : QString();
    const QString username = m_usernameField ? m_usernameField->text() : QString();
    auto* scroll = m_formView->findChild<QScrollArea*>(u"editScroll"_s);
    const int position = scroll ? scroll->verticalScrollBar()->value() : 0;
    // The field being typed in keeps the keys, its caret and its selection.
    QWidget* const focused = window()->focusWidget();
    // The focused field is remembered as a kind and not as a pointer, because the field objects
    // are replaced below. The window's focus widget is also known while another window is active.
    enum class Typing { none, name, description, username };
    const Typing typing = !focused                     ? Typing::none
                          : focused == m_nameField     ? Typing::name
                          : focused == m_descField     ? Typing::description
                          : focused == m_usernameField ? Typing::username
                                                       : Typing::none;
    const auto lineCaret = [](const QLineEdit* field) {
        // Anchor first, then the caret: a selection made backwards stays so.
        if (!field->hasSelectedText())
            return std::pair{field->cursorPosition(), field->cursorPosition()};
        // With "ell" selected in "hello", start is 1 and end is 4. A caret at 1 means the
        // selection was made towards the left and gives {4, 1}; a caret at 4 gives {1, 4}.
        const int start = field->selectionStart();
        const int end = start + int(field->selectedText().size());
        return field->cursorPosition() == start ? std::pair{end, start} : std::pair{start, end};
    };
    std::pair<int, int> caret{-1, -1};
    if (typing == Typing::name || typing == Typing::username)
        caret = lineCaret(static_cast<QLineEdit*>(focused));
    else if (typing == Typing::description)
        caret = {m_descField->textCursor().anchor(), m_descField->textCursor().position()};
    QWidget* old = m_formView;
    // The old form leaves the stack at once but is deleted later, so a widget of it that is still
    // handling an event is not destroyed under its own call. m_formView is cleared so that it
    // never points to the outgoing form.
    m_stack->removeWidget(old);
    old->hide();
    old->deleteLater();
    m_formView = nullptr;
    buildForm();
    if (m_nameField) {
        const QSignalBlocker blocker(m_nameField);
        m_nameField->setText(name);
    }
    if (m_descField) {
        const QSignalBlocker blocker(m_descField);
        m_descField->setPlainText(description);
    }
    // With signals blocked, putting the text back does not count as an edit. The result in m_state
    // stays valid, and a check still waiting keeps its number and can finish.
    if (m_usernameField) {
        const QSignalBlocker blocker(m_usernameField);
        m_usernameField->setText(username);
    }
    rebuild();
    if (auto* again = m_formView->findChild<QScrollArea*>(u"editScroll"_s))
        again->verticalScrollBar()->setValue(position);
    QLineEdit* line = typing == Typing::name       ? m_nameField
                      : typing == Typing::username ? m_usernameField
                                                   : nullptr;
    if (line) {
        line->setFocus(Qt::OtherFocusReason);
        // The first call sets the anchor and the second extends the selection by a signed number
        // of steps. For {4, 1} the caret goes to 4 and then three steps back to 1, which keeps the
        // direction of the selection.
        line->setCursorPosition(caret.first);
        if (caret.second != caret.first)
            line->cursorForward(true, caret.second - caret.first);
    } else if (typing == Typing::description && m_descField) {
        m_descField->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = m_descField->textCursor();
        cursor.setPosition(caret.first);
        cursor.setPosition(caret.second, QTextCursor::KeepAnchor);
        m_descField->setTextCursor(cursor);
    }
}

// Chooses between loading, not found and the form, from the state of the details and the chat
// entry. It can be called repeatedly, because _loadChatData() fills the texts just once.
void GroupEditPage::rebuild() {
    if (m_closing || !m_started)
        return;
    const AsyncValue<std::optional<Chat>>& detail = m_container.read(chatDetailProvider(m_chatId)).state();
    if (detail.hasValue())
        _loadChatData(*detail.value);
    // When the details ended without a value, for instance with an error, the chat's entry in the
    // list is enough to fill the form. While they still load the form waits, so that it can start
    // with their texts and settings.
    if (!m_state.chatEntry && !detail.isLoading())
        _loadChatData(std::nullopt);
    if (!m_state.chatEntry) {
        // Reached only while no entry has been found. Once there is one, a later reload or failure
        // of the details does not take the form and its typed texts away.
        m_view = detail.isLoading() ? View::loading : View::notFound;
        m_statusTitle->setText(m_view == View::loading ? edit_text::loadingText() : edit_text::editText());
        m_statusSpinner->setVisible(m_view == View::loading);
        m_statusText->setVisible(m_view == View::notFound);
        m_stack->setCurrentWidget(m_statusView);
        Q_EMIT refreshed();
        return;
    }
    if (!m_formView)
        buildForm();
    m_view = View::form;
    m_stack->setCurrentWidget(m_formView);
    refreshForm();
}

void GroupEditPage::_loadChatData(const std::optional<Chat>& details) {
    // The form is filled once. Details that arrive later are ignored if the first fill already had
    // some, since they would overwrite unsaved edits.
    if (m_state.loaded) {
        // A form filled without details takes the settings of details that came later, so that
        // a save never sends the defaults over them; the texts typed meanwhile stay.
        if (details && !m_state.chatDetails) {
            const QString typedId = m_usernameField ? m_usernameField->text() : QString();
            m_state.chatDetails = details;
            takeDetailSettings(m_state, *details);
            // An ID typed meanwhile is kept, but an empty field has to take the loaded one.
            // Otherwise the save would see an empty field beside a non-empty publicIdAtLoad and
            // clear the chat's ID.
            if (m_usernameField && typedId.isEmpty()) {
                // As at first load, the loaded ID is no edit and counts as available.
                const QSignalBlocker blocker(m_usernameField);
                m_usernameField->setText(details->username.value_or(QString()).left(kMaxPublicId));
                m_state.checking = false;
                m_state.checkError.reset();
                m_state.available = true;
                // A check still waiting for an earlier text finds another number and leaves the
                // state just set here alone.
                ++m_checkSequence;
            }
        }
        return;
    }
    std::optional<ChatItem> entry;
    const ChatListState& list = m_container.read(chatListProvider).state();
    // Pinned chats are searched before the regular ones, and the first entry with this id is
    // taken.
    for (const QList<ChatItem>* part : {&list.pinnedChats, &list.regularChats}) {
        for (const ChatItem& item : *part) {
            if (item.id == m_chatId) {
                entry = item;
                break;
            }
        }
        if (entry)
            break;
    }
    // The form needs the list entry even when the details are there. Without it nothing is marked
    // as loaded, so the next rebuild searches again.
    if (!entry)
        return;
    GroupEditState& s = m_state;
    s.chatEntry = entry;
    QString name = entry->name;
    QString description = entry->description.value_or(QString());
    QString username;
    if (details) {
        s.chatDetails = details;
        // Details win over the list entry. A missing name falls back to the entry's, while a
        // missing description or ID in the details means that there is none.
        name = details->name.value_or(entry->name);
        description = details->description.value_or(QString());
        username = details->username.value_or(QString());
        takeDetailSettings(s, *details);
    }
    // chatEntry is set by now, which isChannel() and refreshForm() rely on as soon as a form
    // exists.
    s.loaded = true;
    if (!m_formView)
        buildForm();
    m_nameField->setText(name);
    m_descField->setPlainText(description.left(kMaxDescription));
    // Filling the field is no edit: the state right after loading counts as available.
    {
        const QSignalBlocker blocker(m_usernameField);
        m_usernameField->setText(username.left(kMaxPublicId));
    }
}

void GroupEditPage::setJoinApproval(bool on) {
    m_state.joinApproval = on;
    refreshForm();
}

bool GroupEditPage::flipPermission(const QString& title) {
    for (const PermissionRow& row : std::as_const(m_permissionRows)) {
        if (row.title == title && !row.row->isHidden()) {
            // Emitting the signal runs the handler connected to the switch, as a press by the user
            // would. A hidden row is passed over and gives false, so a setting not offered to this
            // user cannot be flipped this way.
            Q_EMIT row.toggle->clicked();
            return true;
        }
    }
    return false;
}

// ---- refreshing ----------------------------------------------------------------------------

void GroupEditPage::refreshForm() {
    // Writes m_state into the widgets. The setters follow one pattern: they change the state and
    // then call this, so a widget is not the place to look for a setting's current value.
    if (!m_formView || m_closing)
        return;
    const bool channel = isChannel();
    // The entry is present whenever there is a form, because the form is built only after the
    // entry was found.
    const ChatItem& entry = *m_state.chatEntry;
    // The pending avatar when one was uploaded; the entry's otherwise (also after a removal,
    // which the save applies).
    if (m_state.pendingAvatar && !m_state.pendingAvatar->isEmpty())
        m_avatar->setAvatar(api::ApiConfig::getMediaUrl(*m_state.pendingAvatar));
    else
        m_avatar->setAvatar(entry.avatar);

    const bool typeLocked = publicTypeLocked();
    m_publicRadio->findChild<QLabel*>(u"publicTypeRowMark"_s)
        ->setText(m_state.isPublic ? u"\u25C9"_s : u"\u25CB"_s);
    m_privateRadio->findChild<QLabel*>(u"privateTypeRowMark"_s)
        ->setText(m_state.isPublic ? u"\u25CB"_s : u"\u25C9"_s);
    m_publicSubtitle->setText(typeLocked ? edit_text::publicLockedSubtitle()
                                         : edit_text::gc(channel, edit_text::publicGroupSubtitle(),
                                                         edit_text::publicChannelSubtitle()));
    m_publicLock->setVisible(typeLocked);

    refreshPublicId();

    m_joinSwitch->setChecked(m_state.joinApproval);
    if (m_permissionSection) {
        for (const PermissionRow& row : std::as_const(m_permissionRows))
            row.toggle->setChecked(row.value());
        // The role comes from the details, so these rows appear once details that name the owner
        // have arrived.
        const bool owner = isOwner();
        for (QWidget* widget : std::as_const(m_ownerRows))
            widget->setVisible(owner);
        m_protectionSubtitle->setText(protectionLocked() ? edit_text::protectionLockedSubtitle()
                                                         : edit_text::protectionSubtitle());
    }
    // Deleting is the owner's, as the group and channel menus offer it.
    m_dangerSection->setVisible(isOwner());
    refreshBusy();
    Q_EMIT refreshed();
}

void GroupEditPage::refreshPublicId() {
    if (!m_usernameField)
        return;
    const bool locked = publicIdLocked();
    // A read-only field is also what eventFilter() looks for: pressing it then shows the
    // membership prompt.
    m_usernameField->setReadOnly(locked);
    const QString text = m_usernameField->text();
    m_usernameSpinner->setVisible(m_state.checking);
    // While checking, the spinner stands in for the mark. "abcd" gets the red mark, a red border
    // and its error text, and "hello" gets the tick after the wait and the preview "@hello". An
    // empty field shows neither mark nor preview.
    if (!m_state.checking && !text.isEmpty()) {
        m_usernameMark->setText(m_state.available ? u"\u2713"_s : u"!"_s);
        setProfileTextColor(m_usernameMark,
                            m_state.available ? QColor::fromRgba(0xFF4FAE4E) : QColor::fromRgba(0xFFE53935));
        m_usernameMark->show();
    } else {
        m_usernameMark->clear();
        m_usernameMark->hide();
    }
    const QColor border =
        m_state.checkError ? QColor::fromRgba(0xFFE53935) : AppColors::controlBorderFor(this);
    m_usernameBox->setStyleSheet(u"QFrame#publicIdBox { border: 1px solid %1; border-radius: 10px; }"_s.arg(
        border.name(QColor::HexArgb)));
    m_usernameError->setText(m_state.checkError.value_or(QString()));
    m_usernameError->setVisible(m_state.checkError.has_value());
    m_usernameHint->setText(locked ? edit_text::publicIdLockedHint() : edit_text::publicIdHint());
    const bool preview = !text.isEmpty() && m_state.available;
    m_previewText->setText(u"@"_s + text);
    m_previewRow->setVisible(preview);
}

void GroupEditPage::refreshBusy() {
    if (!m_saveButton)
        return;
    m_saveButton->setEnabled(!m_state.busy);
    // The text is emptied so that the spinner can stand in its place.
    m_saveButton->setText(m_state.busy ? QString() : edit_text::saveChangesText());
    m_saveSpinner->setVisible(m_state.busy);
    if (m_state.busy) {
        const QSize size = m_saveButton->size();
        // The spinner is centred by hand as a square of 16 pixels. On a button of 200 by 48 it
        // goes to (92, 16).
        m_saveSpinner->move((size.width() - 16) / 2, (size.height() - 16) / 2);
    }
}

// The avatar upload and the save share this flag. Only the save button is refreshed, so the rest
// of the form stays as it is and refreshed is not emitted.
void GroupEditPage::setBusy(bool busy) {
    m_state.busy = busy;
    refreshBusy();
}

bool GroupEditPage::eventFilter(QObject* watched, QEvent* event) {
    // The watched object is compared with the current members, so events from a form that a theme
    // change has replaced fall through to the base class. The avatar reacts to the release of the
    // left button and leaves other buttons alone.
    if (event->type() == QEvent::MouseButtonRelease && watched == m_avatar && m_avatar) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _changeAvatar();
            return true;
        }
    }
    // Only a locked field is read-only. In an editable one the press goes on to the field as
    // usual.
    if (event->type() == QEvent::MouseButtonPress && watched == m_usernameField && m_usernameField &&
        m_usernameField->isReadOnly()) {
        _showVipFeaturePrompt(edit_text::publicIdsPrompt());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_group_edit_page.cpp"
