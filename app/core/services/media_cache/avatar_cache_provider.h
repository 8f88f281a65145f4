#pragma once

#include "framework/state/provider.h"

namespace zuvaro::app {

class AvatarFileCache;
class AvatarPrefetchQueue;

// The container's avatar file cache: "avatarCache" in the user's cache folder, files unused
// for 30 days stale, at most 500 kept. Built on first read; when the container goes its
// running downloads end and its index is written.
extern const Provider<AvatarFileCache> avatarFileCacheProvider;

// The container's queue that warms avatarFileCacheProvider ahead of display. It goes before
// the cache it fills, and the callers still waiting on it are released when it goes.
extern const Provider<AvatarPrefetchQueue> avatarPrefetchQueueProvider;

}  // namespace zuvaro::app
