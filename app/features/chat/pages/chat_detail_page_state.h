#pragma once

// The conversation page's state object: it builds the page from its parts (the header, the
// pinned bar, the meeting banner, the message area, the composer, the selection bar, the
// overlays) and its controllers (the realtime state, the meetings, the session actions, the
// message actions), connects their signals, and keeps what belongs to the page itself: its
// start-up and tear-down, its watches, movement in the list and the selection. Each part keeps
// its own state and says what happened through signals.

#include "app/core/models/chat.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_header.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "app/features/chat/pages/chat_detail_realtime_state.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "framework/state/async_value.h"
#include "framework/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QUrl;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatAccessArea;
class ModalBottomSheet;
struct ChatItem;
class ChatComposer;
class ChatDetailPage;
class ChatDetailHeader;
class ChatMeetingController;
class ChatPageOverlays;
class ChatSessionActions;
class MessageListArea;
class SelectionActionBar;

class ChatDetailPageState : public QObject {
    Q_OBJECT

public:
    ChatDetailPageState(ProviderContainer& container, ChatDetailPage& page);
    // The recording bar while one shows (the composer records a voice message).
    QWidget* voiceRecordBar() const { return m_voiceRecordBar.data(); }
    bool isCapturingMedia() const { return _isCapturingMedia; }
    ~ChatDetailPageState() override;

    ProviderContainer& container() const { return m_container; }
    ChatDetailPage& page() const { return m_page; }
    bool mounted() const { return m_mounted; }
    // The first-frame steps have run.
    bool firstFrameDone() const { return m_firstFrameDone; }

    // The page's parts, once built.
    MessageListArea* messageArea() const;
    ChatComposer* composer() const;
    // The bottom area of a group or channel (the composer or a bar), null in a private chat.
    ChatAccessArea* accessArea() const;
    ChatPageOverlays* overlays() const { return m_overlays; }
    SelectionActionBar* selectionBar() const;

    void initState();
    void dispose();
    // Draws the page's own parts again on a later turn of the event loop (several requests
    // give one).
    void requestRebuild();
    // The camera or another capture took the foreground: the return from it only refreshes
    // the chat's details.
    void setCapturingMedia(bool capturing);
    // Leaves the page as its header's back button does.
    void leave();

    // Forward needs a selection without burn-after-reading messages; delete any selection.
    bool selectionCanForward() const;
    bool selectionCanDelete() const;
    static bool selectionCanForward(const QList<MessageItem>& messages, const QStringList& selected);
    bool isSelectionMode() const { return _isSelectionMode; }
    // The selected ids in the order they were selected.
    const QStringList& selectedMessageIds() const { return _selectedMessageIds; }
    // The signed-in user's uuid, empty while nobody is signed in.
    QString currentUserUuid() const;

    // What the attachment sheet and the call actions start: a call of the peer; the group's
    // meetings (`meetings()`) start their own.
    void startCall(CallType type);
    void openFavoriteMessages() { _openFavoriteMessages(); }
    // What a message's menu runs: Edit, Delete, Revoke and Select; and the selection bar's Delete.
    void handleEdit(const MessageItem& message) { _handleEdit(message); }
    // A picked picture's height and width, none when it cannot be read or decoded.
    static std::optional<std::pair<qint64, qint64>> decodeImageDimensionsFromFile(const QString& path);
    void deleteMessageWithAnimation(const QString& messageId) { _playDeleteAnimation(messageId); }
    QCoro::Task<> revokeMessage(MessageItem message) { return _revokeMessage(std::move(message)); }
    void enterSelectionMode(const MessageItem& message) { _enterSelectionMode(message); }
    void deleteSelectedMessages() { _deleteSelectedMessages(); }
    void handleForward(const MessageItem& message) { _handleForward(message); }
    void forwardSelectedMessages() { _forwardSelectedMessages(); }
    // A media message as a file: open it, show it in its folder, save it elsewhere.
    QCoro::Task<> openFile(MessageItem message) { return _handleOpenFile(std::move(message)); }
    QCoro::Task<> showInFolder(MessageItem message) { return _handleShowInFolder(std::move(message)); }
    QCoro::Task<> saveAs(MessageItem message) { return _handleSaveAs(std::move(message)); }
    // The name save as offers for a message at `nowMs`.
    static QString suggestedSaveName(const MessageItem& message, qint64 nowMs);
    // Where the message's file is kept for opening (or showing in its folder): its own folder
    // in the media cache; empty for a message without an id.
    static QString cachedCopyPath(const MessageItem& message, bool forOpening);
    // The header: title, subtitle, the way back, search, the more menu and leaving.
    ChatDetailHeader* header() const { return _headerBar.data(); }
    // The realtime state: typing, the pinned entries and their frames.
    ChatRealtimeState& realtime() const { return *m_realtime; }
    // The group's meetings: the running one, its banner's data and the meeting flows.
    ChatMeetingController& meetings() const { return *m_meetings; }
    // The realtime handlers this page holds now, in registration order (their frame types).
    QStringList registeredFrameTypes() const;

