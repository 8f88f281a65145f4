#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for binding a phone number is built: its title.
class BindPhonePage : public InterimPage {
    Q_OBJECT

public:
    explicit BindPhonePage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
