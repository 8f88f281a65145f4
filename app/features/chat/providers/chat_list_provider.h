#pragma once

#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "framework/single_flight.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::storage {
class IsarService;
class MessageStore;
struct ChatModel;
}  // namespace zuvaro::storage

namespace zuvaro::app {

class AuthService;
class ChatService;
struct Message;
class WebSocketService;

// The signed-in user's uuid ("" while nobody is signed in) as providers watch it: a provider
// that reads this one while it is built is disposed the moment the uuid changes (another
// account, or none after sign-out), before anything else hears of the change, and is built
// anew for the new account on its next read.
class SignedInUuid : public QObject {
    Q_OBJECT

public:
    SignedInUuid(ProviderContainer& container, AuthService& auth);
    ~SignedInUuid() override;

    const QString& uuid() const { return m_uuid; }
    bool isSignedIn() const { return !m_uuid.isEmpty(); }

private:
    QString m_uuid;
    QMetaObject::Connection m_watch;
};

extern const Provider<SignedInUuid> signedInUuidProvider;

// A chat list time in local time; none for no time or for a zero time (year 1 or earlier).
std::optional<Timestamp> normalizeChatListTime(const std::optional<Timestamp>& time);

// The chat list of one signed-in account: the pinned and the regular rows, typing texts and
// the loading flags, published as a new ChatListState on every change. Every operation does
// nothing once the notifier is disposed. UI thread only.
class ChatListNotifier : public Notifier<ChatListState> {
    Q_OBJECT

public:
    static constexpr qint64 kMissedSyncIntervalMs = 8000;

    // `ref` is the container the notifier reads the sign-in state, the local database the list
    // is cached in (at construction) and later providers from.
    ChatListNotifier(ChatService& chatService, WebSocketService& wsService, ProviderContainer& ref,
                     QObject* parent = nullptr);
    // Disposes the notifier when that has not happened yet.
    ~ChatListNotifier() override;

    // The chat open on screen; none (or "") while no chat is read.
    std::optional<QString> activeChatId() const { return _activeChatId; }
    // Stores the open chat; a listed row of that chat loses its mention flag.
    void setActiveChatId(std::optional<QString> chatId);

    // Back to the initial empty list (sign-out); the open chat, typing and remembered ids go too.
    void reset();
    // Reloads the list silently; without `force` nothing happens within 8 s of the last run.
    // Failures are logged, not thrown.
    QCoro::Task<void> syncMissedMessages(bool force, QString reason);

    // Ends the notifier: realtime handlers removed, typing and remembered ids forgotten.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Replaces the row of that id where it lies, in both lists (a row in neither is not added,
    // the state is still published), and stores it for the signed-in account.
    void updateChat(const ChatItem& item);

    // The private chat with `userId` (a numeric id or a uuid): the listed row when there is
    // one, without asking the server; otherwise the server creates it and a new row goes to
    // the head of the regular chats. The chat is subscribed on the realtime connection. None
    // when the server refuses or cannot be reached.
    QCoro::Task<std::optional<ChatItem>> createPrivateChatFromServer(std::optional<QString> avatar,
                                                                     QString userId, QString name);

    // ---- loading, caches and prewarm (chat_list_load.cpp, chat_list_prewarm.cpp) ----
    // The full load: cached rows first while the list is not initialized, then the server.
    // Never throws.
    QCoro::Task<void> loadFromServer();
    // Fetches the list again behind the rows on screen. Never throws.
    QCoro::Task<void> silentRefresh(bool bypassDebounce = false);
    // The first load, shared by concurrent callers.
    QCoro::Task<void> initialize();
    QCoro::Task<void> refresh();
    // ---- end of load ----

    // ---- realtime handling and lifecycle (chat_list_provider.cpp, chat_list_realtime.cpp) ----
    static constexpr int kTypingTimeoutMs = 8000;
    static constexpr int kRecentMessageIdLimit = 512;
    static constexpr int kMissedPrefetchChatLimit = 10;
    static constexpr int kMissedPrefetchPauseMs = 40;

