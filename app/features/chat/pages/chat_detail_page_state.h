#pragma once

// The conversation page's state object: it builds the page from its parts (the message area,
// the composer, the selection and pinned bars, the overlays, the message actions), connects
// their signals, and keeps
// what belongs to the page itself: its start-up and tear-down, its watches, the typing and
// realtime state that later work fills, and the selection. Each part keeps its own state.

#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/pages/chat_message_actions.h"
#include "framework/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QUrl;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatComposer;
class ChatDetailPage;
class ChatPageOverlays;
class MessageListArea;
class SelectionActionBar;
class WebSocketService;
struct ChatItem;
struct ChatListState;
struct ContactItem;

class ChatDetailPageState : public QObject {
    Q_OBJECT

public:
    ChatDetailPageState(ProviderContainer& container, ChatDetailPage& page);
    ~ChatDetailPageState() override;

    ProviderContainer& container() const { return m_container; }
    ChatDetailPage& page() const { return m_page; }
    bool mounted() const { return m_mounted; }
    // The first-frame steps have run.
    bool firstFrameDone() const { return m_firstFrameDone; }

    // The page's parts, once built.
    MessageListArea* messageArea() const;
    ChatComposer* composer() const;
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
    static bool selectionCanForward(const QList<MessageItem>& messages, const QSet<QString>& selected);
    // The signed-in user's uuid, empty while nobody is signed in.
    QString currentUserUuid() const;

    // ---- the chat's names and rights, free of the page ----
    static std::optional<ChatItem> findChatItem(const ChatListState& chatList, const QString& chatId);
    static std::optional<ContactItem> findPrivateContact(ChatType chatType, const QString& chatId,
                                                         const QList<ContactItem>& contacts,
                                                         const std::optional<Chat>& details,
                                                         const std::optional<ChatItem>& chatItem);
    // The first non-blank of: the contact (private chats), the details, the chat row, the
    // opener's name; "Chat" in the user's language otherwise.
    static QString resolveChatDisplayName(ChatType chatType, const QString& pageName,
                                          const std::optional<Chat>& details,
                                          const std::optional<ChatItem>& chatItem,
                                          const std::optional<ContactItem>& contact);
    // Groups forward when their loaded details allow it or for admins; other chats always.
    static bool canForwardFrom(ChatType chatType, const std::optional<Chat>& details);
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
    QString _displayServerMessage(const QString& serverMessage, const QString& en, const QString& zhCN,
                                  const QString& zhTW) const {
        return chat_texts::displayServerMessage(serverMessage, en, zhCN, zhTW);
    }
    void _stopTyping();
    bool _canForwardFromCurrentChat() const;

    void _scrollToBottom(bool animated = true);
    void _scrollToMessage(const QString& messageId);
    QCoro::Task<void> jumpToMessage(QString messageId);
    void _scrollMessageIntoView(const QString& messageId);
    // Tries `retries` more times, 80 ms apart after the next frame, while the row is not there.
    void _scrollMessageIntoView(const QString& messageId, int retries);
    void _highlightMessage(const QString& messageId);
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

    // The pinned entries and the one the pinned bar shows; none until the realtime state is
    // built by later work.
    QList<PinnedEntry> _pinnedEntries() const;
    std::optional<PinnedEntry> _currentPinnedEntry() const;
    // Hooks that later work fills (header, pinned messages, announcements, meetings, typing,
    // dropped files); each does nothing yet.
    QWidget* _buildTopBar(QWidget* parent);
    QWidget* _buildActiveMeetingBannerCompact(QWidget* parent);
    void _setupTypingListener();
    void _loadPinnedMessage();
    void _loadLatestAnnouncement();
    void _loadActiveMeeting();
    void _showPinnedEntryListSheet();
    void _openPinnedEntry(const PinnedEntry& entry);
    void _handleDroppedFiles(const QList<QUrl>& files);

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
    // The selection bar's buttons; filled by the selection work (no-ops until then).
    void _exitSelectionMode();
    void _forwardSelectedMessages();
    void _deleteSelectedMessages();
    std::optional<ChatItem> _findCurrentChatItem(const ChatListState& chatList) const;
    std::optional<ContactItem> _findPrivateContact(const QList<ContactItem>& contacts,
                                                   const std::optional<Chat>& details,
                                                   const std::optional<ChatItem>& chatItem) const;
    QString _resolveChatDisplayName(const std::optional<Chat>& details,
                                    const std::optional<ChatItem>& chatItem,
                                    const std::optional<ContactItem>& contact) const;
    QString _resolveChatDisplayName() const;

    // ---- composer ----
    // The bottom bar: composer, or the bars that replace it.
    QWidget* _buildInputArea(QWidget* parent);
    QWidget* _buildInputAreaForGroupChannel(QWidget* parent);  // access bars; the composer until then
    QWidget* _buildInputWithPreview(QWidget* parent);

    // ---- what the message actions ask of the page ----
    void _cancelReply();
    // Starts a call of the chat; filled by the call actions of the header (no-op until then).
    void _startCall(CallType type);
    // Shows a pinned message in the pinned bar; filled with the chat's realtime state (no-op).
    void _setPinnedMessage(const QString& messageId, const QString& text);

    // Screen-local state.
    bool _showScrollToBottom = false;  // as the message area last said
    bool _isDraggingFiles = false;
    bool _isSelectionMode = false;
    QSet<QString> _selectedMessageIds;
    QPointer<ClockTimer> _scrollUnfocusTimer;
    std::optional<QString> _pinnedMessageText;
    std::optional<QString> _pinnedMessageId;
    QList<AnnouncementItem> _announcements;
    int _pinnedEntryIndex = 0;
    bool _pinnedBarHidden = false;
    std::optional<MeetingActiveInfo> _activeMeeting;
    bool _isLoadingActiveMeeting = false;
    QPointer<ClockTimer> _typingTimer;
    bool _isTypingSent = false;
    QMap<QString, QString> _typingUsers;
    QMap<QString, QPointer<ClockTimer>> _typingExpiryTimers;
    HandlerRegistration _typingHandler;
    HandlerRegistration _pinnedHandler;
    HandlerRegistration _unpinnedHandler;
    HandlerRegistration _reconnectedHandler;
    HandlerRegistration _announcementHandler;
    HandlerRegistration _announcementUpdatedHandler;
    HandlerRegistration _announcementDeletedHandler;
    HandlerRegistration _meetingStartedHandler;
    HandlerRegistration _meetingEndedHandler;
    HandlerRegistration _meetingInviteHandler;
    HandlerRegistration _meetingTitleHandler;
    QSet<QString> _promptedMeetingInvites;
    WebSocketService* _webSocketService = nullptr;
    bool _exitCleanupDone = false;
    bool _isCapturingMedia = false;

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
        QPointer<QWidget> scrollToBottomButton;
        QPointer<QWidget> dropHint;
    };
    PageUi _pageUi;
    QPointer<MessageListArea> m_messageArea;
    QPointer<SelectionActionBar> m_selectionBar;
    QPointer<ChatComposer> m_composer;
    ChatPageOverlays* m_overlays = nullptr;
    ChatMessageActions* m_actions = nullptr;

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
