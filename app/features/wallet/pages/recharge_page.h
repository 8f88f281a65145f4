#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for topping up the wallet is built: its title.
class RechargePage : public InterimPage {
    Q_OBJECT

public:
    explicit RechargePage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
