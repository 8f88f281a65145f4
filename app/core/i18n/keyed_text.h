#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace zuvaro::app {

// The text of `key` in the current language; where the table has no text for the key (it
// answers the key itself) the fallback of the current language instead: English, simplified
// or traditional Chinese. Each placeholder "{name}" is then replaced by its value, in the
// table's text as in a fallback.
QString keyedText(const QString& key, const QString& en, const QString& zhCN, const QString& zhTW,
                  const QList<std::pair<QString, QString>>& placeholders = {});

}  // namespace zuvaro::app
