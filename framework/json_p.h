#pragma once

#include <QString>

// Shared by the JSON reader's text forms and the writer; not part of the framework's interface.
namespace zuvaro::json::detail {

// `text` as a JSON string literal: quotes, backslashes and control characters escaped, every
// other character as it is.
void appendQuoted(QString& out, const QString& text);

}  // namespace zuvaro::json::detail
