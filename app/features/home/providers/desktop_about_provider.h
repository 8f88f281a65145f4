#pragma once

#include "app/core/services/settings/system_settings.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QPointer>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

class SystemSettingsNotifier;

// What the about panel shows: the installed package's version and the server settings, once
// both are there.
struct DesktopAboutInfoState {
    enum class Phase { loading, error, result };

    Phase phase = Phase::loading;
    QString packageVersion;                  // with a result
    QString buildNumber;                     // with a result
    std::optional<SystemSettings> settings;  // with a result
    QString error;                           // with an error

    bool isLoading() const { return phase == Phase::loading; }
    bool hasError() const { return phase == Phase::error; }
    bool hasResult() const { return phase == Phase::result; }

    friend bool operator==(const DesktopAboutInfoState&, const DesktopAboutInfoState&) = default;
};

QDebug operator<<(QDebug debug, const DesktopAboutInfoState& state);

struct PackageInfo;

// The version of the installed package: the project's version.
QString desktopPackageVersion();

// Follows the server settings' value: loading while they load, an error when they (or the
// package information) cannot be read, the pair otherwise.
class DesktopAboutInfoNotifier : public Notifier<DesktopAboutInfoState> {
    Q_OBJECT

public:
    DesktopAboutInfoNotifier(SystemSettingsNotifier& settings, QString packageVersion,
                             QString buildNumber = {});

private:
    void update();

    QPointer<SystemSettingsNotifier> m_settings;
    QString m_packageVersion;
    QString m_buildNumber;
};

// Computed on first use and kept; built again whenever the server settings' value is replaced
// (it reads systemSettingsProvider while it is built).
extern const Provider<DesktopAboutInfoNotifier> desktopDynamicAboutInfoProvider;
// The same computation under the name the settings hub reads it by.
extern const Provider<DesktopAboutInfoNotifier>& aboutInfoProvider;

}  // namespace zuvaro::app
