#pragma once

#include "app/core/services/auth/session_hooks.h"

#include <QPointer>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AvatarFileCache;
class AvatarPrefetchQueue;

// The sign-in session's avatar hook over its container's avatar cache: prefetches through the
// cache's queue and drops replaced files. Neither call waits.
class AvatarCachePrefetchService final : public AvatarCachePrefetch {
public:
    AvatarCachePrefetchService(AvatarPrefetchQueue& queue, AvatarFileCache& cache);

    void prefetch(const QString& avatarUrl) override;
    // Drops the cached file of the avatar's media address and its decoded pictures, so that
    // the next display downloads it again. The prefetch queue is left alone.
    void removeFile(const QString& avatarUrl) override;

private:
    QPointer<AvatarPrefetchQueue> m_queue;
    QPointer<AvatarFileCache> m_cache;
};

// Puts AvatarCachePrefetchService behind avatarCachePrefetchProvider in `container`, over its
// avatarPrefetchQueueProvider and avatarFileCacheProvider; the root view calls it before
// anything reads the sign-in service.
void installAvatarCachePrefetch(ProviderContainer& container);

}  // namespace zuvaro::app
