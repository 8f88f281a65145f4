#pragma once

#include <QString>

namespace zuvaro::api {

// The interface language REST texts are chosen by: "en", "zhTW" or "zhCN" (the default).
// Read at the moment a text is made, since REST code has no view to ask.
QString currentLanguageCode();
void setCurrentLanguageCode(const QString& code);

// One of three literals by the current language: English for "en", traditional Chinese for
// "zhTW", simplified Chinese otherwise.
QString pickText(const QString& zhCN, const QString& zhTW, const QString& en);

}  // namespace zuvaro::api
