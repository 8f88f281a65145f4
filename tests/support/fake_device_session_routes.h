#pragma once

#include <QHash>
#include <QString>

namespace zuvaro::testing {

class FakeService;

// The signed-in sessions as GET "/user/devices" lists them (FakeService::familyState): each
// access token signed in from a device is one record, made from what the sign-in told of the
// device, its "last_active" moving with each request of that token.
struct DeviceSessionState {
    struct Device {
        QString type;
        QString name;
    };
    // Device id -> what its last sign-in body said.
    QHash<QString, Device> devices;
    // Access token -> the record's "id", given when the token is first listed.
    QHash<QString, qint64> recordIds;
    // Access token -> its last request (ISO 8601 UTC, on the app's clock).
    QHash<QString, QString> lastActive;
    qint64 lastRecordId = 0;
    // The "ip" every session reports, and the "device_ip" of every QR ticket.
    QString ip = QStringLiteral("127.0.0.1");
};

// GET /user/devices: the seeded list (AccountState::devices) when the test gave one, else the
//   user's sessions: {"id", "device_id", "device_type", "device_name", "ip", "is_current",
//   "last_active", "location", "created_at"}, "is_current" for the caller's own token.
// DELETE /user/devices/{id}: ends every token (and its refresh token) of that device; 404 for
//   a device with no session.
// POST /user/devices/terminate-others: ends every token of the user but the caller's.
// GET /auth/qr-login/status/{ticket}: with "?secret=" the desktop's own poll as before; without
//   it, for a signed-in user, {"status", "device_name", "device_type", "device_ip"} (no token).
// POST /auth/qr-login/confirm/{ticket}: confirms a pending ticket for the caller (400 for one
//   not pending), and the desktop's new token becomes a session of the desktop's device.
void registerDeviceSessionRoutes(FakeService& service);

}  // namespace zuvaro::testing
