/*
 * Converts theme modes to and from their stored names, resolves a mode to a brightness and holds
 * the mode in use. The holder starts as system, takes over a stored mode during construction, and
 * publishes each later change before writing it. Parsing, storing and debug output share the names
 * given by themeModeName().
 */
#include "app/core/theme/theme_mode_notifier.h"

#include "app/core/utils/preference_values.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QDebug>

namespace zuvaro::app {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::system:
            return QStringLiteral("system");
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumeration, which is then named like system.
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(QStringView name) {
    // A new mode has to be added to this list too, or its stored name would be read back as
    // system. The comparison is case-sensitive: "dark" matches, "Dark" does not.
    for (const ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (name == themeModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

Brightness resolveBrightness(ThemeMode mode, Brightness system) {
    switch (mode) {
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::system:
            // Only this mode lets the second argument through; light stays light on a dark
            // desktop.
            break;
    }
    return system;
}

QDebug operator<<(QDebug debug, ThemeMode mode) {
    // Restores the stream's settings on return, so noquote() does not affect what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << "ThemeMode(" << themeModeName(mode) << ')';
    return debug;
}

QString ThemeModeNotifier::preferenceKey() {
    return QStringLiteral("theme_mode");
}

ThemeModeNotifier::ThemeModeNotifier(Preferences& preferences, QObject* parent)
    : Notifier<ThemeMode>(ThemeMode::system, parent), m_preferences(preferences) {
    // Nothing stored leaves the mode alone; a text that names no mode means system.
    if (const std::optional<QString> stored = storedString(m_preferences, preferenceKey())) {
        setState(themeModeFromName(*stored).value_or(ThemeMode::system));
    }
}

void ThemeModeNotifier::setThemeMode(ThemeMode mode) {
    setState(mode);
    m_preferences.setString(preferenceKey(), themeModeName(mode));
}

const Provider<ThemeModeNotifier> themeModeProvider(QStringLiteral("themeModeProvider"),
                                                    [](ProviderContainer& container) {
                                                        return std::make_unique<ThemeModeNotifier>(
                                                            container.read(preferencesProvider));
                                                    });

}  // namespace zuvaro::app
