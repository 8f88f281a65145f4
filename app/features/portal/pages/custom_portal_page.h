#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the portal web page is built: its title.
class CustomPortalPage : public InterimPage {
    Q_OBJECT

public:
    CustomPortalPage(ProviderContainer& container, bool embedded, QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

}  // namespace zuvaro::app
