// Forwarding: the rule, the target sheet with its check of the target, one message from the
// menu and a selection from the selection bar.
#include "app/core/theme/app_colors.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/pages/chat_detail_chat_metadata.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/completion.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One target of the sheet; a tap, or a reader's press on the chat's name, picks it.
class ForwardTargetRow : public QWidget, public AccessibleText {
public:
    ForwardTargetRow(const ChatItem& chat, std::function<void()> onPick, QWidget* parent)
        : QWidget(parent), m_onPick(std::move(onPick)), m_name(chat.name) {
        setObjectName(u"forward_target_row"_s);
        setProperty("chatId", chat.id);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(12);
        row->addWidget(new AvatarWidget(chat.name, chat.avatar, chat.id, 48, std::nullopt, true, this));
        auto* name = new QLabel(chat.name, this);
        name->setObjectName(u"forward_target_name"_s);
        // QLabel otherwise guesses the format, and a chat name that looks like markup would be
        // rendered instead of shown as typed.
        name->setTextFormat(Qt::PlainText);
        row->addWidget(name, 1);
    }

    QString accessibleTextName() const override { return m_name; }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    // Runs the same callback as the mouse path. Neither tests it, so a row needs a non-empty
    // `onPick`; calling an empty std::function throws.
    void accessibleTextPress() override { m_onPick(); }

protected:
    // Picks on release and only while the pointer is still over the row, so dragging away before
    // letting go cancels the tap. Both rect() and position() are in the row's own coordinates.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onPick();
    }

private:
    std::function<void()> m_onPick;
    QString m_name;
};

// The sheet's panel: the handle, the title and the targets, which follow the chat list while the
// sheet is open (the open chat is never among them).
class ForwardTargetSheet : public QWidget {
public:
    // `context` serves only to look up the brightness. The panel is made without a parent, and the
    // methods that open it hand it to a ModalBottomSheet. The container is kept by reference, so
    // it has to outlive the panel.
    ForwardTargetSheet(ProviderContainer& container, QString openChatId, const QString& title, int titleSize,
                       int handleSpace, std::function<void(const ChatItem&)> onPick, QWidget* context)
        : m_container(container), m_openChatId(std::move(openChatId)), m_onPick(std::move(onPick)) {
        setObjectName(u"forward_target_sheet"_s);
        const bool dark = AppColors::brightnessOf(context) == Brightness::dark;
        setStyleSheet(
            u"QWidget#forward_target_sheet { background: %1; border-top-left-radius: 20px; "
            u"border-top-right-radius: 20px; }"_s.arg(dark ? u"#1C1C1E"_s : u"#FFFFFF"_s));
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        // The rule above selects by object name, so renaming the panel in one place only would
        // lose its colour and corners.
        setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, handleSpace, 0, 0);
        column->setSpacing(0);
        auto* handle = new QFrame(this);
        handle->setFixedSize(36, 4);
        handle->setStyleSheet(u"background: rgba(127,127,127,110); border-radius: 2px;"_s);
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(handleSpace);
        auto* heading = new QLabel(title, this);
        heading->setObjectName(u"forward_target_title"_s);
        QFont font = heading->font();
        font.setPixelSize(titleSize);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        heading->setContentsMargins(16, 4, 16, 8);
        column->addWidget(heading);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setStyleSheet(u"background: transparent;"_s);
        column->addWidget(m_scroll, 1);
        // The signal reports only later changes, hence the direct rebuild() below for the first
        // fill. Both come after m_scroll is created, because rebuild() uses it. With `this` as the
        // context, the connection ends with the panel.
        connect(&m_container.read(chatListProvider), &NotifierBase::stateChanged, this,
                [this] { rebuild(); });
        rebuild();
    }

private:
    // Builds a complete new list and swaps it in instead of patching rows: pinned chats first,
    // then the regular ones, without the open chat. When no other chat exists the list holds only
    // the stretch and the sheet stays empty.
    void rebuild() {
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const ChatListState& state = m_container.read(chatListProvider).state();
        for (const ChatItem& chat : state.pinnedChats + state.regularChats) {
            if (chat.id == m_openChatId)
                continue;
            // The lambda takes its own copy of `chat`, since the reference points into a list that
            // lives only for this loop, while the row can be tapped much later.
            rows->addWidget(new ForwardTargetRow(
                chat, [this, chat] { m_onPick(chat); }, list));
        }
        rows->addStretch(1);
        // setWidget() would delete the previous list at once. Taking it out first and using
        // deleteLater() lets a row whose handler is still running finish before it is destroyed.
        if (QWidget* old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(list);
    }

    ProviderContainer& m_container;
    QString m_openChatId;
    std::function<void(const ChatItem&)> m_onPick;
    QScrollArea* m_scroll;
};

