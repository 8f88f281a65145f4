#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the moments notifications is built: its title.
class MomentNotificationsPage : public InterimPage {
    Q_OBJECT

public:
    MomentNotificationsPage(ProviderContainer& container, bool desktop, QWidget* parent = nullptr);

    bool desktop() const { return m_desktop; }

private:
    bool m_desktop;
};

}  // namespace zuvaro::app
