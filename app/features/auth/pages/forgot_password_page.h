#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the screen is built: the page's title.
class ForgotPasswordPage : public InterimPage {
    Q_OBJECT

public:
    explicit ForgotPasswordPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
