#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the VIP centre is built: its title.
class VipCenterPage : public InterimPage {
    Q_OBJECT

public:
    explicit VipCenterPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
