/*
 * Gives haptic ticks through Haptics when the vibration setting allows them. The three kinds take
 * the same path: ask the setting, give the feedback, count it, then emit tickGiven. A refused tick
 * is neither counted nor signalled.
 */
#include "app/shared/views/global_haptics.h"

#include "app/shared/views/haptics.h"

namespace zuvaro::app {

GlobalHaptics& GlobalHaptics::instance() {
    static GlobalHaptics haptics;
    return haptics;
}

void GlobalHaptics::selection() {
    GlobalHaptics& haptics = instance();
    if (!haptics.vibrationAllowed())
        return;
    Haptics::selectionClick();
    ++haptics.m_selectionCount;
    Q_EMIT haptics.tickGiven(Kind::selection);
}

void GlobalHaptics::medium() {
    GlobalHaptics& haptics = instance();
    if (!haptics.vibrationAllowed())
        return;
    Haptics::mediumImpact();
    ++haptics.m_mediumCount;
    Q_EMIT haptics.tickGiven(Kind::medium);
}

void GlobalHaptics::light() {
    GlobalHaptics& haptics = instance();
    if (!haptics.vibrationAllowed())
        return;
    Haptics::lightImpact();
    ++haptics.m_lightCount;
    Q_EMIT haptics.tickGiven(Kind::light);
}

// The reader is called again for each tick, so a changed setting applies from the next one.
void GlobalHaptics::setVibrationSetting(VibrationSetting reader) {
    instance().m_setting = std::move(reader);
}

// Without a reader, or when it has no value, vibration is allowed; an explicit false blocks it.
bool GlobalHaptics::vibrationAllowed() const {
    if (!m_setting)
        return true;
    return m_setting().value_or(true);
}

}  // namespace zuvaro::app
