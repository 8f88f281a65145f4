#include "app/shared/utils/money_text.h"

#include <QList>

#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The decimal digits of mantissa * 2^exponent (exponent >= 0), in base-1e9 limbs: amounts
// that large are whole numbers, written out exactly.
QString wholeDigits(std::uint64_t mantissa, int exponent) {
    constexpr std::uint32_t kBase = 1'000'000'000;
    QList<std::uint32_t> limbs;  // least significant first
    while (mantissa > 0) {
        limbs.append(std::uint32_t(mantissa % kBase));
        mantissa /= kBase;
    }
    for (int i = 0; i < exponent; ++i) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t doubled = std::uint64_t(limb) * 2 + carry;
            limb = std::uint32_t(doubled % kBase);
            carry = std::uint32_t(doubled / kBase);
        }
        if (carry > 0) {
            limbs.append(carry);
        }
    }
    if (limbs.isEmpty()) {
        return u"0"_s;
    }
    QString out = QString::number(limbs.constLast());
    for (qsizetype i = limbs.size() - 2; i >= 0; --i) {
        out += QString::number(limbs.at(i)).rightJustified(9, u'0');
    }
    return out;
}

}  // namespace

QString formatAmount(double amount, int decimals) {
    decimals = qBound(0, decimals, 3);  // a whole part of 2^52 times 10^3 still fits
    if (std::isnan(amount)) {
        return u"NaN"_s;
    }
    if (std::isinf(amount)) {
        return amount > 0 ? u"Infinity"_s : u"-Infinity"_s;
    }
    std::uint64_t scale = 1;  // 10^decimals
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    const QString zeroFraction = decimals > 0 ? u"."_s + QString(decimals, u'0') : QString();
    const QString zero = u"0"_s + zeroFraction;
    const bool negative = std::signbit(amount);
    // |amount| = mantissa * 2^exponent with a 53-bit whole mantissa.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(amount), &exponent);
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    exponent -= 53;

    if (exponent >= 0) {
        if (mantissa == 0) {
            return zero;
        }
        return (negative ? u"-"_s : QString()) + wholeDigits(mantissa, exponent) + zeroFraction;
    }
    // Below 2^-11 nothing reaches half of the last decimal kept.
    const int shift = -exponent;
    if (shift >= 64) {
        return zero;
    }
    const std::uint64_t whole = mantissa >> shift;
    const std::uint64_t rest = mantissa & ((std::uint64_t(1) << shift) - 1);
    // The fraction's decimals and one more, cut off exactly; the extra one decides, since a
    // remainder of 5 or more in it is the tie or above it.
    const auto extended = std::uint64_t((static_cast<unsigned __int128>(rest) * (scale * 10)) >> shift);
    std::uint64_t units = whole * scale + extended / 10;
    if (extended % 10 >= 5) {
        ++units;
    }
    if (units == 0) {
        return zero;
    }
    QString text = (negative ? u"-"_s : QString()) + QString::number(units / scale);
    if (decimals > 0) {
        text += u'.' + QString::number(units % scale).rightJustified(decimals, u'0');
    }
    return text;
}

QString formatMoney(double amount, QStringView symbol) {
    return symbol.toString() + formatAmount(amount);
}

}  // namespace zuvaro::app
