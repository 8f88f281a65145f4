#pragma once

#include "app/core/services/settings/system_settings.h"
#include "framework/state/provider_container.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zuvaro::app {

class SystemSettingsNotifier;

// Follows the settings that systemSettingsProvider holds, across its invalidations, for the
// views that show the application's name.
class SettingsWatch : public QObject {
    Q_OBJECT

public:
    explicit SettingsWatch(ProviderContainer& container, QObject* parent = nullptr);
    ~SettingsWatch() override;

    // None until the first read is done.
    std::optional<SystemSettings> settings() const;
    // The settings' display name, or the built-in name while none are loaded.
    QString displayName() const;

Q_SIGNALS:
    void changed();

private:
    void subscribe();

    ProviderContainer& m_container;
    Subscription<SystemSettingsNotifier> m_subscription;
    QMetaObject::Connection m_connection;
};

// Calls `apply` on `receiver` whenever the interface language changes.
void connectLanguageChanges(ProviderContainer& container, QObject* receiver, std::function<void()> apply);

}  // namespace zuvaro::app
