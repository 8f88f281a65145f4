#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Covers everything while the app lock is locked. Interim body until the passcode and
// biometric entry is built: its title.
class AppLockGatePage : public InterimPage {
    Q_OBJECT

public:
    explicit AppLockGatePage(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace zuvaro::app