    // What a tap on a message does (the message actions' rule).
    using MessageTapAction = ChatMessageActions::MessageTapAction;
    static MessageTapAction messageTapActionFor(const MessageItem& message, ChatType chatType) {
        return ChatMessageActions::messageTapActionFor(message, chatType);
    }

private:
    friend class ChatDetailPage;

    // ---- page: lifecycle, assembly, movement ----
    // Applies `change` and asks for one rebuild while mounted; does nothing at all otherwise.
    void _updateState(const std::function<void()>& change);
    QString _localizedText(const QString& en, const QString& zhCN, const QString& zhTW) const {
        return chat_texts::localized(en, zhCN, zhTW);
    }
    QString _translate(const QString& key, const QString& fallback,
                       const QList<std::pair<QString, QString>>& placeholders = {}) const {
        return chat_texts::translate(key, fallback, placeholders);
    }

    void _scrollToBottom(bool animated = true);
    // Jumps to a message, loading it first when needed (the message area's jump).
    void _scrollToMessage(const QString& messageId);
    void _scrollMessageIntoView(const QString& messageId);
    void _dismissKeyboardAndEmoji();
    void _cleanupOnExit();
    // The page's view: the background, the column, the floating controls and the drop target.
    QWidget* _buildChatDetailPage(QWidget* parent);
    // Leaves the page from its header: the exit clean-up, then the pop.
    void _handleBackButton();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void _onFirstFrame();
    // Runs `step` after `delayMs` on the app's clock, only when the page is still mounted then.
    void _runWhenMounted(int delayMs, std::function<void()> step);
    void _watchSharedState();
    void _onSignedInUserChanged();
    void _onScroll();
    void _onPageRouteChanged();
    void _refreshPage();
    QWidget* _buildPinnedBar(QWidget* parent);
    QWidget* _buildDropHint(QWidget* parent);
    void _placeFloatingControls();
    // Files dragged over the page: the hint shows while they are.
    void setDraggingFiles(bool dragging);

    // Dropped files: the composer sends each on its own.
    void _handleDroppedFiles(const QList<QUrl>& files);
    // The recording bar while the composer records a voice message, built anew for each recording.
    QWidget* _buildVoiceRecordSlot(QWidget* parent);
    void refreshVoiceRecordBar();
    // The camera flow began or ended: the flag goes 3 s after the end.
    void onMediaCaptureStarted();
    void onMediaCaptureEnded();

    // ---- header ----
    QWidget* _buildTopBar(QWidget* parent);
    // The header again, with who is typing now.
    void _refreshHeader();

