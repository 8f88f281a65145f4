// The conversation page put together: the background behind everything, the column (header,
// pinned bar, meeting banner, message area, bottom bar), the scroll-down button, the drop hint
// over the whole page and the file drop target.
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/core/theme/chat_background_notifier.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_header.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_session_actions.h"
#include "app/features/chat/pages/chat_drop_hint.h"
#include "app/features/chat/pages/chat_pinned_bar.h"
#include "app/features/chat/pages/message_list_area.h"
#include "app/features/chat/widgets/chat_background_widget.h"
#include "framework/async.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Both distances are measured to the edge of the visible circle, not of the button widget, which
// also carries a shadow margin; _placeFloatingControls adds that margin back.
constexpr int kScrollButtonRight = 16;
constexpr int kScrollButtonBottom = 100;

// The page's outermost widget: it keeps the background and the floating controls in place and
// is the file drop target of the whole page.
class PageRoot : public QWidget {
public:
    explicit PageRoot(QWidget* parent) : QWidget(parent) {
        setObjectName(u"chat_detail_root"_s);
        // Qt offers a drag to the nearest ancestor that accepts drops, so a drag over any child
        // that doesn't take drops itself still ends up here.
        setAcceptDrops(true);
    }

    // The callbacks are empty until _buildChatDetailPage sets them, after the children exist.
    // Events that arrive earlier find them empty and do nothing, which is why each handler tests
    // its callback first.
    std::function<void()> onResize;
    // Placed into a window, given a new theme or shown.
    std::function<void()> onAppearanceChanged;
    // Gets true when a drag enters, and false both when it leaves and when it is dropped.
    std::function<void(bool)> onDraggingChanged;
    // Gets the dropped URLs, after onDraggingChanged(false) has run.
    std::function<void(const QList<QUrl>&)> onDropped;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize();
        }
    }
    // The theme is the window's: placed into a window, or given a new theme, the page draws
    // itself in that brightness.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) &&
            onAppearanceChanged) {
            onAppearanceChanged();
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onAppearanceChanged) {
            onAppearanceChanged();
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Qt sends the move and drop events only after the enter event was accepted. The drag is
        // accepted whatever it carries; its content is read in dropEvent.
        event->acceptProposedAction();
        if (onDraggingChanged) {
            onDraggingChanged(true);
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        event->accept();
        if (onDraggingChanged) {
            onDraggingChanged(false);
        }
    }
    void dropEvent(QDropEvent* event) override {
        event->acceptProposedAction();
        // A drop without URLs gives an empty list, and onDropped still runs with it, so the
        // receiver has to cope with no files.
        const QList<QUrl> files = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
        // Qt sends no leave event after a drop, so the dragging state has to be ended here as
        // well, or the hint would stay over the page.
        if (onDraggingChanged) {
            onDraggingChanged(false);
        }
        if (onDropped) {
            onDropped(files);
        }
    }
};

bool isDark(const QWidget* widget) {
    return AppColors::brightnessOf(widget) == Brightness::dark;
}

}  // namespace

