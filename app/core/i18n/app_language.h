#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

class QDebug;

namespace zuvaro::app {

// The interface languages. The positions are relied on (the picker and several callers
// test them), so the order is fixed.
enum class AppLanguage { zhCN = 0, zhTW = 1, en = 2 };

// "zh_CN", "zh_TW" or "en": what the preferences hold and what keys the text table.
QString appLanguageCode(AppLanguage language);
// What the language list of the settings shows: "简体中文", "繁體中文", "English".
QString appLanguageDisplayName(AppLanguage language);
// The application locale for the language: zh-CN, zh-TW, en-US.
QLocale appLanguageLocale(AppLanguage language);
// The language whose code equals `code` exactly (case matters); anything else is zhCN.
AppLanguage appLanguageFromCode(QStringView code);

// One entry of the language picker.
struct LanguageChoice {
    AppLanguage language;
    QString code;
    QString displayName;

    friend bool operator==(const LanguageChoice&, const LanguageChoice&) = default;
};

// The picker's entries, in language order.
QList<LanguageChoice> languageChoices();
// The locales of the three languages, in language order.
QList<QLocale> supportedLocales();

QDebug operator<<(QDebug debug, AppLanguage language);

}  // namespace zuvaro::app