// The target's details once loaded (none when the load gave nothing), kept watched while awaited.
QCoro::Task<std::optional<Chat>> forwardTargetDetails(ProviderContainer& container, QString chatId) {
    // The container can be destroyed while this coroutine is suspended. The guard then turns null
    // and is tested at the start of each pass, before the container is touched. `chatId` is taken
    // by value because a reference could dangle after the first suspension.
    const QPointer<ProviderContainer> guard(&container);
    ProviderSubscription watch = container.watch(chatDetailProvider(chatId));
    for (;;) {
        if (!guard)
            co_return std::nullopt;
        // Read anew on each pass, as the wake-up may have come from the old notifier's destruction
        // or from an invalidation.
        ChatDetailNotifier& notifier = container.read(chatDetailProvider(chatId));
        const AsyncValue<std::optional<Chat>>& value = notifier.state();
        // The loaded value is itself optional and may be empty. An error also ends in an empty
        // result, so the caller cannot tell the two apart.
        if (value.hasValue())
            co_return *value.value;
        if (value.hasError())
            co_return std::nullopt;
        // Shared with the three lambdas, so that it lives as long as any of them. The local
        // `context` object is destroyed at the end of the pass and cuts the connections, which
        // keeps them from piling up over several passes.
        auto done = std::make_shared<Completion>();
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        // A notifier that is destroyed, or a container that is invalidated, may send no further
        // state change. Without these two connections the wait could then last forever.
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(&container, &ProviderContainer::invalidated, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        // After this point `notifier` and `value` may refer to something that is gone. They are
        // not used again; the next pass tests the guard and fetches both anew.
        co_await waiter;
    }
}

// Forwards `ids` one at a time, each answer awaited, in the order given; the number accepted.
// The job keeps its own watch of the list, so it finishes also when the page is gone.
QCoro::Task<int> forwardMessagesInOrder(ProviderContainer& container, QString chatId, QStringList ids,
                                        QString targetChatId) {
    const QPointer<ProviderContainer> guard(&container);
    ProviderSubscription watch = container.watch(messageListProvider(chatId));
    const QPointer<MessageListNotifier> list(&container.read(messageListProvider(chatId)));
    int accepted = 0;
    for (const QString& id : ids) {
        // Tested before each send, because the container or the list may have gone during the
        // previous wait. The remaining messages are then not sent, and the count covers only those
        // accepted so far.
        if (!guard || !list)
            break;
        // A refusal does not stop the job: with three ids and the second refused, the third is
        // still sent and the result is 2.
        if (co_await list->operations().forwardMessage(id, targetChatId))
            ++accepted;
    }
    co_return accepted;
}

}  // namespace

// Joins the chat's own rule with the message's burn-after-read flag; either one blocks. It is
// asked before the target sheet opens and again in _forwardMessageTo(), as the answer may change
// while the user chooses.
bool ChatDetailPageState::_canForwardMessage(const MessageItem& message) const {
    return ChatMetadata(m_container, m_page).canForwardFromCurrentChat() && !message.burnAfterRead;
}

void ChatDetailPageState::_showForwardBlockedHint() {
    if (!m_mounted)
        return;
    // The group's own rule has its own words; a burn-after-reading message keeps its own.
    const bool groupRule = !ChatMetadata(m_container, m_page).canForwardFromCurrentChat();
    // When both reasons apply, the chat's rule decides the words. The English text is the same for
    // both; only the two Chinese versions tell them apart.
    AppSnackBar::warning(
        &m_page, groupRule ? _localizedText(u"This message cannot be forwarded"_s, u"本群不允许转发消息"_s,
                                            u"本群不允許轉發訊息"_s)
                           : _localizedText(u"This message cannot be forwarded"_s,
                                            u"阅后即焚消息不支持转发"_s, u"閱後即焚訊息不支援轉發"_s));
}

void ChatDetailPageState::_handleForward(const MessageItem& message) {
    if (!m_mounted)
        return;
    if (!_canForwardMessage(message)) {
        _showForwardBlockedHint();
        return;
    }
    // Comes after the test, so a blocked message gives the hint without this haptic.
    GlobalHaptics::selection();
    _showForwardDialog(message);
}

