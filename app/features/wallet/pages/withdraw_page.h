#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for withdrawing from the wallet is built: its title.
class WithdrawPage : public InterimPage {
    Q_OBJECT

public:
    explicit WithdrawPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
