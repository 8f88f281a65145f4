#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// An amount with two decimals, rounded from the double's exact binary value with exact ties
// away from zero: 0.125 (exact in binary) gives "0.13", while 1.005, stored a little below
// 1.005, gives "1.00". A negative amount keeps its sign unless it rounds to zero ("0.00").
// Not-a-number gives "NaN", the infinities "Infinity" and "-Infinity".
QString formatAmount(double amount);

// The symbol followed by formatAmount: "¥12.50".
QString formatMoney(double amount, QStringView symbol = u"\u00a5");

}  // namespace zuvaro::app
