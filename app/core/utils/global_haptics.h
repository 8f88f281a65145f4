#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace zuvaro::app {

// Haptic feedback of the app, subject to the in-app vibration setting, over the platform layer
// Haptics. A tick that the setting allows goes to Haptics and is counted and announced here
// (tickGiven); a Linux desktop has no vibration motor, so nothing vibrates.
// An object of the runtime, which builds one with a setting read from its container, installs
// it for the views and services that tick through the statics, and ends it before the
// container; a test installs its own. While none is installed a tick goes to Haptics as if no
// setting could be read.
class GlobalHaptics : public QObject {
    Q_OBJECT

public:
    enum class Kind { selection, medium, light };

    explicit GlobalHaptics(QObject* parent = nullptr);
    ~GlobalHaptics() override;

    // The installed one, or null.
    static GlobalHaptics* current();
    // Makes `haptics` the one the ticks go through (the caller keeps it); nullptr: none. One
    // that is destroyed stops being the installed one.
    static void install(GlobalHaptics* haptics);

    // The short selection tick; skipped only when the vibration setting reads "off". Never fails.
    static void selection();
    // The medium impact, under the same setting. Never fails.
    static void medium();
    // The light impact, under the same setting. Never fails.
    static void light();

    // Where the vibration switch is read from: nullopt when it cannot be read (the tick is then
    // given). Without a reader every tick is given. The runtime installs one on its container.
    using VibrationSetting = std::function<std::optional<bool>()>;
    void setVibrationSetting(VibrationSetting reader);

    int selectionCount() const { return m_selectionCount; }
    int mediumCount() const { return m_mediumCount; }
    int lightCount() const { return m_lightCount; }

Q_SIGNALS:
    void tickGiven(GlobalHaptics::Kind kind);

private:
    // A tick of `kind` through the installed one, if its setting allows it.
    static void give(Kind kind);
    bool vibrationAllowed() const;
    void count(Kind kind);

    VibrationSetting m_setting;
    int m_selectionCount = 0;
    int m_mediumCount = 0;
    int m_lightCount = 0;
};

}  // namespace zuvaro::app
