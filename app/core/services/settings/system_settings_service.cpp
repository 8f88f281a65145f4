/*
 * Answers settings reads from the nearest source that has them: the memory copy, a fresh stored
 * copy, then the service, with older copies and built-in defaults behind a failed fetch.
 * readSettings walks that path, and getSettings is the same walk without the source. Settings
 * taken from the store or the service go into m_memory and their keep-alive flag to the
 * KeepAliveModeStore; fetched ones are also written to the preferences. The object may be
 * destroyed while a coroutine waits, so members are touched after the fetch only once a QPointer
 * has confirmed it is still there.
 */
#include "app/core/services/settings/system_settings_service.h"

#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"

#include <QDebug>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kSettingsPath = u"/app/settings"_s;
const QString kSyncOfficialContactsPath = u"/user-settings/sync-official-contacts"_s;

QString cacheKey() {
    return QString::fromUtf16(kSystemSettingsCacheKey);
}
QString cacheTimeKey() {
    return QString::fromUtf16(kSystemSettingsCacheTimeKey);
}

// The saved time and both age tests come through here, so they are measured on the same clock.
qint64 nowMs() {
    return Clock::current().now().millisecondsSinceEpoch();
}

void log(QStringView prefix, const QString& failure) {
    // Failures can carry text sent by the service, so that part goes through redactSecrets before
    // it is printed.
    debugPrint(QString(u"[SystemSettings] "_s + prefix + redactSecrets(failure)));
}

QString replyFailure(const SettingsApiReply& reply) {
    if (reply.code != 0) {
        // The message is filled in last, so a "%1" inside it is left alone. Code 7 with message
        // "busy" gives "code 7: busy".
        return u"code %1: %2"_s.arg(reply.code).arg(reply.message);
    }
    // Reached with code 0, when the call succeeded but its data was not an object.
    return u"no data"_s;
}

// The stored copy as text; nothing when the text is not a settings document.
std::optional<SystemSettings> readStored(const QString& text, QString* error) {
    return SystemSettings::fromJsonText(text.toUtf8(), error);
}

}  // namespace

SystemSettingsApi::~SystemSettingsApi() = default;
KeepAliveModeStore::~KeepAliveModeStore() = default;

SystemSettingsService::SystemSettingsService(SystemSettingsApi& api, Preferences& preferences,
                                             KeepAliveModeStore& keepAlive, QObject* parent)
    : QObject(parent), m_api(api), m_preferences(preferences), m_keepAlive(keepAlive) {}

SystemSettingsService::~SystemSettingsService() = default;

QCoro::Task<SystemSettings> SystemSettingsService::getSettings(bool forceRefresh) {
    co_return (co_await readSettings(forceRefresh)).settings;
}

QCoro::Task<SystemSettingsService::Read> SystemSettingsService::readSettings(bool forceRefresh) {
    const QPointer<SystemSettingsService> self(this);
    if (!forceRefresh) {
        // Memory has no age: once a copy is held, unforced reads keep returning it, however old it
        // is.
        if (m_memory) {
            co_return Read{*m_memory, Source::Memory};
        }
        if (std::optional<SystemSettings> cached = _loadFromCache(false)) {
            m_memory = cached;
            // After this wait only the local copy is used, so no check of self is needed here.
            co_await _applyRuntimeSettings(cached->forceKeepAliveEnabled());
            co_return Read{*cached, Source::Cache};
        }
    }

    const SettingsApiReply reply = co_await m_api.get(kSettingsPath);
    // The service went away during the fetch; its members, the fallback copy included, can no
    // longer be read.
    if (!self) {
        co_return Read{builtInSystemSettings(), Source::Defaults};
    }
    QString failure;
    // Code 0 is not enough: data that fromJson rejects leaves its reason in failure and takes the
    // same fallback path as a failed call.
    if (reply.code == 0 && reply.data) {
        if (std::optional<SystemSettings> fetched = SystemSettings::fromJson(*reply.data, &failure)) {
            // Set before the wait below, so that a read starting meanwhile already gets the new
            // settings.
            m_memory = fetched;
            co_await _applyRuntimeSettings(fetched->forceKeepAliveEnabled());
            // The fetched settings are still a valid answer, but saving them needs m_preferences,
            // a member of the destroyed object.
            if (!self) {
                co_return Read{*fetched, Source::Server};
            }
            _saveToCache(*fetched);
            co_return Read{*fetched, Source::Server};
        }
    } else {
        failure = replyFailure(reply);
    }
    log(u"Error fetching settings: ", failure);

    // The previous settings stay in force: memory first, then the stored copy of any age.
    std::optional<SystemSettings> fallback = m_memory;
    // A forced read also ends up here when its fetch fails, so memory may still hold the answer it
    // skipped above.
    if (!fallback) {
        fallback = co_await loadCachedSystemSettings(m_preferences);
    }
    // The defaults are neither kept in memory nor applied, so the next read tries the service
    // again.
    if (!fallback) {
        co_return Read{builtInSystemSettings(), Source::Defaults};
    }
    m_memory = fallback;
    co_await _applyRuntimeSettings(fallback->forceKeepAliveEnabled());
    co_return Read{*fallback, Source::Fallback};
}

