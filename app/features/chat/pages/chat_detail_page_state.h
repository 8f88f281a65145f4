#pragma once

// The conversation page's one state object. Every part of the page (assembly and movement, the
// message list, the composer, the message actions, and the parts later work adds) is a group of
// members of this class, each group in its own source file; all of them read and write the
// fields declared at the end.

#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_models.h"
#include "framework/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QUrl;
class QTextDocument;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatDetailPage;
class FavoriteMessageService;
class MessageListArea;
class SelectionActionBar;
struct ChatItem;
struct ChatListState;
struct ContactItem;
class WebSocketService;
// composer
class ChatInputBar;
class MessageListNotifier;
struct PickerChoice;
enum class MessageContentType;

class ChatDetailPageState : public QObject {
    Q_OBJECT

public:
    ChatDetailPageState(ProviderContainer& container, ChatDetailPage& page);
    ~ChatDetailPageState() override;

    ProviderContainer& container() const { return m_container; }
    ChatDetailPage& page() const { return m_page; }
    bool mounted() const { return m_mounted; }

    // ---- page: state, lifecycle, assembly, movement ----
    void initState();
    void dispose();
    // Applies `change` and asks for one rebuild while mounted; does nothing at all otherwise.
    void _updateState(const std::function<void()>& change);
    // Asks for one rebuild on a later turn of the event loop (several requests give one).
    void requestRebuild();

    QString _localizedText(const QString& en, const QString& zhCN, const QString& zhTW) const;
    QString _translate(const QString& key, const QString& fallback,
                       const QList<std::pair<QString, QString>>& placeholders = {}) const;
    QString _displayServerMessage(const QString& serverMessage, const QString& en, const QString& zhCN,
                                  const QString& zhTW) const;
    void _stopTyping();
    bool _isBurnAfterReadAllowed() const;
    bool _anonymousSendAllowed() const;
    bool _activeBurnAfterRead() const;
    bool _activeAnonymousSend() const;
    bool _canForwardFromCurrentChat() const;

    void _scrollToBottom(bool animated = true);
    void _scrollToMessage(const QString& messageId);
    void _scrollMessageIntoView(const QString& messageId);
    void _highlightMessage(const QString& messageId);
    void _dismissKeyboardAndEmoji();
    void _cleanupOnExit();

    // The page's view: the background, the column, the floating controls and the drop target.
    QWidget* _buildChatDetailPage(QWidget* parent);
    // Leaves the page from its header: the exit clean-up, then the pop.
    void _handleBackButton();
    // Tries `retries` more times, 80 ms apart after the next frame, while the row is not there.
    void _scrollMessageIntoView(const QString& messageId, int retries);
    void didChangeAppLifecycleState(AppLifecycleState state);
    // The first-frame steps have run.
    bool firstFrameDone() const { return m_firstFrameDone; }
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
    // ---- end of page ----

    // ---- message list ----
    // The message area: its own widget, which follows the chat's list itself.
    QWidget* _buildMessageList(QWidget* parent);
    MessageListArea* messageArea() const;
    // The index of the display row holding a message (an album member maps to its album row).
    int _displayIndexOfMessage(const QString& messageId) const;
    QString _resolveChatDisplayName() const;
    void _showTopToast(const QString& text);
    void _playDeleteAnimation(const QString& messageId);
    // The page's plain floating bar: 2 s by default; red for failures.
    void _showFloatingSnackBar(const QString& text, bool isError = false, int durationMs = 2000);

    // The bar that replaces the composer in selection mode; follows the selection itself.
    QWidget* _buildSelectionActionBar(QWidget* parent);
    // Forward needs a selection without burn-after-reading messages; delete any selection.
    bool selectionCanForward() const;
    bool selectionCanDelete() const;
    // The selection bar's buttons; filled by the selection work (no-ops until then).
    void _exitSelectionMode();
    void _forwardSelectedMessages();
    void _deleteSelectedMessages();

