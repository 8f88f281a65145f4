#pragma once

#include "app/core/i18n/app_language.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace zuvaro::app {

struct PackageInfo;

// The rules of the settings hub that need no view.
namespace settings_rules {

// The number of signed-in devices in the data of a code-0 answer of GET "/user/devices": the
// distinct non-empty trimmed "device_id"s when there are any, else the number of entries.
// Nothing, with the reason in `error`, when "devices" is no list or an entry is no object.
std::optional<int> readDeviceCount(const QJsonValue& data, QString* error = nullptr);

// "1 device" / "N devices" in English; N, a blank and "devices_count" in Chinese.
QString deviceCountText(AppLanguage language, int count);

// The hub's last line: the display name, " v" and the version (the trimmed server version,
// else the package's). Only the display name while the package version is unknown.
QString versionLine(const QString& displayName, const QString& systemVersion,
                    const std::optional<QString>& packageVersion);

// The about sheet's version line: "v<version> (Build <n>) - <build label>".
QString aboutVersionLine(AppLanguage language, const QString& systemVersion, const PackageInfo& package);

// The name the about sheet shows: the trimmed system name, else the product's.
QString aboutSystemName(const QString& systemName);

}  // namespace settings_rules

}  // namespace zuvaro::app
