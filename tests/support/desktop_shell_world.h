#pragma once

#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace zuvaro::app {
class HomeDesktopPage;
}

// The desktop shell over the service double: its own preferences file, the in-memory secure
// store, the REST client and the realtime connection on the double, the settings from a fresh
// stored copy (with the given overrides), and a container without the app root.
class ShellWorld {
public:
    ShellWorld();
    ~ShellWorld();

    bool start(const QJsonObject& settingsOverrides = {});
    zuvaro::ProviderContainer& container() { return *m_container; }

    // A user of the double with a "uuid"; returns its id.
    qint64 addAccount(const QString& username);
    bool signIn(const QString& username);
    bool waitRealtimeConnected();
    // The shell in a shown top-level window of 1200 x 800.
    zuvaro::app::HomeDesktopPage& shell();
    QWidget& window() { return *m_window; }
    void destroyShell();

    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::chrono::milliseconds step = std::chrono::milliseconds(50));

    ApiEnvironment env;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    zuvaro::app::HomeDesktopPage* m_shell = nullptr;
};