    std::optional<struct ChatItem> _findCurrentChatItem(const struct ChatListState& chatList) const;
    std::optional<ContactItem> _findPrivateContact(const QList<ContactItem>& contacts,
                                                   const std::optional<Chat>& details,
                                                   const std::optional<ChatItem>& chatItem) const;
    QString _resolveChatDisplayName(const std::optional<Chat>& details, const std::optional<ChatItem>& chatItem,
                                    const std::optional<ContactItem>& contact) const;
    // The rows as the message area last built them.
    const QList<MessageDisplayItem>& messageDisplayItems() const;
    // The signed-in user's uuid, empty while nobody is signed in.
    QString currentUserUuid() const;
    // ---- end of message list ----

    // ---- composer ----
    // The bottom bar: composer, or the bars that replace it.
    QWidget* _buildInputArea(QWidget* parent);
    bool _canCurrentUserSendMedia() const;
    bool _ensureCanSendMedia();
    void _updateChatListPreview(const QString& preview);
    // The chat list's preview of what was just sent, with its kind and picture address.
    void _updateChatListPreview(const QString& preview, MessageContentType type,
                                const std::optional<QString>& mediaUrl = std::nullopt);
    QWidget* _buildInputWithPreview(QWidget* parent);
    QString _getMessagePreview(const MessageItem& message) const;
    // The input bar's send: always a text (typed or pasted text is never read as a code).
    QCoro::Task<> _sendMessageWithContext(QString text, bool refocusInput = true);
    // A choice of the emoji panel: an emoji, a sticker or a custom emoji, each its own send.
    QCoro::Task<> _sendPickerChoice(PickerChoice choice);
    void _sendMessage(const QString& text, bool refocusInput = true);
    void _showMessageSendError(const QString& error);
    static bool _isStrictCryptoSendError(const QString& error);
    QCoro::Task<bool> _shouldShowStrictCryptoHelp(QString error);
    // Ends when the dialog is closed.
    QCoro::Task<> _showStrictCryptoHelp(QString error);
    // Hooks the later composer work fills; until then they do nothing (or give no view).
    QWidget* _buildInputAreaForGroupChannel(QWidget* parent);  // access bars; the composer until then
    QWidget* _buildMentionPicker(QWidget* parent);              // mentions
    QWidget* _buildPendingImagesPanel(QWidget* parent);         // pending images
    QWidget* _buildInlineAttachmentOptions(QWidget* parent);    // attachments
    void _cancelEdit();                                         // editing
    QCoro::Task<> _sendPendingImages(std::optional<QString> caption);  // attachments
    void _showAttachmentOptions();                              // attachments
    void _toggleEmojiPicker();                                  // attachments
    void _hideAttachmentPicker();                               // attachments
    void _toggleAnonymousSend();                                // attachments
    void _startVoiceRecord();                                   // voice recording
    // ---- end of composer ----

    // ---- message actions ----
    // What a tap on a message does; none when a tap does nothing.
    std::function<void()> _buildMessageTapHandler(const MessageItem& message);
    // Opens the message's context menu at a global position; ends when the menu closed.
    QCoro::Task<> _showMessageOptions(MessageItem message, QPoint globalPosition);
    void _handleReply(const MessageItem& message);
    void _cancelReply();
    void _handleCopy(const MessageItem& message);
    // Ends when the server answered; takes the user's reaction back when it is given already.
    QCoro::Task<> _handleReaction(MessageItem message, QString emoji);
    QCoro::Task<> _handlePinMessage(MessageItem message);
    // Starts a call of the chat; filled by the call actions of the header (no-op until then).
    void _startCall(CallType type);
    // Shows a pinned message in the pinned bar; filled with the chat's realtime state (no-op).
    void _setPinnedMessage(const QString& messageId, const QString& text);
    // ---- end of message actions ----

Q_SIGNALS:
    // The page's parts update their widgets from the fields.
    void rebuilt();

protected:
    // ---- page (private) ----
    void _onFirstFrame();
    // Runs `step` after `delayMs` on the app's clock, only when the page is still mounted then.
    void _runWhenMounted(int delayMs, std::function<void()> step);
    void _watchSharedState();
    void _onSignedInUserChanged();
    void _onChatDetailsChanged();
    void _onSettingsChanged();
    void _onScroll();
    void _onPageRouteChanged();
    void _refreshPage();
    QWidget* _buildPinnedBar(QWidget* parent);
    QWidget* _buildDropHint(QWidget* parent);
    void _placeFloatingControls();
    // ---- end of page (private) ----

