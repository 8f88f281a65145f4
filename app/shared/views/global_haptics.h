#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace zuvaro::app {

// Haptic feedback of the app, subject to the in-app vibration setting, over the platform layer
// Haptics. A tick that the setting allows goes to Haptics and is counted and announced here
// (tickGiven); a Linux desktop has no vibration motor, so nothing vibrates.
class GlobalHaptics : public QObject {
    Q_OBJECT

public:
    enum class Kind { selection, medium, light };

    // The process-wide instance.
    static GlobalHaptics& instance();

    // The short selection tick; skipped only when the vibration setting reads "off". Never fails.
    static void selection();
    // The medium impact, under the same setting. Never fails.
    static void medium();
    // The light impact, under the same setting. Never fails.
    static void light();

    // Where the vibration switch is read from: nullopt when it cannot be read (the tick is then
    // given). Without a reader every tick is given. The settings area installs one.
    using VibrationSetting = std::function<std::optional<bool>()>;
    static void setVibrationSetting(VibrationSetting reader);

    int selectionCount() const { return m_selectionCount; }
    int mediumCount() const { return m_mediumCount; }
    int lightCount() const { return m_lightCount; }

Q_SIGNALS:
    void tickGiven(GlobalHaptics::Kind kind);

private:
    GlobalHaptics() = default;
    bool vibrationAllowed() const;

    VibrationSetting m_setting;
    int m_selectionCount = 0;
    int m_mediumCount = 0;
    int m_lightCount = 0;
};

}  // namespace zuvaro::app
