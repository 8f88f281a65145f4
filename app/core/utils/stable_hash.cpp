/*
 * Turns text into a repeatable number: the 32-bit hash is widened and made non-negative, then
 * reduced to a table index.
 */
#include "app/core/utils/stable_hash.h"

namespace zuvaro::app {

namespace {
constexpr quint32 kOffsetBasis = 2166136261u;
constexpr quint32 kPrime = 16777619u;
}  // namespace

qint32 stableHash32(QStringView text) {
    quint32 hash = kOffsetBasis;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= kPrime;
    }
    // Empty text skips the loop, so 2166136261 comes back as -2128831035.
    return qint32(hash);
}

qint64 stableHashMagnitude(QStringView text) {
    const qint64 hash = stableHash32(text);  // widened first, so -2^31 turns positive
    return hash < 0 ? -hash : hash;
}

int stableHashIndex(QStringView text, int count) {
    Q_ASSERT(count > 0);
    return int(stableHashMagnitude(text) % count);
}

}  // namespace zuvaro::app
