/*
 * Connects the settings service to the provider container and publishes its result as state that
 * others can watch. A SystemSettingsNotifier starts loading when it is built and publishes cached
 * settings even when they are stale. A stale cache also starts a forced fetch, and new settings
 * from the service invalidate the provider, so that its value is built anew. Two more notifiers
 * follow that state and publish id lists taken from it. The coroutines can outlive the objects
 * they work on, so they hold QPointers and test them again after waiting.
 */
#include "app/core/services/settings/system_settings_providers.h"

#include "app/core/services/settings/system_settings_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QMetaObject>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// No factory is given, so this provider cannot build its value by itself.
const Provider<SystemSettingsApi> systemSettingsApiProvider(u"systemSettingsApiProvider"_s, nullptr);

const Provider<KeepAliveModeStore> keepAliveModeStoreProvider(u"keepAliveModeStoreProvider"_s, nullptr);

const Provider<SystemSettingsService> systemSettingsServiceProvider(
    u"systemSettingsServiceProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<SystemSettingsService>(container.read(systemSettingsApiProvider),
                                                       container.read(preferencesProvider),
                                                       container.read(keepAliveModeStoreProvider));
    });

// The container is passed along because a background refresh needs it later to invalidate this
// same provider.
const Provider<SystemSettingsNotifier> systemSettingsProvider(
    u"systemSettingsProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<SystemSettingsNotifier>(container,
                                                        container.read(systemSettingsServiceProvider));
    });

namespace {

QStringList distinct(QStringList ids) {
    ids.removeDuplicates();  // keeps the first of each
    return ids;
}

QStringList officialUsers(const SystemSettings& settings) {
    return distinct(settings.officialUsers());
}

// Groups come first, and an id found in both lists keeps its group position: groups a, b and
// channels b, c give a, b, c.
QStringList officialChats(const SystemSettings& settings) {
    return distinct(settings.officialGroups() + settings.officialChannels());
}

// Forces a fetch; when it brought new settings from the service and the value that started
// it is still there, rebuilds the provider so that its watchers read them.
QCoro::Task<void> refreshInBackground(QPointer<SystemSettingsService> service,
                                      QPointer<SystemSettingsNotifier> notifier,
                                      QPointer<ProviderContainer> container) {
    // The parameters are copies in the coroutine's frame, so they stay usable during the fetch.
    // Exceptions have to end here, because the caller does not wait for the result.
    try {
        if (!service) {
            co_return;
        }
        const SystemSettingsService::Read read = co_await service->readSettings(true);
        // Settings from any other source are no reason to rebuild. A null notifier means that the
        // value which asked is gone, so a late answer leaves its successor alone.
        if (read.source != SystemSettingsService::Source::Server || !notifier || !container) {
            co_return;
        }
        // Never from inside the value itself: the container deletes it.
        QMetaObject::invokeMethod(
            container.data(),
            [notifier, container] {
                // Tested again because the queued call runs in a later turn of the event loop,
                // when either may have been deleted.
                if (notifier && container) {
                    container->invalidate(systemSettingsProvider);
                }
            },
            Qt::QueuedConnection);
    } catch (const std::exception& error) {
        debugPrint(QString(u"[SystemSettings] Background refresh failed: "_s +
                           redactSecrets(QString::fromUtf8(error.what()))));
    }
}

}  // namespace

const Provider<OfficialIdsNotifier> officialUsersProvider(
    u"officialUsersProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<OfficialIdsNotifier>(container.read(systemSettingsProvider), &officialUsers);
    });

const Provider<OfficialIdsNotifier> officialChatsProvider(
    u"officialChatsProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<OfficialIdsNotifier>(container.read(systemSettingsProvider), &officialChats);
    });

SystemSettingsNotifier::SystemSettingsNotifier(ProviderContainer& container, SystemSettingsService& service)
    : m_container(&container), m_service(&service) {
    // Nobody awaits this task, so loadOrFail catches everything that load throws.
    fireAndForget(loadOrFail());
}

// Going away is what the running load and any background refresh check (the QPointers).
SystemSettingsNotifier::~SystemSettingsNotifier() = default;

QCoro::Task<void> SystemSettingsNotifier::loadOrFail() {
    const QPointer<SystemSettingsNotifier> self(this);
    QString failure;
    try {
        co_await load();
        co_return;
    } catch (const std::exception& error) {
        failure = redactSecrets(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = u"unknown error"_s;
    }
    debugPrint(QString(u"[SystemSettings] Failed to load settings: "_s + failure));
    // `self` is tested first, since state() may not be called on a deleted notifier. An error is
    // published only while there are no settings; ones already shown stay.
    if (self && !state().settings) {
        setState(SystemSettingsState{std::nullopt, failure});
    }
}

QCoro::Task<void> SystemSettingsNotifier::load() {
    const QPointer<SystemSettingsNotifier> self(this);
    const QPointer<SystemSettingsService> service = m_service;
    if (!service) {
        co_return;
    }
    const std::optional<SystemSettings> cached = co_await service->getCachedSettings();
    if (!self || !service) {
        co_return;
    }
    // Without a cache there is nothing to show yet, so the fetch is awaited. If it throws,
    // loadOrFail publishes the error.
    if (!cached) {
        const SystemSettings fetched = co_await service->getSettings(true);
        if (self) {
            setState(SystemSettingsState{fetched});
        }
        co_return;
    }
    const bool fresh = co_await service->hasFreshCache();
    if (!self || !service) {
        co_return;
    }
    if (!fresh) {
        // Started without waiting, so the stale settings are published below in the meantime. The
        // refresh only queues its invalidation, so even a fetch that finishes at once cannot
        // delete this notifier before setState.
        fireAndForget(refreshInBackground(service, self, m_container));
    }
    setState(SystemSettingsState{*cached});
}

OfficialIdsNotifier::OfficialIdsNotifier(SystemSettingsNotifier& settings, Select select)
    : m_settings(&settings), m_select(select) {
    connect(&settings, &NotifierBase::stateChanged, this, &OfficialIdsNotifier::update);
    // The settings may have been loaded before this object connected, so the first read cannot
    // wait for a signal.
    update();
}

void OfficialIdsNotifier::update() {
    // While settings are loading or have failed, the state is left as it is, so ids published
    // earlier are not cleared.
    if (!m_settings || !m_settings->state().settings) {
        return;
    }
    setState(OfficialIdsState{m_select(*m_settings->state().settings)});
}

QDebug operator<<(QDebug debug, const SystemSettingsState& state) {
    QDebugStateSaver saver(debug);
    // Without settings, the error is what tells a failed load from one still running.
    if (!state.settings && state.error) {
        debug.nospace() << "SystemSettingsState(error " << *state.error << ')';
    } else if (!state.settings) {
        debug.nospace() << "SystemSettingsState(loading)";
    } else {
        debug.nospace() << "SystemSettingsState(" << *state.settings << ')';
    }
    return debug;
}

QDebug operator<<(QDebug debug, const OfficialIdsState& state) {
    QDebugStateSaver saver(debug);
    if (!state.ids) {
        debug.nospace() << "OfficialIdsState(loading)";
    } else {
        debug.nospace() << "OfficialIdsState(" << *state.ids << ')';
    }
    return debug;
}

}  // namespace zuvaro::app

#include "moc_system_settings_providers.cpp"
