#pragma once

#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/models/message_item.h"
#include "framework/preferences.h"
#include "framework/state/notifier.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro {
class ClockTimer;
}  // namespace zuvaro

namespace zuvaro::api {
class ApiClient;
template <typename T>
class ApiResponse;
}  // namespace zuvaro::api

namespace zuvaro::app {

class ChatService;
struct Message;

// What the conversation screen shows of one chat.
struct MessageListState {
    QList<MessageItem> messages;  // newest first
    // The first full load has ended, with or without success.
    bool initialLoadDone = false;
    // The last load ended with nothing to show because the server page failed: the screen
    // shows an error with Retry instead of an empty chat.
    bool initialLoadFailed = false;

    friend bool operator==(const MessageListState&, const MessageListState&) = default;
};

QDebug operator<<(QDebug debug, const MessageListState& state);

// The message list of one chat for the signed-in account: loaded from the memory window, the
// local database and the server, kept complete after reconnects, paged back, with its
// burn-after-reading countdowns and locally deleted messages. One per chat id, built by
// messageListProvider. UI thread only; every step that waited checks `mounted` again, and the
// notifier may be deleted while a step waits (the steps hold a QPointer to it).
class MessageListNotifier : public Notifier<MessageListState> {
    Q_OBJECT

public:
    static constexpr int kServerPageSize = 30;
    static constexpr int kLocalPageSize = 50;
    static constexpr int kMaxSyncRequests = 5;
    static constexpr int kSyncPageSize = 100;
    static constexpr int kMaxEnsureLoadedPages = 20;
    static constexpr qint64 kDefaultBurnSeconds = 10;

    // `preferences` keeps the deleted ids and burn states; without it they live in memory only.
    MessageListNotifier(QString chatId, ChatService& chatService, WebSocketService& webSocketService,
                        api::ApiClient& apiClient, QString currentUserId, Preferences* preferences,
                        QObject* parent = nullptr);
    ~MessageListNotifier() override;

    const QString chatId;

    bool mounted() const { return m_mounted; }
    const QList<MessageItem>& messages() const { return state().messages; }
    bool initialLoadDone() const { return state().initialLoadDone; }
    bool initialLoadFailed() const { return state().initialLoadFailed; }
    bool hasMore() const { return _hasMore; }
    std::optional<qint64> oldestSeq() const { return _oldestSeq; }
    bool isActive() const { return _isActive; }
    bool isLoadingMore() const { return _isLoadingMore; }
    bool isDeltaSyncing() const { return _isDeltaSyncing; }
    const QString& currentUserId() const { return _currentUserId; }
    // Ids with a running burn countdown.
    QStringList burnTimerIds() const { return _burnTimers.keys(); }

    // ---- first load, paging and lifecycle ----------------------------------------------
    // Marks the chat active and runs loadMessages, once at a time: a call while one runs
    // returns at once.
    QCoro::Task<void> initialize();
    // On false -> true the reliable sync "active" is scheduled on the event loop.
    void setActive(bool active);
    // Never throws.
    QCoro::Task<void> loadMessages();
    // The page of 30 before the oldest known seq.
    QCoro::Task<void> loadMoreMessages();
    // Pages back (at most 20 pages) until the message is in the list.
    QCoro::Task<bool> ensureMessageLoaded(QString messageId);
    // Cancels the burn timers, removes the realtime handlers, and ends `mounted`. Idempotent;
    // the destructor calls it.
    void dispose();

    // ---- catch-up ----------------------------------------------------------------------
    // One pass of the offline queue's sender, then the catch-up and backfill, or a full load
    // when nothing with a seq is known. Never throws.
    QCoro::Task<void> ensureReliableSync(QString reason);

    // ---- burn-after-reading and local deletion -------------------------------------------
    // Starts the countdown of a locked incoming burn message and answers its seconds.
    std::optional<qint64> revealBurnMessage(const QString& messageId);
    // Local only: the message leaves the list, its id is remembered, its stored rows go.
    QCoro::Task<void> deleteMessage(QString messageId);

    // Writes items as stored rows of `accountId` in one write transaction; a row with a
    // positive seq replaces any other stored row of that chat and seq. Failures are logged.
    static void persistMessageItemsToIsarCache(const QList<MessageItem>& items, const QString& accountId);

