#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for setting or changing the payment password is built: its title.
class SetPayPasswordPage : public InterimPage {
    Q_OBJECT

public:
    SetPayPasswordPage(ProviderContainer& container, bool hasPassword, QWidget* parent = nullptr);

    bool hasPassword() const { return m_hasPassword; }

private:
    bool m_hasPassword;
};

}  // namespace zuvaro::app
