#pragma once

#include <QString>

class QWidget;

namespace zuvaro::app {

// Which layout the screens take and what the service is told about this client.
class PlatformUtils {
public:
    PlatformUtils() = delete;

    // Every screen takes its desktop layout here. Qt's layouts follow the window's size by
    // themselves, so a caller needs no rebuild when the window is resized; `context` is the view
    // asking.
    static bool useDesktopLayout(const QWidget* context = nullptr);
    // Shown in the top-up page's payment hint.
    static QString platformName();
    // The "device_type" the service expects.
    static QString deviceType();
};

}  // namespace zuvaro::app
