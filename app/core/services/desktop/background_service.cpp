#include "app/core/services/desktop/background_service.h"

namespace zuvaro::app {

QCoro::Task<bool> BackgroundService::isRunning() const {
    co_return false;
}

QCoro::Task<void> BackgroundService::start() {
    co_return;
}

}  // namespace zuvaro::app
