#pragma once

#include <QCoroTask>

namespace zuvaro::app {

// Keeps a process running in the background on platforms that stop it; the desktop process
// runs anyway, so it never runs and starting it does nothing.
class BackgroundService {
public:
    static BackgroundService& instance();

    QCoro::Task<bool> isRunning() const;
    QCoro::Task<void> start();

private:
    BackgroundService() = default;
};

}  // namespace zuvaro::app
