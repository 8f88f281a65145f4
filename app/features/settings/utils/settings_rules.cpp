/*
 * Turns loosely typed server values into a device count and into the text lines the settings
 * screens show. Nothing is kept between calls, so each result follows from the arguments and the
 * localisation lookups. The device count first brings every id to trimmed text and then removes
 * duplicates in a set. The version lines prefer a non-blank server version and fall back to the
 * package's own.
 */
#include "app/features/settings/utils/settings_rules.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/settings/utils/package_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zuvaro::app::settings_rules {

namespace {

// Any JSON value as text, the way a loose reader would print it.
QString deviceIdText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // A whole number prints without a fraction, so the JSON number 42 and the string "42"
            // become the same id and count once. Other numbers get 17 significant digits, enough
            // to keep two different doubles apart.
            if (number == double(qint64(number))) {
                return QString::number(qint64(number));
            }
            return QString::number(number, 'g', 17);
        }
        case QJsonValue::Bool:
            return value.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            // Null and undefined end as an empty string, which the caller takes as "no id".
            break;
    }
    return QString();
}

}  // namespace

std::optional<int> readDeviceCount(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        if (error) {
            *error = u"the data is no object"_s;
        }
        return std::nullopt;
    }
    const QJsonValue devices = data.toObject().value(u"devices"_s);
    // A missing or null list is a valid answer of 0 devices; another type in its place is an
    // error.
    if (devices.isUndefined() || devices.isNull()) {
        return 0;
    }
    if (!devices.isArray()) {
        if (error) {
            *error = u"\"devices\" is no list"_s;
        }
        return std::nullopt;
    }
    const QJsonArray list = devices.toArray();
    QSet<QString> ids;
    for (const QJsonValue& entry : list) {
        // A null entry yields no id but stays in the list, so it still counts in the fallback by
        // size.
        if (entry.isNull() || entry.isUndefined()) {
            continue;
        }
        if (!entry.isObject()) {
            if (error) {
                *error = u"a device entry is no object"_s;
            }
            return std::nullopt;
        }
        const QString id = deviceIdText(entry.toObject().value(u"device_id"_s)).trimmed();
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    }
    // Ids "a", " a " and one missing id give 1; two entries that both lack an id give 2.
    if (!ids.isEmpty()) {
        return int(ids.size());
    }
    return int(list.size());
}

QString deviceCountText(AppLanguage language, int count) {
    if (language == AppLanguage::en) {
        return count == 1 ? u"1 device"_s : QString::number(count) + u" devices"_s;
    }
    return QString::number(count) + u' ' + AppLocalizations(language).get(u"devices_count");
}

QString versionLine(const QString& displayName, const QString& systemVersion,
                    const std::optional<QString>& packageVersion) {
    // Without a package version even a known server version stays hidden.
    if (!packageVersion) {
        return displayName;
    }
    const QString server = systemVersion.trimmed();
    return displayName + u" v"_s + (server.isEmpty() ? *packageVersion : server);
}

QString aboutVersionLine(AppLanguage language, const QString& systemVersion, const PackageInfo& package) {
    const QString server = systemVersion.trimmed();
    const QString version = server.isEmpty() ? package.version : server;
    return u"v"_s + version + u" (Build "_s + package.buildNumber + u") - "_s +
           pickText(language, u"Patch Test P3 2026-05-11"_s, u"补丁测试 P3 2026-05-11"_s,
                    u"補丁測試 P3 2026-05-11"_s);
}

QString aboutSystemName(const QString& systemName) {
    const QString name = systemName.trimmed();
    return name.isEmpty() ? u"Zuvaro"_s : name;
}

}  // namespace zuvaro::app::settings_rules
