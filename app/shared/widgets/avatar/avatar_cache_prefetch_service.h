#pragma once

#include "app/core/services/auth/session_hooks.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The sign-in session's avatar hook over the process-wide avatar cache: prefetches through
// its queue and drops replaced files. Neither call waits.
class AvatarCachePrefetchService final : public AvatarCachePrefetch {
public:
    void prefetch(const QString& avatarUrl) override;
    void removeFile(const QString& avatarUrl) override;
};

// Puts AvatarCachePrefetchService behind avatarCachePrefetchProvider in `container`; the root
// view calls it before anything reads the sign-in service.
void installAvatarCachePrefetch(ProviderContainer& container);

}  // namespace zuvaro::app