QCoro::Task<bool> SystemSettingsService::hasFreshCache() {
    const qint64 savedAt = m_preferences.getInt(cacheTimeKey(), 0);
    if (savedAt < 1) {
        co_return false;
    }
    // The limit is inclusive: a copy saved at 1,000,000 is fresh at 2,800,000 and stale one
    // millisecond later.
    co_return nowMs() - savedAt <= kSystemSettingsCacheFreshMs;
}

QCoro::Task<std::optional<SystemSettings>> SystemSettingsService::getCachedSettings() {
    if (m_memory) {
        // A copy: QCoro moves from what co_return names, which would empty the kept settings.
        const std::optional<SystemSettings> held = m_memory;
        co_return held;
    }
    std::optional<SystemSettings> stored = _loadFromCache(true);
    // An unreadable or absent copy leaves memory empty, so a later call looks in the preferences
    // again.
    if (stored) {
        m_memory = stored;
    }
    co_return stored;
}

QCoro::Task<void> SystemSettingsService::clearCache() {
    m_memory.reset();
    m_preferences.remove(cacheKey());
    m_preferences.remove(cacheTimeKey());
    co_return;
}

QCoro::Task<qint64> SystemSettingsService::syncOfficialContacts() {
    const SettingsApiReply reply = co_await m_api.post(kSyncOfficialContactsPath);
    if (reply.code != 0 || !reply.data) {
        log(u"Error syncing official contacts: ", replyFailure(reply));
        co_return 0;
    }
    // A copy, because reply is const and reading changes the reader: a wrong type shows up in ok()
    // only after integer() has run.
    json::JsonReader data = *reply.data;
    const qint64 added = data.integer(u"added", 0);
    if (!data.ok()) {
        log(u"Error syncing official contacts: ", data.error());
        co_return 0;
    }
    co_return added;
}

std::optional<SystemSettings> SystemSettingsService::_loadFromCache(bool ignoreExpiry) {
    const QString text = m_preferences.getString(cacheKey());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (!ignoreExpiry) {
        // Text without a saved time counts from 0, the epoch, which makes it far older than the
        // limit.
        const qint64 age = nowMs() - m_preferences.getInt(cacheTimeKey(), 0);
        if (age > kSystemSettingsCacheFreshMs) {
            return std::nullopt;
        }
    }
    QString error;
    std::optional<SystemSettings> stored = readStored(text, &error);
    if (!stored) {
        log(u"Error loading from cache: ", error);
    }
    return stored;
}

void SystemSettingsService::_saveToCache(const SystemSettings& settings) {
    // The time goes second, so that a copy is never dated before its text is there.
    m_preferences.setString(cacheKey(), QString::fromUtf8(settings.toJsonText()));
    m_preferences.setInt(cacheTimeKey(), nowMs());
}

QCoro::Task<void> SystemSettingsService::_applyRuntimeSettings(bool forceKeepAlive) {
    // A store failure is logged and ends here, so a read still returns its settings when the mode
    // could not be saved.
    try {
        co_await m_keepAlive.saveKeepAliveMode(forceKeepAlive);
    } catch (const std::exception& error) {
        log(u"Error applying keep-alive settings: ", QString::fromUtf8(error.what()));
    } catch (...) {
        log(u"Error applying keep-alive settings: ", u"unknown error"_s);
    }
}

// Needs only the preferences, so it can be used without a service; it leaves the service's memory
// and the keep-alive mode alone.
QCoro::Task<std::optional<SystemSettings>> loadCachedSystemSettings(Preferences& preferences) {
    const QString text = preferences.getString(QString::fromUtf16(kSystemSettingsCacheKey));
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    QString error;
    std::optional<SystemSettings> stored = readStored(text, &error);
    if (!stored) {
        log(u"Failed to load cached settings: ", error);
    }
    co_return stored;
}

QDebug operator<<(QDebug debug, SystemSettingsService::Source source) {
    // Indexed by the enum's value, so the names must stay in the order of Source: Server is 2 and
    // picks the third.
    static const char* const names[] = {"Memory", "Cache", "Server", "Fallback", "Defaults"};
    QDebugStateSaver saver(debug);
    debug.nospace() << "SystemSettingsService::Source::" << names[int(source)];
    return debug;
}

}  // namespace zuvaro::app

#include "moc_system_settings_service.cpp"
