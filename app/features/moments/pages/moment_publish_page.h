#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for composing and posting a moment is built: its title.
class MomentPublishPage : public InterimPage {
    Q_OBJECT

public:
    MomentPublishPage(ProviderContainer& container, bool dark, bool embedded, QWidget* parent = nullptr);

    bool dark() const { return m_dark; }
    bool embedded() const { return m_embedded; }

private:
    bool m_dark;
    bool m_embedded;
};

}  // namespace zuvaro::app
