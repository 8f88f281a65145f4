#pragma once

#include <QWidget>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class HomeDesktopPage;

// The signed-in user's home at "/home": on the desktop always the desktop shell.
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(ProviderContainer& container, QWidget* parent = nullptr);

    HomeDesktopPage* desktop() const { return m_desktop; }

private:
    HomeDesktopPage* m_desktop;
};

}  // namespace zuvaro::app
