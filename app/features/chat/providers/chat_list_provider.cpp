/*
 * Holds one account's chat list and ties its lifetime to the signed-in uuid: when the uuid
 * changes, its provider is invalidated and the list built on it goes too. Construction registers
 * the realtime handlers, which pass each frame to a method of the notifier. Changes go out through
 * publish, which numbers each state. reset empties the list but keeps the handlers, so the
 * notifier stays usable, while dispose is final and later calls and frames are ignored.
 */
#include "app/features/chat/providers/chat_list_provider.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// The diagnostic sink takes a view; pieces joined in place become one text first.
}  // namespace

// ---- The signed-in uuid ------------------------------------------------------------------------

SignedInUuid::SignedInUuid(ProviderContainer& container, AuthService& auth)
    : m_uuid(auth.state().accountId()) {
    // The container is the context, not this object: the invalidation deletes this object
    // while the slot runs, and the slot touches nothing of it afterwards.
    const QPointer<ProviderContainer> target(&container);
    const QPointer<AuthService> source(&auth);
    // A copy for the slot to compare with, since the slot must not read the member of an object it
    // may be deleting.
    const QString uuid = m_uuid;
    m_watch = connect(&auth, &NotifierBase::stateChanged, &container, [target, source, uuid] {
        // The auth state also changes for reasons other than the account; those leave the uuid
        // equal and must not rebuild everything that depends on it.
        if (!target || !source || source->state().accountId() == uuid) {
            return;
        }
        target->invalidate(signedInUuidProvider);
    });
}

SignedInUuid::~SignedInUuid() {
    // The connection's context is the container, so Qt would not drop it along with this object.
    // Left connected, the slot would go on comparing with the old uuid and invalidate its
    // successor at later auth changes.
    disconnect(m_watch);
}

const Provider<SignedInUuid> signedInUuidProvider(u"signedInUuidProvider"_s,
                                                  [](ProviderContainer& container) {
                                                      return std::make_unique<SignedInUuid>(
                                                          container, container.read(authServiceProvider));
                                                  });

// ---- Provider ----------------------------------------------------------------------------------

const Provider<ChatListNotifier> chatListProvider(u"chatListProvider"_s, [](ProviderContainer& container) {
    // Watched: a change of account disposes this notifier and the next read makes a new one.
    container.read(signedInUuidProvider);
    return std::make_unique<ChatListNotifier>(container.read(chatServiceProvider),
                                              container.read(webSocketServiceProvider), container);
});

// ---- Notifier ----------------------------------------------------------------------------------

ChatListNotifier::ChatListNotifier(ChatService& chatService, WebSocketService& wsService,
                                   ProviderContainer& ref, QObject* parent)
    : Notifier<ChatListState>(ChatListState{}, parent)
    , _chatService(&chatService)
    , _wsService(&wsService)
    , _ref(&ref)
    , _auth(&ref.read(authServiceProvider))
    , _isar(ref.read(isarServiceProvider))
    , _messageStore(ref.read(messageStoreProvider)) {
    // Comes after the member initializers because the registration needs _wsService.
    _setupWebSocketHandlers();
}

ChatListNotifier::~ChatListNotifier() {
    // Done here, while the members that dispose clears still exist. After an earlier dispose it
    // does nothing.
    dispose();
}

void ChatListNotifier::publish(ChatListState next) {
    // Counted on from the current state, whatever revision `next` carries. After revision 7 even
    // the fresh empty state of reset goes out as 8, so it differs from every state before it.
    next.revision = state().revision + 1;
    setState(std::move(next));
}

void ChatListNotifier::setActiveChatId(std::optional<QString> chatId) {
    if (_disposed) {
        return;
    }
    _activeChatId = std::move(chatId);
    if (!_activeChatId || _activeChatId->isEmpty()) {
        return;
    }
    const std::optional<ChatItem> row = _findChatById(*_activeChatId);
    // Only a row that carries the flag is rewritten, so opening other chats causes no publication
    // and no database write.
    if (row && row->hasMention) {
        updateChat(row->copyWith({.hasMention = false}));
    }
}

void ChatListNotifier::reset() {
    if (_disposed) {
        return;
    }
    ++m_generation;
    _activeChatId.reset();
    // The typing goes with the rest in the one publication of the empty state below.
    for (const std::shared_ptr<ClockTimer>& timer : std::as_const(_typingTimers)) {
        timer->stop();
    }
    _typingTimers.clear();
    _typingUsers.clear();
    _recentMessageIds.clear();
    _recentMessageIdOrder.clear();
    publish(ChatListState{});
}

void ChatListNotifier::dispose() {
    if (_disposed) {
        return;
    }
    // Set before the cleanup, so frames are turned away from here on and a second call, such as
    // the destructor's, returns at once.
    _disposed = true;
    ++m_generation;
    _cleanupHandlers();
    _clearAllTyping();
    _recentMessageIds.clear();
    _recentMessageIdOrder.clear();
}

