#pragma once

#include "app/core/services/api/http_types.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/message_anonymous_sends.h"
#include "app/features/chat/providers/message_deleted_id_cache.h"
#include "app/features/chat/providers/message_list_loader.h"
#include "app/features/chat/providers/message_list_text_sender.h"
#include "app/features/chat/providers/message_media_sender.h"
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
#include <vector>

class QDebug;

namespace zuvaro::storage {
class MessageStore;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class ChatMediaCache;
class ChatService;
class WebSocketService;
class MessageBurnTimers;
class MessageListRealtime;
class MessageOperations;
class OfflineMessageQueue;
class WalletBubbleRefreshNotifier;
struct MediaInfo;
struct Message;
struct MessageContent;
namespace apply_rules {
struct Applied;
}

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

// What one chat's message list works with, handed over by whoever builds it.
struct MessageListServices {
    ChatService& chatService;
    WebSocketService& webSocketService;
    api::ApiClient& apiClient;
    // The chat's stored rows, written and read off the UI thread.
    storage::MessageStore& store;
    OfflineMessageQueue& offlineQueue;
    // Where a sent picture's temporary copy is dropped from.
    ChatMediaCache& mediaCache;
    WalletBubbleRefreshNotifier& walletRefresh;
    // Keeps the deleted ids and burn states; without it they live in memory only.
    Preferences* preferences = nullptr;
};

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

    MessageListNotifier(QString chatId, QString currentUserId, const MessageListServices& services,
                        QObject* parent = nullptr);
    ~MessageListNotifier() override;

    const QString chatId;

