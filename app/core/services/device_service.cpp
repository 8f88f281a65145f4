#include "app/core/services/device_service.h"

#include "app/core/services/preference_write.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QSysInfo>
#include <QUuid>

#include <QCoroTask>

namespace zuvaro::app {

namespace {

QString deviceIdKey() {
    return QString::fromUtf16(kDeviceIdKey);
}

}  // namespace

DeviceService::DeviceService(Preferences& preferences, HostNameReader readHostName)
    : m_preferences(preferences), m_readHostName(std::move(readHostName)) {
    if (!m_readHostName) {
        m_readHostName = [] { return QSysInfo::machineHostName(); };
    }
}

// Runs to the end without suspending, so overlapping first calls on the UI thread cannot
// create two ids: the first one stores its id before the next one reads the preference.
QCoro::Task<QString> DeviceService::getDeviceId() {
    if (!m_deviceId.isEmpty()) {
        co_return m_deviceId;
    }
    QString id = m_preferences.getString(deviceIdKey());
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        try {
            writePreferenceString(m_preferences, deviceIdKey(), id);
        } catch (const PreferenceWriteError&) {
            // Drop the unsaved id, so that the next call does not take it for a stored one.
            m_preferences.remove(deviceIdKey());
            throw;
        }
    }
    m_deviceId = id;
    co_return id;
}

QString DeviceService::getDeviceName() {
    if (!m_deviceName) {
        const QString name = m_readHostName().trimmed();
        m_deviceName = name.isEmpty() ? QString::fromUtf16(kDeviceNameFallback) : name;
    }
    return *m_deviceName;
}

const Provider<DeviceService> deviceServiceProvider(QStringLiteral("deviceServiceProvider"),
                                                    [](ProviderContainer& container) {
                                                        return std::make_unique<DeviceService>(
                                                            container.read(preferencesProvider));
                                                    });

}  // namespace zuvaro::app
