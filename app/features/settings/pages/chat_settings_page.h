#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for the chat settings is built: its title.
class ChatSettingsPage : public InterimPage {
    Q_OBJECT

public:
    ChatSettingsPage(ProviderContainer& container, bool embedded, QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

}  // namespace zuvaro::app
