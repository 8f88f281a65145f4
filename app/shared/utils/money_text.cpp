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

QString formatAmount(double amount) {
    if (std::isnan(amount)) {
        return u"NaN"_s;
    }
    if (std::isinf(amount)) {
        return amount > 0 ? u"Infinity"_s : u"-Infinity"_s;
    }
    const bool negative = std::signbit(amount);
    // |amount| = mantissa * 2^exponent with a 53-bit whole mantissa.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(amount), &exponent);
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    exponent -= 53;

    if (exponent >= 0) {
        if (mantissa == 0) {
            return u"0.00"_s;
        }
        return (negative ? u"-"_s : QString()) + wholeDigits(mantissa, exponent) + u".00"_s;
    }
    // Below 2^-11 nothing reaches half a cent.
    const int shift = -exponent;
    if (shift >= 64) {
        return u"0.00"_s;
    }
    const std::uint64_t whole = mantissa >> shift;
    const std::uint64_t rest = mantissa & ((std::uint64_t(1) << shift) - 1);
    // The first three decimals of the fraction, cut off exactly; the third decides, since a
    // remainder of 5 or more thousandths is the tie or above it.
    const auto thousandths = std::uint64_t((static_cast<unsigned __int128>(rest) * 1000) >> shift);
    std::uint64_t cents = whole * 100 + thousandths / 10;
    if (thousandths % 10 >= 5) {
        ++cents;
    }
    if (cents == 0) {
        return u"0.00"_s;
    }
    return (negative ? u"-"_s : QString()) + QString::number(cents / 100) + u'.' +
           QString::number(cents % 100).rightJustified(2, u'0');
}

QString formatMoney(double amount, QStringView symbol) {
    return symbol.toString() + formatAmount(amount);
}

}  // namespace zuvaro::app