    bool mounted() const { return m_mounted; }
    const QList<MessageItem>& messages() const { return state().messages; }
    bool initialLoadDone() const { return state().initialLoadDone; }
    bool initialLoadFailed() const { return state().initialLoadFailed; }
    bool hasMore() const { return m_hasMore; }
    std::optional<qint64> oldestSeq() const { return m_oldestSeq; }
    bool isActive() const { return m_isActive; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isDeltaSyncing() const { return m_isDeltaSyncing; }
    const QString& currentUserId() const { return m_currentUserId; }
    // Ids with a running burn countdown.
    QStringList burnTimerIds() const;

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

    // Queues items as stored rows of `accountId` in `store`, which writes them with its batch on
    // its worker; a row with a positive seq replaces any other stored row of that chat and seq.
    // Failures are reported by the store.
    static void persistMessageItemsToIsarCache(storage::MessageStore& store, const QList<MessageItem>& items,
                                               const QString& accountId);

    // Live: realtime events and sending (message_list_apply.cpp, message_list_send.cpp).
    // What the composer adds to a text: the users it mentions and the message it quotes.
    using TextSendOptions = app::TextSendOptions;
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

    // ---- media sending and message operations ----------------------------------------------
    // The parts that send media (images, bytes, stickers, video, files, voice, location) and
    // that forward, edit, recall and react to messages of this chat. Their outcomes come back
    // to this list by their signals: each media send shows its row at once as sending and ends
    // with the row sent (the server's id and seq) or failed; an operation the server refuses
    // leaves the list as it was. Children of this notifier, alive as long as it is.
    MessageMediaSender& media() { return *m_media; }
    MessageOperations& operations() { return *m_operations; }

    // Sends a failed row again; the outcome is the row's status (or its replacement's). A row
    // that went out anonymously goes out anonymously again.
    QCoro::Task<void> resendMessage(QString messageId);

private:
    // ---- state publication ---------------------------------------------------------------
    // Publishes a new list, keeping the load flags.
    void publishMessages(QList<MessageItem> messages);
    void publishState(MessageListState state);
    // Puts the row at the head of the published list in place, without copying the list when
    // nobody else holds it, with the memory window holding the new list before the signal.
    void prependMessage(MessageItem row);
    QPointer<MessageListNotifier> guard() { return QPointer<MessageListNotifier>(this); }
    // The guard still points here and the notifier is mounted.
    static bool alive(const QPointer<MessageListNotifier>& self) { return self && self->m_mounted; }

    // ---- load and window (message_list_load.cpp); the rows come from m_loader --------------
    bool _hydrateFromMemoryCache();
    // Reads the newest stored rows through the loader and merges them in.
    QCoro::Task<void> _loadFromLocal();
    // The server's first page merged in, with the local maximum before the merge; false when
    // the server did not answer.
    bool _mergeServerMessages(const std::optional<QList<Message>>& raw, qint64 localMaxSeq);
    // Drops deleted ids, remembers the window and queues the rows' write.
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
    // The burn states and countdowns live in m_burn (MessageBurnTimers).
    void _reconcileBurnStateFromCurrentMessages();
    void _lockIncomingBurnMessagesUpToSeq(qint64 seq);
    qint64 _startBurnCountdown(const MessageItem& row, bool unlock);
    void onBurnTicked(const QString& messageId, qint64 secondsLeft);
    void onBurnExpired(const QString& messageId);
    QCoro::Task<void> _removeBurnedIncomingMessagesUpToSeq(qint64 seq);
    // Deletes this account's stored rows with these ids, or with burn set, incoming and
    // 0 < seq <= upToSeq when given.
    void deleteStoredRows(const QSet<QString>& ids, std::optional<qint64> burnedUpToSeq = std::nullopt);

    // ---- paging (message_list_paging.cpp) ------------------------------------------------
    QCoro::Task<void> runLoadMore();

    // Live: realtime events and sending (message_list_apply.cpp, message_list_send.cpp).
    // Connects the realtime part's events to the list; the constructor calls it once.
    void connectRealtime();
    void _addNewMessage(const Message& message);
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
    bool replaceRowAndStore(const QString& messageId,
                            const std::function<MessageItem(const MessageItem&)>& change);
    // Publishes the rows an apply rule gave and stores its changed rows; false when it gave none.
    bool publishApplied(std::optional<apply_rules::Applied> applied);
    // The text sender's outcomes (m_textSender): an echo that came first already made the row
    // the server's copy, and then nothing is failed or queued.
    void onTextRefused(const QString& localId);
    void onTextUndelivered(const MessageItem& row, bool anonymous);
    QCoro::Task<std::optional<QString>> sendOnline(MessageItem row, bool anonymous, TextSendOptions options);
    // Whether the row with this id is the server's numbered copy (its echo came).
    bool isServerCopy(const QString& id) const;
    static QString _messageProviderSelfName();
    // End of live.

    // ---- media sending and operations (message_list_operations.cpp) ---------------------------
    // Connects the media sender's and the operations' outcomes to the list.
    void connectSendingParts();
    // Puts the row at the head of the list; `store` schedules its database write on the event loop.
    void showOptimisticRow(const MessageItem& row, bool store);
    // Records the local id of a media row sent anonymously, so a resend of it stays anonymous.
    void rememberAnonymousSend(const QString& localId);
    // The row of `localId` takes `change` and the server's id, seq and the status sent;
    // the stored row under the local id is replaced. Nothing when the row is gone.
    void completeMediaSend(const QString& localId, const QString& serverId, qint64 serverSeq,
                           const std::function<void(MessageItem&)>& change);
    void _updateUploadProgress(const QString& localId, qint64 sent, qint64 total);
    void _markMessageAsRevoked(const QString& messageId);
    // Takes the row out of the list and deletes its stored copy, so no ghost comes back.
    void removeRowEverywhere(const QString& messageId);
    // The anonymous-sends record (message_anonymous_sends.cpp): every row sent with anonymous
    // true is recorded by its local id, so that its resend or re-upload stays anonymous; the id
    // is forgotten when the row is re-keyed or deleted.
    void _recordAnonymousSend(const QString& localId);
    void _forgetAnonymousSend(const QString& localId);
    bool _wasSentAnonymously(const QString& localId) const;

    // Fields, in the order of the list's design.
    ChatService& m_chatService;
    storage::MessageStore& m_store;
    WalletBubbleRefreshNotifier& m_walletRefresh;
    QString m_currentUserId;
    bool m_isLoadingMore = false;
    bool m_isInitializing = false;
    bool m_hasLoadedOnce = false;
    bool m_hasMore = true;
    bool m_isActive = false;
    std::optional<qint64> m_oldestSeq;
    bool m_isDeltaSyncing = false;

    QPointer<Preferences> m_preferences;
    bool m_mounted = true;
    MessageBurnTimers* m_burn = nullptr;        // a child of this notifier
    MessageTextSender* m_textSender = nullptr;  // a child of this notifier
    MessageMediaSender* m_media = nullptr;      // a child of this notifier
    MessageOperations* m_operations = nullptr;  // a child of this notifier
    MessageListRealtime* m_realtime = nullptr;  // a child of this notifier
    MessageListLoader* m_loader = nullptr;      // a child of this notifier
    AnonymousSendStore m_anonymousSends{m_preferences.data(), m_currentUserId, chatId};
    // The chat's locally deleted and burned ids; loads skip them.
    DeletedMessageIdCache m_deletedIds{m_preferences.data(), m_currentUserId, chatId};
};

}  // namespace zuvaro::app
