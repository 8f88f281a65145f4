#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for binding a phone number is built: its title. Its opener
// learns the result through `bound()`, sent only after a successful binding and just before
// the page pops itself; a page closed any other way sends nothing.
class BindPhonePage : public InterimPage {
    Q_OBJECT

public:
    explicit BindPhonePage(ProviderContainer& container, QWidget* parent = nullptr);

    // Closes the page with the result true: `bound()`, then the page leaves the router.
    void closeBound();

Q_SIGNALS:
    void bound();

private:
    ProviderContainer& m_container;
};

}  // namespace zuvaro::app
