/*
 * Builds key text and hashes it to 64-bit record keys; neither function keeps state, so equal
 * input gives equal output.
 */
#include "app/core/services/storage/isar_id.h"

namespace zuvaro::storage {

qint64 isarId(QStringView keyText) {
    constexpr quint64 kOffsetBasis = 2166136261ULL;
    constexpr quint64 kPrime = 1099511628211ULL;
    quint64 hash = kOffsetBasis;
    for (const QChar unit : keyText) {
        const char16_t c = unit.unicode();
        hash ^= quint64(c >> 8);
        hash *= kPrime;
        hash ^= quint64(c & 0xFF);
        hash *= kPrime;
    }
    // Hashes of 2^63 and above come back as negative keys.
    return qint64(hash);
}

QString accountKeyText(QStringView accountId, QStringView id) {
    return accountId % u':' % id;
}

}  // namespace zuvaro::storage
