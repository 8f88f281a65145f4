#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the screen is built: the page's title.
class LoginPage : public InterimPage {
    Q_OBJECT

public:
    explicit LoginPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
