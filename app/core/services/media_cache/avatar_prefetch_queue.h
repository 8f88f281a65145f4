#pragma once

#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace zuvaro::app {

class AvatarFileCache;

// Warms an avatar file cache ahead of display: at most kMaxActive downloads at once, the rest
// waiting in arrival order; an address is never queued twice while it is pending, and a
// download that fails frees its place like one that succeeds.
class AvatarPrefetchQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxActive = 4;
    static constexpr int kMaxListPrefetch = 40;

    explicit AvatarPrefetchQueue(AvatarFileCache& cache, QObject* parent = nullptr);
    // Drops the waiting addresses and ends the tasks of every pending one, waiting or running;
    // a running download is left to the cache, which outlives the queue.
    ~AvatarPrefetchQueue() override;

    // Resolves `avatar` to its media address and queues it unless that is empty or already
    // pending. The task ends when that download has ended, successfully or not (at once when
    // nothing was queued); callers need not await it.
    QCoro::Task<void> prefetch(const QString& avatar);
    // The first 40 distinct non-empty addresses of `avatars`, in list order, each prefetched.
    void prefetchUrls(const QStringList& avatars);

    int activeCount() const { return m_active; }
    // Addresses waiting for a free place, oldest first.
    QStringList waitingUrls() const;
    bool isPending(const QString& url) const { return m_queuedUrls.contains(url); }

Q_SIGNALS:
    void downloadStarted(const QString& url);
    void downloadEnded(const QString& url, bool ok);

private:
    struct Task;

    void pump();
    QCoro::Task<void> run(std::shared_ptr<Task> task);

    AvatarFileCache& m_cache;
    QSet<QString> m_queuedUrls;
    QQueue<std::shared_ptr<Task>> m_queue;
    QList<std::shared_ptr<Task>> m_running;
    int m_active = 0;
};

}  // namespace zuvaro::app
