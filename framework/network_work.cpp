/*
 * Keeps two process-wide atomic counts: end() and arrived() release and the readers acquire, so a
 * thread that sees a request gone or a new arrival also sees what was done before it.
 */
#include "framework/network_work.h"

#include <atomic>

namespace zuvaro {

namespace {
std::atomic<int> g_networkRequests{0};
std::atomic<int> g_networkArrivals{0};
}  // namespace

void NetworkWork::begin() {
    g_networkRequests.fetch_add(1, std::memory_order_relaxed);
}

void NetworkWork::end() {
    g_networkRequests.fetch_sub(1, std::memory_order_release);
}

void NetworkWork::arrived() {
    g_networkArrivals.fetch_add(1, std::memory_order_release);
}

int NetworkWork::running() {
    return g_networkRequests.load(std::memory_order_acquire);
}

int NetworkWork::arrivals() {
    return g_networkArrivals.load(std::memory_order_acquire);
}

}  // namespace zuvaro
