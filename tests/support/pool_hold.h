#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace zuvaro::testing {

// Holds the application's worker pool: its one worker waits here, so work handed to the pool
// (a large answer's decode, an image's) stays queued until release(). The pool gets its size
// back when the hold goes.
class GlobalPoolHold {
public:
    GlobalPoolHold() : m_pool(QThreadPool::globalInstance()), m_threads(m_pool->maxThreadCount()) {
        m_pool->setMaxThreadCount(1);
        m_pool->start([this] {
            m_started.release();
            m_released.acquire();
        });
    }
    ~GlobalPoolHold() {
        release();
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(m_threads);
    }
    GlobalPoolHold(const GlobalPoolHold&) = delete;
    GlobalPoolHold& operator=(const GlobalPoolHold&) = delete;

    // Whether the worker is held, waiting at most `timeoutMs` for it to start.
    bool holding(int timeoutMs = 10000) {
        if (m_holding)
            return true;
        m_holding = m_started.tryAcquire(1, timeoutMs);
        return m_holding;
    }
    // Lets the worker go and the queued work run; true once all of it has ended.
    bool release(int timeoutMs = 10000) {
        if (!m_releasedOnce) {
            m_releasedOnce = true;
            m_released.release();
        }
        return m_pool->waitForDone(timeoutMs);
    }

private:
    QThreadPool* m_pool;
    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_released;
    bool m_holding = false;
    bool m_releasedOnce = false;
};

}  // namespace zuvaro::testing
