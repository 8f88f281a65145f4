/*
 * Looks a key up in the text table, takes the caller's own texts when the lookup only echoes the
 * key, and then fills in the placeholders.
 */
#include "app/core/i18n/keyed_text.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

QString keyedText(const QString& key, const QString& en, const QString& zhCN, const QString& zhTW,
                  const QList<std::pair<QString, QString>>& placeholders) {
    QString text = AppLocalizations::current().get(key);
    if (text == key) {
        text = pickText(en, zhCN, zhTW);
    }
    // Replacements run in list order over the text so far, so a value that holds a later "{name}"
    // has it replaced too.
    for (const auto& [name, value] : placeholders) {
        text.replace(QString(QLatin1Char('{') + name + QLatin1Char('}')), value);
    }
    return text;
}

}  // namespace zuvaro::app
