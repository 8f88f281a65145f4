#include "app/features/chat/providers/message_list_provider.h"

#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/utils/preferences_provider.h"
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
    const ProviderBase* key = &provider;
    QObject::connect(&auth, &AuthService::stateChanged, &notifier, [owner, self, key, &auth] {
        if (!self || auth.state().accountId() == self->currentUserId())
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, self, key] {
                if (owner && self && owner->exists(*key))
                    owner->invalidate(*key);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

const FamilyProvider<MessageListNotifier, QString> messageListProvider(
    u"messageListProvider"_s, AutoDispose{kMessageListKeepAlive},
    [](ProviderContainer& container, const QString& chatId) {
        AuthService& auth = container.read(authServiceProvider);
        auto notifier = std::make_unique<MessageListNotifier>(
            chatId, container.read(chatServiceProvider), container.read(webSocketServiceProvider),
            container.read(apiClientProvider), auth.state().accountId(),
            &container.read(preferencesProvider));
        rebuildOnAccountChange(container, messageListProvider(chatId), auth, *notifier);
        return notifier;
    });

QDebug operator<<(QDebug debug, const MessageListState& state) {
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
