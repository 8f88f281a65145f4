/*
 * Parses the account's sessions from JSON, merges and orders them, and derives the texts and
 * glyphs that describe them. The list functions build on each other: dedupeDevices yields one
 * sorted record per id, pickCurrentDevice finds this installation in such a list, and otherDevices
 * leaves the rest. No state is shared between the functions. Parsing and the default device read
 * the app's clock themselves, while formatLastActive gets its "now" from the caller.
 */
#include "app/features/settings/pages/device_info.h"

#include "app/core/i18n/pick_text.h"
#include "framework/clock.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Being noreturn lets callers go straight on to the conversion after a failed kind check. For the
// key "ip" and the kind "text" the message reads: "ip" is no text.
[[noreturn]] void wrongKind(const QString& key, const char* kind) {
    throw std::invalid_argument(QString(u"\""_s + key + u"\" is no "_s + QLatin1String(kind)).toStdString());
}

// Absent and null both become an empty string, so callers can't tell them apart. Any other kind
// throws instead of being converted.
QString deviceText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        wrongKind(key, "text");
    return value.toString();
}

// A time of day followed by "Z" or an offset.
bool carriesZone(const QString& text) {
    // The zone counts only after at least hours and minutes, so the hyphens of a bare date are
    // never taken for an offset. "2024-05-01T10:20+08:00" matches; "2024-05-01T10:20" and
    // "2024-05-01" don't. Being static, the pattern is compiled once.
    static const QRegularExpression zoned(
        u"^\\s*\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}(:\\d{2}(:\\d{2}([.,]\\d+)?)?)?\\s*(Z|[+-]\\d{2}(:?\\d{2})?)\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return zoned.match(text).hasMatch();
}

}  // namespace

DeviceInfo DeviceInfo::fromJson(const QJsonObject& json) {
    DeviceInfo device;
    const QJsonValue id = json.value(u"id"_s);
    if (!id.isUndefined() && !id.isNull()) {
        if (!id.isDouble())
            wrongKind(u"id"_s, "integer");
        const double number = id.toDouble();
        // JSON has no integer kind, so wholeness is tested by a round trip: 12.0 comes back as 12
        // and passes, 12.5 comes back as 12, differs and throws.
        if (number != double(qint64(number)))
            wrongKind(u"id"_s, "integer");
        device.id = qint64(number);
    }
    device.deviceId = deviceText(json, u"device_id"_s);
    device.deviceType = deviceText(json, u"device_type"_s);
    device.deviceName = deviceText(json, u"device_name"_s);
    device.ip = deviceText(json, u"ip"_s);
    const QJsonValue current = json.value(u"is_current"_s);
    if (!current.isUndefined() && !current.isNull()) {
        if (!current.isBool())
            wrongKind(u"is_current"_s, "boolean");
        device.isCurrent = current.toBool();
    }
    // Read for their kinds only.
    deviceText(json, u"location"_s);
    deviceText(json, u"created_at"_s);
    const QString lastActive = deviceText(json, u"last_active"_s);
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(lastActive);
    if (parsed) {
        device.lastActive = *parsed;
        device.lastActiveZoned = carriesZone(lastActive);
    } else {
        // The zoned flag keeps its false here, so the month and day of this substitute moment are
        // read in local time.
        device.lastActive = Clock::current().now();
    }
    return device;
}

// The id and device id stay at 0 and empty. Passed to otherDevices as the current device, it
// therefore excludes no record that has a device id.
DeviceInfo DeviceInfo::createDefault() {
    DeviceInfo device;
    device.deviceType = u"desktop"_s;
    device.isCurrent = true;
    device.lastActive = Clock::current().now();
    return device;
}

QDebug operator<<(QDebug debug, const DeviceInfo& device) {
    // Restores the caller's spacing settings on return, so nospace() doesn't leak into the rest of
    // the stream.
    QDebugStateSaver saver(debug);
    debug.nospace() << "DeviceInfo(" << device.id << ", " << device.deviceId << ", " << device.deviceType
                    << ", " << device.deviceName << ", " << device.ip << ", current " << device.isCurrent
                    << ", " << device.lastActive.toIso8601Utc() << (device.lastActiveZoned ? " zoned" : "")
                    << ')';
    return debug;
}

