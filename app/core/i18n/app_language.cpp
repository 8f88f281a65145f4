/*
 * Gives each interface language its code, display name and locale through one switch apiece, and
 * builds the lists and the reverse lookup by walking a single array through those same functions.
 * Because the lookup compares against the codes the switch returns, a code written by one
 * direction is always read back by the other. Nothing here keeps state. Whatever cannot be
 * recognised, in either direction, counts as simplified Chinese.
 */
#include "app/core/i18n/app_language.h"

#include <QDebug>

namespace zuvaro::app {

namespace {
// The picker's entries and the locale list both come out in this order. A language left out would
// be missing from both, and its code would be read back as zhCN.
constexpr AppLanguage kLanguages[] = {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en};
}  // namespace

QString appLanguageCode(AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return QStringLiteral("zh_CN");
        case AppLanguage::zhTW:
            return QStringLiteral("zh_TW");
        case AppLanguage::en:
            return QStringLiteral("en");
    }
    // Reached only by a value outside the three enumerators, such as a cast integer.
    return QStringLiteral("zh_CN");
}

QString appLanguageDisplayName(AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return QStringLiteral("简体中文");
        case AppLanguage::zhTW:
            return QStringLiteral("繁體中文");
        case AppLanguage::en:
            return QStringLiteral("English");
    }
    return QStringLiteral("简体中文");
}

QLocale appLanguageLocale(AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return QLocale(QLocale::Chinese, QLocale::China);
        case AppLanguage::zhTW:
            return QLocale(QLocale::Chinese, QLocale::Taiwan);
        case AppLanguage::en:
            return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return QLocale(QLocale::Chinese, QLocale::China);
}

// "zh_TW" gives zhTW, while "zh-TW", "EN" and an empty string all end at zhCN.
AppLanguage appLanguageFromCode(QStringView code) {
    for (const AppLanguage language : kLanguages) {
        if (code == appLanguageCode(language)) {
            return language;
        }
    }
    return AppLanguage::zhCN;
}

QList<LanguageChoice> languageChoices() {
    QList<LanguageChoice> choices;
    for (const AppLanguage language : kLanguages) {
        choices.append({language, appLanguageCode(language), appLanguageDisplayName(language)});
    }
    return choices;
}

QList<QLocale> supportedLocales() {
    QList<QLocale> locales;
    for (const AppLanguage language : kLanguages) {
        locales.append(appLanguageLocale(language));
    }
    return locales;
}

QDebug operator<<(QDebug debug, AppLanguage language) {
    // Puts the caller's stream settings back on return, so that noquote does not carry over to
    // what is logged next.
    QDebugStateSaver saver(debug);
    debug.noquote() << "AppLanguage(" << appLanguageCode(language) << ')';
    return debug;
}

}  // namespace zuvaro::app
