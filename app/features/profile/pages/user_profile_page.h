#pragma once

#include "app/shared/widgets/interim_page.h"

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for a user's profile is built: its title.
class UserProfilePage : public InterimPage {
    Q_OBJECT

public:
    UserProfilePage(ProviderContainer& container, const QString& userId, const std::optional<QString>& name,
                    const std::optional<QString>& avatar, const std::optional<QString>& chatId, bool embedded,
                    QWidget* parent = nullptr);

    const QString& userId() const { return m_userId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    bool embedded() const { return m_embedded; }

private:
    QString m_userId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    std::optional<QString> m_chatId;
    bool m_embedded;
};

}  // namespace zuvaro::app
