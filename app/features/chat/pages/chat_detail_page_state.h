#pragma once

// The conversation page's one state object. Every part of the page (assembly and movement, the
// message list, the composer, the message actions, and the parts later work adds) is a group of
// members of this class, each group in its own source file; all of them read and write the
// fields declared at the end.

#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/meeting/meeting_models.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/pages/chat_detail_models.h"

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
class QTextDocument;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::app {

class ChatDetailPage;
class FavoriteMessageService;
class LazyListView;
class WebSocketService;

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
    // The page's plain floating bar: 2 s by default; red for failures.
    void _showFloatingSnackBar(const QString& text, bool isError = false, int durationMs = 2000);
    // ---- end of page ----

    // ---- message list ----
    // The message area: its own rebuild scope, watching the chat's list and first-load flag.
    QWidget* _buildMessageList(QWidget* parent);
    QList<MessageDisplayItem> _buildMessageDisplayItems(const QList<MessageItem>& messages) const;
    // The index of the display row holding a message (an album member maps to its album row).
    int _displayIndexOfMessage(const QString& messageId) const;
    QString _resolveChatDisplayName() const;
    void _showTopToast(const QString& text);
    void _playDeleteAnimation(const QString& messageId);
    // ---- end of message list ----

    // ---- composer ----
    // The bottom bar: composer, or the bars that replace it.
    QWidget* _buildInputArea(QWidget* parent);
    // The application-wide key handler; true when the key was used.
    bool _handleKeyEvent(QKeyEvent* event);
    bool _canCurrentUserSendMedia() const;
    bool _ensureCanSendMedia();
    void _updateChatListPreview(const QString& preview);
    // ---- end of composer ----

    // ---- message actions ----
    // What a tap on a message does; none when a tap does nothing.
    std::function<void()> _buildMessageTapHandler(const MessageItem& message);
    // Opens the message's context menu at a global position; ends when the menu closed.
    QCoro::Task<> _showMessageOptions(MessageItem message, QPoint globalPosition);
    void _handleReply(const MessageItem& message);
    void _cancelReply();
    // ---- end of message actions ----

Q_SIGNALS:
    // The page's parts update their widgets from the fields.
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- page (private) ----
    // ---- end of page (private) ----

    // ---- message list (private) ----
    // ---- end of message list (private) ----

    // ---- composer (private) ----
    // ---- end of composer (private) ----

    // ---- message actions (private) ----
    // ---- end of message actions (private) ----

public:
    // Screen-local state, in the order every part relies on.
    LazyListView* _scrollController = nullptr;  // offset 0 is the newest end
    QTextDocument* _messageController = nullptr;
    InputFocusNode _inputFocusNode;
    bool _showScrollToBottom = false;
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
    bool _isLoadingMore = false;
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
    std::optional<QString> _typingHandlerId;
    std::optional<QString> _pinnedHandlerId;
    std::optional<QString> _unpinnedHandlerId;
    std::optional<QString> _reconnectedHandlerId;
    std::optional<QString> _announcementHandlerId;
    std::optional<QString> _announcementUpdatedHandlerId;
    std::optional<QString> _announcementDeletedHandlerId;
    std::optional<QString> _meetingStartedHandlerId;
    std::optional<QString> _meetingEndedHandlerId;
    std::optional<QString> _meetingInviteHandlerId;
    std::optional<QString> _meetingTitleHandlerId;
    QSet<QString> _promptedMeetingInvites;
    WebSocketService* _webSocketService = nullptr;
    bool _exitCleanupDone = false;
    bool _isCapturingMedia = false;
    QList<PendingImage> _pendingImages;
    std::unique_ptr<FavoriteMessageService> _favoriteService;
    bool _burnAfterReadMode = false;
    bool _anonymousSendMode = false;
    std::optional<QString> _highlightedMessageId;

    // ---- page (fields) ----
    // ---- end of page (fields) ----

    // ---- message list (fields) ----
    // ---- end of message list (fields) ----

    // ---- composer (fields) ----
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