QList<DeviceInfo> dedupeDevices(const QList<DeviceInfo>& records) {
    QList<DeviceInfo> kept;
    // Maps a trimmed id to its index in `kept`. The indexes hold because the loop only appends or
    // overwrites in place; the sort must stay after it.
    QHash<QString, qsizetype> slot;
    for (const DeviceInfo& record : records) {
        const QString key = record.deviceId.trimmed();
        if (key.isEmpty())
            continue;
        const auto it = slot.constFind(key);
        if (it == slot.constEnd()) {
            slot.insert(key, kept.size());
            kept.append(record);
            continue;
        }
        DeviceInfo& held = kept[*it];
        // With equal activity the greater id wins: a kept id 4 gives way to 9 but not to 3. A full
        // duplicate changes nothing.
        const bool replaces = (record.isCurrent && !held.isCurrent) || record.lastActive > held.lastActive ||
                              (record.lastActive == held.lastActive && record.id > held.id);
        if (replaces)
            held = record;
    }
    // Each key is looked at only when the one before it ties. Records equal in all three keep the
    // order of their first arrival, since the sort is stable.
    std::stable_sort(kept.begin(), kept.end(), [](const DeviceInfo& a, const DeviceInfo& b) {
        if (a.isCurrent != b.isCurrent)
            return a.isCurrent;
        if (a.lastActive != b.lastActive)
            return a.lastActive > b.lastActive;
        return a.id > b.id;
    });
    return kept;
}

DeviceInfo pickCurrentDevice(const QList<DeviceInfo>& devices, const QString& installationId) {
    // The whole list is searched for the mark first, so a marked record at the end beats an id
    // match at the start.
    for (const DeviceInfo& device : devices) {
        if (device.isCurrent)
            return device;
    }
    const QString own = installationId.trimmed();
    // A blank installation id must not be compared, or it would match a record whose own id is
    // blank.
    if (!own.isEmpty()) {
        for (const DeviceInfo& device : devices) {
            if (device.deviceId.trimmed() == own)
                return device;
        }
    }
    return DeviceInfo::createDefault();
}

QList<DeviceInfo> otherDevices(const QList<DeviceInfo>& devices, const DeviceInfo& current) {
    QList<DeviceInfo> others;
    for (const DeviceInfo& device : devices) {
        if (device.deviceId != current.deviceId)
            others.append(device);
    }
    return others;
}

QString deviceTypeName(const QString& type, AppLanguage language) {
    const QString kind = type.toLower();
    if (kind == u"ios")
        return u"iPhone"_s;
    if (kind == u"android")
        return u"Android"_s;
    if (kind == u"web")
        return pickText(language, u"Web"_s, u"网页版"_s, u"網頁版"_s);
    if (kind == u"desktop")
        return pickText(language, u"Desktop"_s, u"桌面版"_s, u"桌面版"_s);
    return pickText(language, u"Unknown Device"_s, u"未知设备"_s, u"未知裝置"_s);
}

DeviceGlyph deviceTypeGlyph(const QString& type) {
    const QString kind = type.toLower();
    if (kind == u"ios")
        return DeviceGlyph::iPhone;
    if (kind == u"android")
        return DeviceGlyph::androidPhone;
    if (kind == u"web")
        return DeviceGlyph::globe;
    if (kind == u"desktop")
        return DeviceGlyph::computer;
    return DeviceGlyph::devices;
}

QString deviceDisplayName(const DeviceInfo& device, AppLanguage language) {
    return device.deviceName.isEmpty() ? deviceTypeName(device.deviceType, language) : device.deviceName;
}

QString formatLastActive(Timestamp lastActive, bool zoned, Timestamp now, AppLanguage language) {
    using namespace std::chrono;
    // A moment ahead of `now` gives a negative span, which falls under the first limit and reads
    // as "Just now".
    const Timestamp::Duration elapsed = now - lastActive;
    if (elapsed < minutes(5))
        return pickText(language, u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    if (elapsed < hours(1)) {
        // The cast cuts off the rest: 59 minutes 59 seconds gives 59.
        const QString n = QString::number(duration_cast<minutes>(elapsed).count());
        return pickText(language, n + u"m ago"_s, n + u" 分钟前"_s, n + u" 分鐘前"_s);
    }
    if (elapsed < hours(24)) {
        const QString n = QString::number(duration_cast<hours>(elapsed).count());
        return pickText(language, n + u"h ago"_s, n + u" 小时前"_s, n + u" 小時前"_s);
    }
    if (elapsed < hours(24 * 7)) {
        // Whole hours divided by 24, again cut off: 50 hours give 2 days, 167 hours give 6.
        const QString n = QString::number(duration_cast<hours>(elapsed).count() / 24);
        return pickText(language, n + u"d ago"_s, n + u" 天前"_s, n + u" 天前"_s);
    }
    const DateTimeFields fields = zoned ? lastActive.toUtcFields() : lastActive.toLocalFields();
    // Neither padded nor with a year: 7 March reads "3/7".
    return QString::number(fields.month) + u'/' + QString::number(fields.day);
}

QString currentDeviceDetail(const QString& version, const QString& ip) {
    QStringList parts;
    if (!version.isEmpty())
        parts.append(version);
    if (!ip.isEmpty())
        parts.append(ip);
    return parts.join(u" · "_s);
}

}  // namespace zuvaro::app
