/*
 * Builds the message store and the per-chat message lists out of the services in the container,
 * and ties each list to the account it was built for. The list factory reads the signed-in account
 * once, passes it to the new notifier and then attaches a watcher to the sign-in state. When that
 * state names another account, the watcher queues an invalidation of this chat's provider, and the
 * next read runs the factory again. The remaining functions turn list items into stored rows and
 * print a list's state for logs.
 */
#include "app/features/chat/providers/message_list_provider.h"

#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "app/core/services/offline_queue/offline_message_queue_provider.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/message_store.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Watches the sign-in state for the notifier's lifetime: once the signed-in uuid differs from
// the one the notifier serves, the provider is invalidated, so the next read builds a
// notifier for the new account. Queued: a value is never disposed inside its own call.
void rebuildOnAccountChange(ProviderContainer& container, const Provider<MessageListNotifier>& provider,
                            AuthService& auth, MessageListNotifier& notifier) {
    const QPointer<ProviderContainer> owner(&container);
    const QPointer<MessageListNotifier> self(&notifier);
    // The connection keeps only the provider's address, so the provider object has to outlive the
    // notifier it was made for.
    const ProviderBase* key = &provider;
    // The notifier is the connection's context object, so Qt drops the connection when the
    // notifier is destroyed. Sign-in changes that leave the account id as it was are ignored.
    QObject::connect(&auth, &AuthService::stateChanged, &notifier, [owner, self, key, &auth] {
        if (!self || auth.state().accountId() == self->currentUserId())
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, self, key] {
                // Everything is checked again because the turn may come late. Several state
                // changes can queue several calls; once the first has led to this notifier's
                // destruction, the others find it gone and leave its successor alone.
                if (owner && self && owner->exists(*key))
                    owner->invalidate(*key);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

const Provider<storage::MessageStore> messageStoreProvider(
    u"messageStoreProvider"_s, [](ProviderContainer& container) {
        const storage::IsarDatabase* database = container.read(isarServiceProvider).isarOrNull();
        return std::make_unique<storage::MessageStore>(database ? database->filePath() : QString());
    });

const FamilyProvider<MessageListNotifier, QString> messageListProvider(
    u"messageListProvider"_s, AutoDispose{kMessageListKeepAlive},
    [](ProviderContainer& container, const QString& chatId) {
        AuthService& auth = container.read(authServiceProvider);
        const MessageListServices services{
            .chatService = container.read(chatServiceProvider),
            .webSocketService = container.read(webSocketServiceProvider),
            .apiClient = container.read(apiClientProvider),
            .store = container.read(messageStoreProvider),
            .offlineQueue = container.read(offlineMessageQueueProvider),
            .mediaCache = container.read(chatMediaCacheProvider),
            .walletRefresh = container.read(walletBubbleRefreshNotifierProvider),
            .preferences = &container.read(preferencesProvider),
        };
        // The account id is fixed at construction. The watcher compares later sign-in states with
        // this same id, so both must come from the same auth service.
        auto notifier = std::make_unique<MessageListNotifier>(chatId, auth.state().accountId(), services);
        // Calling the family with the chat id gives the provider of this one chat, so an account
        // change invalidates each living list through its own watcher.
        rebuildOnAccountChange(container, messageListProvider(chatId), auth, *notifier);
        return notifier;
    });

// An empty list, a missing account or a store without a database writes nothing, so callers need
// not check first.
void MessageListNotifier::persistMessageItemsToIsarCache(storage::MessageStore& store,
                                                         const QList<MessageItem>& items,
                                                         const QString& accountId) {
    if (items.isEmpty() || accountId.isEmpty() || !store.hasDatabase())
        return;
    // The clock is read once, so all rows of one batch carry the same cache time.
    const Timestamp cachedAt = Clock::current().now();
    QList<storage::MessageModel> rows;
    rows.reserve(items.size());
    for (const MessageItem& item : items)
        rows.append(item.toMessageModel(accountId, cachedAt));
    store.putMessages(accountId, rows);
}

QDebug operator<<(QDebug debug, const MessageListState& state) {
    // The saver restores the caller's spacing on return, which nospace would otherwise leave
    // changed. A loaded list of twelve prints as "MessageListState(12 messages, loaded)".
    QDebugStateSaver saver(debug);
    debug.nospace() << "MessageListState(" << state.messages.size() << " messages";
    if (state.initialLoadDone)
        debug << ", loaded";
    if (state.initialLoadFailed)
        debug << ", failed";
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app
