#pragma once

#include "app/core/services/desktop/window_service.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The desktop services that start-up brings up: the window while the database opens, the
// others after the first frame, from the container. Each answers an empty text on success
// and its error otherwise; tests replace them.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    // The runtime's window service (before the container exists) and then its container.
    void setWindowService(WindowService* window) { m_window = window; }
    void setContainer(ProviderContainer* container) { m_container = container; }

    virtual QCoro::Task<QString> initializeWindow();
    virtual QCoro::Task<QString> initializeDesktopNotifications();
    virtual QCoro::Task<QString> initializeTray();
    virtual QCoro::Task<QString> initializeHotkeys();
    virtual QCoro::Task<QString> initializeOfflineQueue();

protected:
    QPointer<WindowService> m_window;
    QPointer<ProviderContainer> m_container;
};

}  // namespace zuvaro::app