    // Live: realtime events and sending (message_list_realtime.cpp, message_list_send.cpp).
    // What the composer adds to a text: the users it mentions and the message it quotes.
    struct TextSendOptions {
        std::optional<QStringList> mentions;
        std::optional<MessageItem::ReplyInfo> replyTo;
    };
    // Shows the text at once as sending, then sends it; a text without an answer goes to the
    // offline queue. The error to show in the current language, none when sent or queued.
    // Never throws.
    QCoro::Task<std::optional<QString>> sendTextMessage(QString text, bool anonymous, bool burnAfterRead,
                                                        TextSendOptions options = {});
    // One incoming or echoed message, decrypted; `source` only labels diagnostics
    // ("ws_handler", "chat_list_bridge", ...). Applying a message twice changes nothing.
    void handleRealtimeMessage(const Message& message, const QString& source);
    // A "reaction" frame: "msg_id", "user_id", "user_name", "emoji", "action" "add"/"remove".
    void handleReactionEvent(const QJsonObject& frame);
    // The server's copy of a text the offline queue delivered: replaces its row and is stored.
    // A message of another chat changes nothing.
    void markQueuedMessageSent(const Message& message);
    // The offline queue gave up on the message: its row turns failed and is stored.
    void markQueuedMessageFailed(const QString& messageId);
    // End of live.

    // ---- media sending (message_list_media.cpp) --------------------------------------------
    // ---- end of media sending ----------------------------------------------------------------

    // ---- message operations (message_list_operations.cpp) ------------------------------------
    // ---- end of message operations -------------------------------------------------------------

private:
    // ---- state publication ---------------------------------------------------------------
    // Publishes a new list, keeping the load flags.
    void publishMessages(QList<MessageItem> messages);
    void publishState(MessageListState state);
    QPointer<MessageListNotifier> guard() { return QPointer<MessageListNotifier>(this); }
    // The guard still points here and the notifier is mounted.
    static bool alive(const QPointer<MessageListNotifier>& self) { return self && self->m_mounted; }

    // ---- load and window (message_list_load.cpp) -----------------------------------------
    bool _hydrateFromMemoryCache();
    void _loadFromLocal();
    // The page answer with the local maximum before the merge; whether the server answered.
    bool _mergeServerMessages(const api::ApiResponse<QList<Message>>& response, qint64 localMaxSeq);
    QList<MessageItem> _mergeLoadedMessages(const QList<MessageItem>& loaded) const;
    QCoro::Task<void> _prefetchMediaThumbnails(QList<MessageItem> items);
    // Drops deleted ids, remembers the window and writes the rows.
    void _saveMessagesToLocal(const QList<MessageItem>& items);
    void _rememberCurrentWindow();
    qint64 _maxKnownSeq() const;
    // The rows written 200 ms later, when still mounted.
    void saveLater(QList<MessageItem> items);
    QList<MessageItem> withoutDeleted(const QList<MessageItem>& items);

    // ---- catch-up (message_list_sync.cpp) -----------------------------------------------
    QCoro::Task<void> _deltaSyncAfterReconnect();
    QCoro::Task<void> _backfillInitialHistoryWindow();
    int _mergeSyncedMessages(const QList<MessageItem>& items);
    void _markAsReadUpToSeq(qint64 seq);
    QCoro::Task<void> runDeltaSync();
    QCoro::Task<void> runBackfill();

    // ---- burn-after-reading and local deletion (message_list_burn.cpp) ------------------
    const QMap<QString, QJsonObject>& _getBurnStateMap();
    void _flushBurnStateMap();
    void _persistBurnState(const MessageItem& row);
    void _persistBurnStates(const QList<MessageItem>& rows);
    void _removeBurnState(const QString& messageId);
    void _clearBurnStateMap();
    MessageItem _applyPersistedBurnState(const MessageItem& row) const;
    void _reconcileBurnStateFromCurrentMessages();
    void _lockIncomingBurnMessagesUpToSeq(qint64 seq);
    qint64 _startBurnCountdown(const MessageItem& row, bool unlock);
    void onBurnTick(const QString& messageId);
    void cancelBurnTimer(const QString& messageId);
    QCoro::Task<void> _removeBurnedIncomingMessagesUpToSeq(qint64 seq);
    void _addToDeletedMessages(const QString& messageId);
    // The set, loaded on first use; a failed read gives an empty set that is not kept.
    QSet<QString> _getDeletedMessageIds();
    // Writes the stored list together with the set in memory, so no stored id is lost.
    void _saveDeletedMessageIds();
    // Deletes this account's stored rows with these ids, or with burn set, incoming and
    // 0 < seq <= upToSeq when given.
    void deleteStoredRows(const QSet<QString>& ids, std::optional<qint64> burnedUpToSeq, const char* tag);

