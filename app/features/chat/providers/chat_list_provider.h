#pragma once

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "framework/single_flight.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/timestamp.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zuvaro {
class ClockTimer;
class ProviderContainer;
}  // namespace zuvaro

namespace zuvaro::storage {
struct ChatModel;
}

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

    // `ref` is the container the notifier reads the sign-in state (and later providers) from.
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
    // ---- end of road ----

    // ---- live chat events and previews (chat_list_events.cpp, chat_list_previews.cpp) ----
    // ---- end of events ----

    // ---- chat list operations (chat_list_operations.cpp) ----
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
    QStringList _subscriptionChatIds(const QList<ChatItem>& rows, std::optional<int> limit = std::nullopt) const;
    void _scheduleHotChatPrewarm(const QList<ChatItem>& rows, const QString& reason);
    // ---- end of load, protected ----

    // ---- road, protected ----
    // ---- end of road, protected ----

    // ---- events, protected ----
    // Appends the chat-event registrations to _handlerIds; _setupWebSocketHandlers calls it
    // after its own.
    void _registerChatEventHandlers();
    QString _previewText(const QString& text, bool burnAfterRead = false) const;
    ChatPreview _previewForMessage(const Message& message) const;
    static QString _burnAfterReadPreviewText();
    // ---- end of events, protected ----

    // ---- ops, protected ----
    // ---- end of ops, protected ----

    QPointer<ChatService> _chatService;
    QPointer<WebSocketService> _wsService;
    QPointer<ProviderContainer> _ref;
    QPointer<AuthService> _auth;
    QStringList _handlerIds;
    bool _disposed = false;
    std::optional<QString> _activeChatId;
    bool _missedSyncRunning = false;
    bool _hotPrewarmRunning = false;
    // The first load while it runs, shared by concurrent callers of initialize.
    SingleFlight<bool> _initializeFuture;
    std::optional<Timestamp> _lastMissedSyncAt;
    std::optional<Timestamp> _lastHotPrewarmAt;
    QHash<QString, QHash<QString, QString>> _typingUsers;  // chat id -> user id -> name
    QHash<QString, std::shared_ptr<ClockTimer>> _typingTimers;
    QSet<QString> _recentMessageIds;
    QStringList _recentMessageIdOrder;
    std::optional<Timestamp> _lastLoadAt;

    // ---- load, fields ----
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
