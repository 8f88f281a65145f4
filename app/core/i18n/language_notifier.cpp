/*
 * Loads the stored interface language when the notifier is built and applies later choices. Both
 * paths set the current language in AppLocalizations before publishing the state, so the two agree
 * by the time watchers run. The provider builds the notifier from the container's preferences.
 */
#include "app/core/i18n/language_notifier.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

namespace zuvaro::app {

QString LanguageNotifier::preferenceKey() {
    return QStringLiteral("app_language");
}

LanguageNotifier::LanguageNotifier(Preferences& preferences, QObject* parent)
    : Notifier<AppLanguage>(AppLanguage::zhCN, parent), m_preferences(preferences) {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // Nothing stored counts as simplified Chinese; nothing is written until the user chooses.
    const AppLanguage stored =
        appLanguageFromCode(m_preferences.getString(preferenceKey(), appLanguageCode(AppLanguage::zhCN)));
    // An unknown stored code has become zhCN by now; the preference itself is left as it is.
    AppLocalizations::setCurrentLanguage(stored);
    setState(stored);
}

void LanguageNotifier::setLanguage(AppLanguage language) {
    // The current language first: watchers are told synchronously and read it at once.
    AppLocalizations::setCurrentLanguage(language);
    setState(language);
    // Stored as the code, not the enum's position, which is the form the constructor reads back.
    m_preferences.setString(preferenceKey(), appLanguageCode(language));
}

const Provider<LanguageNotifier> languageProvider(QStringLiteral("languageProvider"),
                                                  [](ProviderContainer& container) {
                                                      // The notifier keeps a reference to the preferences,
                                                      // so they must outlive it.
                                                      return std::make_unique<LanguageNotifier>(
                                                          container.read(preferencesProvider));
                                                  });

}  // namespace zuvaro::app
