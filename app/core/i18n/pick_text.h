#pragma once

#include "app/core/i18n/app_language.h"

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// The three-language picker for texts written in place: English first, then simplified, then
// traditional Chinese; the argument order is fixed. Every screen's own texts go through it.

// Chooses by the current language.
QString pickText(const QString& en, const QString& zhCN, const QString& zhTW);
QString pickText(AppLanguage language, const QString& en, const QString& zhCN, const QString& zhTW);
// Chooses by a language code: "en" English, "zh_TW" traditional, anything else simplified.
QString pickTextForCode(QStringView languageCode, const QString& en, const QString& zhCN,
                        const QString& zhTW);

}  // namespace zuvaro::app
