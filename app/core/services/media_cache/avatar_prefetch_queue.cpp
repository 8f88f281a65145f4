/*
 * Runs avatar downloads in the background with a fixed number of places. A prefetch resolves its
 * address, marks it pending and queues a task; pump moves tasks into free places, and run awaits
 * the cache, wakes the waiting caller, frees the place and pumps again. The set of pending
 * addresses covers both waiting and running tasks, so an address leaves it only when its download
 * ends or the queue is destroyed. Each task and its completion are shared, which lets a running
 * coroutine finish after the queue is gone.
 */
#include "app/core/services/media_cache/avatar_prefetch_queue.h"

#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/avatar_cache_provider.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QPointer>

#include <QCoroSignal>

#include <vector>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The one-shot completion signal of a queued download.
class AvatarPrefetchCompletion : public QObject {
    Q_OBJECT

public:
    // Set before finished() is emitted, since the signal comes once and a later waiter would
    // otherwise wait forever.
    bool done = false;

Q_SIGNALS:
    void finished();
};

}  // namespace

// One queued download and the signal its caller waits on.
struct AvatarPrefetchQueue::Task {
    QString url;
    std::shared_ptr<AvatarPrefetchCompletion> completion = std::make_shared<AvatarPrefetchCompletion>();
};

namespace {

QCoro::Task<void> prefetchAlreadyDone() {
    co_return;
}

// Takes the pointer by value so that the suspended coroutine keeps the signal's sender alive.
QCoro::Task<void> waitForPrefetch(std::shared_ptr<AvatarPrefetchCompletion> completion) {
    if (!completion->done)
        co_await qCoro(completion.get(), &AvatarPrefetchCompletion::finished);
}

}  // namespace

AvatarPrefetchQueue::AvatarPrefetchQueue(AvatarFileCache& cache, QObject* parent)
    : QObject(parent), m_cache(cache) {}

AvatarPrefetchQueue::~AvatarPrefetchQueue() {
    // Whoever awaits a prefetch resumes now rather than never; a running download's own
    // coroutine ends on its cache and finds the queue gone.
    std::vector<std::shared_ptr<AvatarPrefetchCompletion>> pending;
    for (const auto& task : std::as_const(m_queue))
        pending.push_back(task->completion);
    for (const auto& task : std::as_const(m_running))
        pending.push_back(task->completion);
    m_queue.clear();
    m_running.clear();
    m_queuedUrls.clear();
    // The queue's own lists are already empty here, so a caller resumed by the signal finds no
    // half-cleared task.
    for (const auto& completion : pending) {
        if (completion->done)
            continue;
        completion->done = true;
        Q_EMIT completion->finished();
    }
}

QCoro::Task<void> AvatarPrefetchQueue::prefetch(const QString& avatar) {
    const QString url = api::ApiConfig::getMediaUrl(avatar);
    if (url.isEmpty() || m_queuedUrls.contains(url))
        return prefetchAlreadyDone();
    m_queuedUrls.insert(url);
    auto task = std::make_shared<Task>();
    task->url = url;
    // A QCoro task starts at once, so the waiter is already listening before pump can start, and
    // perhaps finish, the download.
    QCoro::Task<void> waiter = waitForPrefetch(task->completion);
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
        // Duplicates and empty addresses do not count: with 50 distinct addresses the first 40 go
        // on, and in an idle queue 4 start while 36 wait.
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
        // The place is taken before run starts, because run may finish without suspending and call
        // pump again from inside this loop.
        ++m_active;
        m_running.append(task);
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
    // The destructor may already have ended this task; the flag keeps the signal from being sent
    // twice.
    if (!task->completion->done) {
        task->completion->done = true;
        Q_EMIT task->completion->finished();
    }
    // Past this point members are used, and the queue may have been destroyed during the download
    // or by the caller just resumed.
    if (!self)
        co_return;
    m_running.removeOne(task);
    m_queuedUrls.remove(task->url);
    --m_active;
    Q_EMIT downloadEnded(task->url, ok);
    pump();
}

const Provider<AvatarPrefetchQueue> avatarPrefetchQueueProvider(
    u"avatarPrefetchQueueProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<AvatarPrefetchQueue>(container.read(avatarFileCacheProvider));
    });

}  // namespace zuvaro::app

#include "avatar_prefetch_queue.moc"

#include "moc_avatar_prefetch_queue.cpp"
