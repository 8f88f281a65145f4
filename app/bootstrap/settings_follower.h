#pragma once

#include "app/core/services/settings/system_settings.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class SystemSettingsNotifier;

// Follows the value of systemSettingsProvider across its rebuilds: an invalidation disposes
// the notifier, so the follower reads the new one and signals.
class SettingsFollower : public QObject {
    Q_OBJECT

public:
    explicit SettingsFollower(ProviderContainer& container, QObject* parent = nullptr);

    // None while the settings are loading.
    std::optional<SystemSettings> settings() const;
    // The trimmed display name of the loaded settings; none while loading.
    std::optional<QString> displayName() const;

Q_SIGNALS:
    void changed();

private:
    void attach();

    ProviderContainer& m_container;
    QPointer<SystemSettingsNotifier> m_notifier;
    QMetaObject::Connection m_connection;
};

}  // namespace zuvaro::app