// Resolves to true when the forward may go on. It resolves to false after a refusal, and also when
// the page went away during the load. The caller has to keep `sheet` open until then, since the
// refusal is shown only while it is.
QCoro::Task<bool> ChatDetailPageState::_checkForwardTarget(ChatItem target,
                                                           QPointer<ModalBottomSheet> sheet) {
    // Neither restriction below applies to a private chat, so its details are not loaded at all.
    if (target.type == ChatItemType::private_)
        co_return true;
    const QPointer<ChatDetailPageState> self(this);
    const std::optional<Chat> details = co_await forwardTargetDetails(m_container, target.id);
    if (!self || !self->m_mounted)
        co_return false;
    // Details that could not be loaded do not block the forward; the answer to the send itself
    // then decides.
    if (!details)
        co_return true;
    std::optional<QString> refusal;
    // A channel refuses on the role alone, a group only when sending is off as well. With
    // canSendMessage false, a role of 1 is refused in a group and a role of 2 passes; in a channel
    // a role of 1 is refused whatever that flag says.
    if (target.type == ChatItemType::channel && details->myRole < 2) {
        refusal =
            _translate(u"only_admin_can_post_forward"_s,
                       _localizedText(u"Only admins can post here, so this message cannot be forwarded"_s,
                                      u"仅管理员可发布内容，无法转发"_s, u"僅管理員可發布內容，無法轉發"_s));
    } else if (target.type == ChatItemType::group && !details->canSendMessage && details->myRole < 2) {
        refusal = _translate(u"group_muted_cannot_forward"_s,
                             _localizedText(u"This group is muted, so the message cannot be forwarded"_s,
                                            u"该群组已禁言，无法转发"_s, u"該群組已禁言，無法轉發"_s));
    }
    if (!refusal)
        co_return true;
    // A sheet the user closed meanwhile shows no refusal.
    if (sheet && !sheet->isDismissed()) {
        sheet->dismiss();
        _showTopToast(*refusal);
    }
    co_return false;
}

void ChatDetailPageState::_showForwardDialog(const MessageItem& message) {
    QWidget* host = m_page.window();
    // The pick callback has to be built before the sheet it refers to exists. It therefore shares
    // this slot, which is filled once the sheet is made; capturing a plain QPointer here would
    // copy a null one. The inner QPointer owns nothing and turns null when the sheet is destroyed.
    auto sheetRef = std::make_shared<QPointer<ModalBottomSheet>>();
    const QPointer<ChatDetailPageState> self(this);
    auto* content = new ForwardTargetSheet(
        m_container, m_page.chatId(), _translate(u"forward_to"_s, u"Forward to..."_s), 18, 12,
        [self, sheetRef, message](const ChatItem& target) {
            if (self)
                fireAndForget(self->_forwardToPickedTarget(message, target, *sheetRef));
        },
        host);
    auto* sheet = new ModalBottomSheet(host, content, ModalBottomSheet::Options{0.7, 0.5, 0.9, true});
    sheet->setObjectName(u"forward_sheet"_s);
    *sheetRef = sheet;
    // Opened only after the slot is filled, so a pick finds its sheet there.
    sheet->open();
}

// The target is checked while the sheet is still open, which makes closing the sheet a way to
// cancel. The message and the target are taken by value, because the lambda's arguments need not
// live until the coroutine resumes.
QCoro::Task<> ChatDetailPageState::_forwardToPickedTarget(MessageItem message, ChatItem target,
                                                          QPointer<ModalBottomSheet> sheet) {
    const QPointer<ChatDetailPageState> self(this);
    if (!co_await _checkForwardTarget(target, sheet) || !self)
        co_return;
    // Closed by the user while the check ran: nothing is sent.
    if (!sheet || sheet->isDismissed())
        co_return;
    // The sheet closes before the send, so the user does not look at it while the answer is
    // awaited.
    sheet->dismiss();
    co_await _forwardMessageTo(message, target.id, target.name);
}

QCoro::Task<> ChatDetailPageState::_forwardMessageTo(MessageItem message, QString targetChatId,
                                                     QString targetName) {
    if (!_canForwardMessage(message)) {
        _showForwardBlockedHint();
        co_return;
    }
    GlobalHaptics::medium();
    const QPointer<ChatDetailPageState> self(this);
    const QPointer<MessageListNotifier> list(&m_container.read(messageListProvider(m_page.chatId())));
    const bool forwarded = co_await list->operations().forwardMessage(message.id, targetChatId);
    // By now the forward has been answered; with the page gone there is only no place left to
    // report the result.
    if (!self || !self->m_mounted)
        co_return;
    if (forwarded) {
        _showTopToast(
            _translate(u"forwarded_to"_s,
                       _localizedText(u"Forwarded to {name}"_s, u"已转发到 {name}"_s, u"已轉發到 {name}"_s),
                       {{u"name"_s, targetName}}));
    } else {
        _showFloatingSnackBar(_translate(u"forward_failed"_s,
                                         _localizedText(u"Forward failed"_s, u"转发失败"_s, u"轉發失敗"_s)),
                              true);
    }
}

// Walks the message list and not the id set, so the result has the list's order, and selected ids
// that are no longer in the list drop out. Three selected ids with one message gone give two
// messages.
QList<MessageItem> ChatDetailPageState::selectedMessagesInList() const {
    QList<MessageItem> selected;
    for (const MessageItem& message : m_container.read(messageListProvider(m_page.chatId())).messages()) {
        if (_selectedMessageIds.contains(message.id))
            selected.append(message);
    }
    return selected;
}

