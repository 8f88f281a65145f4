#pragma once

#include "app/shared/widgets/interim_page.h"

#include <QString>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The favourites screen of one account. Its list comes with the favourites screen work; until
// then the page shows its title.
class FavoriteMessagesPage : public InterimPage {
    Q_OBJECT

public:
    FavoriteMessagesPage(ProviderContainer& container, const QString& accountId, QWidget* parent = nullptr);

    const QString& accountId() const { return m_accountId; }

private:
    QString m_accountId;
};

}  // namespace zuvaro::app
