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
#include "framework/state/async_value.h"
#include "framework/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QPixmap;
class QUrl;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatComposer;
class ChatDetailPage;
class ChatHeaderBar;
class MeetingInvitePickerSheet;
class ChatPageOverlays;
class MessageListArea;
class SelectionActionBar;
class WebSocketService;
struct ChatItem;
struct ChatListState;
struct ContactItem;

// What the header shows of the chat, each from the first source that has it.
struct ChatHeaderValues {
    QString displayName;
    std::optional<QString> avatarUrl;
    QString avatarUserId;
    std::optional<QString> nameColor;
    std::optional<QString> emojiStatus;
    qint64 vipLevel = 0;
    QString vipBadge;
    QString vipBadgeIcon;

    friend bool operator==(const ChatHeaderValues&, const ChatHeaderValues&) = default;
};
QDebug operator<<(QDebug debug, const ChatHeaderValues& values);

// The header's second line: `text`, then `onlineText` in green (a group's online members);
// `typing` draws it italic and blue, `online` green.
struct ChatHeaderSubtitle {
    QString text;
    QString onlineText;
    bool typing = false;
    bool online = false;

    bool isEmpty() const { return text.isEmpty() && onlineText.isEmpty(); }
    friend bool operator==(const ChatHeaderSubtitle&, const ChatHeaderSubtitle&) = default;
};
QDebug operator<<(QDebug debug, const ChatHeaderSubtitle& subtitle);

// The details as the header shows them: loading only before the first answer, then the last
// answer while they are fetched again.
struct ChatHeaderDetails {
    bool loading = true;
    bool failed = false;
    std::optional<Chat> chat;
};

// The members typing now, in the order of their latest start.
class TypingUsers {
public:
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }
    bool contains(const QString& userId) const;
    // Moves `userId` to the end with `name`.
    void start(const QString& userId, const QString& name);
    void remove(const QString& userId);
    QStringList userIds() const;
    QString nameOf(const QString& userId) const;
    // The latest starter's name; empty when nobody types.
    QString lastName() const { return m_entries.isEmpty() ? QString() : m_entries.constLast().second; }

private:
    QList<std::pair<QString, QString>> m_entries;
};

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
    // ---- the header's rules, free of the page ----
    static ChatHeaderValues headerValuesFor(ChatType chatType, const QString& chatId,
                                            const QString& displayName,
                                            const std::optional<QString>& pageAvatar,
                                            const std::optional<Chat>& details,
                                            const std::optional<ChatItem>& chatItem,
                                            const std::optional<ContactItem>& contact);
    static ChatHeaderSubtitle subtitleFor(ChatType chatType, const ChatHeaderDetails& details,
                                          const std::optional<ChatItem>& chatItem,
                                          const std::optional<ContactItem>& contact,
                                          const TypingUsers& typing);
    // Unread messages of every other chat of the list.
    static int unreadTotalExcept(const ChatListState& chatList, const QString& chatId);
    // "" for none, the count, or "99+" from 100 on.
    static QString unreadBadgeText(int total);
    // The peer of a private chat: the details' target user, the chat row's, the contact's id;
    // empty when none is known.
    static QString peerUserIdFor(const std::optional<Chat>& details, const std::optional<ChatItem>& chatItem,
                                 const std::optional<ContactItem>& contact);
    // The more menu's anchor for a button's rectangle (window coordinates).
    static QRect moreMenuAnchor(const QRect& button);
    // Trimmed, and cut to `limit` UTF-16 units followed by "..." when longer.
    static QString compactMeetingTitle(const QString& text, int limit) {
        return _compactMeetingTitle(text, limit);
    }
    // What the attachment sheet and the call actions start: a call of the peer, the meeting
    // start of a group (type, invitees, creation), a meeting with chosen invitees.
    void startCall(CallType type) { _startCall(type); }
    QCoro::Task<void> showMeetingStartOptions() { return _showMeetingStartOptionsCompact(); }
    QCoro::Task<void> startMeeting(MeetingType type, QStringList inviteeUserIds) {
        return _startMeeting(type, std::move(inviteeUserIds));
    }
    void openFavoriteMessages() { _openFavoriteMessages(); }
    QCoro::Task<void> openSearchMessages() { return _openSearchMessages(); }
    // The header as it is now; the blurred backdrop of a standalone header (none embedded).
    QPixmap headerBackdrop() const;
    ChatHeaderValues headerValues() const;
    ChatHeaderSubtitle headerSubtitle() const;
    const TypingUsers& typingUsers() const { return _typingUsers; }
    const std::optional<MeetingActiveInfo>& activeMeeting() const { return _activeMeeting; }
    QList<PinnedEntry> pinnedEntries() const { return _pinnedEntries(); }
    int pinnedEntryIndex() const { return _pinnedEntryIndex; }
    bool pinnedBarHidden() const { return _pinnedBarHidden; }
    bool isLoadingActiveMeeting() const { return _isLoadingActiveMeeting; }
    // The realtime handlers this page holds now, in registration order (their frame types).
    QStringList registeredFrameTypes() const;

    // What a tap on a message does (the message actions' rule).
    using MessageTapAction = ChatMessageActions::MessageTapAction;
    static MessageTapAction messageTapActionFor(const MessageItem& message, ChatType chatType) {
        return ChatMessageActions::messageTapActionFor(message, chatType);
    }

