#pragma once

#include "app/core/i18n/app_language.h"

namespace zuvaro::app {

// Qt's own texts (the file dialogs, the standard buttons, the text fields' context menus) in
// `language`, from the translations installed with Qt. Replaces the ones of the language before;
// a language whose file is missing leaves Qt's English. Cheap when the language is the one in
// place. Runs on the application's thread; a call from elsewhere is handed over to it.
void followQtTranslations(AppLanguage language);

}  // namespace zuvaro::app
