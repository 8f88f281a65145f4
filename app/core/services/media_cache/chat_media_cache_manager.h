#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

class ChatMediaCache;

// The one disk cache of chat media (images, album pictures, video thumbnails, downloaded
// videos and files) and the rules that turn a media reference from a message into the
// address to use with it. Everything runs on the UI thread and never fails to the caller.
class ChatMediaCacheManager {
public:
    ChatMediaCacheManager() = delete;

    // "chatMediaCache" in the app's cache folder: objects unused for 60 days are stale, at
    // most 1200 are kept. Created on first use, kept for the life of the process.
    static ChatMediaCache& instance();
    // Makes `cache` the instance (the caller keeps it); nullptr goes back to the built-in one.
    static void setInstance(ChatMediaCache* cache);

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
