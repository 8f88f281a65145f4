#include "app/features/chat/providers/chat_list_ui_providers.h"

#include "app/core/services/chat/chat_service.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<FlagNotifier> floatingNavHiddenProvider(u"floatingNavHiddenProvider"_s,
                                                       [](ProviderContainer&) {
                                                           return std::make_unique<FlagNotifier>(false);
                                                       });

const Provider<FlagNotifier> chatEditModeProvider(u"chatEditModeProvider"_s, [](ProviderContainer&) {
    return std::make_unique<FlagNotifier>(false);
});

ChatMemberSearchNotifier::ChatMemberSearchNotifier(ChatService& service, bool signedIn,
                                                   ChatMemberSearchKey key)
    : m_service(&service), m_key(std::move(key)) {
    if (!signedIn) {
        setState(AsyncValue<QList<ChatMember>>::data({}));
        return;
    }
    fireAndForget(compute());
}

ChatMemberSearchNotifier::~ChatMemberSearchNotifier() = default;

QCoro::Task<void> ChatMemberSearchNotifier::compute() {
    const QPointer<ChatMemberSearchNotifier> self(this);
    const QPointer<ChatService> service = m_service;
    if (!service)
        co_return;
    const api::ApiResponse<QList<ChatMember>> reply =
        co_await service->searchMembers(m_key.first, m_key.second);
    if (!self)
        co_return;
    QList<ChatMember> members;
    if (reply.code() == 0 && reply.data())
        members = *reply.data();
    self->setState(AsyncValue<QList<ChatMember>>::data(members));
}

const FamilyProvider<ChatMemberSearchNotifier, ChatMemberSearchKey> chatMemberSearchProvider(
    u"chatMemberSearchProvider"_s, AutoDispose{},
    [](ProviderContainer& container, const ChatMemberSearchKey& key) {
        // Reading the signed-in uuid here rebuilds the value for another account.
        const bool signedIn = container.read(signedInUuidProvider).isSignedIn();
        return std::make_unique<ChatMemberSearchNotifier>(container.read(chatServiceProvider), signedIn, key);
    });

}  // namespace zuvaro::app