void ChatDetailPageState::_forwardSelectedMessages() {
    if (!m_mounted || _selectedMessageIds.isEmpty())
        return;
    const QList<MessageItem> messages = selectedMessagesInList();
    // Ids can still be selected when none of their messages is in the list any more. Nothing opens
    // then.
    if (messages.isEmpty())
        return;
    // The selection is allowed or refused as a whole: one hint and no sheet, rather than a forward
    // of the permitted part.
    if (!selectionCanForward(messages, _selectedMessageIds) ||
        !ChatMetadata(m_container, m_page).canForwardFromCurrentChat()) {
        _showForwardBlockedHint();
        return;
    }
    _showForwardDialogForMultiple(messages);
}

void ChatDetailPageState::_showForwardDialogForMultiple(const QList<MessageItem>& messages) {
    // Repeats the caller's test, so the rule also holds if this method is reached another way.
    if (!selectionCanForward(messages, _selectedMessageIds) ||
        !ChatMetadata(m_container, m_page).canForwardFromCurrentChat()) {
        _showForwardBlockedHint();
        return;
    }
    QWidget* host = m_page.window();
    const QString n = QString::number(messages.size());
    auto sheetRef = std::make_shared<QPointer<ModalBottomSheet>>();
    const QPointer<ChatDetailPageState> self(this);
    // Oldest first, so that the target reads them in their original order.
    QStringList ids;
    // Walks the list backwards: m3, m2, m1 become m1, m2, m3, and forwardMessagesInOrder() keeps
    // that order. Only these ids go into the callback, so a later change of the selection does not
    // alter what is sent.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        ids.append(it->id);
    auto* content = new ForwardTargetSheet(
        m_container, m_page.chatId(),
        _localizedText(
            u"Forward "_s + n + (messages.size() == 1 ? u" message to..."_s : u" messages to..."_s),
            u"转发 "_s + n + u" 条消息到..."_s, u"轉發 "_s + n + u" 則訊息到..."_s),
        17, 10,
        [self, sheetRef, ids](const ChatItem& target) {
            if (self)
                fireAndForget(self->_forwardSelectionTo(ids, target, *sheetRef));
        },
        host);
    auto* sheet = new ModalBottomSheet(host, content, ModalBottomSheet::Options{0.6, 0.4, 0.9, true});
    sheet->setObjectName(u"forward_multiple_sheet"_s);
    *sheetRef = sheet;
    sheet->open();
}

QCoro::Task<> ChatDetailPageState::_forwardSelectionTo(QStringList ids, ChatItem target,
                                                       QPointer<ModalBottomSheet> sheet) {
    const QPointer<ChatDetailPageState> self(this);
    // The check is awaited first and `self` tested after it, because the page state may be gone
    // when the coroutine resumes. A refused target ends here and leaves the selection as it was,
    // so another chat can be tried.
    if (!co_await _checkForwardTarget(target, sheet) || !self)
        co_return;
    // The forward goes on when the user closed the sheet already.
    if (sheet && !sheet->isDismissed())
        sheet->dismiss();
    // The job works on the container and needs nothing of this object. Only the report below
    // depends on the page, so `self` is tested again after the wait.
    ProviderContainer& container = m_container;
    const int total = int(ids.size());
    const int accepted = co_await forwardMessagesInOrder(container, m_page.chatId(), ids, target.id);
    if (!self || !self->m_mounted)
        co_return;
    const QString name = target.name;
    const QString count = QString::number(accepted);
    // With three ids, 3 accepted gives the toast, 1 or 2 the warning with "of 3", and 0 the
    // failure bar. An empty `ids` would count as full success here; _forwardSelectedMessages()
    // returns before opening a sheet for one.
    if (accepted == total) {
        _showTopToast(_localizedText(
            u"Forwarded "_s + count + (accepted == 1 ? u" message to "_s : u" messages to "_s) + name,
            u"已转发 "_s + count + u" 条消息到 "_s + name, u"已轉發 "_s + count + u" 則訊息到 "_s + name));
    } else if (accepted > 0) {
        const QString all = QString::number(total);
        AppSnackBar::warning(
            &m_page, _localizedText(u"Forwarded "_s + count + u" of "_s + all + u" messages to "_s + name,
                                    u"已转发 "_s + count + u"/"_s + all + u" 条消息到 "_s + name,
                                    u"已轉發 "_s + count + u"/"_s + all + u" 則訊息到 "_s + name));
    } else {
        _showFloatingSnackBar(_translate(u"forward_failed"_s,
                                         _localizedText(u"Forward failed"_s, u"转发失败"_s, u"轉發失敗"_s)),
                              true);
    }
    // Reached after all three outcomes, so the selection is cleared even when nothing was
    // accepted.
    _exitSelectionMode();
}

}  // namespace zuvaro::app
