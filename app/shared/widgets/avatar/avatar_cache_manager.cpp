#include "app/shared/widgets/avatar/avatar_cache_manager.h"

#include "app/core/services/api/api_config.h"
#include "app/shared/widgets/avatar/avatar_file_cache.h"
#include "app/shared/widgets/avatar/avatar_image_loader.h"
#include "framework/async.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoroSignal>

namespace zuvaro::app {

namespace {

// The one-shot completion signal of a queued download.
class Completion : public QObject {
    Q_OBJECT

public:
    bool done = false;

Q_SIGNALS:
    void finished();
};

}  // namespace

// One queued download and the signal its caller waits on.
struct AvatarPrefetchQueue::Task {
    QString url;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

namespace {

QCoro::Task<void> alreadyDone() {
    co_return;
}

QCoro::Task<void> waitFor(std::shared_ptr<Completion> completion) {
    if (!completion->done)
        co_await qCoro(completion.get(), &Completion::finished);
}

}  // namespace

AvatarPrefetchQueue::AvatarPrefetchQueue(AvatarFileCache& cache, QObject* parent)
    : QObject(parent), m_cache(cache) {}

AvatarPrefetchQueue::~AvatarPrefetchQueue() = default;

QCoro::Task<void> AvatarPrefetchQueue::prefetch(const QString& avatar) {
    const QString url = api::ApiConfig::getMediaUrl(avatar);
    if (url.isEmpty() || m_queuedUrls.contains(url))
        return alreadyDone();
    m_queuedUrls.insert(url);
    auto task = std::make_shared<Task>();
    task->url = url;
    QCoro::Task<void> waiter = waitFor(task->completion);
    m_queue.enqueue(task);
    pump();
    return waiter;
}

void AvatarPrefetchQueue::prefetchUrls(const QStringList& avatars) {
    QStringList urls;
    QSet<QString> seen;
    for (const QString& avatar : avatars) {
        const QString url = api::ApiConfig::getMediaUrl(avatar);
        if (url.isEmpty() || seen.contains(url))
            continue;
        seen.insert(url);
        urls.append(url);
        if (urls.size() == kMaxListPrefetch)
            break;
    }
    // Each address resolves to itself again, so prefetch sees the same key.
    for (const QString& url : std::as_const(urls))
        fireAndForget(prefetch(url));
}

QStringList AvatarPrefetchQueue::waitingUrls() const {
    QStringList urls;
    for (const auto& task : m_queue)
        urls.append(task->url);
    return urls;
}

void AvatarPrefetchQueue::pump() {
    while (m_active < kMaxActive && !m_queue.isEmpty()) {
        std::shared_ptr<Task> task = m_queue.dequeue();
        ++m_active;
        Q_EMIT downloadStarted(task->url);
        fireAndForget(run(std::move(task)));
    }
}

QCoro::Task<void> AvatarPrefetchQueue::run(std::shared_ptr<Task> task) {
    const QPointer<AvatarPrefetchQueue> self(this);
    bool ok = false;
    try {
        const AvatarFile file = co_await m_cache.getSingleFile(task->url);
        ok = file.ok();
    } catch (...) {
        // A failed prefetch is silent; the place is freed below all the same.
    }
    task->completion->done = true;
    Q_EMIT task->completion->finished();
    if (!self)
        co_return;
    m_queuedUrls.remove(task->url);
    --m_active;
    Q_EMIT downloadEnded(task->url, ok);
    pump();
}

AvatarFileCache& AvatarCacheManager::instance() {
    // Lives as long as the application; the index is written before it goes.
    static QPointer<AvatarFileCache> cache;
    if (!cache)
        cache = new AvatarFileCache(AvatarFileCache::defaultFolder(), AvatarFileCache::kStalePeriod,
                                    AvatarFileCache::kMaxFiles, QCoreApplication::instance());
    return *cache;
}

AvatarPrefetchQueue& AvatarCacheManager::prefetchQueue() {
    static QPointer<AvatarPrefetchQueue> queue;
    if (!queue)
        queue = new AvatarPrefetchQueue(instance(), &instance());
    return *queue;
}

QCoro::Task<void> AvatarCacheManager::prefetch(const QString& avatar) {
    return prefetchQueue().prefetch(avatar);
}

void AvatarCacheManager::prefetchUrls(const QStringList& avatars) {
    prefetchQueue().prefetchUrls(avatars);
}

QCoro::Task<void> AvatarCacheManager::removeFile(const QString& avatar) {
    const QString url = api::ApiConfig::getMediaUrl(avatar);
    if (!url.isEmpty()) {
        instance().removeFile(url);
        forgetAvatarImage(url);
    }
    co_return;
}

}  // namespace zuvaro::app

#include "avatar_cache_manager.moc"
