#include "app/shared/widgets/avatar/avatar_cache_prefetch_service.h"

#include "app/shared/widgets/avatar/avatar_cache_manager.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

void AvatarCachePrefetchService::prefetch(const QString& avatarUrl) {
    fireAndForget(AvatarCacheManager::prefetch(avatarUrl));
}

void AvatarCachePrefetchService::removeFile(const QString& avatarUrl) {
    fireAndForget(AvatarCacheManager::removeFile(avatarUrl));
}

void installAvatarCachePrefetch(ProviderContainer& container) {
    container.overrideProvider(avatarCachePrefetchProvider, [](ProviderContainer&) {
        return std::make_unique<AvatarCachePrefetchService>();
    });
}

}  // namespace zuvaro::app
