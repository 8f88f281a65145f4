#pragma once

#include "app/core/services/settings/system_settings.h"
#include "framework/json.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// What the settings need of the REST client: one envelope per call. Narrow, so that it is
// wired over the shared ApiClient and a test can drive it over plain HTTP.
struct SettingsApiReply {
    int code = -1;
    QString message;
    // The envelope's "data" when it is an object, read from the reply's text so that a
    // number written 3.0 stays a real.
    std::optional<json::JsonReader> data;
};

class SystemSettingsApi {
public:
    virtual ~SystemSettingsApi();
    // Never throw; a failure is a reply with a non-zero code.
    virtual QCoro::Task<SettingsApiReply> get(const QString& path) = 0;
    virtual QCoro::Task<SettingsApiReply> post(const QString& path) = 0;
};

// Where the settings put the background keep-alive mode (the keep-alive policy store).
class KeepAliveModeStore {
public:
    virtual ~KeepAliveModeStore();
    // Saves the mode, enhanced when `enhanced`, else balanced, and waits for the write. A
    // failure of the store comes back as an exception.
    virtual QCoro::Task<void> saveKeepAliveMode(bool enhanced) = 0;
};

inline constexpr char16_t kSystemSettingsCacheKey[] = u"system_settings_cache";
inline constexpr char16_t kSystemSettingsCacheTimeKey[] = u"system_settings_cache_time";
// A stored copy at most this old (milliseconds) is fresh.
inline constexpr qint64 kSystemSettingsCacheFreshMs = 1'800'000;

// Reads the settings document from "/app/settings", keeps the last copy in memory and in the
// preferences ("system_settings_cache" with its time), treats the stored copy as fresh for 30
// minutes on the clock and applies the keep-alive mode the settings ask for. Nothing here
// fails: a failed read leaves the previous settings in force. UI thread only; overlapping
// reads may both ask the service and the later answer wins.
class SystemSettingsService : public QObject {
    Q_OBJECT

public:
    // Where a read's settings came from.
    enum class Source {
        Memory,    // the memory copy
        Cache,     // a fresh stored copy
        Server,    // fetched now
        Fallback,  // the fetch failed: the memory copy, else the stored copy of any age
        Defaults,  // the fetch failed and there was no copy
    };
    struct Read {
        SystemSettings settings;
        Source source = Source::Defaults;
    };

    // The three are kept by reference and must outlive the service.
    SystemSettingsService(SystemSettingsApi& api, Preferences& preferences, KeepAliveModeStore& keepAlive,
                          QObject* parent = nullptr);
    ~SystemSettingsService() override;

    // Without `forceRefresh`: the memory copy, else a fresh stored copy; otherwise fetches.
    QCoro::Task<SystemSettings> getSettings(bool forceRefresh = false);
    // getSettings, telling where the answer came from.
    QCoro::Task<Read> readSettings(bool forceRefresh = false);

    // Whether the stored copy's time is set and at most 30 minutes ago.
    QCoro::Task<bool> hasFreshCache();
    // The memory copy, else the stored copy whatever its age (then kept in memory), else
    // nothing. Never goes to the network and applies nothing.
    QCoro::Task<std::optional<SystemSettings>> getCachedSettings();
    // Drops the memory copy and both preference keys; the next read fetches.
    QCoro::Task<void> clearCache();
    // Asks the service to add the official accounts to the user's contacts; the number it
    // added, 0 on any failure.
    QCoro::Task<qint64> syncOfficialContacts();

    const std::optional<SystemSettings>& memoryCopy() const { return m_memory; }

private:
    std::optional<SystemSettings> _loadFromCache(bool ignoreExpiry);
    void _saveToCache(const SystemSettings& settings);
    QCoro::Task<void> _applyRuntimeSettings(bool forceKeepAlive);

    SystemSettingsApi& m_api;
    Preferences& m_preferences;
    KeepAliveModeStore& m_keepAlive;
    std::optional<SystemSettings> m_memory;
};

// The stored copy whatever its age, or nothing when there is none or it cannot be read.
QCoro::Task<std::optional<SystemSettings>> loadCachedSystemSettings(Preferences& preferences);

QDebug operator<<(QDebug debug, SystemSettingsService::Source source);

}  // namespace zuvaro::app
