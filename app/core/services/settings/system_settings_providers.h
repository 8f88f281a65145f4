#pragma once

#include "app/core/services/settings/system_settings.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QPointer>
#include <QStringList>

#include <QCoroFwd>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class KeepAliveModeStore;
class SystemSettingsApi;
class SystemSettingsService;

// The REST calls of the settings. No factory of its own: start-up wires it over the
// container's ApiClient, a test over its own client.
extern const Provider<SystemSettingsApi> systemSettingsApiProvider;
// The keep-alive policy store as the settings see it. No factory of its own either.
extern const Provider<KeepAliveModeStore> keepAliveModeStoreProvider;
// The one SystemSettingsService of the container, around the two above and the preferences.
extern const Provider<SystemSettingsService> systemSettingsServiceProvider;

// The value of systemSettingsProvider: none until the first read is done; an error when the
// read itself broke down (an unreachable service still gives settings: the defaults).
struct SystemSettingsState {
    std::optional<SystemSettings> settings;
    std::optional<QString> error;

    bool isLoading() const { return !settings.has_value() && !error.has_value(); }
    bool hasError() const { return !settings.has_value() && error.has_value(); }
    friend bool operator==(const SystemSettingsState&, const SystemSettingsState&) = default;
};

// The settings views watch. Built, it answers at once from the service's copy (memory, else
// stored of any age); a stale copy is refreshed in the background, and a refresh that got new
// settings from the service invalidates the provider so that its watchers read them. Without
// any copy it answers with a forced fetch (which falls back to the defaults).
class SystemSettingsNotifier : public Notifier<SystemSettingsState> {
    Q_OBJECT

public:
    SystemSettingsNotifier(ProviderContainer& container, SystemSettingsService& service);
    ~SystemSettingsNotifier() override;

private:
    // load(), with a failure published as the error state.
    QCoro::Task<void> loadOrFail();
    QCoro::Task<void> load();

    QPointer<ProviderContainer> m_container;
    QPointer<SystemSettingsService> m_service;
};

extern const Provider<SystemSettingsNotifier> systemSettingsProvider;

// Ids in list order, each once; none until the settings are there.
struct OfficialIdsState {
    std::optional<QStringList> ids;

    bool isLoading() const { return !ids.has_value(); }
    friend bool operator==(const OfficialIdsState&, const OfficialIdsState&) = default;
};

// Official ids derived from the value of systemSettingsProvider, recomputed with it.
class OfficialIdsNotifier : public Notifier<OfficialIdsState> {
    Q_OBJECT

public:
    using Select = QStringList (*)(const SystemSettings& settings);

    OfficialIdsNotifier(SystemSettingsNotifier& settings, Select select);

private:
    void update();

    QPointer<SystemSettingsNotifier> m_settings;
    Select m_select;
};

// "official_users".
extern const Provider<OfficialIdsNotifier> officialUsersProvider;
// "official_groups" followed by "official_channels".
extern const Provider<OfficialIdsNotifier> officialChatsProvider;

QDebug operator<<(QDebug debug, const SystemSettingsState& state);
QDebug operator<<(QDebug debug, const OfficialIdsState& state);

}  // namespace zuvaro::app
