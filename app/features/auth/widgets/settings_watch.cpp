/*
 * Keeps one connection to whichever notifier systemSettingsProvider currently holds and passes its
 * state changes on as changed(). When the provider is invalidated, it subscribes again and reports
 * a change itself, as the new notifier may start with other settings.
 */
#include "app/features/auth/widgets/settings_watch.h"

#include "app/core/i18n/language_notifier.h"
#include "app/core/services/settings/system_settings_providers.h"

namespace zuvaro::app {

SettingsWatch::SettingsWatch(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container) {
    subscribe();
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &systemSettingsProvider) {
            // A refresh that brought new settings rebuilds the notifier: follow the new one.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    subscribe();
                    Q_EMIT changed();
                },
                Qt::QueuedConnection);
        }
    });
}

SettingsWatch::~SettingsWatch() = default;

void SettingsWatch::subscribe() {
    // Dropping the old connection first keeps one state change from being reported twice. On the
    // first call the handle is empty and this does nothing.
    disconnect(m_connection);
    m_subscription = m_container.watch(systemSettingsProvider);
    m_connection = connect(&m_subscription.get(), &NotifierBase::stateChanged, this, &SettingsWatch::changed);
}

std::optional<SystemSettings> SettingsWatch::settings() const {
    // Guards the access to the notifier's state below.
    if (!m_subscription.isActive()) {
        return std::nullopt;
    }
    return m_subscription->state().settings;
}

QString SettingsWatch::displayName() const {
    const std::optional<SystemSettings> current = settings();
    return current ? current->displayName() : defaultAppDisplayName();
}

// The receiver is the connection's context, so `apply` is no longer called once the receiver is
// destroyed.
void connectLanguageChanges(ProviderContainer& container, QObject* receiver, std::function<void()> apply) {
    QObject::connect(&container.read(languageProvider), &NotifierBase::stateChanged, receiver,
                     std::move(apply));
}

}  // namespace zuvaro::app

#include "moc_settings_watch.cpp"
