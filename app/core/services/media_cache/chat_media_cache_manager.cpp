/*
 * Turns media references from messages into addresses and starts background loads of them into the
 * disk cache in use. A single source function, set at runtime, yields that cache whenever it is
 * asked for, so the manager owns nothing; the provider defined here builds the container's cache.
 * A prefetch normalises its reference, drops whatever is not a web address, and hands the current
 * cache to a coroutine that runs on after the caller returns. Files stop at the disk; images are
 * then decoded on a worker thread and put in the pixmap cache.
 */
#include "app/core/services/media_cache/chat_media_cache_manager.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Shared by the whole process and unlocked, so it must be set and read on one thread. Empty means
// no cache.
ChatMediaCacheManager::Source g_chatMediaCacheSource;

// Runs on a pool thread, so it gives a QImage: a QPixmap belongs to the GUI thread. The transform
// applies the orientation stored in the file; a failed read gives a null image.
QImage readImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Both parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> prefetchImageInto(QPointer<ChatMediaCache> cache, QString url) {
    if (!cache) {
        co_return;
    }
    const std::optional<QString> file = co_await cache->getSingleFile(url);
    // Pixmaps exist only in a GUI application.
    if (!file || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        co_return;
    }
    QFuture<QImage> reading = QtConcurrent::run(readImage, *file);
    const QImage image = co_await reading;
    // A file that does not decode stays in the disk cache but adds no pixmap.
    if (!image.isNull()) {
        QPixmapCache::insert(ChatMediaCacheManager::imageCacheKey(url), QPixmap::fromImage(image));
    }
}

QCoro::Task<void> prefetchFileInto(QPointer<ChatMediaCache> cache, QString url) {
    if (cache) {
        co_await cache->getSingleFile(url);
    }
}

}  // namespace

const Provider<ChatMediaCache> chatMediaCacheProvider(u"chatMediaCacheProvider"_s, [](ProviderContainer&) {
    const ChatMediaCacheConfig config;
    return std::make_unique<ChatMediaCache>(ChatMediaCache::defaultDirectory(config.cacheKey), config);
});

void ChatMediaCacheManager::installSource(Source source) {
    g_chatMediaCacheSource = std::move(source);
}

void ChatMediaCacheManager::install(ChatMediaCache* cache) {
    if (!cache) {
        g_chatMediaCacheSource = nullptr;
        return;
    }
    // The weak pointer turns null when the cache is destroyed, so current() then gives null, not a
    // dangling pointer.
    g_chatMediaCacheSource = [held = QPointer<ChatMediaCache>(cache)]() -> ChatMediaCache* {
        return held.data();
    };
}

ChatMediaCache* ChatMediaCacheManager::current() {
    return g_chatMediaCacheSource ? g_chatMediaCacheSource() : nullptr;
}

bool ChatMediaCacheManager::isLocalPath(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return false;
    }
    if (path->startsWith(u"http") || path->startsWith(u"data:")) {
        return false;
    }
    return path->startsWith(u'/') && !path->startsWith(u"/uploads");
}

QString ChatMediaCacheManager::normalizeUrl(const std::optional<QString>& url) {
    if (!url) {
        return {};
    }
    const QString trimmed = url->trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    if (isLocalPath(trimmed) || trimmed.startsWith(u"data:")) {
        return trimmed;
    }
    return api::ApiConfig::getMediaUrl(trimmed);
}

void ChatMediaCacheManager::prefetchImage(const std::optional<QString>& url) {
    const QString normalized = normalizeUrl(url);
    if (normalized.isEmpty() || isLocalPath(normalized) || !normalized.startsWith(u"http")) {
        return;
    }
    // The cache is looked up now, not when the load ends; with none the coroutine returns at once.
    fireAndForget(prefetchImageInto(current(), normalized));
}

void ChatMediaCacheManager::prefetchFile(const std::optional<QString>& url) {
    const QString normalized = normalizeUrl(url);
    if (normalized.isEmpty() || isLocalPath(normalized) || !normalized.startsWith(u"http")) {
        return;
    }
    fireAndForget(prefetchFileInto(current(), normalized));
}

// The pixmap cache is shared by the whole application, and the prefix keeps these keys apart. A
// raw reference would miss: readers must pass the normalised address.
QString ChatMediaCacheManager::imageCacheKey(const QString& normalizedUrl) {
    return u"chatMediaCache:"_s + normalizedUrl;
}

}  // namespace zuvaro::app
