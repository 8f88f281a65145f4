#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the desktop home with its navigation rail and panels is built: its title.
class HomePage : public InterimPage {
    Q_OBJECT

public:
    explicit HomePage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
