// The message area in the page, the overlays the page shows above itself (toast, delete burst,
// floating bar) and the bar that replaces the composer in selection mode.
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/shared/views/global_haptics.h"

#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_page_overlays.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/pages/selection_action_bar.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Creates the area, keeps a pointer to it for the later look-ups and routes what the user does
// there: taps and options go to the message actions, mentions and focus to the composer, and
// scrolling, selection and notices to this state's own methods. Each connection has this state as
// its context, and dispose() cuts them all before it disposes of the area.
QWidget* ChatDetailPageState::_buildMessageList(QWidget* parent) {
    auto* area = new MessageListArea(m_container, m_page.chatId(), m_page.chatType(), parent);
    m_messageArea = area;
    const QPointer<ChatDetailPageState> self(this);
    connect(area, &MessageListArea::messageTapped, this,
            [this](const MessageItem& message) { m_actions->handleTap(message); });
    connect(area, &MessageListArea::messageOptionsRequested, this,
            [this](const MessageItem& message, const QPoint& position) {
                m_actions->showOptions(message, position);
            });
    connect(area, &MessageListArea::replyTapped, this,
            [this](const QString& quoted) { _scrollToMessage(quoted); });
    // The resend runs on its own and nothing here waits for it. The list is looked up at the
    // moment of the tap, so the request goes to the one the container holds then.
    connect(area, &MessageListArea::retryRequested, this, [this](const QString& messageId) {
        fireAndForget(m_container.read(messageListProvider(m_page.chatId())).resendMessage(messageId));
    });
    connect(area, &MessageListArea::avatarMentionRequested, this,
            [this](const QString& userId, const QString& name) {
                // The composer can be missing, and after dispose() the state still exists for a
                // short time while no longer mounted, so both are checked.
                if (m_mounted && m_composer)
                    m_composer->mentionUser(userId, name);
            });
    connect(area, &MessageListArea::selectionToggled, this,
            [this](const QStringList& ids) { _toggleMessageSelection(ids); });
    connect(area, &MessageListArea::scrolled, this, [this] { _onScroll(); });
    connect(area, &MessageListArea::noticeRequested, this,
            [this](const QString& text, int durationMs) { _showFloatingSnackBar(text, false, durationMs); });
    // The flag is changed through _updateState so that a rebuild follows it, and so that a late
    // signal after the tear-down changes nothing.
    connect(area, &MessageListArea::scrollToBottomShownChanged, this,
            [this](bool shown) { _updateState([this, shown] { _showScrollToBottom = shown; }); });
    connect(area, &MessageListArea::scrollGestureStarted, this, [this] {
        if (m_mounted && m_composer)
            m_composer->unfocusInput();
    });
    connect(area, &MessageListArea::backgroundPressed, this, [this] {
        if (m_mounted)
            _dismissKeyboardAndEmoji();
    });
    return area;
}

MessageListArea* ChatDetailPageState::messageArea() const {
    return m_messageArea.data();
}

ChatComposer* ChatDetailPageState::composer() const {
    return m_composer.data();
}

SelectionActionBar* ChatDetailPageState::selectionBar() const {
    return m_selectionBar.data();
}

// Before the area is built the answer is -1, the same as for an unknown id, so a caller can't tell
// the two apart.
int ChatDetailPageState::_displayIndexOfMessage(const QString& messageId) const {
    return m_messageArea ? m_messageArea->displayIndexOfMessage(messageId) : -1;
}

QString ChatDetailPageState::currentUserUuid() const {
    return m_container.read(signedInUuidProvider).uuid();
}

// ---- overlays ----------------------------------------------------------------------------

void ChatDetailPageState::_showTopToast(const QString& text) {
    m_overlays->showTopToast(text);
}

// The burst isn't told which message it is for, so it doesn't depend on the row and can play on
// after the row has gone.
void ChatDetailPageState::_playDeleteAnimation(const QString& messageId) {
    GlobalHaptics::medium();
    m_overlays->playDeleteAnimation();
    // At once, not after the burst.
    _deleteMessageLocally(messageId);
}

// Notices also come from work that finishes late. dispose() clears the overlays after it ends the
// mounted state, and this check keeps a late notice from putting a new one up.
void ChatDetailPageState::_showFloatingSnackBar(const QString& text, bool isError, int durationMs) {
    if (mounted())
        m_overlays->showFloatingSnackBar(text, isError, durationMs);
}

// ---- selection bar ------------------------------------------------------------------------

bool ChatDetailPageState::selectionCanDelete() const {
    return !_selectedMessageIds.isEmpty();
}

bool ChatDetailPageState::selectionCanForward() const {
    return selectionCanForward(m_container.read(messageListProvider(page().chatId())).messages(),
                               _selectedMessageIds);
}

// Holds the rule itself and works only on its arguments, so it can be asked about any list and
// selection; the overload above supplies the current ones.
bool ChatDetailPageState::selectionCanForward(const QList<MessageItem>& messages,
                                              const QStringList& selected) {
    if (selected.isEmpty())
        return false;
    // The flag is tested first because contains() walks the whole selection: in 500 messages with
    // two marked ones, the selection is searched at most twice.
    for (const MessageItem& message : messages) {
        if (message.burnAfterRead && selected.contains(message.id))
            return false;
    }
    return true;
}

// The pointer has to be stored before refreshSelectionBar() is called, since that method does
// nothing while it is null and the bar would start without its count and button states.
QWidget* ChatDetailPageState::_buildSelectionActionBar(QWidget* parent) {
    auto* bar = new SelectionActionBar(parent);
    m_selectionBar = bar;
    connect(bar, &SelectionActionBar::cancelled, this, [this] { _exitSelectionMode(); });
    connect(bar, &SelectionActionBar::forwardRequested, this, [this] { _forwardSelectedMessages(); });
    connect(bar, &SelectionActionBar::deleteRequested, this, [this] { _deleteSelectedMessages(); });
    // The bar follows the selection (the page refreshes it) and the chat's list (a
    // burn-after-reading message may come in).
    connect(&m_container.read(messageListProvider(page().chatId())), &NotifierBase::stateChanged, bar,
            [this] { refreshSelectionBar(); });
    // The connection above reports only later changes, so the first state is set by hand.
    refreshSelectionBar();
    return bar;
}

// May be called at any time, with or without a bar. Count and permissions are worked out together
// here, so the bar never shows a new count beside old button states.
void ChatDetailPageState::refreshSelectionBar() {
    if (m_selectionBar)
        m_selectionBar->setSelection(int(_selectedMessageIds.size()), selectionCanForward(),
                                     selectionCanDelete());
}

}  // namespace zuvaro::app
