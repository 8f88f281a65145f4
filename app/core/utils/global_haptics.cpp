/*
 * Forwards ticks to Haptics if the installed object's vibration setting allows them, then counts
 * and announces them there. The static requests meet in give(), which does these steps in order.
 * The installed object is held by a QPointer, which turns null by itself when that object is
 * destroyed.
 */
#include "app/core/utils/global_haptics.h"

#include "app/core/utils/haptics.h"

#include <QPointer>

namespace zuvaro::app {

namespace {
QPointer<GlobalHaptics> g_installedGlobalHaptics;
}  // namespace

GlobalHaptics::GlobalHaptics(QObject* parent) : QObject(parent) {}

GlobalHaptics::~GlobalHaptics() = default;

GlobalHaptics* GlobalHaptics::current() {
    return g_installedGlobalHaptics.data();
}

void GlobalHaptics::install(GlobalHaptics* haptics) {
    g_installedGlobalHaptics = haptics;
}

void GlobalHaptics::selection() {
    give(Kind::selection);
}

void GlobalHaptics::medium() {
    give(Kind::medium);
}

void GlobalHaptics::light() {
    give(Kind::light);
}

void GlobalHaptics::give(Kind kind) {
    GlobalHaptics* haptics = current();
    if (haptics && !haptics->vibrationAllowed())
        return;
    switch (kind) {
        case Kind::selection:
            Haptics::selectionClick();
            break;
        case Kind::medium:
            Haptics::mediumImpact();
            break;
        case Kind::light:
            Haptics::lightImpact();
            break;
    }
    if (haptics)
        haptics->count(kind);
}

void GlobalHaptics::setVibrationSetting(VibrationSetting reader) {
    m_setting = std::move(reader);
}

bool GlobalHaptics::vibrationAllowed() const {
    if (!m_setting)
        return true;
    // The reader is called for each tick, so a changed switch applies from the next one; only a
    // definite false blocks.
    return m_setting().value_or(true);
}

void GlobalHaptics::count(Kind kind) {
    switch (kind) {
        case Kind::selection:
            ++m_selectionCount;
            break;
        case Kind::medium:
            ++m_mediumCount;
            break;
        case Kind::light:
            ++m_lightCount;
            break;
    }
    // Emitted after the counter is raised, so a directly connected slot reads the new total.
    Q_EMIT tickGiven(kind);
}

}  // namespace zuvaro::app

#include "moc_global_haptics.cpp"
