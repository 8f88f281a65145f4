#pragma once

#include <QCoroTask>

namespace zuvaro::app {

// Keeps a process running in the background on platforms that stop it; the desktop process
// runs anyway, so it never runs and starting it does nothing. One per container
// (backgroundServiceProvider).
class BackgroundService {
public:
    QCoro::Task<bool> isRunning() const;
    QCoro::Task<void> start();
};

}  // namespace zuvaro::app
