#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the wallet's transactions is built: its title.
class TransactionListPage : public InterimPage {
    Q_OBJECT

public:
    explicit TransactionListPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
