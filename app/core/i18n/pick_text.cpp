/*
 * Chooses one of three texts passed in, by the current language, a given language or a language
 * code. Simplified Chinese is the answer for whatever is neither English nor traditional Chinese.
 */
#include "app/core/i18n/pick_text.h"

#include "app/core/i18n/app_localizations.h"

namespace zuvaro::app {

QString pickText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return pickText(AppLocalizations::currentLanguage(), en, zhCN, zhTW);
}

QString pickText(AppLanguage language, const QString& en, const QString& zhCN, const QString& zhTW) {
    switch (language) {
        case AppLanguage::en:
            return en;
        case AppLanguage::zhTW:
            return zhTW;
        case AppLanguage::zhCN:
            // Shares the last return with values outside the enum.
            break;
    }
    return zhCN;
}

// Codes are compared exactly, so "EN" or "zh-TW" gives the simplified text.
QString pickTextForCode(QStringView languageCode, const QString& en, const QString& zhCN,
                        const QString& zhTW) {
    if (languageCode == u"en") {
        return en;
    }
    if (languageCode == u"zh_TW") {
        return zhTW;
    }
    return zhCN;
}

}  // namespace zuvaro::app