    void refreshSelectionBar();

    // ---- composer (private) ----
    QCoro::Task<> _presentMessageSendError(QString error);
    // An image pasted into the composer, sent at once when the chat takes media.
    QCoro::Task<> _sendPastedImage(QByteArray bytes);
    // Pasted image files: the first that can be read is sent the same way.
    QCoro::Task<> _sendPastedImageFiles(QStringList paths);
    // The chat's message list, or none once it is gone.
    QPointer<MessageListNotifier> composerMessageList() const;
    // After a text send: composer cleared, list at the newest end, a light tick, focus back.
    void finishTextSend(bool refocusInput);
    // Starts the text send without waiting; its error text is shown when it comes.
    void startTextSend(const QString& text, std::optional<QStringList> mentions,
                       std::optional<MessageItem::ReplyInfo> replyTo);
    // Takes the mention ids (none when empty), clears them and closes the mention picker.
    std::optional<QStringList> takeMentions();
    void refreshComposer();
    // ---- end of composer (private) ----

    // ---- message actions (private) ----
    void _redialFromCallMessage(const MessageItem& message);
    QString _buildPinnedMessagePreview(const MessageItem& message) const;
    static std::optional<QString> _readPinnedMessageId(const QJsonObject& data);
    static std::optional<QString> _readPinnedMessageText(const QJsonObject& data);
    // ---- end of message actions (private) ----

public:
    // Screen-local state, in the order every part relies on.
    QTextDocument* _messageController = nullptr;
    InputFocusNode _inputFocusNode;
    bool _showScrollToBottom = false;  // as the message area last said
    bool _showEmojiPicker = false;
    bool _showAttachmentPanel = false;
    bool _isRecordingVoice = false;
    bool _isDraggingFiles = false;
    std::optional<MessageItem> _replyingTo;
    std::optional<MessageItem> _editingMessage;
    std::optional<QString> _editingOriginalText;
    bool _isSelectionMode = false;
    QSet<QString> _selectedMessageIds;
    QPointer<ClockTimer> _scrollUnfocusTimer;
    std::optional<QString> _mentionQuery;
    int _mentionStartIndex = -1;
    QList<QString> _mentionedUserIds;
    QList<QPointer<QWidget>> _overlayEntries;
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
    QList<PendingImage> _pendingImages;
    std::unique_ptr<FavoriteMessageService> _favoriteService;
    bool _burnAfterReadMode = false;
    bool _anonymousSendMode = false;

    // ---- page (fields) ----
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
    // ---- end of page (fields) ----

    // ---- message list (fields) ----
    QPointer<MessageListArea> m_messageArea;
    QPointer<SelectionActionBar> m_selectionBar;
    QPointer<QWidget> _floatingSnackBar;
    // ---- end of message list (fields) ----

    // ---- composer (fields) ----
    QPointer<ChatInputBar> _inputBar;
    QPointer<QWidget> _composerReplyPreview;
    QPointer<QWidget> _composerBurnBanner;
    QPointer<QWidget> _composerAnonymousBanner;
    QPointer<QWidget> _composerAttachmentSlot;
    // ---- end of composer (fields) ----

    // ---- message actions (fields) ----
    // ---- end of message actions (fields) ----

private:
    ProviderContainer& m_container;
    ChatDetailPage& m_page;
    bool m_mounted = false;
    bool m_rebuildQueued = false;
};

}  // namespace zuvaro::app
