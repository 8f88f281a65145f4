/*
 * Maps the enhanced flag to a keep-alive mode and saves it in the policy store before returning;
 * the coroutine has nothing to wait for.
 */
#include "app/core/services/keep_alive_mode_store_adapter.h"

#include "app/core/services/background_keep_alive_policy_store.h"

#include <QCoroTask>

namespace zuvaro::app {

KeepAliveModeStoreAdapter::KeepAliveModeStoreAdapter(BackgroundKeepAlivePolicyStore& store)
    : m_store(store) {}

QCoro::Task<void> KeepAliveModeStoreAdapter::saveKeepAliveMode(bool enhanced) {
    m_store.save(enhanced ? BackgroundKeepAliveMode::enhanced : BackgroundKeepAliveMode::balanced);
    co_return;
}

}  // namespace zuvaro::app
