/*
 * Gives one steady source for the system settings while the notifier behind them is replaced. An
 * invalidation queues a new attach followed by changed, and state changes of the attached notifier
 * are passed on as the same signal.
 */
#include "app/bootstrap/settings_follower.h"

#include "app/core/services/settings/system_settings_providers.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

SettingsFollower::SettingsFollower(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container) {
    attach();
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider != &systemSettingsProvider)
            return;
        // Read the rebuilt value after the disposal has finished.
        QMetaObject::invokeMethod(
            this,
            [this] {
                attach();
                Q_EMIT changed();
            },
            Qt::QueuedConnection);
    });
}

void SettingsFollower::attach() {
    // Dropping the old connection first keeps a change from being signalled twice when the
    // provider returns the same notifier.
    disconnect(m_connection);
    m_notifier = &m_container.read(systemSettingsProvider);
    m_connection = connect(m_notifier.data(), &NotifierBase::stateChanged, this, &SettingsFollower::changed);
}

std::optional<SystemSettings> SettingsFollower::settings() const {
    // After a disposal and before the queued attach the pointer is null, which callers see as
    // still loading.
    if (!m_notifier)
        return std::nullopt;
    return m_notifier->state().settings;
}

std::optional<QString> SettingsFollower::displayName() const {
    const std::optional<SystemSettings> current = settings();
    if (!current)
        return std::nullopt;
    return current->displayName().trimmed();
}

}  // namespace zuvaro::app

#include "moc_settings_follower.cpp"
