#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the VIP orders is built: its title.
class VipOrdersPage : public InterimPage {
    Q_OBJECT

public:
    explicit VipOrdersPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
