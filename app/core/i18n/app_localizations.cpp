/*
 * Looks texts up in the shared table for one language and holds the process-wide current language.
 * Constructing an object and calling the setter both store the language and pass it to Qt's own
 * translations; current() builds an object from the stored one. The named getters are generated
 * from a list and all end in get().
 */
#include "app/core/i18n/app_localizations.h"

#include "app/core/i18n/qt_translations.h"
#include "app/core/i18n/text_table.h"

#include <atomic>

namespace zuvaro::app {

namespace {
// Relaxed access is enough, since no other data is published through this value.
std::atomic<AppLanguage> g_currentLanguage{AppLanguage::zhCN};
}  // namespace

AppLocalizations::AppLocalizations(AppLanguage language) : m_language(language) {
    setCurrentLanguage(language);
}

AppLocalizations AppLocalizations::current() {
    return AppLocalizations(currentLanguage());
}

AppLanguage AppLocalizations::currentLanguage() {
    return g_currentLanguage.load(std::memory_order_relaxed);
}

void AppLocalizations::setCurrentLanguage(AppLanguage language) {
    g_currentLanguage.store(language, std::memory_order_relaxed);
    // Qt's own texts follow the language too.
    followQtTranslations(language);
}

QString AppLocalizations::get(QStringView key) const {
    return detail::appTextTable().get(m_language, key);
}

// With the key "x", a count of 1 gives "x_one" if the table holds that row; 0, 2 and negative
// counts give "x".
QString AppLocalizations::countKey(QStringView key, qint64 count) {
    if (count == 1) {
        const QString one = key.toString() + QStringLiteral("_one");
        if (detail::appTextTable().find(one))
            return one;
    }
    return key.toString();
}

// The empty u"" joins with the key to make a UTF-16 literal, so each key in the list must itself
// be a string literal.
#define ZUVARO_DEFINE_LOCALIZATION_GETTER(name, key) \
    QString AppLocalizations::name() const {         \
        return get(u"" key);                         \
    }
ZUVARO_APP_LOCALIZATION_GETTERS(ZUVARO_DEFINE_LOCALIZATION_GETTER)
#undef ZUVARO_DEFINE_LOCALIZATION_GETTER

}  // namespace zuvaro::app
