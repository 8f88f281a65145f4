/*
 * Connects the session's avatar hook to the prefetch queue, the file cache and the decoded
 * pictures, and registers that hook in a container.
 */
#include "app/shared/widgets/avatar/avatar_cache_prefetch_service.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/services/media_cache/avatar_prefetch_queue.h"
#include "app/shared/widgets/avatar/avatar_image_loader.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

AvatarCachePrefetchService::AvatarCachePrefetchService(AvatarPrefetchQueue& queue, AvatarFileCache& cache)
    : m_queue(&queue), m_cache(&cache) {}

void AvatarCachePrefetchService::prefetch(const QString& avatarUrl) {
    // The weak pointer is null once the queue is destroyed, and the call then does nothing.
    if (m_queue)
        fireAndForget(m_queue->prefetch(avatarUrl));
}

void AvatarCachePrefetchService::removeFile(const QString& avatarUrl) {
    // The cached file and the decoded pictures are both dropped under this full media address, not
    // under the string passed in.
    const QString url = api::ApiConfig::getMediaUrl(avatarUrl);
    if (url.isEmpty())
        return;
    if (m_cache)
        m_cache->removeFile(url);
    // Runs even when the file cache is gone, since the decoded pictures are forgotten separately.
    forgetAvatarImage(url);
}

void installAvatarCachePrefetch(ProviderContainer& container) {
    // Both dependencies are read from the container handed to the factory, so the service uses
    // that container's queue and cache.
    container.overrideProvider(avatarCachePrefetchProvider, [](ProviderContainer& c) {
        return std::make_unique<AvatarCachePrefetchService>(c.read(avatarPrefetchQueueProvider),
                                                            c.read(avatarFileCacheProvider));
    });
}

}  // namespace zuvaro::app
