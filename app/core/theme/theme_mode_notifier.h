#pragma once

#include "app/core/theme/brightness.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>
#include <QStringView>

#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// Follow the desktop, always light or always dark; stored by name.
enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
// The mode whose name equals `name` exactly, or nothing.
std::optional<ThemeMode> themeModeFromName(QStringView name);
// The brightness a mode gives while the desktop's is `system`.
Brightness resolveBrightness(ThemeMode mode, Brightness system);
QDebug operator<<(QDebug debug, ThemeMode mode);

// Holds the theme mode and keeps it in the preferences ("theme_mode"). The stored mode is read
// while the holder is built, so it can never land on top of a mode the user has just chosen.
class ThemeModeNotifier : public Notifier<ThemeMode> {
public:
    static QString preferenceKey();

    explicit ThemeModeNotifier(Preferences& preferences, QObject* parent = nullptr);

    // Publishes the mode at once, then writes it.
    void setThemeMode(ThemeMode mode);

private:
    Preferences& m_preferences;
};

extern const Provider<ThemeModeNotifier> themeModeProvider;

}  // namespace zuvaro::app
