#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the result of a payment is built: its title.
class PaymentResultPage : public InterimPage {
    Q_OBJECT

public:
    explicit PaymentResultPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
