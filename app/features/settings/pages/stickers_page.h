#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for stickers and emoji is built: its title.
class StickersPage : public InterimPage {
    Q_OBJECT

public:
    StickersPage(ProviderContainer& container, bool desktopPanel, QWidget* parent = nullptr);

    bool desktopPanel() const { return m_desktopPanel; }

private:
    bool m_desktopPanel;
};

}  // namespace zuvaro::app
