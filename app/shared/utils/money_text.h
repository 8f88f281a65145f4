#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// An amount with two decimals, rounded from the double's exact binary value with exact ties
// away from zero: 0.125 (exact in binary) gives "0.13", while 1.005, stored a little below
// 1.005, gives "1.00". A negative amount keeps its sign unless it rounds to zero ("0.00").
// Not-a-number gives "NaN", the infinities "Infinity" and "-Infinity". `decimals` (0 to 3)
// sets how many digits follow the point; 1 gives the short counts ("1.3" for 1.25).
QString formatAmount(double amount, int decimals = 2);

// The symbol followed by formatAmount: "¥12.50".
QString formatMoney(double amount, QStringView symbol = u"\u00a5");

}  // namespace zuvaro::app
