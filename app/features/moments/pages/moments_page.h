#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the moments feed is built: its title.
class MomentsPage : public InterimPage {
    Q_OBJECT

public:
    MomentsPage(ProviderContainer& container, bool embedded, bool showBackButton, QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }
    bool showBackButton() const { return m_showBackButton; }

private:
    bool m_embedded;
    bool m_showBackButton;
};

}  // namespace zuvaro::app
