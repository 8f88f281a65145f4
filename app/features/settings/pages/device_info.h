#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/settings/widgets/device_glyphs.h"
#include "framework/timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QDebug;

namespace zuvaro::app {

// One session signed in to the account, as GET "/user/devices" lists it.
struct DeviceInfo {
    qint64 id = 0;
    QString deviceId;
    QString deviceType;
    QString deviceName;
    QString ip;
    bool isCurrent = false;
    Timestamp lastActive;
    // Whether "last_active" carried a zone ("Z" or an offset): its month and day are then read
    // in UTC, else in local time.
    bool lastActiveZoned = false;

    // Takes every value with exactly its JSON kind: a number for a text, a text for "id" or
    // "is_current", or a non-text "last_active", "location" or "created_at" throws
    // std::invalid_argument. A missing, null or unreadable "last_active" is the moment of
    // parsing on the app's clock.
    static DeviceInfo fromJson(const QJsonObject& json);
    // The stand-in for this installation while the list names none: a desktop, current.
    static DeviceInfo createDefault();

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

QDebug operator<<(QDebug debug, const DeviceInfo& device);

// One record per trimmed device id (blank ids dropped), in the order the ids first arrived; a
// later record replaces the kept one when it is current and the kept one is not, when it was
// active later, or equally late with a greater id. Then sorted: current first, later activity
// first, greater id first.
QList<DeviceInfo> dedupeDevices(const QList<DeviceInfo>& records);

// The record of this installation: the one marked current, else the one whose trimmed device
// id is `installationId`, else the default device. Never another session taken for this one.
DeviceInfo pickCurrentDevice(const QList<DeviceInfo>& devices, const QString& installationId);
// The records whose exact device id differs from the current one's, in list order.
QList<DeviceInfo> otherDevices(const QList<DeviceInfo>& devices, const DeviceInfo& current);

// "iPhone", "Android", "Web", "Desktop" or "Unknown Device" by the lower-cased type.
QString deviceTypeName(const QString& type, AppLanguage language);
DeviceGlyph deviceTypeGlyph(const QString& type);
// The name, else the type's name.
QString deviceDisplayName(const DeviceInfo& device, AppLanguage language);
// "Just now", "12m ago", "3h ago", "6d ago", or month/day from 7 days on.
QString formatLastActive(Timestamp lastActive, bool zoned, Timestamp now, AppLanguage language);
// The current device's second line: the version text and the IP, the non-empty ones joined.
QString currentDeviceDetail(const QString& version, const QString& ip);

}  // namespace zuvaro::app