    // The frame types this notifier registers first, in their order.
    static QStringList mainRealtimeFrameTypes();
    // The ids of the handlers registered now, in registration order.
    QStringList handlerIds() const;
    // Clears the chat's typing and drops its row from both lists; stored rows stay.
    void removeChat(const QString& chatId);
    // A missed-message prefetch runs.
    bool isPrefetchingMissed() const { return _missedSyncRunning; }
    // ---- end of road ----

    // ---- live chat events and previews (chat_list_events.cpp, chat_list_previews.cpp) ----
    // The frame types of the chat-event handlers, in their registration order.
    static QStringList chatEventFrameTypes();
    // ---- end of events ----

    // ---- chat list operations (chat_list_operations.cpp) ----
    // What the server said to a create: the row (none when the server sent no chat), or the
    // refusal in the interface language.
    struct CreateChatResult {
        std::optional<ChatItem> chat;
        std::optional<QString> error;
        bool ok() const { return !error.has_value(); }
        friend bool operator==(const CreateChatResult&, const CreateChatResult&) = default;
    };
    struct JoinChatResult {
        bool success = false;
        std::optional<QString> error;
        bool requiresApproval = false;
        std::optional<QString> message;  // the server's word on the join, localized
        // That word as the server sent it, for callers with fallbacks of their own.
        std::optional<QString> serverMessage;
        friend bool operator==(const JoinChatResult&, const JoinChatResult&) = default;
    };
    struct LeaveChatResult {
        bool success = false;
        std::optional<QString> error;
        friend bool operator==(const LeaveChatResult&, const LeaveChatResult&) = default;
    };
    // done, or the refusal in the interface language.
    struct DeleteChatOutcome {
        bool done = false;
        std::optional<QString> error;
        friend bool operator==(const DeleteChatOutcome&, const DeleteChatOutcome&) = default;
    };

    // The new group or channel goes to the head of the regular chats (a listed row of that
    // uuid is returned instead) and is subscribed. Never throws.
    QCoro::Task<CreateChatResult> createGroupFromServer(QString name, QStringList memberIds,
                                                        std::optional<QString> avatar, bool isPublic);
    QCoro::Task<CreateChatResult> createChannelFromServer(QString name, std::optional<QString> description,
                                                          std::optional<QString> avatar, bool isPublic);
    QCoro::Task<JoinChatResult> joinChatFromServer(QString chatId);
    QCoro::Task<LeaveChatResult> leaveChatFromServer(QString chatId);
    QCoro::Task<bool> hideChatFromServer(QString chatId);
    // The row leaves both lists at once and the chat is hidden on the server; only when the
    // server agreed are this account's stored messages and chat row deleted. Refused or
    // unanswered: the row is back where it was and the local history stays.
    QCoro::Task<DeleteChatOutcome> deleteChat(QString chatId);
    // Optimistic; the row as it was comes back on refusal. The pin answers the refusal's text,
    // none when accepted (or when nothing was done).
    QCoro::Task<std::optional<QString>> togglePin(QString chatId);
    QCoro::Task<void> toggleMute(QString chatId);
    QCoro::Task<void> toggleUnread(QString chatId);
    // The row is read at once; the server is told without waiting.
    void markAsRead(const QString& chatId);
    // The preview of an own message just sent, with no sender named; the row moves to the top.
    void updateLastMessage(const QString& chatId, const QString& text, bool burnAfterRead,
                           const std::optional<QString>& mediaUrl, MessageContentType type);
    // Renames the private rows of that user after the user's remark for them changed.
    void updatePrivateChatDisplayName(const QString& displayName, const QString& userId);
    // ---- end of ops ----

protected:
    // Publishes `next` as a new state (watchers hear of it even when nothing in it changed).
    void publish(ChatListState next);

    // Stores one row for the signed-in account in a later event, in one write transaction.
    void _updateChatInCache(const ChatItem& item);
    // The stored form of a row for the account of the moment.
    storage::ChatModel _itemToChatModel(const ChatItem& item) const;
    // The row of that id, pinned rows first.
    std::optional<ChatItem> _findChatById(const QString& chatId) const;
    // The signed-in uuid; none when nobody is signed in.
    std::optional<QString> _getCurrentUserId() const;