// Creates the page's widgets once and records each in _pageUi, where the refresh and placement
// methods find them. The order matters: the background must exist before _buildTopBar, which
// passes it to the header, and _refreshPage comes last because it fills and shows what was built
// before it.
QWidget* ChatDetailPageState::_buildChatDetailPage(QWidget* parent) {
    auto* root = new PageRoot(parent);
    _pageUi.root = root;

    // Behind everything: the chat background over the page colour.
    ChatBackgroundNotifier& background = m_container.read(chatBackgroundProvider);
    auto* backgroundView = new ChatBackgroundWidget(background.state(), isDark(parent), root);
    _pageUi.background = backgroundView;
    // The widget isn't updated from here: a rebuild is requested, and _refreshPage hands the
    // notifier's state to the background. With this as the receiver, the connection ends together
    // with the page state.
    connect(&background, &NotifierBase::stateChanged, this, [this] { requestRebuild(); });

    auto* column = new QWidget(root);
    column->setObjectName(u"chat_detail_column"_s);
    _pageUi.column = column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _pageUi.header = _buildTopBar(column);
    layout->addWidget(_pageUi.header);
    _pageUi.pinnedBar = _buildPinnedBar(column);
    layout->addWidget(_pageUi.pinnedBar);
    auto* meetingBanner = new ChatMeetingBanner(column);
    connect(meetingBanner, &ChatMeetingBanner::joinRequested, m_meetings,
            &ChatMeetingController::joinActiveMeeting);
    _pageUi.meetingBanner = meetingBanner;
    layout->addWidget(_pageUi.meetingBanner);
    _pageUi.messageArea = _buildMessageList(column);
    // A name the message area already gave itself is kept; the default is set only when there is
    // none.
    _pageUi.messageArea->setObjectName(_pageUi.messageArea->objectName().isEmpty()
                                           ? u"chat_message_area"_s
                                           : _pageUi.messageArea->objectName());
    // The only part with a stretch factor, so it takes the height the bars leave and gives it back
    // when one of them appears.
    layout->addWidget(_pageUi.messageArea, 1);
    // The selection bar, the input area and the voice slot all sit in the layout together. Hidden
    // widgets take no room in it, so switching between them in _refreshPage is a matter of
    // visibility alone.
    _pageUi.selectionBar = _buildSelectionActionBar(column);
    layout->addWidget(_pageUi.selectionBar);
    _pageUi.inputArea = _buildInputArea(column);
    layout->addWidget(_pageUi.inputArea);
    _pageUi.voiceRecordSlot = _buildVoiceRecordSlot(column);
    layout->addWidget(_pageUi.voiceRecordSlot);

    // A child of the root rather than of the column, so no layout moves it: it floats above the
    // messages and _placeFloatingControls sets its geometry.
    auto* scrollDown = new ScrollToBottomButton([this] { _scrollToBottom(); }, root);
    scrollDown->setObjectName(u"chat_scroll_to_bottom"_s);
    _pageUi.scrollToBottomButton = scrollDown;

    _pageUi.dropHint = _buildDropHint(root);

    root->onResize = [this] { _placeFloatingControls(); };
    root->onAppearanceChanged = [this] { requestRebuild(); };
    root->onDraggingChanged = [this](bool dragging) { setDraggingFiles(dragging); };
    root->onDropped = [this](const QList<QUrl>& files) { _handleDroppedFiles(files); };
    _refreshPage();
    return root;
}

// Needs _pageUi.background to be set already. The header is also kept in _headerBar, because
// _refreshHeader runs here before the caller has stored the result in _pageUi.header.
QWidget* ChatDetailPageState::_buildTopBar(QWidget* parent) {
    auto* header = new ChatDetailHeader(m_container, m_page, _pageUi.background, parent);
    _headerBar = header;
    connect(header, &ChatDetailHeader::backRequested, this, &ChatDetailPageState::_handleBackButton);
    connect(header, &ChatDetailHeader::messageJumpRequested, this, &ChatDetailPageState::_scrollToMessage);
    connect(header, &ChatDetailHeader::favoritesRequested, this, &ChatDetailPageState::_openFavoriteMessages);
    connect(header, &ChatDetailHeader::leaveConfirmed, this, [this] {
        // The confirmation may arrive when the page is no longer mounted; the chat is then not
        // left. The call is not waited for.
        if (m_mounted)
            fireAndForget(m_session->leaveChat());
    });
    _refreshHeader();
    return header;
}

void ChatDetailPageState::_refreshHeader() {
    if (_headerBar)
        _headerBar->setTypingUsers(m_realtime->typingUsers());
}

QWidget* ChatDetailPageState::_buildPinnedBar(QWidget* parent) {
    auto* bar = new ChatPinnedBar(parent);
    // All three signals go straight to m_realtime, the same object _refreshPage asks for the
    // current entry and for whether the bar is hidden.
    connect(bar, &ChatPinnedBar::tapped, m_realtime, &ChatRealtimeState::openCurrentPinnedEntry);
    connect(bar, &ChatPinnedBar::closeRequested, m_realtime, &ChatRealtimeState::hidePinnedBar);
    connect(bar, &ChatPinnedBar::listRequested, m_realtime, &ChatRealtimeState::showPinnedEntryListSheet);
    return bar;
}