private:
    friend class ChatDetailPage;
    friend class MeetingInvitePickerSheet;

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

    // Dropped files: filled by the attachment work (does nothing yet).
    void _handleDroppedFiles(const QList<QUrl>& files);

    // ---- header (header_actions, header_menu_actions, header_leave_actions) ----
    QWidget* _buildTopBar(QWidget* parent);
    QWidget* _buildBackButton(QWidget* parent);
    // Follows the details, the contacts, the chat list and the typing members.
    void _watchHeaderSources();
    void _refreshHeader();
    void _refreshBackBadge();
    ChatHeaderDetails _headerDetails() const;
    void _showChatInfo();
    void _showMoreOptions(QWidget* button);
    void _showDesktopPopupMenu(QWidget* button, bool isGroup, bool isChannel, bool canManage, bool isDark);
    QCoro::Task<void> _openSearchMessages();
    void _openEditPage();
    void _showLeaveConfirmDialog(bool isChannel);

    // ---- calls and meetings (session_actions, meeting_actions, meeting_invite_picker) ----
    QCoro::Task<void> _leaveChat();
    QCoro::Task<void> _runStartCall(CallType type);
    // The details once they are in (none when they failed or the page went meanwhile).
    QCoro::Task<std::optional<Chat>> _awaitChatDetails();
    QCoro::Task<void> _showMeetingStartOptionsCompact();
    QCoro::Task<std::optional<QStringList>> _showMeetingInvitePickerCompact();
    QCoro::Task<void> _startMeeting(MeetingType type, QStringList inviteeUserIds);
    void _openMeetingPage(const QString& meetingId);
    QWidget* _buildMeetingStartOptionCard(bool meetingVideo, const QString& title, const QString& description,
                                          std::function<void()> onTap, QWidget* parent);
    static QWidget* _buildSheetTag(bool isDark, const QString& text, QWidget* parent);

    // ---- meeting banner and frames (meeting_actions, meeting_realtime, meeting_invite_prompt) ----
    static QString _compactMeetingTitle(const QString& text, int limit);
    QWidget* _buildActiveMeetingBannerCompact(QWidget* parent);
    void _refreshMeetingBanner();
    void _loadActiveMeeting();
    QCoro::Task<void> _runLoadActiveMeeting();
    void _handleMeetingWsChanged(const QJsonObject& frame);
    static QString _extractWsType(const QJsonObject& frame);
    static QJsonObject _extractWsPayload(const QJsonObject& frame);
    void _handleMeetingInviteEvent(const QJsonObject& payload);
    QCoro::Task<void> _showMeetingInvitePromptCompact(QString inviterName, QString meetingId,
                                                      QString meetingType, QString title);

    // ---- realtime state (realtime_state) ----
    // The REST client holds back a GET repeated within 300 ms: a load asked for within that
    // time of the last one of its kind goes out once it has passed (one for all such asks).
    struct SpacedLoad {
        std::optional<qint64> lastStartUs;
        bool deferred = false;
    };
    bool _deferWithinHold(SpacedLoad& load, void (ChatDetailPageState::*rerun)());
    void _setupTypingListener();
    void _handleTypingFrame(const QJsonObject& frame);
    void _handlePinnedFrame(const QJsonObject& frame);
    void _handleUnpinnedFrame(const QJsonObject& frame);
    void _handleReconnected();
    void _handleAnnouncementFrame(const QJsonObject& frame);
    bool _isThisChatsFrame(const QJsonObject& frame) const;
    void _loadPinnedMessage();
    QCoro::Task<void> _runLoadPinnedMessage(quint64 sequence);
    void _clearPinnedMessage();
    void _loadLatestAnnouncement();
    QCoro::Task<void> _runLoadLatestAnnouncement(quint64 sequence);
    // The pinned entries and the one the pinned bar shows.
    QList<PinnedEntry> _pinnedEntries() const;
    std::optional<PinnedEntry> _currentPinnedEntry() const;
    void _openPinnedEntry(const PinnedEntry& entry);
    void _showAnnouncementDetail(const QString& text);
    void _showPinnedEntryListSheet();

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
    // Starts a call of the chat's peer (session_actions).
    void _startCall(CallType type);
    // Shows a pinned message in the pinned bar (realtime_state).
    void _setPinnedMessage(const QString& messageId, const QString& text);
    // The favourites of the signed-in account (the message actions run it).
    void _openFavoriteMessages();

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
    TypingUsers _typingUsers;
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
    QPointer<WebSocketService> _webSocketService;
    QString _typingFilterUserId;  // the signed-in user's id and uuid at registration
    QString _typingFilterUserUuid;
    bool _activeMeetingLoadAgain = false;  // a load was asked for while one ran
    quint64 _pinnedLoadSequence = 0;
    SpacedLoad _pinnedLoadSpacing;
    SpacedLoad _announcementLoadSpacing;
    SpacedLoad _meetingLoadSpacing;
    quint64 _announcementLoadSequence = 0;
    // What the header last showed of the details, kept while they are fetched again.
    std::optional<std::optional<Chat>> _headerLastDetails;
    QPointer<ChatHeaderBar> _headerBar;
    QPointer<QWidget> _backBadge;
    int _shownUnreadTotal = -1;
    QList<QMetaObject::Connection> _headerConnections;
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
