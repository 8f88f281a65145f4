#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the signed-in devices is built: its title.
class DevicesPage : public InterimPage {
    Q_OBJECT

public:
    DevicesPage(ProviderContainer& container, bool desktopPanel, QWidget* parent = nullptr);

    bool desktopPanel() const { return m_desktopPanel; }

private:
    bool m_desktopPanel;
};

}  // namespace zuvaro::app
