#pragma once

#include "app/shared/widgets/interim_page.h"

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for adding a contact is built: its title.
class NewContactPage : public InterimPage {
    Q_OBJECT

public:
    NewContactPage(ProviderContainer& container, bool embedded, const std::optional<QString>& initialQuery,
                   QWidget* parent = nullptr);

    bool embedded() const { return m_embedded; }
    const std::optional<QString>& initialQuery() const { return m_initialQuery; }

private:
    bool m_embedded;
    std::optional<QString> m_initialQuery;
};

}  // namespace zuvaro::app
