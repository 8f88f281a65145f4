#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for editing a group or channel is built: its title.
class GroupEditPage : public InterimPage {
    Q_OBJECT

public:
    GroupEditPage(ProviderContainer& container, const QString& chatId, bool embedded,
                  QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    bool embedded() const { return m_embedded; }

private:
    QString m_chatId;
    bool m_embedded;
};

}  // namespace zuvaro::app
