#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zuvaro::app {

class ChatMediaCache;

// The disk cache of chat media (images, album pictures, video thumbnails, downloaded videos
// and files) as the views and prefetches without a container reach it, and the rules that
// turn a media reference from a message into the address to use with it. The cache itself is
// the container's (chatMediaCacheProvider): the runtime installs a source that reads it on
// first use and removes the source before the container goes; a test installs its own cache.
// With none installed the views load without the cache and the prefetches do nothing.
// Everything runs on the UI thread and never fails to the caller.
class ChatMediaCacheManager {
public:
    ChatMediaCacheManager() = delete;

    using Source = std::function<ChatMediaCache*()>;
    // Where current() finds the cache; an empty source: none.
    static void installSource(Source source);
    // Makes `cache` the current one (the caller keeps it; held weakly); nullptr: none.
    static void install(ChatMediaCache* cache);
    // The installed cache, or null.
    static ChatMediaCache* current();

    // The address to use with the cache: empty for none or blanks; a local path or a data
    // address as it is (trimmed); anything else made absolute on the media endpoint.
    static QString normalizeUrl(const std::optional<QString>& url);
    // A path on this machine: starts with "/" but not with "/uploads". Web and data
    // addresses are not; neither is a drive path ("C:\..."), which callers test themselves.
    static bool isLocalPath(const std::optional<QString>& path);

    // Starts loading a web image into the disk cache and its decoded form into the pixmap
    // cache (under imageCacheKey); data addresses and local paths are left alone.
    static void prefetchImage(const std::optional<QString>& url);
    // Starts downloading a web file into the disk cache.
    static void prefetchFile(const std::optional<QString>& url);

    // The pixmap cache key of a prefetched image, by its normalised address.
    static QString imageCacheKey(const QString& normalizedUrl);
};

}  // namespace zuvaro::app
