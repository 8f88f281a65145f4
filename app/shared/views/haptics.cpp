/*
 * Records the requested haptic kinds in one shared object and announces them by signal, with the
 * four named calls all going through give().
 */
#include "app/shared/views/haptics.h"

namespace zuvaro::app {

Haptics& Haptics::instance() {
    static Haptics haptics;
    return haptics;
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
    Haptics& haptics = instance();
    // Recorded before the signal, so a directly connected slot already finds it in count().
    haptics.m_record.append(kind);
    Q_EMIT haptics.given(kind);
}

int Haptics::count(Kind kind) const {
    return int(m_record.count(kind));
}

}  // namespace zuvaro::app
