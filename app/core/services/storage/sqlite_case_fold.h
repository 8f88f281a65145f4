#pragma once

// Engine side of the case-folded text search; only storage's own sources include this.

#include <QString>

class QSqlDatabase;

namespace zuvaro::storage::detail {

// The SQL function that folds a text's letter case as QString::toCaseFolded does, in every
// script: SQLite's own LIKE and lower() fold ASCII letters only.
inline constexpr char kCaseFoldFunction[] = "zuvaro_casefold";

// Registers kCaseFoldFunction on an open connection. False when the driver gives no handle.
bool registerCaseFold(QSqlDatabase& database);

// A LIKE pattern "%<text>%" for `text` taken literally: %, _ and the escape \ are escaped,
// to be used with ESCAPE '\'. The text is case folded, like the column it is compared with.
QString containsPattern(const QString& text);

}  // namespace zuvaro::storage::detail