// Does by hand what a layout would do for the root's direct children. It runs on each resize of
// the root and at the end of _refreshPage, and skips parts that don't exist.
void ChatDetailPageState::_placeFloatingControls() {
    QWidget* root = _pageUi.root;
    if (!root) {
        return;
    }
    const QRect area = root->rect();
    if (_pageUi.background) {
        _pageUi.background->setGeometry(area);
        // Stacking is settled here too: background at the bottom, then the column, the button
        // above it and the drop hint on top. The raise calls below must keep that order, or the
        // button would show through over the hint.
        _pageUi.background->lower();
    }
    if (_pageUi.column) {
        _pageUi.column->setGeometry(area);
    }
    if (QWidget* button = _pageUi.scrollToBottomButton) {
        // The circle keeps its distance from the edges; its shadow may reach past them.
        const QSize size = button->sizeHint();
        const int shadow = ScrollToBottomButton::kShadowMargin;
        // Adding the shadow margin pushes the widget outwards so that the circle inside it lands
        // on the wanted distances. In a page of 400 x 800 the circle's right edge is at 400 - 16 =
        // 384 and its bottom at 800 - 100 = 700, while the widget reaches one shadow margin
        // further each way.
        button->setGeometry(area.width() - kScrollButtonRight - size.width() + shadow,
                            area.height() - kScrollButtonBottom - size.height() + shadow, size.width(),
                            size.height());
        button->raise();
    }
    if (_pageUi.dropHint) {
        _pageUi.dropHint->setGeometry(area);
        _pageUi.dropHint->raise();
    }
}

// Writes the present state into the widgets already built, and does nothing before the root
// exists. The _pageUi fields hold plain widget pointers, so the casts below rely on
// _buildChatDetailPage having stored exactly those types.
void ChatDetailPageState::_refreshPage() {
    QWidget* root = _pageUi.root;
    if (!root) {
        return;
    }
    const bool dark = isDark(root);
    if (auto* background = static_cast<ChatBackgroundWidget*>(_pageUi.background.data())) {
        background->setBackground(m_container.read(chatBackgroundProvider).state(), dark);
    }

    // The pinned bar, for the current entry unless the user closed it.
    const std::optional<PinnedEntry> entry = m_realtime->currentPinnedEntry();
    // Also guards the entry->text access below: when this is true, an entry is present.
    const bool pinnedShown = entry && !m_realtime->pinnedBarHidden();
    if (QWidget* bar = _pageUi.pinnedBar) {
        bar->setVisible(pinnedShown);
        if (pinnedShown) {
            static_cast<ChatPinnedBar*>(bar)->setEntry(int(m_realtime->pinnedEntries().size()),
                                                       m_realtime->pinnedEntryIndex(), entry->text);
        }
    }
    if (auto* banner = static_cast<ChatMeetingBanner*>(_pageUi.meetingBanner.data())) {
        const std::optional<MeetingActiveInfo>& meeting = m_meetings->activeMeeting();
        // A meeting alone isn't enough: outside groups the banner stays hidden even when one is
        // active.
        banner->setVisible(m_page.chatType() == ChatType::group && meeting.has_value());
        if (meeting)
            banner->setMeeting(*meeting);
    }
    _refreshHeader();
    if (m_messageArea) {
        m_messageArea->setSelection(_isSelectionMode, _selectedMessageIds);
    }
    refreshSelectionBar();
    // Exactly one bottom bar: the selection bar wins over everything else, then the recording
    // bar while a voice message is recorded, else the input area.
    refreshVoiceRecordBar();
    // Read only after refreshVoiceRecordBar has run, since the existence of the bar is what counts
    // as recording; read earlier, it could show the state of the previous refresh.
    const bool recording = m_voiceRecordBar != nullptr;
    if (_pageUi.selectionBar) {
        _pageUi.selectionBar->setVisible(_isSelectionMode);
    }
    if (_pageUi.voiceRecordSlot) {
        _pageUi.voiceRecordSlot->setVisible(!_isSelectionMode && recording);
    }
    if (_pageUi.inputArea) {
        _pageUi.inputArea->setVisible(!_isSelectionMode && !recording);
    }
    if (_pageUi.scrollToBottomButton) {
        _pageUi.scrollToBottomButton->setVisible(_showScrollToBottom);
    }
    if (auto* hint = static_cast<ChatDropHint*>(_pageUi.dropHint.data())) {
        if (_isDraggingFiles) {
            // The hint is refreshed before it becomes visible, and not at all while nothing is
            // dragged.
            hint->refresh();
        }
        hint->setVisible(_isDraggingFiles);
    }
    _placeFloatingControls();
}

QWidget* ChatDetailPageState::_buildDropHint(QWidget* parent) {
    return new ChatDropHint(parent);
}

// Called by the root's drag events. A value that is already set causes no state update, so a
// repeated enter or leave costs nothing.
void ChatDetailPageState::setDraggingFiles(bool dragging) {
    if (dragging != _isDraggingFiles) {
        _updateState([this, dragging] { _isDraggingFiles = dragging; });
    }
}

}  // namespace zuvaro::app

#include "moc_chat_detail_page_state.cpp"