    void _setupWebSocketHandlers();
    void _cleanupHandlers();

    // Typing entries of every chat, their timers included.
    void _clearAllTyping();

    // ---- load, protected ----
    // Chat ids by rank, then by newest last message; at most `limit` when given.
    QStringList _subscriptionChatIds(const QList<ChatItem>& rows,
                                     std::optional<int> limit = std::nullopt) const;
    void _scheduleHotChatPrewarm(const QList<ChatItem>& rows, const QString& reason);
    // Fetches the newest messages of up to five hot chats into the store and memory window.
    QCoro::Task<void> _prewarmHotChats(QList<ChatItem> rows, QString reason);
    // Steps after the load guard, shared by the full load and a refresh of an empty list.
    QCoro::Task<void> _runFullLoad(quint64 ticket);
    // Cached rows published when there are any: the database, or the JSON cache without one.
    bool _loadChatListFromCache();
    bool _loadChatListFromWebCache();
    void _saveChatListToWebCache(const QList<ChatItem>& rows);
    ChatItem _chatModelToItem(const storage::ChatModel& model) const;
    // Whether a load that started after `ticket` has been applied already (logged).
    bool _isStaleLoadAnswer(quint64 ticket, const QString& what) const;
    // The rows of a partial answer over the rows shown: answered rows replace theirs, the
    // others stay.
    QList<ChatItem> _mergePartialRows(const QList<ChatItem>& answered) const;
    // The rows of an answer, those whose last message is known to be burn-after-reading (from
    // the answer, a realtime message or a stored one) showing the burn label, never the text.
    QList<ChatItem> _maskBurnPreviews(const QList<UserChat>& entries, QList<ChatItem> rows) const;
    // The seqs of the account's stored burn-after-reading messages by chat, in one read; none
    // without a database or when no row has a last message seq.
    QHash<QString, QSet<qint64>> _storedBurnSeqs(const QList<ChatItem>& rows) const;
    // Later, in one write transaction: with `prune`, the account's rows become exactly these.
    void _storeChatRows(QList<ChatItem> rows, bool prune);
    // ---- end of load, protected ----

    // ---- road, protected ----
    // The frame's "message" parsed (and decrypted), then _handleNewMessage.
    QCoro::Task<void> _onNewMessageFrame(QJsonObject frame);
    void _handleNewMessage(const Message& message);
    // False for an id seen among the last 512; an empty id always passes.
    bool _rememberMessageId(const QString& messageId);
    void _deliverToActiveMessageList(const Message& message);
    void _moveToTop(const ChatItem& item);
    std::optional<QString> _previewMediaUrlForMessage(const Message& message) const;
    void _playNotificationSound(ChatItemType chatType);
    void _showDesktopNotification(const ChatItem& chat, const QString& preview, const QString& senderName);
    void _handleNewChat(const QJsonObject& frame);
    void _handleTypingEvent(const QJsonObject& frame);
    void _syncTypingDisplay(const QString& chatId);
    void _removeTypingUser(const QString& chatId, const QString& userId);
    void _clearTypingForChat(const QString& chatId);
    // Publishes only while the notifier is not disposed.
    void _safeSetState(ChatListState next);
    void _applyChatStateChanged(const QJsonObject& frame);
    void _handleChatRemoved(const QJsonObject& frame);
    void _handleChatHidden(const QJsonObject& frame);
    void _handleChatHistoryCleared(const QJsonObject& frame);
    void _handleReadSync(const QJsonObject& frame);
    QCoro::Task<void> _onWebSocketReconnectedResume();
    QCoro::Task<void> _prefetchMissedMessages(QString reason);
    // ---- end of road, protected ----

    // ---- events, protected ----
    // Appends the chat-event registrations to _handlerRegistrations; _setupWebSocketHandlers calls it
    // after its own.
    void _registerChatEventHandlers();
    QString _previewText(const QString& text, bool burnAfterRead = false) const;
    ChatPreview _previewForMessage(const Message& message) const;
    static QString _burnAfterReadPreviewText();

