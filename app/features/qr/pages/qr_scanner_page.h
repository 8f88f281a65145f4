#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the QR scanner is built: its title.
class QRScannerPage : public InterimPage {
    Q_OBJECT

public:
    explicit QRScannerPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
