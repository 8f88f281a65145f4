#include "tests/support/openssl_thread_state.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

std::atomic<long> liveBlocks{0};

void* countedMalloc(size_t size, const char*, int) {
    void* block = std::malloc(size);
    if (block)
        ++liveBlocks;
    return block;
}

void countedFree(void* block, const char*, int) {
    if (!block)
        return;
    --liveBlocks;
    std::free(block);
}

void* countedRealloc(void* block, size_t size, const char* file, int line) {
    if (!block)
        return countedMalloc(size, file, line);
    if (size == 0) {
        countedFree(block, file, line);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Before main(): OpenSSL takes its allocators only before its first allocation.
const bool kCounting = CRYPTO_set_mem_functions(countedMalloc, countedRealloc, countedFree) == 1;

// Whether a thread of the pool is still there, by the name Qt gives its workers. A thread is
// listed until it has ended whole, its thread-exit handlers included.
bool poolThreadsRemain() {
    const QStringList threads = QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile name(u"/proc/self/task/"_qs + thread + u"/comm"_qs);
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            return true;
    }
    return false;
}

}  // namespace

namespace zuvaro::testing {

bool countingOpenSslMemory() {
    return kCounting;
}

long openSslBlocksFreedByEndingPoolWorkers() {
    const long before = liveBlocks;
    // Done, the pool ends its workers; their threads end a moment after the pool's wait.
    QThreadPool::globalInstance()->waitForDone();
    const QDeadlineTimer deadline(10s);
    while (poolThreadsRemain()) {
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(2);
    }
    return before - liveBlocks;
}

}  // namespace zuvaro::testing
