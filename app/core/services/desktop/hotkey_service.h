#pragma once

#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// The app's keyboard shortcuts through the "hotkeys" plug-in. UI thread only.
class HotkeyService {
public:
    static HotkeyService& instance();
    static QString channelName();

    // Once: drops every shortcut registered before. The plug-in's error text, or empty.
    QCoro::Task<QString> initialize();
    bool isInitialized() const { return m_initialized; }

    void resetForTesting() { m_initialized = false; }

private:
    HotkeyService() = default;

    bool m_initialized = false;
};

}  // namespace zuvaro::app
