/*
 * Holds one process-wide function that yields the avatar cache, and calls it anew for each lookup,
 * so no lookup result is stored here.
 */
#include "app/shared/widgets/avatar/avatar_cache_manager.h"

#include "app/core/services/media_cache/avatar_file_cache.h"

#include <QPointer>

namespace zuvaro::app {

namespace {

AvatarCacheManager::Source g_avatarFileCacheSource;

}  // namespace

void AvatarCacheManager::installSource(Source source) {
    g_avatarFileCacheSource = std::move(source);
}

void AvatarCacheManager::install(AvatarFileCache* cache) {
    if (!cache) {
        g_avatarFileCacheSource = nullptr;
        return;
    }
    // The weak pointer turns null when the cache is destroyed, so current() then answers null as
    // if none were installed.
    g_avatarFileCacheSource = [held = QPointer<AvatarFileCache>(cache)]() -> AvatarFileCache* {
        return held.data();
    };
}

AvatarFileCache* AvatarCacheManager::current() {
    return g_avatarFileCacheSource ? g_avatarFileCacheSource() : nullptr;
}

}  // namespace zuvaro::app
