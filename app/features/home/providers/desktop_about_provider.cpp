/*
 * Joins the package version, fixed at construction, with the changing server settings into one
 * loading, error or result state. The notifier computes that state in its constructor and again at
 * each stateChanged of the settings notifier, which the provider takes from the container.
 */
#include "app/features/home/providers/desktop_about_provider.h"

#include "app/core/services/settings/system_settings_providers.h"
#include "app/features/settings/utils/package_info.h"
#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QString desktopPackageVersion() {
    return PackageInfo::current().version;
}

DesktopAboutInfoNotifier::DesktopAboutInfoNotifier(SystemSettingsNotifier& settings, QString packageVersion,
                                                   QString buildNumber)
    : m_settings(&settings)
    , m_packageVersion(std::move(packageVersion))
    , m_buildNumber(std::move(buildNumber)) {
    connect(&settings, &NotifierBase::stateChanged, this, &DesktopAboutInfoNotifier::update);
    // The signal reports only later changes, so this first call picks up the state the settings
    // already have.
    update();
}

// The order of the checks decides: a settings error comes first, then missing settings count as
// loading, and a blank version is reported only once settings are there. With settings loaded and
// a version of two spaces, trimming leaves nothing and the phase is error.
void DesktopAboutInfoNotifier::update() {
    if (!m_settings) {
        return;
    }
    const SystemSettingsState& settings = m_settings->state();
    // Starting from a fresh state keeps fields of an earlier phase, such as an old error text, out
    // of the new one.
    DesktopAboutInfoState next;
    if (settings.hasError()) {
        next.phase = DesktopAboutInfoState::Phase::error;
        next.error = *settings.error;
    } else if (!settings.settings) {
        next.phase = DesktopAboutInfoState::Phase::loading;
    } else if (m_packageVersion.trimmed().isEmpty()) {
        next.phase = DesktopAboutInfoState::Phase::error;
        next.error = u"The package information is not available"_s;
    } else {
        next.phase = DesktopAboutInfoState::Phase::result;
        next.packageVersion = m_packageVersion;
        next.buildNumber = m_buildNumber;
        next.settings = settings.settings;
    }
    setState(std::move(next));
}

const Provider<DesktopAboutInfoNotifier> desktopDynamicAboutInfoProvider(
    u"desktopDynamicAboutInfoProvider"_s, [](ProviderContainer& container) {
        const PackageInfo package = PackageInfo::current();
        return std::make_unique<DesktopAboutInfoNotifier>(container.read(systemSettingsProvider),
                                                          package.version, package.buildNumber);
    });

const Provider<DesktopAboutInfoNotifier>& aboutInfoProvider = desktopDynamicAboutInfoProvider;

QDebug operator<<(QDebug debug, const DesktopAboutInfoState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "DesktopAboutInfoState(";
    switch (state.phase) {
        case DesktopAboutInfoState::Phase::loading:
            debug << "loading";
            break;
        case DesktopAboutInfoState::Phase::error:
            debug << "error " << state.error;
            break;
        case DesktopAboutInfoState::Phase::result:
            // Needs settings to be present in a result, as update() ensures; a result built
            // elsewhere must fill them too.
            debug << state.packageVersion << ", " << *state.settings;
            break;
    }
    debug << ')';
    return debug;
}

}  // namespace zuvaro::app

#include "moc_desktop_about_provider.cpp"
