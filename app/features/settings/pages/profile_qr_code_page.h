#pragma once

#include "app/shared/widgets/interim_page.h"

#include <chrono>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the profile QR card is built: its title. `entrance` is how long the
// page's route takes to fade it in.
class ProfileQRCodePage : public InterimPage {
    Q_OBJECT

public:
    ProfileQRCodePage(ProviderContainer& container, std::chrono::milliseconds entrance,
                      QWidget* parent = nullptr);

    std::chrono::milliseconds entrance() const { return m_entrance; }

private:
    std::chrono::milliseconds m_entrance;
};

}  // namespace zuvaro::app
