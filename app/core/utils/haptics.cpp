/*
 * Records haptic requests in the installed object and announces them by signal. The named requests
 * go through give(), which returns at once while nothing is installed.
 */
#include "app/core/utils/haptics.h"

#include <QPointer>

namespace zuvaro::app {

namespace {
QPointer<Haptics> g_installedHaptics;
}  // namespace

Haptics::Haptics(QObject* parent) : QObject(parent) {}

Haptics::~Haptics() = default;

Haptics* Haptics::current() {
    return g_installedHaptics.data();
}

void Haptics::install(Haptics* haptics) {
    g_installedHaptics = haptics;
}

void Haptics::selectionClick() {
    give(Kind::selectionClick);
}

void Haptics::lightImpact() {
    give(Kind::lightImpact);
}

void Haptics::mediumImpact() {
    give(Kind::mediumImpact);
}

void Haptics::heavyImpact() {
    give(Kind::heavyImpact);
}

void Haptics::give(Kind kind) {
    Haptics* haptics = current();
    if (!haptics)
        return;
    haptics->m_record.append(kind);
    // Emitted after the append, so a directly connected slot already finds the request in record()
    // and count().
    Q_EMIT haptics->given(kind);
}

int Haptics::count(Kind kind) const {
    return int(m_record.count(kind));
}

}  // namespace zuvaro::app

#include "moc_haptics.cpp"
