#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace zuvaro::app {

// The desktop services that start-up brings up after the first frame. Each answers an
// empty text on success and its error otherwise; tests replace them.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    virtual QCoro::Task<QString> initializeWindow();
    virtual QCoro::Task<QString> initializeDesktopNotifications();
    virtual QCoro::Task<QString> initializeTray();
    virtual QCoro::Task<QString> initializeHotkeys();
    virtual QCoro::Task<QString> initializeOfflineQueue();
};

}  // namespace zuvaro::app
