#pragma once

// The texts of the conversation page and its parts: one of three literals by the current
// language, a key of the text table with a fallback, and a server's message shown in the
// user's language.

#include <QList>
#include <QString>

#include <utility>

namespace zuvaro::app::chat_texts {

QString localized(const QString& en, const QString& zhCN, const QString& zhTW);
// The table's text for `key` (or `fallback` when the table has none), with each "{name}"
// replaced by its value.
QString translate(const QString& key, const QString& fallback,
                  const QList<std::pair<QString, QString>>& placeholders = {});
// The server's message as it came when it reads as English, the local text for a blank one,
// and the local text in place of a Chinese one unless the user reads simplified Chinese.
QString displayServerMessage(const QString& serverMessage, const QString& en, const QString& zhCN,
                             const QString& zhTW);

}  // namespace zuvaro::app::chat_texts
