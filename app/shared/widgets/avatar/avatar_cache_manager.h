#pragma once

#include <functional>

namespace zuvaro::app {

class AvatarFileCache;

// The avatar file cache as the views without a container reach it. The cache is the
// container's (avatarFileCacheProvider): the runtime installs a source that reads it on first
// use and removes the source before the container goes; a test installs its own cache. With
// none installed the views download avatars without a cache. Use from the UI thread.
class AvatarCacheManager {
public:
    AvatarCacheManager() = delete;

    using Source = std::function<AvatarFileCache*()>;
    // Where current() finds the cache; an empty source: none.
    static void installSource(Source source);
    // Makes `cache` the current one (the caller keeps it; held weakly); nullptr: none.
    static void install(AvatarFileCache* cache);
    // The installed cache, or null.
    static AvatarFileCache* current();
};

}  // namespace zuvaro::app
