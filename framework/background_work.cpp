/*
 * Keeps one process-wide count; the release in end() pairs with the acquire in running(), making
 * finished work visible to the reader.
 */
#include "framework/background_work.h"

#include <atomic>

namespace zuvaro {

namespace {
std::atomic<int> g_running{0};
}

void BackgroundWork::begin() {
    g_running.fetch_add(1, std::memory_order_relaxed);
}

void BackgroundWork::end() {
    g_running.fetch_sub(1, std::memory_order_release);
}

int BackgroundWork::running() {
    return g_running.load(std::memory_order_acquire);
}

}  // namespace zuvaro
