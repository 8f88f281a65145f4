#pragma once

#include "framework/state/provider.h"

#include <QString>

#include <QCoroFwd>

#include <functional>
#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The preference that keeps this installation's id.
inline constexpr char16_t kDeviceIdKey[] = u"app_device_id";
// What the service is told when this machine's name cannot be read.
inline constexpr char16_t kDeviceNameFallback[] = u"Windows PC";

// This installation's identity as the service sees it: the installation id that sign-in,
// registration, QR sign-in, the forced-logout check and the per-device encryption keys send,
// and the computer's name that sign-in and registration report. The id survives restarts and
// sign-outs; the app never replaces it. One per process (deviceServiceProvider). UI thread only.
class DeviceService {
public:
    using HostNameReader = std::function<QString()>;

    // `preferences` must outlive the service. Without a reader the name is this machine's host
    // name (QSysInfo::machineHostName).
    explicit DeviceService(Preferences& preferences, HostNameReader readHostName = {});

    // The installation id, a version-4 UUID in lower case without braces; created and stored
    // under "app_device_id" when the preference is absent or empty, then kept in memory. A
    // preferences file that cannot be written throws PreferenceWriteError; nothing is kept then
    // and the next call tries again.
    QCoro::Task<QString> getDeviceId();

    // This machine's host name, read once; "Windows PC" (also kept) when it cannot be read.
    // Never fails.
    QString getDeviceName();

private:
    Preferences& m_preferences;
    HostNameReader m_readHostName;
    QString m_deviceId;
    std::optional<QString> m_deviceName;
};

// The container's DeviceService, over preferencesProvider.
extern const Provider<DeviceService> deviceServiceProvider;

}  // namespace zuvaro::app
