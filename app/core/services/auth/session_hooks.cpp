/*
 * Supplies the default side of the sign-out and avatar hooks: each provider builds an
 * implementation that does nothing, so the session can call its hooks without testing whether an
 * area exists. An area with real state replaces the provider's implementation and leaves the
 * session code unchanged.
 */
#include "app/core/services/auth/session_hooks.h"

#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The destructors are virtual and defined here because the providers own the implementations
// through these interface types.
PushTokenRegistry::~PushTokenRegistry() = default;
MomentsStateReset::~MomentsStateReset() = default;
OfflineQueueReset::~OfflineQueueReset() = default;
AvatarCachePrefetch::~AvatarCachePrefetch() = default;

namespace {

// Nothing to forget until push notifications are set up.
class NoPushTokenRegistry final : public PushTokenRegistry {
public:
    // The co_return makes this a coroutine that finishes without waiting, so logout can await it
    // like a real implementation.
    QCoro::Task<void> clearToken() override { co_return; }
};

// No moments state exists yet.
class NoMomentsState final : public MomentsStateReset {
public:
    void reset() override {}
};

// No queue of unsent texts exists yet.
class NoOfflineQueue final : public OfflineQueueReset {
public:
    QCoro::Task<void> clear() override { co_return; }
};

// No avatar file cache exists yet: avatars load when they are drawn.
class NoAvatarCache final : public AvatarCachePrefetch {
public:
    // saveUser calls this before it writes the user and catches nothing, so an implementation that
    // throws would prevent the write.
    void prefetch(const QString&) override {}
    void removeFile(const QString&) override {}
};

}  // namespace

// The factory returns the concrete type as a unique_ptr, which converts to the interface the
// provider is declared for.
const Provider<PushTokenRegistry> pushTokenRegistryProvider(
    u"pushTokenRegistryProvider"_s,
    [](ProviderContainer&) { return std::make_unique<NoPushTokenRegistry>(); });
const Provider<MomentsStateReset> momentsStateResetProvider(u"momentsStateResetProvider"_s,
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<NoMomentsState>();
                                                            });
const Provider<OfflineQueueReset> offlineQueueResetProvider(u"offlineQueueResetProvider"_s,
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<NoOfflineQueue>();
                                                            });
const Provider<AvatarCachePrefetch> avatarCachePrefetchProvider(u"avatarCachePrefetchProvider"_s,
                                                                [](ProviderContainer&) {
                                                                    return std::make_unique<NoAvatarCache>();
                                                                });

}  // namespace zuvaro::app
