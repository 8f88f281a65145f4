#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for personalization is built: its title.
class PersonalizationPage : public InterimPage {
    Q_OBJECT

public:
    explicit PersonalizationPage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
