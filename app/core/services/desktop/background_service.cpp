#include "app/core/services/desktop/background_service.h"

namespace zuvaro::app {

BackgroundService& BackgroundService::instance() {
    static BackgroundService service;
    return service;
}

QCoro::Task<bool> BackgroundService::isRunning() const {
    co_return false;
}

QCoro::Task<void> BackgroundService::start() {
    co_return;
}

}  // namespace zuvaro::app