    // ---- paging (message_list_paging.cpp) ------------------------------------------------
    QCoro::Task<void> runLoadMore();

    // Live: realtime events and sending (message_list_realtime.cpp, message_list_send.cpp).
    // Creates and registers the nine handlers; the constructor calls it once.
    void _setupWebSocketHandlers();
    QCoro::Task<void> onNewMessageFrame(QJsonObject frame);
    QCoro::Task<void> onMessageEditedFrame(QJsonObject frame);
    void onMessageRevokedFrame(const QJsonObject& frame);
    void onDeliveryReceiptFrame(const QJsonObject& frame);
    void onReadReceiptFrame(const QJsonObject& frame);
    void onReactionFrame(const QJsonObject& frame);
    void onChatHistoryClearedFrame(const QJsonObject& frame);
    void onMessageBurnedFrame(const QJsonObject& frame);
    void _addNewMessage(const Message& message);
    // The row at `index` was the own optimistic copy of `message`: the echo takes its place.
    void mergeOwnEcho(qsizetype index, const Message& message, bool keepGroupId);
    // Deletes the stored rows under `oldId`, then stores `row`. Failures are logged.
    void _persistMessageUpdate(const QString& oldId, const MessageItem& row);
    void _applyEditedMessage(const Message& message);
    void _handleMessageEdited(const QJsonObject& frame);
    void _addLocalReaction(const QString& messageId, const QString& emoji, const QString& userId,
                           const QString& userName);
    void _removeLocalReaction(const QString& messageId, const QString& emoji, const QString& userId);
    void _markMessagesAsRead(qint64 seq);
    void _markMessagesAsDelivered(qint64 seq);
    void _markMessageAsRevokedBy(const QString& messageId, const std::optional<QString>& revokerId);
    QCoro::Task<void> _clearHistoryFromEvent();
    void _checkAndRefreshWalletBubbles(const Message& message);
    void _updateMessageStatus(const QString& messageId, MessageStatus status);
    // The shared success step of a send: the row of `localId` takes the server's id and seq.
    void _updateLocalMessage(const QString& localId, const QString& serverId, qint64 serverSeq);
    // Replaces the first row with that id by change(row), publishes and stores it; false
    // when no row has the id.
    bool replaceRowAndStore(const QString& messageId, const std::function<MessageItem(const MessageItem&)>& change);
    void enqueueText(const MessageItem& row, bool anonymous);
    MessageItem optimisticTextRow(const QString& text, bool burnAfterRead,
                                  const std::optional<MessageItem::ReplyInfo>& replyTo) const;
    QCoro::Task<std::optional<QString>> sendOnline(MessageItem row, bool anonymous, TextSendOptions options);
    static QString _messageServerMessage(const std::optional<QString>& message);
    static QString _messageProviderSelfName();
    // End of live.

    // ---- media sending, private (message_list_media.cpp) -------------------------------------
    // ---- end of media sending, private ---------------------------------------------------------

    // ---- message operations, private (message_list_operations.cpp) ----------------------------
    // ---- end of message operations, private ----------------------------------------------------

    // Fields, in the order of the list's design.
    ChatService& _chatService;
    WebSocketService& _webSocketService;
    api::ApiClient& _apiClient;
    QString _currentUserId;
    bool _isLoadingMore = false;
    bool _isInitializing = false;
    bool _hasLoadedOnce = false;
    bool _hasMore = true;
    bool _isActive = false;
    std::optional<QSet<QString>> _deletedMessageIdsCache;
    std::optional<QMap<QString, QJsonObject>> _burnStateCache;
    QHash<QString, ClockTimer*> _burnTimers;  // children of this notifier
    std::optional<qint64> _oldestSeq;
    bool _isDeltaSyncing = false;
    WSHandler _newMessageHandler;
    WSHandler _messageRevokedHandler;
    WSHandler _deliveryReceiptHandler;
    WSHandler _readReceiptHandler;
    WSHandler _reactionHandler;
    WSHandler _messageEditedHandler;
    WSHandler _reconnectedHandler;
    WSHandler _chatHistoryClearedHandler;
    WSHandler _messageBurnedHandler;

    QPointer<Preferences> m_preferences;
    bool m_mounted = true;

    // ---- media sending, fields ----------------------------------------------------------------
    // ---- end of media sending, fields ----------------------------------------------------------

    // ---- message operations, fields -------------------------------------------------------------
    // ---- end of message operations, fields -------------------------------------------------------
};

}  // namespace zuvaro::app
