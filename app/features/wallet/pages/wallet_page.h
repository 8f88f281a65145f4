#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the wallet is built: its title.
class WalletPage : public InterimPage {
    Q_OBJECT

public:
    explicit WalletPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
