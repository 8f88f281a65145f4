#pragma once

#include "app/shared/widgets/interim_page.h"

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for a group's profile is built: its title.
class GroupProfilePage : public InterimPage {
    Q_OBJECT

public:
    GroupProfilePage(ProviderContainer& container, const QString& groupId, const std::optional<QString>& name,
                     const std::optional<QString>& avatar, bool embedded, QWidget* parent = nullptr);

    const QString& groupId() const { return m_groupId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    bool embedded() const { return m_embedded; }

private:
    QString m_groupId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    bool m_embedded;
};

}  // namespace zuvaro::app