    // Rewrites the private rows whose peer is the frame's "user_id" and stores them.
    void _handleUserProfileUpdate(const QJsonObject& frame);
    // The row with the new profile when its peer is `userId` (always a new copy then); none
    // when the row is not touched.
    std::optional<ChatItem> _applyProfileUpdateToChat(const ChatItem& row,
                                                      const std::optional<QString>& avatar,
                                                      const std::optional<QString>& emojiAvatar,
                                                      const std::optional<QString>& name,
                                                      const std::optional<QString>& nicknameColor,
                                                      const QString& userId) const;
    // A new preview for the row when the edited message is its last one and the row shows text.
    void _handleMessageEdited(const QString& chatId, const QString& text, std::optional<qint64> seq,
                              std::optional<MessageContentType> lastMessageType);
    void _storeProfileRows(const QList<ChatItem>& rows);
    void _onProfileUpdatedFrame(const QJsonObject& frame);
    void _onUserProfileFrame(const QJsonObject& frame);
    void _onJoinApprovedFrame(const QJsonObject& frame);
    void _onJoinRejectedFrame(const QJsonObject& frame);
    void _onChatUpdateFrame(const QJsonObject& frame);
    void _onUserStatusFrame(const QJsonObject& frame);
    void _onMessageEditedFrame(const QJsonObject& frame);
    QCoro::Task<void> _onMessageEdited(QJsonObject frame);
    void _onMessageRevokedFrame(const QJsonObject& frame);
    void _onMemberMuteStatusFrame(const QJsonObject& frame);
    void _onChatPermissionsFrame(const QJsonObject& frame);
    // ---- end of events, protected ----

    // ---- ops, protected ----
    QCoro::Task<CreateChatResult> createGroupOrChannel(ChatItemType type, QString name, QStringList memberIds,
                                                       std::optional<QString> description,
                                                       std::optional<QString> avatar, bool isPublic);
    QCoro::Task<void> _persistReadState(QString chatId);
    // Deletes this account's stored messages and row of the chat in one write transaction.
    void deleteStoredChat(const QString& chatId);
    // ---- end of ops, protected ----

    QPointer<ChatService> _chatService;
    QPointer<WebSocketService> _wsService;
    QPointer<ProviderContainer> _ref;
    QPointer<AuthService> _auth;
    storage::IsarService& _isar;
    // Where the chat list's message rows (prewarmed and caught-up chats) are written.
    storage::MessageStore& _messageStore;
    std::vector<HandlerRegistration> _handlerRegistrations;
    bool _disposed = false;
    std::optional<QString> _activeChatId;
    bool _missedSyncRunning = false;
    bool _hotPrewarmRunning = false;
    // The first load while it runs, shared by concurrent callers of initialize.
    SingleFlight<bool> _initializeFuture;
    std::optional<Timestamp> _lastMissedSyncAt;
    std::optional<Timestamp> _lastHotPrewarmAt;
    // chat id -> (user id, name), in the order of their latest "start"
    QHash<QString, QList<std::pair<QString, QString>>> _typingUsers;
    QHash<QString, std::shared_ptr<ClockTimer>> _typingTimers;
    QSet<QString> _recentMessageIds;
    // chat id -> seqs of the burn-after-reading messages that arrived in realtime
    QHash<QString, QSet<qint64>> _burnMessageSeqs;
    QStringList _recentMessageIdOrder;
    std::optional<Timestamp> _lastLoadAt;

    // ---- load, fields ----
    // Every full load and silent refresh takes the next ticket when it starts; an answer whose
    // ticket is below the last applied one is stale and dropped.
    quint64 _lastLoadTicket = 0;
    quint64 _appliedLoadTicket = 0;
    // ---- end of load, fields ----

    // ---- road, fields ----
    // ---- end of road, fields ----

    // ---- events, fields ----
    // ---- end of events, fields ----

    // ---- ops, fields ----
    // ---- end of ops, fields ----

private:
    // Bumped by reset and dispose, so that a sync under way publishes nothing afterwards.
    quint64 m_generation = 0;
};

// The one chat list of the signed-in account; built anew when the signed-in uuid changes.
extern const Provider<ChatListNotifier> chatListProvider;

}  // namespace zuvaro::app
