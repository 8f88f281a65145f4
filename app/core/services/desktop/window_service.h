#pragma once

#include <QCoro/QCoroTask>

namespace zuvaro::app {

// Prepares the main window through the window-manager plug-in: its title, minimum and
// default size, centred, then shown and focused. Placing it where it was last left
// arrives with the remembered window layout.
class WindowService {
public:
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 800;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;

    // Fails with the plug-in's error text; nothing is thrown.
    static QCoro::Task<QString> initialize();
};

}  // namespace zuvaro::app
