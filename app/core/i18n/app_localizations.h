#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/i18n/app_localization_getters.h"

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// The texts of the text table for one language: a small value that views make freely, once
// per build. Making one also makes its language the process-wide current language, which code
// without a view (REST errors, wire-model placeholders, services) reads when it runs.
class AppLocalizations {
public:
    explicit AppLocalizations(AppLanguage language);

    // Texts for the current language (the current language does not change).
    static AppLocalizations current();
    // zhCN until something sets it. UI thread only.
    static AppLanguage currentLanguage();
    static void setCurrentLanguage(AppLanguage language);

    AppLanguage language() const { return m_language; }

    // The text of `key`. A key the table lacks gives the key itself (in Chinese the simplified
    // text first); placeholders such as "{name}" are returned as they stand. Never fails.
    QString get(QStringView key) const;
    // The key of the text for `count` things: for exactly one the key's "_one" row where the
    // table holds it (English takes the singular there; Chinese reads alike), else `key`.
    static QString countKey(QStringView key, qint64 count);

#define ZUVARO_DECLARE_LOCALIZATION_GETTER(name, key) QString name() const;
    ZUVARO_APP_LOCALIZATION_GETTERS(ZUVARO_DECLARE_LOCALIZATION_GETTER)
#undef ZUVARO_DECLARE_LOCALIZATION_GETTER

private:
    AppLanguage m_language;
};

}  // namespace zuvaro::app