void ChatListNotifier::_setupWebSocketHandlers() {
    // Old registrations go first, so calling this again does not handle a frame twice.
    _cleanupHandlers();
    if (!_wsService) {
        return;
    }
    // The handlers hold a guard, not the notifier: a frame that comes after dispose (or while
    // the notifier is being destroyed) finds nothing to act on.
    const QPointer<ChatListNotifier> self(this);
    // The registration object is kept in the vector because its lifetime is that of the handler;
    // dropping it would end the handler at once.
    const auto bind = [this, self](const QString& type, auto method) {
        _handlerRegistrations.push_back(
            _wsService->registerHandler(type, [self, method](const QJsonObject& frame) {
                if (self && !self->_disposed) {
                    method(*self, frame);
                }
            }));
    };
    // Handlers are tied to frame types by position, so an index here must agree with the order in
    // mainRealtimeFrameTypes.
    const QStringList types = mainRealtimeFrameTypes();
    bind(types[0], [](ChatListNotifier& notifier, const QJsonObject& frame) {
        fireAndForget(notifier._onNewMessageFrame(frame));
    });
    bind(types[1],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleTypingEvent(frame); });
    bind(types[2],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleNewChat(frame); });
    bind(types[3], [](ChatListNotifier& notifier, const QJsonObject&) {
        fireAndForget(notifier._onWebSocketReconnectedResume());
    });
    // This frame is only logged; the read state of the rows is handled through "read_sync" at the
    // next index.
    bind(types[4], [](ChatListNotifier&, const QJsonObject& frame) {
        debugPrint(u"[Chat] WS read: "_s + json::asText(frame.value(u"chat_id")));
    });
    bind(types[5],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleReadSync(frame); });
    bind(types[6], [](ChatListNotifier& notifier, const QJsonObject& frame) {
        notifier._applyChatStateChanged(frame);
    });
    bind(types[7],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleChatRemoved(frame); });
    bind(types[8],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleChatHidden(frame); });
    bind(types[9], [](ChatListNotifier& notifier, const QJsonObject& frame) {
        notifier._handleChatHistoryCleared(frame);
    });
    bind(types[10],
         [](ChatListNotifier& notifier, const QJsonObject& frame) { notifier._handleChatRemoved(frame); });
    _registerChatEventHandlers();
}

// Eleven types, indexes 0 to 10. Inserting one anywhere but at the end shifts the later ones onto
// the wrong handlers in _setupWebSocketHandlers.
QStringList ChatListNotifier::mainRealtimeFrameTypes() {
    return {u"new_message"_s,          u"typing"_s,       u"new_chat"_s,
            u"reconnected"_s,          u"read"_s,         u"read_sync"_s,
            u"chat_state_changed"_s,   u"chat_deleted"_s, u"chat_hidden"_s,
            u"chat_history_cleared"_s, u"chat_left"_s};
}

void ChatListNotifier::_cleanupHandlers() {
    // Destroying the registrations is what removes the handlers.
    _handlerRegistrations.clear();
}

QStringList ChatListNotifier::handlerIds() const {
    QStringList ids;
    ids.reserve(qsizetype(_handlerRegistrations.size()));
    for (const HandlerRegistration& registration : _handlerRegistrations) {
        ids.append(registration.id());
    }
    return ids;
}

void ChatListNotifier::updateChat(const ChatItem& item) {
    if (_disposed) {
        return;
    }
    // Works on its own copy of the list, so the published state stays untouched until the new one
    // replaces it. The loop does not stop at the first match, so repeated rows of one id stay
    // alike.
    const auto replaced = [&item](QList<ChatItem> rows) {
        for (ChatItem& row : rows) {
            if (row.id == item.id) {
                row = item;
            }
        }
        return rows;
    };
    publish(state().copyWith({
        .pinnedChats = replaced(state().pinnedChats),
        .regularChats = replaced(state().regularChats),
    }));
    // Runs even when neither list holds the row, so the stored copy is updated all the same.
    _updateChatInCache(item);
}

// Returns a copy, which callers may keep and change across a publication.
std::optional<ChatItem> ChatListNotifier::_findChatById(const QString& chatId) const {
    for (const QList<ChatItem>* rows : {&state().pinnedChats, &state().regularChats}) {
        for (const ChatItem& row : *rows) {
            if (row.id == chatId) {
                return row;
            }
        }
    }
    return std::nullopt;
}

// Asks the auth service at the time of the call. An empty uuid, a missing service and an exception
// all give none, so callers have a single case to check for "nobody signed in".
std::optional<QString> ChatListNotifier::_getCurrentUserId() const {
    try {
        if (!_auth) {
            return std::nullopt;
        }
        const QString uuid = _auth->state().accountId();
        if (uuid.isEmpty()) {
            return std::nullopt;
        }
        return uuid;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zuvaro::app

#include "moc_chat_list_provider.cpp"