    // ---- message list and overlays ----
    // The message area: its own widget, which follows the chat's list itself.
    QWidget* _buildMessageList(QWidget* parent);
    // The index of the display row holding a message (an album member maps to its album row).
    int _displayIndexOfMessage(const QString& messageId) const;
    void _showTopToast(const QString& text);
    void _playDeleteAnimation(const QString& messageId);
    // The page's plain floating bar: 2 s by default; red for failures.
    void _showFloatingSnackBar(const QString& text, bool isError = false, int durationMs = 2000);
    // The bar that replaces the composer in selection mode; follows the selection itself.
    QWidget* _buildSelectionActionBar(QWidget* parent);
    void refreshSelectionBar();
    // Selection mode: entered from a message's menu, rows toggled by a tap (an album's messages
    // together), left by the bar's Cancel, by deselecting the last message or after a multi-action.
    void _enterSelectionMode(const MessageItem& message);
    void _toggleMessageSelection(const QStringList& messageIds);
    void _exitSelectionMode();
    void _forwardSelectedMessages();
    // Asks first; the confirmed deletion runs in the selection's order and finishes also when
    // the page closes.
    void _deleteSelectedMessages();
    // ---- editing, deleting and revoking one message ----
    void _handleEdit(const MessageItem& message);
    void _deleteMessageLocally(const QString& messageId);
    QCoro::Task<> _revokeMessage(MessageItem message);
    // An own picture replaced by one the user picks.
    QCoro::Task<> _handleEditImage(MessageItem message);
    void _showEditImageResult(bool edited);
    // ---- desktop file actions ----
    QCoro::Task<> _handleOpenFile(MessageItem message);
    QCoro::Task<> _handleShowInFolder(MessageItem message);
    QCoro::Task<> _handleSaveAs(MessageItem message);
    // The message's cached copy, downloaded first when missing; empty with `error` on failure.
    QCoro::Task<QString> _ensureCachedCopy(MessageItem message, bool forOpening, QString* error);
    static QString _getFullMediaUrl(const QString& url);
    static QString _getMediaCacheDir();
    void _showSnackBar(const QString& text);
    // ---- forwarding ----
    bool _canForwardMessage(const MessageItem& message) const;
    void _handleForward(const MessageItem& message);
    void _showForwardBlockedHint();
    void _showForwardDialog(const MessageItem& message);
    void _showForwardDialogForMultiple(const QList<MessageItem>& messages);
    // Whether `target` may receive forwards; a refusal closes the sheet with its reason.
    QCoro::Task<bool> _checkForwardTarget(ChatItem target, QPointer<ModalBottomSheet> sheet);
    QCoro::Task<> _forwardToPickedTarget(MessageItem message, ChatItem target,
                                         QPointer<ModalBottomSheet> sheet);
    QCoro::Task<> _forwardMessageTo(MessageItem message, QString targetChatId, QString targetName);
    QCoro::Task<> _forwardSelectionTo(QStringList ids, ChatItem target, QPointer<ModalBottomSheet> sheet);
    // The selected messages still in the chat's list, newest first.
    QList<MessageItem> selectedMessagesInList() const;

    // ---- composer ----
    // The bottom bar: composer, or the bars that replace it.
    QWidget* _buildInputArea(QWidget* parent);
    QWidget* _buildInputAreaForGroupChannel(QWidget* parent);  // access bars; the composer until then
    QWidget* _buildInputWithPreview(QWidget* parent);
    // The composer's text or caret changed: the user's typing and the mention picker follow.
    void _onInputChanged();

    // ---- what the message actions ask of the page ----
    void _cancelReply();
    // The favourites of the signed-in account (the message actions run it).
    void _openFavoriteMessages();

    // Screen-local state.
    bool _showScrollToBottom = false;  // as the message area last said
    bool _isDraggingFiles = false;
    bool _isSelectionMode = false;
    QStringList _selectedMessageIds;  // insertion-ordered, each id once
    QPointer<ClockTimer> _scrollUnfocusTimer;
    QPointer<ChatDetailHeader> _headerBar;
    bool _exitCleanupDone = false;
    bool _isCapturingMedia = false;
    QPointer<ClockTimer> _captureClearTimer;

    // The recording bar shown now (while the composer records).
    QPointer<QWidget> m_voiceRecordBar;

    // The page's widgets.
    struct PageUi {
        QPointer<QWidget> root;
        QPointer<QWidget> background;
        QPointer<QWidget> column;
        QPointer<QWidget> header;
        QPointer<QWidget> pinnedBar;
        QPointer<QWidget> meetingBanner;
        QPointer<QWidget> messageArea;
        QPointer<QWidget> selectionBar;
        QPointer<QWidget> inputArea;
        QPointer<QWidget> voiceRecordSlot;
        QPointer<QWidget> scrollToBottomButton;
        QPointer<QWidget> dropHint;
    };
    PageUi _pageUi;
    QPointer<MessageListArea> m_messageArea;
    QPointer<SelectionActionBar> m_selectionBar;
    QPointer<ChatComposer> m_composer;
    QPointer<ChatAccessArea> m_accessArea;
    ChatPageOverlays* m_overlays = nullptr;
    ChatMessageActions* m_actions = nullptr;
    ChatRealtimeState* m_realtime = nullptr;
    ChatMeetingController* m_meetings = nullptr;
    ChatSessionActions* m_session = nullptr;

    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_mounted = false;
    bool m_rebuildQueued = false;
    bool m_firstFrameDone = false;
    bool m_disposed = false;
    QString m_signedInUuid;  // as last seen by the signed-in watch
    // Keep the chat's list, details and the settings alive while the page is shown.
    ProviderSubscription m_messageListWatch;
    ProviderSubscription m_chatDetailWatch;
    ProviderSubscription m_settingsWatch;
    QList<QMetaObject::Connection> m_watchConnections;
    QMetaObject::Connection m_lifecycleConnection;
    QMetaObject::Connection m_routeConnection;
    QPointer<QObject> m_router;  // the router whose stack holds this page, when it is a route
};

}  // namespace zuvaro::app
