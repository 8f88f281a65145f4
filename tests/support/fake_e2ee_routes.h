#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace zuvaro::testing {

// The end-to-end family's own state beside the store (FakeService::familyState<E2eeState>()):
// the device each session signed in from and the published device keys per user and device.
struct E2eeState {
    struct DeviceKey {
        QString publicKey;  // the public JWK text, as published
        QString algo;
        QString deviceType = QStringLiteral("windows");
    };

    // Access token -> the installation id it signed in from. A session without one cannot
    // publish a key; sign-in binds it, a test may bind it itself.
    QHash<QString, QString> sessionDevices;
    // User id -> device id -> key, devices in id order.
    QMap<qint64, QMap<QString, DeviceKey>> deviceKeys;

    void bindSession(const QString& accessToken, const QString& deviceId) {
        sessionDevices.insert(accessToken, deviceId);
    }
    // Adds a device or replaces its key, as a test plays another client or a changed key.
    void setDeviceKey(qint64 userId, const QString& deviceId, const DeviceKey& key) {
        deviceKeys[userId].insert(deviceId, key);
    }
    void removeDevice(qint64 userId, const QString& deviceId) { deviceKeys[userId].remove(deviceId); }
    std::optional<DeviceKey> deviceKey(qint64 userId, const QString& deviceId) const {
        const auto user = deviceKeys.constFind(userId);
        if (user == deviceKeys.cend() || !user->contains(deviceId)) {
            return std::nullopt;
        }
        return user->value(deviceId);
    }
};

}  // namespace zuvaro::testing
